/*
 * Renders a binaural preview of an HRTF set into a new float WAV file. The sound to move comes
 * either from a loaded file or from Preview::defaultSound. The optional comparison set is either a
 * resolved path or, for the word "kemar", kemarSofaFile. Preview::render takes the set, the mono
 * sound and the optional comparison set, and signals failure with an empty buffer plus error text.
 * The result is peak-normalised and then written by writeFloatWav at Preview::rateHz.
 */
#include "OptionParser.h"
#include "ToolCommand.h"

#include "listen/HrirLookup.h"
#include "listen/Preview.h"

#include <iostream>
#include <optional>

namespace
{
const std::string cmd = "preview";

const char* const usage =
    "usage: ormalix-tool preview --hrtf FILE.sofa -o OUT.wav [--sound FILE.wav] [--compare OTHER.sofa|kemar]\n\n"
    "Writes a binaural preview of an HRTF set (48 kHz stereo, 32-bit float, peak -1 dBFS): the sound\n"
    "once round the head to the left in 8 s (left at 2 s, behind at 4 s, right at 6 s), then from the\n"
    "front up over the head to the back in 4 s.\n\n"
    "options:\n"
    "  --hrtf FILE.sofa      the set to hear (any SimpleFreeFieldHRIR file, any rate)\n"
    "  -o OUT.wav            the file to write (never an existing one)\n"
    "  --sound FILE.wav      the sound to move (its first channel, looped or cut to 12 s; at most\n"
    "                        10 minutes long); default: pink-noise bursts, four a second\n"
    "  --compare SET         after 1 s of silence, the same through another set: a SOFA file, or\n"
    "                        'kemar' for the KEMAR head that libmysofa ships\n";

int previewCommand (const std::vector<std::string>& args)
{
    using namespace ormalix::listen;
    using ormalix::tool::fileArgument;
    std::optional<std::string> hrtf, output, sound, compare;
    ormalix::tool::OptionParser cli (cmd, usage);
    cli.text ("--hrtf", hrtf).text ("-o", output).text ("--sound", sound).text ("--compare", compare);
    if (const auto status = cli.parse (args))
        return *status;
    // --hrtf and -o are declared as options, not positionals, so the parser cannot require them
    // and their presence is checked here.
    if (! hrtf || ! output)
        return ormalix::tool::fail (cmd, "expected --hrtf FILE.sofa and -o OUT.wav (try --help)");

    const auto target = fileArgument (*output);
    // The target is checked before any loading or rendering, so a taken name fails without that
    // work being done.
    if (target.exists())
        return ormalix::tool::fail (cmd, "'" + target.getFullPathName().toStdString() + "' exists already; it is never overwritten");

    // error is shared by loadSound and render, and each failure path reads it straight after the
    // call that set it.
    juce::String error;
    std::vector<float> mono;
    if (sound)
    {
        auto loaded = Preview::loadSound (fileArgument (*sound), error);
        if (! loaded)
            return ormalix::tool::fail (cmd, error.toStdString());
        mono = std::move (*loaded);
    }
    else
        mono = Preview::defaultSound();

    std::optional<juce::File> other;
    if (compare)
        other = *compare == "kemar" ? kemarSofaFile() : fileArgument (*compare);

    auto preview = Preview::render (fileArgument (*hrtf), mono, other, error);
    // render signals failure with zero samples rather than a separate flag.
    if (preview.getNumSamples() == 0)
        return ormalix::tool::fail (cmd, error.toStdString());
    Preview::normalisePeak (preview);
    // writeFloatWav returns an empty string on success and the error text otherwise.
    if (const auto failed = writeFloatWav (preview, Preview::rateHz, target); failed.isNotEmpty())
        return ormalix::tool::fail (cmd, failed.toStdString());

    std::cout << target.getFullPathName() << "\n";
    return 0;
}

const ormalix::tool::ToolCommand::Registration registration {
    { cmd, "write a binaural preview of an HRTF set (sound moving round the head)", previewCommand }
};
} // namespace
