/*
 * Runs the HRTF extraction on its own thread and turns the result into the wizard's text. start
 * copies the inputs and starts the thread. run calls compute with a callback that publishes the
 * progress fraction and stage and answers false once the thread is asked to exit; run then stores
 * the Outcome under outcomeLock and clears running. compute maps extraction progress onto 0 to
 * 0.95, writes two SOFA files and a report, and deletes what it wrote if it is stopped later.
 * takeOutcome hands a stored Outcome over once, and hrtfOutcomeText writes it out for the person.
 */
#include "HrtfComputation.h"

#include "FileNaming.h"
#include "hrtf/HrtfReport.h"
#include "hrtf/SofaWriter.h"

#include <algorithm>
#include <cmath>
#include <map>

HrtfComputation::HrtfComputation() : juce::Thread ("HRTF computation") {}

HrtfComputation::~HrtfComputation()
{
    // The extraction asks for leave between small pieces of work, so the wait is short.
    signalThreadShouldExit();
    // A timeout of -1 waits as long as the thread takes.
    waitForThreadToExit (-1);
}

bool HrtfComputation::start (const ormalix::hrtf::ExtractionInputs& inputs, const juce::File& folder)
{
    // A second start while one runs is refused with false, and the running job is untouched.
    if (running.load (std::memory_order_acquire))
        return false;
    // A thread that has just stored its outcome may not have returned yet.
    waitForThreadToExit (-1);

    // job and jobFolder are written only while no thread runs, and run reads them.
    job = inputs;
    jobFolder = folder;
    // Resetting here keeps a poll from seeing the previous job's 1.0 before the new thread
    // reports.
    fraction.store (0.0, std::memory_order_release);
    running.store (true, std::memory_order_release);
    if (! startThread())
    {
        // If the thread cannot start, running is cleared so that a later start is not refused.
        running.store (false, std::memory_order_release);
        return false;
    }
    return true;
}

std::optional<HrtfComputation::Outcome> HrtfComputation::takeOutcome()
{
    std::lock_guard<std::mutex> lock (outcomeLock);
    // A moved-from optional still holds a value, so it is reset; a second call returns nothing.
    auto taken = std::move (outcome);
    outcome.reset();
    return taken;
}

juce::String HrtfComputation::stage() const
{
    std::lock_guard<std::mutex> lock (stageLock);
    // The stage is copied under the lock because run writes it from the thread.
    return currentStage;
}

juce::File reportFolderFor (const juce::File& sofa)
{
    // For example, OrmalixHRTF.sofa gets the folder OrmalixHRTF-report beside it.
    return sofa.getSiblingFile (sofa.getFileNameWithoutExtension() + "-report");
}

