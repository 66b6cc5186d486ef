// Step 6's HRTF: a simulated KEMAR measurement through the wizard's archive and computation,
// read back with libmysofa and scored against the simulation's truth; and the ways it fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include "archive/ArchiveGlobals.h"
#include "faults/FaultTestSupport.h"
#include "sim/SimTestSupport.h"
#include "tools/sim/MeasurementSimulation.h"
#include "wizard/HrtfComputation.h"
#include "wizard/WizardHarness.h"
#include "wizard/WrappedPath.h"

#include <mysofa.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

// One short simulated measurement, made once for the whole process.
const sim::MeasurementSimulationResult& simulated()
{
    // A folder of this process's own (tests side by side must not share one), outside any one
    // test's HOME, since later tests of the same process read it too.
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("ormalix-hrtf-step-" + juce::String ((int) ::getpid()));
    static const auto result = []
    {
        sim::MeasurementSimulationOptions options;
        options.minutes = 1.0;
        options.systemResponseSeconds = 10.0;
        return sim::simulateMeasurement (folder, options);
    }();
    static const struct Remover { ~Remover() { folder.deleteRecursively(); } } remover;
    return result;
}

// The measurement's three files in the documents folder, as steps 4 and 5 leave them (the log
// after its recording); logLines keeps only so many of the log's lines.
void placeMeasurement (const juce::File& documents, int logLines = -1)
{
    const auto& s = simulated();
    ASSERT_TRUE (s.ok) << s.error;
    ASSERT_TRUE (s.measurementWav.copyFileTo (documents.getChildFile ("OrmalixMeasurement.wav")));
    ASSERT_TRUE (s.systemResponseWav.copyFileTo (documents.getChildFile ("OrmalixCalibration.wav")));
    juce::Thread::sleep (1100);   // creation times in whole seconds where no birth time is kept
    const auto log = documents.getChildFile ("OrmalixMeasurement.csv");
    ASSERT_TRUE (s.orientationLog.copyFileTo (log));
    if (logLines >= 0)
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeRange (logLines, lines.size());
        ASSERT_TRUE (log.replaceWithText (lines.joinIntoString ("\n") + "\n"));
    }
}

// Zip files, and ticks until the HRTF computation after it has ended. A computation that fails
// at once may end within the tick that started it, before any bar could be seen.
enum class Bar { seen, mayBeMissed };
void zipAndCompute (WizardHarness& h, Bar bar = Bar::seen)
{
    auto mc = h.screen();
    h.click (mc.stepButton6);
    mc.buttonClicked (&mc.archiveButton);
    ASSERT_TRUE (mc.zipProgressBar.isVisible());
    bool computing = false;
    for (int i = 0; i < 4000 && ! mc.hrtfSummaryPanel.isVisible(); ++i)
    {
        h.tick();
        computing = computing || mc.hrtfProgressBar.isVisible();
        if (mc.hrtfProgressBar.isVisible())
        {
            EXPECT_FALSE (mc.stepButton5.isEnabled());
            EXPECT_FALSE (mc.archiveButton.isEnabled());
        }
        ormalix::test::pumpMessagesFor (20);
    }
    if (bar == Bar::seen)
    {
        EXPECT_TRUE (computing);
    }
    ASSERT_TRUE (mc.hrtfSummaryPanel.isVisible());
    EXPECT_FALSE (mc.hrtfProgressBar.isVisible());
    EXPECT_TRUE (mc.stepButton5.isEnabled());
    EXPECT_TRUE (mc.archiveButton.isEnabled());
}
} // namespace

