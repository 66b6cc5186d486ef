/*
 * Registers extract-hrtf. It gathers a measurement's recording, log and system response, either
 * from an archive or from three named files, and runs the extraction with a progress display on
 * stderr. It then writes the full-sphere SOFA, optionally the measured-directions SOFA and a
 * report, and prints a summary, a verdict and why chirps were left out. Every output path is
 * checked before the long extraction. A failure in a later write deletes the SOFA files this run
 * already wrote. `ProgressBar` is driven by the extraction's callback and is finished before
 * anything else goes to stderr.
 */
#include "OptionParser.h"
#include "ToolCommand.h"

#include "hrtf/HrtfExtraction.h"
#include "hrtf/HrtfReport.h"
#include "hrtf/MeasurementFiles.h"
#include "hrtf/Resampling.h"
#include "hrtf/SofaWriter.h"
#include "hrtf/Verdict.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>

#include <unistd.h>

namespace
{
const std::string cmd = "extract-hrtf";

const char* const usage =
    "usage: ormalix-tool extract-hrtf ARCHIVE.zip [options]\n"
    "       ormalix-tool extract-hrtf --measurement FILE.wav --log FILE.csv --system-response FILE.wav [options]\n\n"
    "Computes the head-related transfer functions of one measurement and writes them as a SOFA file\n"
    "(SimpleFreeFieldHRIR): the whole sphere on a regular grid, fitted through the measured\n"
    "directions, for renderers; with --measured also the measured directions alone, for analysis.\n\n"
    "options:\n"
    "  --settings FILE.csv   the magnetometer calibration (HeadTrackerSettings.csv); fitted from the\n"
    "                        log's own samples when absent\n"
    "  -o FILE.sofa          the full-sphere file to write (never an existing one); default: beside\n"
    "                        the input, named after it, numbered when taken\n"
    "  --measured FILE.sofa  also write the measured directions alone (combined where measured twice)\n"
    "  --rate HZ             44100, 48000 (default) or 96000, for both files\n"
    "  --delays              the full sphere as minimum-phase responses with each ear's delay in\n"
    "                        Data.Delay (for renderers that interpolate delays apart)\n"
    "  --report DIR          write coverage.png, horizontal-plane.png, itd.png and summary.json there\n";

// On a terminal one line, redrawn in place while the extraction runs; into a file or a pipe,
// where carriage returns would pile up into one endless line, one line per stage.
class ProgressBar
{
public:
    explicit ProgressBar (bool onTerminal) : redraw (onTerminal) {}

    // Its return value goes back through the extraction's callback; here it is always true.
    bool show (double fraction, const juce::String& stage)
    {
        // Clamps the fraction to whole percents: 0.257 gives 25, and 1.2 gives 100.
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        // In line mode only a change of stage prints. Percent changes within a stage print
        // nothing, so a file gets one line per stage.
        if (! redraw)
        {
            if (stage != lastStage)
                std::fprintf (stderr, "%3d%% %s\n", percent, stage.toRawUTF8());
            lastStage = stage;
            return true;
        }
        // Redraws only when the percent or the stage changed, which keeps terminal writes down.
        if (percent == lastPercent && stage == lastStage)
            return true;
        lastPercent = percent;
        lastStage = stage;
        // The filled share of the 30-character bar: at 25 % that is 25 * 30 / 100 = 7 '#' and 23
        // '.'.
        const int filled = percent * width / 100;
        // The '\r' returns to the line start, and "%-40.40s" pads and cuts the stage to 40
        // characters, so a shorter stage fully covers a longer one drawn before.
        std::fprintf (stderr, "\r[%s%s] %3d%% %-40.40s", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (width - filled), '.').c_str(), percent, stage.toRawUTF8());
        std::fflush (stderr);
        drawn = true;
        return true;
    }

    // Ends the bar's line, so what follows starts on its own.
    void finish()
    {
        // Only terminal mode leaves a line open; in line mode every printed line already ends with
        // '\n'.
        if (drawn)
            std::fputs ("\n", stderr);
        drawn = false;
    }

private:
    static constexpr int width = 30;
    const bool redraw;
    // -1 never equals a clamped percent, so the first terminal call always draws.
    int lastPercent = -1;
    juce::String lastStage;
    bool drawn = false;
};

