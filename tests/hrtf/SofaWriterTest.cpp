/*
 * Writes HRIR sets with hrtf::writeSofa and reads the files back through libmysofa, as a renderer
 * would, to check what actually lands on disk. Each test writes into the fixture's temporary
 * `folder`, then loads the file with loadChecked, which runs both mysofa_load and mysofa_check. It
 * then compares dimensions, attributes, source positions, samples, delays and measured distances
 * against what was written. On success writeSofa returns an empty string; on refusal it returns a
 * one-line message and must leave no file behind.
 */
#include "KemarSet.h"

#include "hrtf/SofaWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <mysofa.h>

#include <cmath>

using namespace ormalix;

namespace
{
using SofaPtr = std::unique_ptr<MYSOFA_HRTF, decltype (&mysofa_free)>;

// Loaded and checked against the convention as a renderer would; the reason in the message.
SofaPtr loadChecked (const juce::File& file)
{
    int err = 0;
    // The deleter is mysofa_free, so the loaded set is freed even when a later ASSERT returns
    // early from the test.
    SofaPtr sofa (mysofa_load (file.getFullPathName().toRawUTF8(), &err), &mysofa_free);
    EXPECT_EQ (err, MYSOFA_OK) << "mysofa_load refused the file";
    // A failed load returns null without running the check, and the caller's ASSERT_NE then stops
    // the test.
    if (sofa != nullptr)
    {
        EXPECT_EQ (mysofa_check (sofa.get()), MYSOFA_OK) << "mysofa_check refused the file";
    }
    return sofa;
}

// TempFolder is a protected base, so gtest's fresh fixture for each test gives each test its own
// `folder` to write into and count.
class SofaWriter : public testing::Test, protected test::TempFolder
{
};
} // namespace

TEST_F (SofaWriter, KemarSurvivesTheRoundTripThroughLibmysofa)
{
    const auto set = test::kemarSet();
    // More than 700 directions and at least 256 taps make this a full-size round trip rather than
    // one that only exercises padding.
    ASSERT_GT (set.hrirs.size(), 700u);
    ASSERT_GE (set.hrirs[0].left.size(), 256u);

    const auto file = folder.getChildFile ("kemar.sofa");
    ASSERT_EQ (hrtf::writeSofa (set, file), "");
    // A count of exactly one means the write left only the target file, with no hidden temporary
    // beside it.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1)
        << "no temporary file is left beside the target";

    const auto sofa = loadChecked (file);
    ASSERT_NE (sofa, nullptr);
    // M is the number of measurements, N the number of taps per ear and R the number of receivers
    // (ears).
    ASSERT_EQ (sofa->M, set.hrirs.size());
    ASSERT_EQ (sofa->N, set.hrirs[0].left.size());
    EXPECT_EQ (sofa->R, 2u);
    EXPECT_FLOAT_EQ (sofa->DataSamplingRate.values[0], 48000.0f);
    EXPECT_STREQ (mysofa_getAttribute (sofa->attributes, (char*) "SOFAConventions"), "SimpleFreeFieldHRIR");
    EXPECT_STREQ (mysofa_getAttribute (sofa->SourcePosition.attributes, (char*) "Type"), "spherical");

    // The left ear is receiver 0 and sits at +y, where +90 degrees azimuth points.
    EXPECT_GT (sofa->ReceiverPosition.values[1], 0.0f);
    // Receiver positions are stored as x, y, z for each receiver, so index 1 is the left ear's y
    // and index 4 is the right ear's y.
    EXPECT_LT (sofa->ReceiverPosition.values[4], 0.0f);

    for (size_t m = 0; m < set.hrirs.size(); ++m)
    {
        const auto& h = set.hrirs[m];
        const float* p = sofa->SourcePosition.values + 3 * m;
        // Source positions are stored as azimuth, elevation and distance; std::remainder makes an
        // azimuth of -90 and a stored 270 compare as equal.
        EXPECT_NEAR (std::remainder (p[0] - h.azimuthDeg, 360.0), 0.0, 1e-4) << m;
        EXPECT_NEAR (p[1], h.elevationDeg, 1e-4) << m;
        EXPECT_GT (p[2], 0.0f);
        // DataIR is laid out M x R x N: measurement m starts at m*2*N, with its right ear N
        // samples after its left. Every seventh sample is checked.
        const float* ir = sofa->DataIR.values + m * 2 * sofa->N;
        for (size_t n = 0; n < sofa->N; n += 7)
        {
            ASSERT_FLOAT_EQ (ir[n], h.left[n]) << m << " " << n;
            ASSERT_FLOAT_EQ (ir[sofa->N + n], h.right[n]) << m << " " << n;
        }
    }

    // A renderer's lookup finds the left side where the left ear is louder.
    int taps = 0, err = 0;
    // The file is opened without normalisation, so the energies compared below are those that were
    // written.
    std::unique_ptr<MYSOFA_EASY, decltype (&mysofa_close)> easy (
        mysofa_open_no_norm (file.getFullPathName().toRawUTF8(), 48000.0f, &taps, &err), &mysofa_close);
    ASSERT_NE (easy, nullptr) << err;
    std::vector<float> left ((size_t) taps), right ((size_t) taps);
    float delayLeft = 0, delayRight = 0;
    // The lookup direction is cartesian (0, 1, 0), which is +y, the left side.
    mysofa_getfilter_float (easy.get(), 0.0f, 1.0f, 0.0f, left.data(), right.data(), &delayLeft, &delayRight);
    double energyLeft = 0, energyRight = 0;
    for (int i = 0; i < taps; ++i)
        energyLeft += left[(size_t) i] * left[(size_t) i], energyRight += right[(size_t) i] * right[(size_t) i];
    // A factor of four in energy is about 6 dB louder at the left ear.
    EXPECT_GT (energyLeft, 4.0 * energyRight);
}

