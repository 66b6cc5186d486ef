#include "HrtfComputation.h"

#include "FileNaming.h"
#include "hrtf/HrtfReport.h"
#include "hrtf/SofaWriter.h"

HrtfComputation::HrtfComputation() : juce::Thread ("HRTF computation") {}

HrtfComputation::~HrtfComputation()
{
    // The extraction asks for leave between small pieces of work, so the wait is short.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

bool HrtfComputation::start (const ormalix::hrtf::ExtractionInputs& inputs, const juce::File& folder)
{
    if (running.load (std::memory_order_acquire))
        return false;
    // A thread that has just stored its outcome may not have returned yet.
    waitForThreadToExit (-1);

    job = inputs;
    jobFolder = folder;
    fraction.store (0.0, std::memory_order_release);
    running.store (true, std::memory_order_release);
    if (! startThread())
    {
        running.store (false, std::memory_order_release);
        return false;
    }
    return true;
}

std::optional<HrtfComputation::Outcome> HrtfComputation::takeOutcome()
{
    std::lock_guard<std::mutex> lock (outcomeLock);
    auto taken = std::move (outcome);
    outcome.reset();
    return taken;
}

HrtfComputation::Outcome HrtfComputation::compute (const ormalix::hrtf::ExtractionInputs& inputs, const juce::File& folder,
                                                   const ormalix::hrtf::Progress& progress)
{
    Outcome out;
    const auto result = ormalix::hrtf::extractHrtf (inputs, [&] (double f, const juce::String& stage)
                                                    { return ! progress || progress (0.95 * f, stage); });
    if (! result.ok && ! result.stopped)
    {
        out.error = "The HRTF could not be computed: " + juce::String (result.error) + ".";
        return out;
    }
    if (result.stopped || (progress && ! progress (0.95, "Writing the SOFA files")))
    {
        out.error = "The HRTF computation was stopped.";
        return out;
    }

    const auto target = nextFreeFile (folder, "OrmalixHRTF", ".sofa");
    const auto measuredTarget = nextFreeFile (folder, target.getFileNameWithoutExtension() + "-measured", ".sofa");
    if (const auto written = ormalix::hrtf::writeSphereSofa (result.sphere, target, result.set.sampleRate, false); written.isNotEmpty())
    {
        out.error = "The HRTF was computed, but the file " + target.getFullPathName() + " could not be written: " + written;
        return out;
    }
    if (const auto written = ormalix::hrtf::writeSofa (result.set, measuredTarget); written.isNotEmpty())
    {
        target.deleteFile();
        out.error = "The HRTF was computed, but the file " + measuredTarget.getFullPathName() + " could not be written: " + written;
        return out;
    }

    out.ok = true;
    out.sofa = target;
    out.measuredSofa = measuredTarget;
    out.coveragePercent = result.coveragePercent;
    out.sphereCoveragePercent = result.sphereCoveragePercent;
    out.headingCorrectionDeg = result.headingCorrectionDeg;
    out.headingRefused = result.headingRefused;
    for (const auto& w : result.warnings)
        out.warnings.add (w);
    out.setup = result.setup;
    out.coverageMap = ormalix::hrtf::drawCoverageMap (result.set);
    // A quit that came while the files were being written still leaves nothing behind.
    if (progress && ! progress (1.0, "Done"))
    {
        target.deleteFile();
        measuredTarget.deleteFile();
        Outcome stopped;
        stopped.error = "The HRTF computation was stopped.";
        return stopped;
    }
    return out;
}

void HrtfComputation::run()
{
    auto result = compute (job, jobFolder, [this] (double f, const juce::String&)
    {
        fraction.store (f, std::memory_order_release);
        return ! threadShouldExit();
    });

    {
        std::lock_guard<std::mutex> lock (outcomeLock);
        outcome = std::move (result);
    }
    running.store (false, std::memory_order_release);
}

juce::String hrtfOutcomeText (const HrtfComputation::Outcome& outcome)
{
    if (! outcome.ok)
        return outcome.error + "\n\nThe zip-file has been kept as it is: you can still send it to our support e-mail address.";

    const double heading = outcome.headingCorrectionDeg;
    const juce::String howFar = std::abs (heading) < 10.0 ? "a little " : "";
    juce::String text = "Your HRTF has been computed and saved as\n\n" + outcome.sofa.getFullPathName() + "\n\n"
                        + "for your renderer: the whole sphere, filled in smoothly where you were not measured. "
                        + "The measured directions alone, for analysis:\n\n" + outcome.measuredSofa.getFullPathName() + "\n\n"
                        + "Coverage: " + juce::String (outcome.coveragePercent, 1)
                        + " % of the directions from -40 to +90 degrees elevation, "
                        + juce::String (outcome.sphereCoveragePercent, 1) + " % of the whole sphere.\n\n"
                        + (outcome.headingRefused
                               ? juce::String ("Heading correction: none; the sound could not show where the front is (see the warning below).")
                               : "Heading correction: " + juce::String (std::abs (heading), 1) + " degrees"
                                     + (std::abs (heading) < 0.05 ? juce::String (".")
                                        : heading > 0.0 ? " (at the start you faced " + howFar + "to the left of the loudspeaker)."
                                                        : " (at the start you faced " + howFar + "to the right of the loudspeaker)."));
    const auto found = ormalix::hrtf::setupFindingLines (outcome.setup);
    if (! found.isEmpty())
        text << "\n\nYour setup as the sound showed it:\n" << found.joinIntoString ("\n");
    for (const auto& w : outcome.warnings)
        text << "\n\nWarning: " << w;
    return text;
}
