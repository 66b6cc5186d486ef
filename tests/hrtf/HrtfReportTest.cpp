#include "KemarSet.h"

#include "hrtf/HeadingCheck.h"
#include "hrtf/HrtfReport.h"
#include "hrtf/SphereRegions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ormalix;

namespace
{
class HrtfReport : public testing::Test
{
protected:
    juce::File folder = juce::File::createTempFile ("report");
    void TearDown() override { folder.deleteRecursively(); }
};

hrtf::ExtractionResult kemarResult()
{
    hrtf::ExtractionResult r;
    r.ok = true;
    r.set = test::kemarSet();
    r.coveragePercent = 87.5;
    r.sphereCoveragePercent = 70.25;
    r.headingCorrectionDeg = -2.25;
    r.medianSnrDb = 41.0;
    r.chirps = { { 1.5, 30.0, 0.0, 40.0, true, hrtf::LeftOutReason::none },
                 { 1.8, 31.0, 1.0, 3.0, false, hrtf::LeftOutReason::poorSnr },
                 { 2.1, 33.0, 2.0, 38.0, false, hrtf::LeftOutReason::turnedTooFast } };
    r.setup.reflectionFreeMs = 4.5;
    r.setup.trackerTiltDeg = hrtf::TrackerTiltDeg { 12.0, -4.0 };
    r.warnings = { "The first sentence.", "The second sentence." };
    return r;
}
} // namespace

TEST (InterauralTimeDifference, SignAndSizeFollowTheEarHeardFirst)
{
    // Left-first by 10 samples is +208 us at 48 kHz; a half-sample step shows the interpolation.
    struct Case { int leftAt; int rightAt; double expectedUs; };
    for (auto c : { Case { 20, 30, 208.3 }, Case { 30, 20, -208.3 }, Case { 25, 25, 0.0 } })
    {
        hrtf::Hrir h { 0.0, 0.0, std::vector<float> (256, 0.0f), std::vector<float> (256, 0.0f), 30.0 };
        h.left[(size_t) c.leftAt] = 1.0f;
        h.right[(size_t) c.rightAt] = 0.6f;
        EXPECT_NEAR (1.0e6 * hrtf::interauralTimeDifference (h.left, h.right, 48000.0), c.expectedUs, 0.5);
    }

    // KEMAR from the left: its left ear hears first, by several hundred microseconds.
    const auto set = test::kemarSet();
    ASSERT_FALSE (set.hrirs.empty());
    for (auto& h : set.hrirs)
    {
        if (h.elevationDeg == 0.0 && std::abs (h.azimuthDeg - 90.0) < 1.0)
        {
            EXPECT_GT (1.0e6 * hrtf::interauralTimeDifference (h.left, h.right, set.sampleRate), 500.0);
        }
        if (h.elevationDeg == 0.0 && std::abs (h.azimuthDeg + 90.0) < 1.0)
        {
            EXPECT_LT (1.0e6 * hrtf::interauralTimeDifference (h.left, h.right, set.sampleRate), -500.0);
        }
    }
}

TEST (ReportSummary, HoldsExactlyTheNamedKeys)
{
    const auto json = juce::JSON::parse (hrtf::summaryJson (kemarResult()));
    auto* o = json.getDynamicObject();
    ASSERT_NE (o, nullptr);
    juce::StringArray keys;
    for (auto& p : o->getProperties())
        keys.add (p.name.toString());
    keys.sort (false);
    EXPECT_EQ (keys.joinIntoString (","),
               "capsule_offset_us,chirps,chirps_found,chirps_used,coverage_percent,distortion_percent,"
               "full_sphere_directions,full_sphere_order,head_offset_cm,heading_correction_deg,heading_refused,"
               "log_drift_ppm,log_offset_ms,median_snr_db,reasons,reflection_free_ms,sphere_coverage_percent,"
               "tracker_tilt_deg,verdict,warnings");
    EXPECT_EQ ((int) json["chirps_found"], 3);
    EXPECT_EQ ((int) json["chirps_used"], 1);
    EXPECT_DOUBLE_EQ ((double) json["coverage_percent"], 87.5);
    EXPECT_DOUBLE_EQ ((double) json["sphere_coverage_percent"], 70.25);
    EXPECT_DOUBLE_EQ ((double) json["heading_correction_deg"], -2.25);
    EXPECT_DOUBLE_EQ ((double) json["median_snr_db"], 41.0);

    // The setup: what was measured as numbers, the rest null; the warnings in order.
    EXPECT_DOUBLE_EQ ((double) json["reflection_free_ms"], 4.5);
    EXPECT_DOUBLE_EQ ((double) json["tracker_tilt_deg"]["pitch"], 12.0);
    EXPECT_DOUBLE_EQ ((double) json["tracker_tilt_deg"]["roll"], -4.0);
    for (auto* unmeasured : { "head_offset_cm", "capsule_offset_us", "log_offset_ms", "log_drift_ppm", "distortion_percent" })
        EXPECT_TRUE (json[unmeasured].isVoid()) << unmeasured;
    ASSERT_TRUE (json["warnings"].isArray());
    ASSERT_EQ (json["warnings"].size(), 2);
    EXPECT_EQ (json["warnings"][1].toString(), "The second sentence.");
    // One chirp used of three is far too little: the verdict and its reasons.
    EXPECT_EQ (json["verdict"].toString(), "not usable");
    ASSERT_TRUE (json["reasons"].isArray());
    EXPECT_TRUE (json["reasons"][0].toString().startsWith ("The measurement is too short")) << juce::JSON::toString (json["reasons"]);

    const auto* chirps = json["chirps"].getArray();
    ASSERT_NE (chirps, nullptr);
    ASSERT_EQ (chirps->size(), 3);
    const auto& used = (*chirps)[0];
    EXPECT_DOUBLE_EQ ((double) used["time_s"], 1.5);
    EXPECT_DOUBLE_EQ ((double) used["azimuth_deg"], 30.0);
    EXPECT_TRUE ((bool) used["used"]);
    EXPECT_FALSE (used.hasProperty ("reason"));   // only chirps left out carry one
    EXPECT_EQ ((*chirps)[2]["reason"].toString(), "head turned too fast");
    EXPECT_EQ (used.getDynamicObject()->getProperties().size(), 5);

    // A figure that could not be computed is null, never an invalid number.
    auto empty = hrtf::ExtractionResult {};
    empty.medianSnrDb = std::nan ("");
    EXPECT_TRUE (juce::JSON::parse (hrtf::summaryJson (empty))["median_snr_db"].isVoid());
    EXPECT_TRUE (juce::JSON::parse (hrtf::summaryJson (empty))["tracker_tilt_deg"].isVoid());
}