int extractHrtfCommand (const std::vector<std::string>& args)
{
    using namespace ormalix::hrtf;
    using ormalix::tool::fileArgument;
    std::optional<std::string> archive, measurement, log, systemResponse, settings, output, report, measuredOutput;
    std::string rateText = "48000";
    bool delaysApart = false;
    ormalix::tool::OptionParser cli (cmd, usage);
    cli.text ("--measurement", measurement)
        .text ("--log", log)
        .text ("--system-response", systemResponse)
        .text ("--settings", settings)
        .text ("-o", output)
        .text ("--report", report)
        .text ("--measured", measuredOutput)
        .choice ("--rate", rateText, { "44100", "48000", "96000" })
        .flag ("--delays", delaysApart)
        .positional (archive);
    if (const auto status = cli.parse (args))
        return *status;

    // Any one of the three named files counts. Mixing them with an archive is refused, and without
    // an archive all three are required.
    const bool namedFiles = measurement || log || systemResponse;
    if (archive && namedFiles)
        return ormalix::tool::fail (cmd, "give either an archive or --measurement, --log and --system-response");
    if (! archive && ! (measurement && log && systemResponse))
        return ormalix::tool::fail (cmd, "expected an archive, or --measurement, --log and --system-response (try --help)");

    auto files = archive ? MeasurementFiles::fromArchive (fileArgument (*archive))
                         : MeasurementFiles::fromFiles (fileArgument (*measurement), fileArgument (*log),
                                                        fileArgument (*systemResponse));
    // Settings are applied only to inputs that loaded; otherwise the load error below is reported
    // instead.
    if (files.ok() && settings)
        files.useSettings (fileArgument (*settings));
    if (! files.ok())
        return ormalix::tool::fail (cmd, files.error().toStdString());

    // The target is settled before the long work, so a taken name fails at once.
    const auto input = archive ? fileArgument (*archive) : fileArgument (*measurement);
    // Without -o the name is the input's own, beside it, with a bracketed number when taken (e.g.
    // "take(2).sofa"). Such a name never exists, so the check below can only refuse an explicit
    // -o.
    const auto target = output ? fileArgument (*output)
                               : input.getParentDirectory().getNonexistentChildFile (input.getFileNameWithoutExtension(), ".sofa", true);
    if (target.exists())
        return ormalix::tool::fail (cmd, std::string ("'") + target.getFullPathName().toStdString() + "' exists already; it is never overwritten");
    if (! target.getParentDirectory().isDirectory())
        return ormalix::tool::fail (cmd, std::string ("no folder '") + target.getParentDirectory().getFullPathName().toStdString() + "' to write into");
    std::optional<juce::File> measuredTarget;
    if (measuredOutput)
    {
        measuredTarget = fileArgument (*measuredOutput);
        // Both files must differ, or the second write would hit the first.
        if (*measuredTarget == target)
            return ormalix::tool::fail (cmd, "--measured names the same file as -o");
        if (measuredTarget->exists())
            return ormalix::tool::fail (cmd, std::string ("'") + measuredTarget->getFullPathName().toStdString() + "' exists already; it is never overwritten");
        if (! measuredTarget->getParentDirectory().isDirectory())
            return ormalix::tool::fail (cmd, std::string ("no folder '") + measuredTarget->getParentDirectory().getFullPathName().toStdString() + "' to write into");
    }
    // `choice` admits only the three listed rates, so `stod` always gets a number.
    const double rate = std::stod (rateText);

    // Redraws in place only when stderr is a terminal; a file or pipe gets one line per stage.
    ProgressBar bar (::isatty (::fileno (stderr)) != 0);
    const auto result = extractHrtf (files.inputs(), [&bar] (double f, const juce::String& stage) { return bar.show (f, stage); });
    // Closes the bar's line before warnings or errors go to stderr.
    bar.finish();
    if (! result.ok)
        return ormalix::tool::fail (cmd, result.stopped ? std::string ("stopped") : result.error);
    for (auto& w : result.warnings)
        std::cerr << "ormalix-tool " << cmd << ": warning: " << w << "\n";

    // A run succeeds whole or leaves nothing: none of its files existed before.
    if (const auto error = writeSphereSofa (result.sphere, target, rate, delaysApart); error.isNotEmpty())
        return ormalix::tool::fail (cmd, error.toStdString());
    if (measuredTarget)
    {
        if (const auto error = writeSofa (resampledSet (result.set, rate), *measuredTarget); error.isNotEmpty())
        {
            // The sphere file was written by this run, so it is removed again when the second
            // write fails.
            target.deleteFile();
            return ormalix::tool::fail (cmd, error.toStdString());
        }
    }
    if (report)
    {
        if (const auto error = writeReport (result, fileArgument (*report)); error.isNotEmpty())
        {
            // A report failure removes both SOFA files this run wrote.
            target.deleteFile();
            if (measuredTarget)
                measuredTarget->deleteFile();
            return ormalix::tool::fail (cmd, error.toStdString());
        }
    }

    // stdout starts with the written paths, one per line, before the summary.
    std::cout << target.getFullPathName() << "\n";
    if (measuredTarget)
        std::cout << measuredTarget->getFullPathName() << "\n";
    std::cout << result.set.hrirs.size() << " directions from " << result.chirpsUsed() << " of " << result.chirpsFound()
              << " chirps, coverage " << juce::String (result.coveragePercent, 1) << " % (whole sphere "
              << juce::String (result.sphereCoveragePercent, 1) << " %); full sphere: " << result.sphere.set.hrirs.size()
              << " directions at " << (int) rate << " Hz" << (delaysApart ? ", delays apart" : "") << "\n";
    const auto verdict = judgeMeasurement (result);
    std::cout << "verdict: " << verdictWords (verdict.level) << "\n";
    for (auto& reason : verdict.reasons)
        std::cout << "  " << reason << "\n";
    for (auto& line : setupFindingLines (result.setup))
        std::cout << "  " << line << "\n";

    // Why chirps were left out, most frequent reason first.
    std::map<std::string, int> reasons;
    for (auto& c : result.chirps)
        if (! c.used)
            ++reasons[leftOutReasonWords (c.reason)];
    std::vector<std::pair<int, std::string>> byCount;
    for (auto& [reason, count] : reasons)
        byCount.push_back ({ -count, reason });
    std::sort (byCount.begin(), byCount.end());
    for (auto& [count, reason] : byCount)
        std::cout << "  left out: " << -count << " (" << reason << ")\n";
    return 0;
}

const ormalix::tool::ToolCommand::Registration registration {
    { "extract-hrtf", "compute the HRTF of a measurement and write it as a SOFA file", extractHrtfCommand }
};
} // namespace