TEST (HrtfStep, ComputesTheArchivedMeasurementIntoASofaFileThatMatchesTheTruth)
{
    WizardHarness h (false, false);
    auto mc = h.screen();
    const auto docs = h.documents();
    placeMeasurement (docs);
    docs.getChildFile ("OrmalixHRTF.sofa").replaceWithText ("an older one");   // the numbered-name rule
    zipAndCompute (h);

    const auto sphereFile = docs.getChildFile ("OrmalixHRTF(2).sofa");
    const auto sofaFile = docs.getChildFile ("OrmalixHRTF(2)-measured.sofa");
    ASSERT_TRUE (sphereFile.existsAsFile()) << mc.hrtfSummaryPanel.getText();
    ASSERT_TRUE (sofaFile.existsAsFile()) << mc.hrtfSummaryPanel.getText();
    EXPECT_EQ (docs.getChildFile ("OrmalixHRTF.sofa").loadFileAsString(), "an older one");
    EXPECT_TRUE (docs.getChildFile ("OrmalixMeasurement.zip").existsAsFile());
    EXPECT_TRUE (mc.coverageMapView.isVisible());
    EXPECT_FALSE (mc.instructionPanel6.isVisible());
    EXPECT_TRUE (mc.coverageMapView.getImage().isValid());
    // One minute is too short: the verdict first, then what to redo; the paths are broken only
    // at their separators; the report with the coverage map lies beside the file.
    const auto summary = mc.hrtfSummaryPanel.getText();
    EXPECT_TRUE (summary.startsWith ("Your HRTF is not usable.\n\nThe measurement is too short")) << summary;
    EXPECT_TRUE (summary.contains ("What to redo: press 'step4' and measure again")) << summary;
    EXPECT_TRUE (summary.removeCharacters ("\n").contains (sphereFile.getFullPathName())) << summary;
    EXPECT_TRUE (summary.removeCharacters ("\n").contains (sofaFile.getFullPathName())) << summary;
    EXPECT_TRUE (summary.contains ("Coverage: ")) << summary;
    EXPECT_TRUE (summary.contains ("% of the whole sphere")) << summary;
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (docs.getChildFile ("OrmalixHRTF(2)-report/coverage.png")).isValid());
    const auto json = juce::JSON::parse (docs.getChildFile ("OrmalixHRTF(2)-report/summary.json"));
    EXPECT_EQ (json["verdict"].toString(), "not usable");
    EXPECT_EQ (mc.hrtfSummaryPanel.findColour (juce::TextEditor::textColourId), juce::Colours::white);

    // The full sphere loads as a renderer loads it, directions from pole to pole.
    {
        int err = 0;
        std::unique_ptr<MYSOFA_HRTF, decltype (&mysofa_free)> sphere (mysofa_load (sphereFile.getFullPathName().toRawUTF8(), &err),
                                                                      &mysofa_free);
        ASSERT_EQ (err, MYSOFA_OK);
        EXPECT_EQ (mysofa_check (sphere.get()), MYSOFA_OK);
        mysofa_tospherical (sphere.get());
        float lowest = 90.0f, highest = -90.0f;
        for (unsigned m = 0; m < sphere->M; ++m)
        {
            lowest = std::min (lowest, sphere->SourcePosition.values[3 * m + 1]);
            highest = std::max (highest, sphere->SourcePosition.values[3 * m + 1]);
        }
        EXPECT_EQ (lowest, -90.0f);
        EXPECT_EQ (highest, 90.0f);
    }

    // The measured file, loaded and checked as a renderer would; every direction near one the
    // loudspeaker really came from, within the extraction's bounds.
    int err = 0;
    std::unique_ptr<MYSOFA_HRTF, decltype (&mysofa_free)> sofa (mysofa_load (sofaFile.getFullPathName().toRawUTF8(), &err),
                                                                &mysofa_free);
    ASSERT_EQ (err, MYSOFA_OK);
    ASSERT_NE (sofa, nullptr);
    EXPECT_EQ (mysofa_check (sofa.get()), MYSOFA_OK);
    ASSERT_GT (sofa->M, 20u);
    const auto truth = ormalix::test::readTruth (simulated().truth);
    ASSERT_FALSE (truth.empty());
    std::vector<double> errors;
    for (unsigned m = 0; m < sofa->M; ++m)
    {
        const headframe::Direction d { sofa->SourcePosition.values[3 * m], sofa->SourcePosition.values[3 * m + 1] };
        double nearest = 180.0;
        for (const auto& t : truth)
            nearest = std::min (nearest, headframe::degreesBetween (d, t.direction));
        errors.push_back (nearest);
    }
    std::sort (errors.begin(), errors.end());
    EXPECT_LE (errors[errors.size() / 2], 2.0);
    EXPECT_LE (errors[errors.size() * 95 / 100], 5.0);

    // A click opens the map over the screen, larger than its place in the right panel; another
    // puts it back.
    const auto placed = mc.coverageMapView.getBounds();
    auto clickMap = [&]
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &mc.coverageMapView, &mc.coverageMapView, now, {}, now, 1, false);
        mc.wizard.mouseUp (click);
    };
    clickMap();
    EXPECT_GT (mc.coverageMapView.getWidth(), 2 * placed.getWidth());
    clickMap();
    EXPECT_EQ (mc.coverageMapView.getBounds(), placed);

    // Step 6 pressed again still shows it.
    h.click (mc.stepButton1);
    h.click (mc.stepButton6);
    EXPECT_TRUE (mc.hrtfSummaryPanel.isVisible());
    EXPECT_FALSE (mc.instructionPanel6.isVisible());

    // "Zip files" once more: the old result goes at once, before the new one is computed.
    mc.buttonClicked (&mc.archiveButton);
    EXPECT_FALSE (mc.hrtfSummaryPanel.isVisible());
    EXPECT_FALSE (mc.coverageMapView.isVisible());
    EXPECT_TRUE (mc.instructionPanel6.isVisible());
    for (int i = 0; i < 4000 && ! mc.hrtfSummaryPanel.isVisible(); ++i)
    {
        h.tick();
        ormalix::test::pumpMessagesFor (20);
    }
    EXPECT_TRUE (docs.getChildFile ("OrmalixHRTF(3).sofa").existsAsFile());
}