TEST (ReportSummary, SetupLinesOnlyForWhatWasMeasured)
{
    hrtf::SetupFindings setup;
    EXPECT_TRUE (hrtf::setupFindingLines (setup).isEmpty());
    setup.reflectionFreeMs = 1.26;
    setup.logDriftPpm = std::nan ("");
    const auto lines = hrtf::setupFindingLines (setup);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "Reflection-free time: 1.3 ms");
}

TEST_F (HrtfReport, WritesThePicturesAndTheSummary)
{
    ASSERT_EQ (hrtf::writeReport (kemarResult(), folder.getChildFile ("report")), "");
    const auto dir = folder.getChildFile ("report");
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 5) << "no temporary file is left";
    for (auto* name : { hrtf::coverageMapFile, hrtf::horizontalPlaneFile, hrtf::itdFile, hrtf::sphereLevelsFile })
    {
        const auto image = juce::ImageFileFormat::loadFrom (dir.getChildFile (name));
        EXPECT_TRUE (image.isValid()) << name;
        EXPECT_GT (image.getWidth(), 600) << name;
    }
    EXPECT_EQ ((int) juce::JSON::parse (dir.getChildFile (hrtf::summaryFile))["chirps_found"], 3);

    // A hole cut into the KEMAR set shows as a gap in the gap colour; the rest is covered. The
    // map spans 80 + 720 pixels for 360 degrees of azimuth, 40 + 360 pixels for 180 of elevation.
    auto holed = kemarResult();
    std::erase_if (holed.set.hrirs, [] (const hrtf::Hrir& h) { return std::abs (h.azimuthDeg + 60.0) < 25.0 && std::abs (h.elevationDeg) < 25.0; });
    const auto holedDir = folder.getChildFile ("holed");
    ASSERT_EQ (hrtf::writeReport (holed, holedDir), "");
    const auto map = juce::ImageFileFormat::loadFrom (holedDir.getChildFile (hrtf::coverageMapFile));
    auto pixel = [&map] (double az, double el) { return map.getPixelAt (80 + (int) ((az + 180.0) * 2.0) + 1, 40 + (int) ((90.0 - el) * 2.0) + 1); };
    // The hole has measured directions above and below it: interpolated; beneath KEMAR's lowest
    // ring nothing was measured: extrapolated.
    const auto covered = pixel (60.0 + 2.5, 2.5), gap = pixel (-60.0, 2.5), below = pixel (0.0, -70.0);
    EXPECT_EQ (covered, hrtf::sphereRegionColour ((int) hrtf::SphereRegion::measured)) << covered.toDisplayString (true);
    EXPECT_EQ (gap, hrtf::sphereRegionColour ((int) hrtf::SphereRegion::interpolated)) << gap.toDisplayString (true);
    EXPECT_EQ (below, hrtf::sphereRegionColour ((int) hrtf::SphereRegion::extrapolated)) << below.toDisplayString (true);
    EXPECT_GT (gap.getRed(), gap.getGreen()) << gap.toDisplayString (true);
}

TEST_F (HrtfReport, AFailedReportLeavesNothing)
{
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));
    EXPECT_NE (hrtf::writeReport (kemarResult(), folder), "");
    EXPECT_TRUE (folder.existsAsFile());

    // The third picture cannot take its place (a folder holds its name): the two written
    // before it are removed again, the folder's own content stays.
    folder.deleteFile();
    ASSERT_TRUE (folder.getChildFile (hrtf::itdFile).getChildFile ("keep").create());
    const auto error = hrtf::writeReport (kemarResult(), folder);
    EXPECT_TRUE (error.contains (hrtf::itdFile)) << error;
    EXPECT_FALSE (folder.getChildFile (hrtf::coverageMapFile).exists());
    EXPECT_FALSE (folder.getChildFile (hrtf::horizontalPlaneFile).exists());
    EXPECT_FALSE (folder.getChildFile (hrtf::summaryFile).exists());
    EXPECT_TRUE (folder.getChildFile (hrtf::itdFile).getChildFile ("keep").existsAsFile());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file is left";
}