HrtfComputation::Outcome HrtfComputation::compute (const ormalix::hrtf::ExtractionInputs& inputs, const juce::File& folder,
                                                   const ormalix::hrtf::Progress& progress)
{
    Outcome out;
    // Extraction progress is scaled to 0 to 0.95, leaving the rest for writing; without a progress
    // function the extraction always goes on.
    const auto result = ormalix::hrtf::extractHrtf (inputs, [&] (double f, const juce::String& stage)
                                                    { return ! progress || progress (0.95 * f, stage); });
    if (! result.ok && ! result.stopped)
    {
        out.error = "The HRTF could not be computed: " + juce::String (result.error) + ".";
        return out;
    }
    // A stop during extraction, or a refusal at 0.95, returns before any file is written.
    if (result.stopped || (progress && ! progress (0.95, "Writing the SOFA files")))
    {
        out.error = "The HRTF computation was stopped.";
        return out;
    }

    const auto target = nextFreeFile (folder, "OrmalixHRTF", ".sofa");
    // The measured file is named after the chosen target, so for a target X.sofa it is
    // X-measured.sofa.
    const auto measuredTarget = nextFreeFile (folder, target.getFileNameWithoutExtension() + "-measured", ".sofa");
    // A writer returns an empty string on success and a message otherwise.
    if (const auto written = ormalix::hrtf::writeSphereSofa (result.sphere, target, result.set.sampleRate, false); written.isNotEmpty())
    {
        out.error = "The HRTF was computed, but the file " + target.getFullPathName() + " could not be written: " + written;
        return out;
    }
    if (const auto written = ormalix::hrtf::writeSofa (result.set, measuredTarget); written.isNotEmpty())
    {
        // The first file is removed so that a failure leaves no half of the pair.
        target.deleteFile();
        out.error = "The HRTF was computed, but the file " + measuredTarget.getFullPathName() + " could not be written: " + written;
        return out;
    }

    out.ok = true;
    out.sofa = target;
    out.measuredSofa = measuredTarget;
    out.measurementWav = inputs.measurementWav;
    out.coveragePercent = result.coveragePercent;
    out.sphereCoveragePercent = result.sphereCoveragePercent;
    out.headingCorrectionDeg = result.headingCorrectionDeg;
    out.headingRefused = result.headingRefused;
    for (const auto& w : result.warnings)
        out.warnings.add (w);
    out.setup = result.setup;
    out.figures = ormalix::hrtf::verdictFiguresOf (result);
    out.verdict = ormalix::hrtf::judgeMeasurement (out.figures);

    std::map<ormalix::hrtf::LeftOutReason, int> reasons;
    for (const auto& c : result.chirps)
        if (! c.used)
            ++reasons[c.reason];
    // Counts are negated so that sorting puts the largest count first, with ties ordered by
    // reason: 3 of one reason and 5 of another give "5 ..." then "3 ...".
    std::vector<std::pair<int, ormalix::hrtf::LeftOutReason>> byCount;
    for (const auto& [reason, count] : reasons)
        byCount.push_back ({ -count, reason });
    std::sort (byCount.begin(), byCount.end());
    for (const auto& [count, reason] : byCount)
        out.leftOut.add (juce::String (-count) + " " + ormalix::hrtf::leftOutReasonWords (reason));

    // The pictures and the summary beside the file; without them the file is still good.
    if (progress && ! progress (0.97, "Writing the report"))
    {
        target.deleteFile();
        // A fresh Outcome is returned so that ok stays false and nothing filled in above reaches
        // the caller.
        Outcome stopped;
        stopped.error = "The HRTF computation was stopped.";
        return stopped;
    }
    const auto report = reportFolderFor (target);
    // A failed report is only a warning; out.report stays empty, and the text then leaves the
    // report out.
    if (const auto failed = ormalix::hrtf::writeReport (result, report); failed.isEmpty())
        out.report = report;
    else
        out.warnings.add ("The report beside the file could not be written: " + failed + ".");
    out.coverageMap = ormalix::hrtf::drawCoverageMap (result.set);
    // A quit that came while the files were being written still leaves nothing behind.
    if (progress && ! progress (1.0, "Done"))
    {
        // Everything written so far is deleted, the report folder only if it was written.
        target.deleteFile();
        measuredTarget.deleteFile();
        if (out.report != juce::File())
            out.report.deleteRecursively();
        Outcome stopped;
        stopped.error = "The HRTF computation was stopped.";
        return stopped;
    }
    return out;
}

void HrtfComputation::run()
{
    auto result = compute (job, jobFolder, [this] (double f, const juce::String& stage)
    {
        // The fraction is published without the lock; only the stage string needs it.
        fraction.store (f, std::memory_order_release);
        {
            std::lock_guard<std::mutex> lock (stageLock);
            if (stage != currentStage)
                currentStage = stage;
        }
        // Answers false once signalThreadShouldExit is called, for example by the destructor, and
        // compute then stops at its next step.
        return ! threadShouldExit();
    });

    {
        std::lock_guard<std::mutex> lock (outcomeLock);
        // The outcome is stored before running is cleared, so a caller that sees running false
        // with acquire also finds the outcome.
        outcome = std::move (result);
    }
    running.store (false, std::memory_order_release);
}

namespace
{
using ormalix::hrtf::VerdictLevel;

juce::String headline (VerdictLevel level)
{
    switch (level)
    {
        case VerdictLevel::good: return "Your HRTF is good.";
        case VerdictLevel::usable: return "Your HRTF is usable.";
        case VerdictLevel::notUsable: return "Your HRTF is not usable.";
    }
    // Reached only for a value outside the three levels.
    return {};
}

// What to measure again, and how, for a set that is not usable.
juce::String whatToRedo (const ormalix::hrtf::VerdictFigures& f)
{
    using namespace ormalix::hrtf::verdict;
    juce::String text = "What to redo: press 'step4' and measure again, for the full 15 minutes. ";
    // The advice on loudness is given only when some chirps were used and their median SNR is
    // below the limit.
    if (f.chirpsUsed > 0 && f.medianSnrDb < notUsableMedianSnrDb)
        text << "First set the player as loud as is still comfortable and run the audio check in 'step3'. ";
    text << "Start facing the loudspeaker, sitting upright; then turn whole turns on the chair, slowly, and look "
            "now down, now straight ahead, now up, so that the loudspeaker comes from below, level with and above "
            "your ears. Then record the system response again in 'step5' and press 'Zip files'.";
    return text;
}
} // namespace

