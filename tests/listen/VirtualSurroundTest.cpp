// The virtual-surround export from the KEMAR set: each of the fourteen channels is the set's own
// response for its loudspeaker and ear, at either rate a convolver runs at.
#include <gtest/gtest.h>

#include "hrtf/KemarSet.h"
#include "listen/HrirLookup.h"
#include "listen/ListenTestSupport.h"
#include "listen/VirtualSurround.h"
#include "support/OrmalixTool.h"
#include "support/TempFolder.h"

#include <mysofa.h>

#include <cmath>
#include <map>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
// The set's own response measured at exactly this azimuth at elevation 0, at the file's rate
// (44.1 kHz) or resampled by libmysofa to 48 kHz, without any lookup.
std::vector<float> measuredResponse (double rateHz, double azimuthDeg, int ear)
{
    using Easy = std::unique_ptr<MYSOFA_EASY, decltype (&mysofa_close)>;
    // Opened once per rate and kept; a failed open is stored as a null handle too, so it is not
    // retried and every later call at that rate returns an empty response.
    static std::map<double, Easy> opened;
    if (opened.count (rateHz) == 0)
    {
        int taps = 0, err = 0;
        // Opened without normalisation and resampled by libmysofa to the requested rate; a null
        // handle means the open failed.
        Easy easy (mysofa_open_no_norm (kemarSofaPath, (float) rateHz, &taps, &err), &mysofa_close);
        // Converts the source positions to spherical degrees, so p[0] and p[1] below are azimuth
        // and elevation.
        if (easy != nullptr)
            mysofa_tospherical (easy->hrtf);
        opened.emplace (rateHz, std::move (easy));
    }
    auto* h = opened.at (rateHz) != nullptr ? opened.at (rateHz)->hrtf : nullptr;
    if (h == nullptr)
        return {};
    for (unsigned m = 0; m < h->M; ++m)
    {
        const float* p = h->SourcePosition.values + 3 * m;
        // The remainder wraps the azimuth difference into ±180, so a request for -30 also matches
        // a stored 330 (remainder (360, 360) is 0).
        if (std::abs (std::remainder (p[0] - azimuthDeg, 360.0)) < 0.01 && std::abs (p[1]) < 0.01)
        {
            // DataIR holds M measurements × 2 ears × N taps; measurement 3, ear 1 with N = 256
            // starts at (3·2+1)·256 = 1792.
            const float* ir = h->DataIR.values + ((size_t) m * 2 + (size_t) ear) * h->N;
            return { ir, ir + h->N };
        }
    }
    // Only an exactly measured direction counts; anything else yields an empty vector, which the
    // test's ASSERT_FALSE then reports.
    return {};
}
} // namespace

TEST (VirtualSurround, EachChannelIsTheSetsResponseForItsLoudspeakerAndEar)
{
    const TempFolder temp;
    for (const char* rate : { "44100", "48000" })
    {
        const auto out = temp.folder.getChildFile (juce::String ("surround-") + rate + ".wav");
        const auto run = runOrmalixTool ({ "export-virtual-surround", "--hrtf", listen::kemarSofaFile().getFullPathName(),
                                           "--rate", rate, "-o", out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto wav = readWav (out);
        ASSERT_EQ (wav.samples.getNumChannels(), 14) << rate;
        EXPECT_EQ (wav.rateHz, juce::String (rate).getDoubleValue());
        EXPECT_EQ (wav.bits, 32u);
        EXPECT_TRUE (wav.isFloat);

        for (int c = 0; c < 14; ++c)
        {
            const auto& channel = listen::VirtualSurround::channels[(size_t) c];
            const auto truth = measuredResponse (wav.rateHz, channel.azimuthDeg, channel.ear);
            ASSERT_FALSE (truth.empty()) << channel.name;
            // Only the overlap is compared, since the exported channel and the measured response
            // may differ in length.
            const int n = std::min ((int) truth.size(), wav.samples.getNumSamples());
            EXPECT_GE (correlation (wav.samples.getReadPointer (c), truth.data(), n), 0.9) << channel.name << " at " << rate;
        }
    }
}

// The table names the loudspeakers as the convolvers' channel order has them.
TEST (VirtualSurround, ChannelOrderIsTheConvolversOwn)
{
    // Left-side loudspeakers list the left ear first, right-side ones the right ear first, and the
    // centre is split between channel 6 and channel 13.
    const char* const expected[] = { "FL-left", "FL-right", "SL-left", "SL-right", "BL-left", "BL-right", "FC-left",
                                     "FR-right", "FR-left", "SR-right", "SR-left", "BR-right", "BR-left", "FC-right" };
    // Positive azimuth is to the left: FL at 30, FR at -30.
    const std::map<std::string, double> azimuth { { "FL", 30 }, { "FR", -30 }, { "SL", 90 }, { "SR", -90 },
                                                  { "BL", 135 }, { "BR", -135 }, { "FC", 0 } };
    for (int c = 0; c < 14; ++c)
    {
        const auto& channel = listen::VirtualSurround::channels[(size_t) c];
        const std::string name = expected[c];
        EXPECT_EQ (channel.name, name);
        // The first two letters name the loudspeaker and the text after the hyphen the ear, left
        // being 0.
        EXPECT_EQ (channel.azimuthDeg, azimuth.at (name.substr (0, 2)));
        EXPECT_EQ (channel.ear, name.substr (3) == "left" ? 0 : 1) << name;
    }
}