// A log that stops early: said in orange, the archive as it was, no SOFA file.
TEST (HrtfStep, ALogThatDoesNotCoverTheRecordingIsSaidAndKeepsTheArchive)
{
    WizardHarness h (false, false);
    auto mc = h.screen();
    const auto docs = h.documents();
    placeMeasurement (docs, 500);   // five of the sixty seconds
    zipAndCompute (h, Bar::mayBeMissed);

    EXPECT_FALSE (docs.getChildFile ("OrmalixHRTF.sofa").exists());
    EXPECT_FALSE (docs.getChildFile ("OrmalixHRTF-measured.sofa").exists());
    const auto zip = docs.getChildFile ("OrmalixMeasurement.zip");
    ASSERT_TRUE (zip.existsAsFile());
    juce::ZipFile archive (zip);
    EXPECT_EQ (archive.getNumEntries(), 3);
    const auto text = mc.hrtfSummaryPanel.getText();
    EXPECT_TRUE (text.startsWith ("The HRTF could not be computed: the orientation log covers")) << text;
    EXPECT_TRUE (text.contains ("The zip-file has been kept as it is")) << text;
    EXPECT_EQ (mc.hrtfSummaryPanel.findColour (juce::TextEditor::textColourId), juce::Colours::orange);
    EXPECT_FALSE (mc.coverageMapView.isVisible());
}

// A folder that cannot be written to, and a quit in the middle: neither leaves a file behind.
TEST (HrtfStep, AReadOnlyFolderOrAQuitLeavesNoFile)
{
    const auto& s = simulated();
    ASSERT_TRUE (s.ok) << s.error;
    const ormalix::hrtf::ExtractionInputs inputs { s.measurementWav, s.orientationLog, s.systemResponseWav, std::nullopt };
    const auto folder = juce::File::createTempFile ("ormalix-hrtf-out");
    ASSERT_TRUE (folder.createDirectory());
    const auto entries = [&] { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); };

    // Quit at once, and in the middle of the chirp search (the extraction takes well under a
    // second here, so a fixed wait could outlast it).
    for (double quitAt : { 0.0, 0.3 })
    {
        {
            HrtfComputation computation;
            ASSERT_TRUE (computation.start (inputs, folder));
            for (int i = 0; i < 10000 && computation.isRunning() && computation.progress() < quitAt; ++i)
                juce::Thread::sleep (1);
            EXPECT_TRUE (computation.isRunning());
        }
        EXPECT_EQ (entries(), 0) << quitAt;
    }

    // Root writes through permission bits, so a read-only mount stands in where it can.
    {
        std::unique_ptr<PrivateTmpfs> mount;
        if (::geteuid() == 0)
        {
            mount = std::make_unique<PrivateTmpfs> (folder, 1 << 20, true);
            if (! mount->ok())
                GTEST_SKIP() << "running as root without the right to mount";
        }
        else
        {
            folder.setReadOnly (true, false);
        }
        const auto outcome = HrtfComputation::compute (inputs, folder, {});
        EXPECT_FALSE (outcome.ok);
        EXPECT_TRUE (outcome.error.startsWith ("The HRTF was computed, but the file "
                                               + folder.getChildFile ("OrmalixHRTF.sofa").getFullPathName() + " could not be written"))
            << outcome.error;
        EXPECT_TRUE (hrtfOutcomeText (outcome).contains ("The zip-file has been kept as it is"));
        EXPECT_EQ (entries(), 0);
    }
    folder.setReadOnly (false, false);
    folder.deleteRecursively();
}