TEST_F (SofaWriter, ShortResponsesArePaddedToTheMinimumLength)
{
    hrtf::HrirSet set;
    for (double az : { 0.0, 90.0, -90.0, 180.0 })
    {
        // Each response has 64 taps, fewer than sofaMinimumTaps, so the writer must pad it.
        hrtf::Hrir h { az, 10.0, std::vector<float> (64, 0.0f), std::vector<float> (64, 0.0f), 30.0 };
        h.left[3] = 1.0f;
        h.right[5] = 0.5f;
        set.hrirs.push_back (h);
    }
    const auto file = folder.getChildFile ("short.sofa");
    ASSERT_EQ (hrtf::writeSofa (set, file), "");
    const auto sofa = loadChecked (file);
    ASSERT_NE (sofa, nullptr);
    ASSERT_EQ (sofa->N, (unsigned) hrtf::sofaMinimumTaps);
    ASSERT_EQ (sofa->M, 4u);
    // Measurement 2 was written at -90 degrees azimuth, and position index 3*2 is that
    // measurement's azimuth.
    EXPECT_FLOAT_EQ (sofa->SourcePosition.values[3 * 2], 270.0f);   // -90 stored the usual way
    // This points at measurement 3 (azimuth 180): 2*N*3 skips the three earlier measurements, each
    // holding two ears.
    const float* ir = sofa->DataIR.values + 2 * sofa->N * 3;
    EXPECT_FLOAT_EQ (ir[3], 1.0f);
    EXPECT_FLOAT_EQ (ir[sofa->N + 5], 0.5f);
    EXPECT_FLOAT_EQ (ir[200], 0.0f);
}

