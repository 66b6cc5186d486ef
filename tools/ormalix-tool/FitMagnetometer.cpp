/*
 * Reads magnetometer samples from a text file, fits a calibration with
 * CalibrationThread::calibrateMagnetometer, and prints the fit's trace and settings text only
 * after the fit passes both the usability check and the plausibility check. Each non-empty line
 * becomes an x, y, z triple in one flat vector, and that vector is viewed as a 3-by-n matrix for
 * the fit. The command adds itself to the tool's registry through a namespace-scope
 * ToolCommand::Registration. Every refusal goes through fail, which prints one line and returns
 * exit status 2.
 */
#include "OptionParser.h"
#include "ToolCommand.h"

#include "headtracker/CalibrationThread.h"
#include "wizard/Settings.h"

#include <juce_core/juce_core.h>

#include <iostream>
#include <sstream>
#include <vector>

namespace
{
const char* const usage =
    "usage: ormalix-tool fit-magnetometer FILE\n\n"
    "Fits an ellipsoid to magnetometer samples, one \"x, y, z\" line each (empty lines are\n"
    "skipped), prints the fit's trace and then the 15 calibration values in the settings-file\n"
    "layout: offset x y z, radii x y z, transform row by row. A fit that the live calibration\n"
    "would refuse (no real ellipsoid, radii too unequal, its centre far from the samples) is an\n"
    "error, and nothing is printed but that.\n";

// Trimming matters because strtod skips leading spaces but not trailing ones: without it, " 1.5 "
// would leave end on a space and be refused. parseNumber also refuses empty text, trailing
// characters and non-finite values such as "inf".
bool parseToken (const juce::String& token, double& value)
{
    return ormalix::tool::parseNumber (token.trim().toStdString(), value);
}

int fitMagnetometer (const std::vector<std::string>& args)
{
    const std::string cmd = "fit-magnetometer";
    std::optional<std::string> input;
    ormalix::tool::OptionParser cli (cmd, usage);
    cli.positional (input, "expected one FILE (try --help)");
    if (const auto status = cli.parse (args))
        return *status;

    const juce::File file = ormalix::tool::fileArgument (*input);
    if (! file.existsAsFile())
        return ormalix::tool::fail (cmd, "cannot read '" + *input + "'");

    juce::StringArray lines;
    file.readLines (lines);

    std::vector<double> values;
    for (int i = 0; i < lines.size(); ++i)
    {
        // Blank lines are skipped but still counted by i, so the "FILE:LINE" in an error message
        // matches the file's own line numbers (i + 1).
        if (lines[i].trim().isEmpty())
            continue;

        juce::StringArray tokens;
        tokens.addTokens (lines[i], ",", "");
        double x, y, z;
        if (tokens.size() != 3 || ! parseToken (tokens[0], x) || ! parseToken (tokens[1], y) || ! parseToken (tokens[2], z))
            return ormalix::tool::fail (cmd, *input + ":" + std::to_string (i + 1) + ": expected \"x, y, z\"");
        // Appending each triple keeps the values in the order x0, y0, z0, x1, and so on. That
        // order is the column-major layout the Map below expects.
        values.insert (values.end(), { x, y, z });
    }

    // Every accepted line adds exactly three values, so the division is exact. For example, 27
    // values give n = 9.
    const auto n = (Eigen::Index) (values.size() / 3);
    if (n < 9)
        return ormalix::tool::fail (cmd, "need at least 9 samples, found " + std::to_string (n));

    // The Map reads the flat vector as 3 rows by n columns, so column j is sample j. Assigning it
    // to a MatrixXd gives the fit its own matrix instead of a view into values.
    const Eigen::MatrixXd samples = Eigen::Map<const Eigen::MatrixXd> (values.data(), 3, n);
    // The trace waits for the verdict, so a refused fit prints its one line and nothing else.
    std::ostringstream trace;
    Eigen::Vector3d eigenvalues;
    // The fit fills eigenvalues, and isPlausibleFit reads them below, so the two calls must stay
    // in this order.
    const auto c = CalibrationThread::calibrateMagnetometer (samples, &trace, &eigenvalues);
    if (! c.isUsable())
        return ormalix::tool::fail (cmd, "the samples give no usable ellipsoid (non-finite values or a zero radius)");
    if (! CalibrationThread::isPlausibleFit (samples, c, eigenvalues))
        return ormalix::tool::fail (cmd, "the samples give no plausible ellipsoid (a head turned through too few directions gives only a cap of one)");
    // The buffered trace is released only here, once both checks have passed.
    std::cout << trace.str();

    // formatSettingsText writes the 15 values in the order the usage text gives.
    std::cout << formatSettingsText (c) << "\n";
    return 0;
}

const ormalix::tool::ToolCommand::Registration registration {
    { "fit-magnetometer", "fit the magnetometer calibration to \"x, y, z\" samples", fitMagnetometer }
};
} // namespace
