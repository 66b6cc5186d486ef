/*
 * Replays a captured tracker byte stream through the decoder and a Bridge, printing one CSV row
 * per simulated read. The calibration is first reset to the built-in one and, if a settings file
 * is given, replaced from it. The stream is then cut at line ends, and each piece goes to
 * bridge.imu.getQuaternion. The orientation update runs only for valid samples. Beta and q0..q3
 * are globals shared with the tracker code, so Beta is set before each call and q0..q3 are read
 * after it.
 */
#include "OptionParser.h"
#include "ToolCommand.h"

#include "headtracker/Bridge.h"
#include "headtracker/TrackerGlobals.h"
#include "wizard/Settings.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <limits>

namespace
{
const char* const usage =
    "usage: ormalix-tool replay FILE [--settings FILE] [--beta B]\n\n"
    "Feeds a captured tracker byte stream to the decoder and the bridge one line per call, as a\n"
    "10 ms read of a 100 Hz tracker delivers it, and writes CSV to standard output: per call the\n"
    "valid flag, the tracker time stamp (us), q0..q3 and eulerX, eulerY, eulerZ (degrees).\n\n"
    "  --settings FILE  magnetometer calibration in the settings-file layout (15 values);\n"
    "                   default: the built-in calibration\n"
    "  --beta B         fixed filter gain; default: 5.0 for the first 500 calls, then 0.6\n";

// Installs the calibration of a settings file that holds all 15 values.
bool loadSettings (const juce::File& file)
{
    const auto text = file.loadFileAsString();
    // Only comma-separated tokens are counted, and 15 or more are accepted. A file holding 14
    // values is refused.
    if (juce::StringArray::fromTokens (text, ",", "").size() < 15)
        return false;
    installCalibration (parseSettingsText (text));
    return true;
}

int replay (const std::vector<std::string>& args)
{
    const std::string cmd = "replay";
    std::optional<std::string> input, settings;
    double beta = 0.0;
    ormalix::tool::OptionParser cli (cmd, usage);
    cli.text ("--settings", settings)
        .number ("--beta", beta, 0.0, std::numeric_limits<float>::max())
        .positional (input, "expected one FILE (try --help)");
    if (const auto status = cli.parse (args))
        return *status;
    // given() tells an explicit "--beta 0" apart from no flag at all, since the default 0.0 is
    // itself a valid value.
    const bool fixedBeta = cli.given ("--beta");

    const juce::File file = ormalix::tool::fileArgument (*input);
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return ormalix::tool::fail (cmd, "cannot read '" + *input + "'");

    // The built-in calibration is set first, so a run without --settings always starts from it,
    // and a settings file then replaces it.
    setBuiltInMagnetometerCalibration();
    if (settings)
    {
        const juce::File settingsFile = ormalix::tool::fileArgument (*settings);
        if (! settingsFile.existsAsFile())
            return ormalix::tool::fail (cmd, "cannot read settings '" + *settings + "'");
        if (! loadSettings (settingsFile))
            return ormalix::tool::fail (cmd, "settings '" + *settings + "' do not hold 15 values");
    }

    Bridge bridge;
    std::printf ("valid,timestamp_us,q0,q1,q2,q3,eulerX,eulerY,eulerZ\n");

    const auto* data = static_cast<const char*> (bytes.getData());
    const size_t size = bytes.getSize();
    size_t start = 0;
    // call counts the lines handed over, and the Beta schedule below depends on it.
    for (long call = 0; start < size; ++call)
    {
        // One line with its line end ("\n", "\r\n" or "\r") per call.
        size_t end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        // A "\r\n" pair is taken as one line end. For example, "a\r\nb" gives "a\r\n" (3 bytes)
        // and then "b". A last line without any line end runs to the end of the data.
        if (end < size)
            end += (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? 2 : 1;

        // Without --beta, calls 0 to 499 use 5.0 and every later call uses 0.6.
        Beta = fixedBeta ? (float) beta : (call < 500 ? 5.0f : 0.6f);
        // The piece handed over includes its line end, as a raw read would deliver it.
        const auto sample = bridge.imu.getQuaternion (IMU::textFromBytes (data + start, (int) (end - start)));
        if (sample.valid)
            bridge.updateOrientation();

        // %.0f prints the time stamp rounded to whole microseconds, and every row is printed
        // whether or not the sample was valid.
        std::printf ("%d,%.0f,%.6f,%.6f,%.6f,%.6f,%.4f,%.4f,%.4f\n", sample.valid ? 1 : 0,
                     (double) bridge.imu.median.filtered[0], (double) q0, (double) q1, (double) q2, (double) q3,
                     (double) bridge.eulerX, (double) bridge.eulerY, (double) bridge.eulerZ);
        start = end;
    }
    return 0;
}

const ormalix::tool::ToolCommand::Registration registration {
    { "replay", "run a captured tracker stream through the decoder and the bridge, as CSV", replay }
};
} // namespace