TEST_F (SofaWriter, RefusesWhatItCannotWriteAndLeavesNothing)
{
    hrtf::HrirSet uneven;
    // The left ear has 256 taps and the right ear 200.
    uneven.hrirs.push_back ({ 0.0, 0.0, std::vector<float> (256, 0.1f), std::vector<float> (200, 0.1f), 20.0 });

    hrtf::SofaExtras shortDistances;
    shortDistances.measuredDistanceDeg = { 0.0, 1.0 };
    hrtf::SofaExtras shortDelays;
    shortDelays.delaySamples = { { 1.0, 2.0 } };

    struct Case { const char* what; hrtf::HrirSet set; juce::File target; hrtf::SofaExtras extras; };
    const Case cases[] = {
        { "no HRIR", {}, folder.getChildFile ("empty.sofa"), {} },
        { "ears of different length", uneven, folder.getChildFile ("uneven.sofa"), {} },
        { "a folder that does not exist", test::kemarSet(), folder.getChildFile ("missing/out.sofa"), {} },
        { "distances not one per direction", test::kemarSet(), folder.getChildFile ("distances.sofa"), shortDistances },
        { "delays not one pair per direction", test::kemarSet(), folder.getChildFile ("delays.sofa"), shortDelays },
    };
    for (auto& c : cases)
    {
        const auto error = hrtf::writeSofa (c.set, c.target, c.extras);
        EXPECT_NE (error, "") << c.what;
        // The message must fit on one line.
        EXPECT_FALSE (error.containsChar ('\n')) << c.what;
        EXPECT_FALSE (c.target.exists()) << c.what;
    }
    // No pattern excludes hidden files here, so a stray temporary file from any refused write
    // would also fail this check.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

// What the full-sphere file carries beyond the responses: each direction's distance from a
// measured one, and each ear's delay per direction in samples, at any rate; libmysofa hands the
// delays to a renderer in samples at the rate it opened the file.
TEST_F (SofaWriter, CarriesMeasuredDistanceAndDelaysPerDirection)
{
    hrtf::HrirSet set;
    set.sampleRate = 96000.0;
    hrtf::SofaExtras extras;
    for (int i = 0; i < 8; ++i)
    {
        // Azimuths run -135, -90, and so on up to 180 in 45-degree steps.
        hrtf::Hrir h { 45.0 * i - 180.0 + 45.0, 0.0, std::vector<float> (512, 0.0f), std::vector<float> (512, 0.0f), 30.0 };
        h.left[0] = 1.0f;
        h.right[0] = 1.0f;
        set.hrirs.push_back (h);
        // Directions 0 to 3 lie at 0 degrees; the rest lie at 5*i, so index 6 is 30, as checked
        // below.
        extras.measuredDistanceDeg.push_back (i < 4 ? 0.0 : 5.0 * i);
        // Direction 5 gets delays 45 and 55. DataDelay is laid out M x R, so they sit at 2*5 and
        // 2*5+1.
        extras.delaySamples.push_back ({ 40.0 + i, 60.0 - i });
    }
    const auto file = folder.getChildFile ("extras.sofa");
    ASSERT_EQ (hrtf::writeSofa (set, file, extras), "");
    const auto sofa = loadChecked (file);
    ASSERT_NE (sofa, nullptr);
    EXPECT_FLOAT_EQ (sofa->DataSamplingRate.values[0], 96000.0f);
    ASSERT_EQ (sofa->DataDelay.elements, 16u);
    EXPECT_FLOAT_EQ (sofa->DataDelay.values[2 * 5], 45.0f);
    EXPECT_FLOAT_EQ (sofa->DataDelay.values[2 * 5 + 1], 55.0f);
    const MYSOFA_ARRAY* distance = nullptr;
    for (auto* v = sofa->variables; v != nullptr; v = v->next)
        if (std::string (v->name) == "SourceMeasuredDistance")
            distance = v->value;
    ASSERT_NE (distance, nullptr);
    ASSERT_EQ (distance->elements, 8u);
    EXPECT_FLOAT_EQ (distance->values[2], 0.0f);
    EXPECT_FLOAT_EQ (distance->values[6], 30.0f);

    // Opening the 96 kHz file at 48 kHz must still succeed.
    int taps = 0, err = 0;
    std::unique_ptr<MYSOFA_EASY, decltype (&mysofa_close)> easy (
        mysofa_open_no_norm (file.getFullPathName().toRawUTF8(), 48000.0f, &taps, &err), &mysofa_close);
    ASSERT_NE (easy, nullptr) << err;
}