// The verdict leads, with what to do next or what to redo; step 4's figure for the same
// recording is explained when it differs.
TEST (HrtfStep, OutcomeTextLeadsWithTheVerdictAndWhatToDo)
{
    struct Case
    {
        hrtf::VerdictLevel level;
        const char* first;
        const char* next;
    };
    const Case cases[] = {
        { hrtf::VerdictLevel::good, "Your HRTF is good.", "What to do next: your HRTF is saved as" },
        { hrtf::VerdictLevel::usable, "Your HRTF is usable.", "What to do next: your HRTF is saved as" },
        { hrtf::VerdictLevel::notUsable, "Your HRTF is not usable.", "What to redo: press 'step4' and measure again" },
    };
    for (const auto& c : cases)
    {
        HrtfComputation::Outcome outcome;
        outcome.ok = true;
        outcome.sofa = juce::File ("/home/user/OrmalixHRTF.sofa");
        outcome.coveragePercent = 24.4;
        outcome.headingCorrectionDeg = -75.0;
        outcome.leftOut.add ("12 taken while the head turned too fast");
        outcome.verdict.level = c.level;
        outcome.verdict.reasons = { "A reason." };
        outcome.warnings.add ("A reason.");
        outcome.warnings.add ("Another warning.");

        const auto text = hrtfOutcomeText (outcome, 32.0);
        EXPECT_TRUE (text.startsWith (juce::String (c.first) + "\n\nA reason.\n\n")) << text;
        EXPECT_TRUE (text.contains (c.next)) << text;
        EXPECT_TRUE (text.contains ("/home/user/OrmalixHRTF.sofa")) << text;
        EXPECT_EQ (text.indexOf ("A reason."), text.lastIndexOf ("A reason.")) << "said once: " << text;
        EXPECT_TRUE (text.contains ("Warning: Another warning.")) << text;
        EXPECT_TRUE (text.contains ("Step 4 showed 32 % for the same recording")) << text;
        EXPECT_TRUE (text.contains ("turned by 75 degrees to match the sound; left out: 12 taken while the head turned too fast.")) << text;
        EXPECT_FALSE (hrtfOutcomeText (outcome, 25.0).contains ("Step 4 showed")) << "within 2 points they agree";
        EXPECT_FALSE (hrtfOutcomeText (outcome).contains ("Step 4 showed")) << "another recording";
    }
}

// A path breaks at its separators only, every line as full as fits.
TEST (HrtfStep, PathsWrapAtTheirSeparators)
{
    const juce::Font font (20.0f);
    const juce::String path ("/tmp/ormalix-demo-home.8ybCFZ/Documents/OrmalixHRTF.sofa");
    for (float width : { 80.0f, 200.0f, 370.0f, 2000.0f })
    {
        const auto text = wrappedPath (path, font, width);
        EXPECT_EQ (text.removeCharacters ("\n"), path) << width;
        juce::StringArray lines;
        lines.addTokens (text, "\n", "");
        for (int i = 0; i < lines.size(); ++i)
        {
            if (i + 1 < lines.size())
                EXPECT_TRUE (lines[i].endsWithChar ('/')) << width << ": " << text;
            // Only a single name may be wider than the panel.
            if (font.getStringWidthFloat (lines[i]) > width)
                EXPECT_EQ (lines[i].trimCharactersAtEnd ("/").indexOfChar ('/'), -1) << width << ": " << text;
            // The next line's first name did not fit on this one.
            if (i + 1 < lines.size())
                EXPECT_GT (font.getStringWidthFloat (lines[i] + lines[i + 1].upToFirstOccurrenceOf ("/", true, false)), width);
        }
        EXPECT_EQ (lines.size() == 1, width == 2000.0f) << text;
    }
}

// Step 6 names what the sound showed of the setup, only what was measured, and each warning.
TEST (HrtfStep, OutcomeTextShowsTheSetupAsFoundAndTheWarnings)
{
    HrtfComputation::Outcome outcome;
    outcome.ok = true;
    outcome.sofa = juce::File ("/home/user/OrmalixHRTF.sofa");
    outcome.coveragePercent = 91.0;
    outcome.setup.reflectionFreeMs = 2.2;
    outcome.setup.trackerTiltDeg = hrtf::TrackerTiltDeg { 12.0, 4.0 };
    outcome.warnings.add ("The loudspeaker is too close to a wall; move it 1 m or more away.");

    const auto text = hrtfOutcomeText (outcome);
    EXPECT_TRUE (text.contains ("Reflection-free time: 2.2 ms")) << text;
    EXPECT_TRUE (text.contains ("pitch 12.0 degrees, roll 4.0 degrees")) << text;
    EXPECT_FALSE (text.contains ("distortion")) << text;
    EXPECT_TRUE (text.contains ("Warning: The loudspeaker is too close to a wall; move it 1 m or more away.")) << text;

    outcome.setup = {};
    EXPECT_FALSE (hrtfOutcomeText (outcome).contains ("as the sound showed it"));
}
