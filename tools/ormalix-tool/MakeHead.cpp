/*
 * Writes a simulated rigid-sphere head's HRIRs as a new SOFA file. After parsing, the output path
 * must not exist yet and its folder must exist. Then sphereGrid builds the directions, and
 * SphereHead renders one left/right pair per direction, matched to it by index. The pairs and
 * their directions go into an HrirSet at the chosen rate. writeSofa returns an empty string on
 * success and the error text otherwise.
 */
#include "OptionParser.h"
#include "ToolCommand.h"

#include "hrtf/SofaWriter.h"
#include "hrtf/SphereGrid.h"
#include "tools/sim/SphereHead.h"

#include <iostream>

namespace
{
const std::string cmd = "make-head";

const char* const usage =
    "usage: ormalix-tool make-head --sphere -o FILE.sofa [options]\n\n"
    "Writes a simulated head's HRIRs over the whole sphere as a SOFA file (SimpleFreeFieldHRIR):\n"
    "a rigid sphere of 8.75 cm with its ears 100 degrees either side of the front, a little below\n"
    "the centre, and simple pinna cues (a notch that rises with elevation, a little less treble\n"
    "from behind). The same head as simulate-measurement --head sphere, on the same grid.\n\n"
    "  --sphere        the rigid-sphere head (the only one so far)\n"
    "  -o FILE.sofa    the file to write (never an existing one)\n"
    "  --rate R        sample rate, 8000 to 192000 Hz (default 48000)\n"
    "  --step DEG      elevation rings and azimuths at most DEG apart, 1 to 15 (default 2)\n";

int makeHead (const std::vector<std::string>& args)
{
    bool sphere = false;
    std::optional<std::string> output;
    double rate = 48000.0, stepDeg = 2.0;
    ormalix::tool::OptionParser cli (cmd, usage);
    // The parser enforces these ranges, so a value such as --rate 7000 fails with "bad value"
    // before any rendering starts. Fractional steps such as 2.5 are accepted.
    cli.flag ("--sphere", sphere).text ("-o", output).number ("--rate", rate, 8000.0, 192000.0).number ("--step", stepDeg, 1.0, 15.0);
    if (const auto status = cli.parse (args))
        return *status;
    // --sphere has no default: without it the command stops here instead of assuming the sphere.
    if (! sphere)
        return ormalix::tool::fail (cmd, "expected --sphere, the only head it makes (try --help)");
    if (! output)
        return ormalix::tool::fail (cmd, "expected -o FILE.sofa");

    const auto target = ormalix::tool::fileArgument (*output);
    // exists() is true for folders as well as files, so a folder with the target's name is refused
    // too.
    if (target.exists())
        return ormalix::tool::fail (cmd, std::string ("'") + target.getFullPathName().toStdString() + "' exists already; it is never overwritten");
    // The parent folder is checked here so that the error names the missing folder instead of
    // coming out of the writer.
    if (! target.getParentDirectory().isDirectory())
        return ormalix::tool::fail (cmd, std::string ("no folder '") + target.getParentDirectory().getFullPathName().toStdString() + "' to write into");

    const auto directions = ormalix::hrtf::sphereGrid (stepDeg);
    // pairs[i] belongs to directions[i], and the loop below relies on that index match.
    const auto pairs = ormalix::sim::SphereHead().hrirs (directions, rate);
    ormalix::hrtf::HrirSet set;
    set.sampleRate = rate;
    for (size_t i = 0; i < directions.size(); ++i)
        set.hrirs.push_back ({ directions[i].azimuthDeg, directions[i].elevationDeg, pairs[i].left, pairs[i].right, 0.0 });
    if (const auto error = ormalix::hrtf::writeSofa (set, target); error.isNotEmpty())
        return ormalix::tool::fail (cmd, error.toStdString());

    // The summary line reports how many directions were written, which depends on --step.
    std::cout << target.getFullPathName() << ": " << directions.size() << " directions at " << rate << " Hz\n";
    return 0;
}

const ormalix::tool::ToolCommand::Registration registration {
    { "make-head", "write a simulated head (a rigid sphere with ears) over the whole sphere as a SOFA file", makeHead }
};
} // namespace