juce::String hrtfOutcomeText (const HrtfComputation::Outcome& outcome, std::optional<double> stepFourCoveragePercent,
                              const std::function<juce::String (const juce::File&)>& pathText)
{
    // On failure only the error is shown, together with the note on the zip file.
    if (! outcome.ok)
        return outcome.error + "\n\nThe zip-file has been kept as it is: you can still send it to our support e-mail address.";

    // Without a pathText function the full path is shown.
    const auto path = [&] (const juce::File& f) { return pathText ? pathText (f) : f.getFullPathName(); };
    const auto& verdict = outcome.verdict;
    juce::String text = headline (verdict.level);
    for (const auto& r : verdict.reasons)
        text << "\n\n" << juce::String (r);

    if (verdict.level == VerdictLevel::notUsable)
    {
        text << "\n\n" << whatToRedo (outcome.figures)
             << "\n\nThe files of this measurement are saved all the same, but do not use them:\n\n" << path (outcome.sofa)
             << "\n\n" << path (outcome.measuredSofa);
    }
    else
    {
        text << "\n\nWhat to do next: your HRTF is saved as\n\n" << path (outcome.sofa)
             << "\n\nfor your renderer: the whole sphere, filled in smoothly where you were not measured. Binaural "
                "renderers and HRTF tools load this SOFA file: choose it as the HRTF in their settings. Press "
                "\"Listen\" to hear it move round your head, \"Compare\" to hear a generic head on the same path. "
                "The measured directions alone, for analysis:\n\n" << path (outcome.measuredSofa);
    }
    if (outcome.report != juce::File())
        text << "\n\nThe coverage map and the summary are beside it, in\n\n" << path (outcome.report);

    text << "\n\nCoverage: " << juce::String (outcome.coveragePercent, 1)
         << " % of the directions from -40 to +90 degrees elevation, " << juce::String (outcome.sphereCoveragePercent, 1)
         << " % of the whole sphere (click the map to see it full size).";
    // The two figures are explained only when they differ by 2 points or more: 80 against 76.5 is
    // explained, 80 against 79 is not.
    if (stepFourCoveragePercent.has_value() && std::abs (*stepFourCoveragePercent - outcome.coveragePercent) >= 2.0)
    {
        text << " Step 4 showed " << juce::roundToInt (*stepFourCoveragePercent) << " % for the same recording: it counts "
             << "where the head tracker pointed every 50 ms, this one only the chirps that could be used";
        // A refused heading correction, or one under 2 degrees, is not mentioned.
        if (! outcome.headingRefused && std::abs (outcome.headingCorrectionDeg) >= 2.0)
            text << ", turned by " << juce::roundToInt (std::abs (outcome.headingCorrectionDeg)) << " degrees to match the sound";
        // The tilt is mentioned when its combined size is 2 degrees or more: a pitch of 1.5 and a
        // roll of 1.5 give about 2.12.
        if (const auto& tilt = outcome.setup.trackerTiltDeg; tilt.has_value() && std::hypot (tilt->pitch, tilt->roll) >= 2.0)
            text << ", with the head tracker's tilt on the forehead taken out";
        if (! outcome.leftOut.isEmpty())
            text << "; left out: " << outcome.leftOut.joinIntoString (", ");
        text << ".";
    }

    // An empty list adds nothing, not even the heading.
    const auto found = ormalix::hrtf::setupFindingLines (outcome.setup);
    if (! found.isEmpty())
        text << "\n\nYour setup as the sound showed it:\n" << found.joinIntoString ("\n");
    // A warning the reasons above already give is not said twice.
    for (const auto& w : outcome.warnings)
        if (std::find (verdict.reasons.begin(), verdict.reasons.end(), w.toStdString()) == verdict.reasons.end())
            text << "\n\nWarning: " << w;
    return text;
}
