/*
 * Builds and checks the inputs of an extraction, either from three files given directly or from an
 * archive whose entries are matched by wildcard and unpacked into a private temporary folder.
 * fromArchive copies the orientation log and the system response at once. It then starts a thread
 * that copies the measurement recording through a shared ArrivingFile, waits for the recording's
 * header and runs check(), which stores the first problem found as a one-line error_. The
 * destructor cancels and joins that thread before deleting the folder. useSettings adds the
 * calibration afterwards.
 */
#include "MeasurementFiles.h"

#include "ArrivingFile.h"
#include "wizard/Settings.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace ormalix::hrtf
{
namespace
{
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

// A fresh folder of its own: several extractions may run at once.
juce::File createUnpackFolder()
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::Random random;
    // Up to 20 random names are tried. A taken name, or a folder that cannot be created, moves on
    // to the next; after all 20, the empty File makes fromArchive fail.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const auto folder = temp.getChildFile ("ormalix-extract-" + juce::String::toHexString (random.nextInt64()));
        if (! folder.exists() && folder.createDirectory())
            return folder;
    }
    return {};
}

bool isReadableFile (const juce::File& f)
{
    // Opening a stream catches files that exist but cannot be opened, which an existence check
    // alone would pass.
    return f.existsAsFile() && juce::FileInputStream (f).openedOk();
}

// Empty when the file is a readable WAV of two channels.
juce::String checkStereoWav (const juce::File& f, const char* role, const juce::String& name)
{
    if (! isReadableFile (f))
        return juce::String ("cannot read the ") + role + " " + name;

    juce::WavAudioFormat wav;
    // The true argument deletes the stream when no reader can be made; on success the reader owns
    // the stream, so deleting the reader is enough.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (f), true));
    if (reader == nullptr)
        return juce::String ("the ") + role + " " + name + " is not a WAV file";
    // For example, a mono file gives "has 1 channel, expected 2" and a six-channel file gives "has
    // 6 channels, expected 2".
    if (reader->numChannels != 2)
        return juce::String ("the ") + role + " " + name + " has " + juce::String (reader->numChannels)
               + " channel" + (reader->numChannels == 1 ? "" : "s") + ", expected 2";
    return {};
}
} // namespace

MeasurementFiles::~MeasurementFiles()
{
    // Joinable only when an archive's measurement thread was started. Cancelling first makes its
    // copy loop stop at the next chunk instead of copying the rest.
    if (unpacking.joinable())
    {
        inputs_.measurementArriving->cancel();
        unpacking.join();
    }
    // This runs only after the join, because the thread writes into this folder.
    if (unpacked != juce::File())
        unpacked.deleteRecursively();
}

MeasurementFiles MeasurementFiles::fromFiles (const juce::File& measurementWav, const juce::File& log,
                                              const juce::File& systemResponseWav)
{
    // No folder and no thread here: the files are checked where they lie, and nameOf quotes their
    // full paths.
    MeasurementFiles files;
    files.inputs_.measurementWav = measurementWav;
    files.inputs_.orientationLog = log;
    files.inputs_.systemResponseWav = systemResponseWav;
    files.check();
    return files;
}

MeasurementFiles MeasurementFiles::fromArchive (const juce::File& archive)
{
    MeasurementFiles files;
    if (! isReadableFile (archive))
    {
        files.error_ = "cannot read the archive " + quoted (archive);
        return files;
    }

    // Shared with the thread that unpacks the measurement recording.
    const auto zip = std::make_shared<juce::ZipFile> (archive);
    // Each role ties a wildcard to the name used in messages and to the input field it fills once
    // unpacked.
    struct Role { const char* pattern; const char* name; juce::File* target; };
    const Role roles[] = {
        { "OrmalixMeasurement*.wav", "measurement recording", &files.inputs_.measurementWav },
        { "OrmalixMeasurement*.csv", "head-orientation log", &files.inputs_.orientationLog },
        { "OrmalixCalibration*.wav", "system-response recording", &files.inputs_.systemResponseWav },
    };

    // The first entry matching a role is kept and later ones are ignored; the true argument makes
    // matching case-insensitive.
    const juce::ZipFile::ZipEntry* entries[3] = {};
    for (int i = 0; i < zip->getNumEntries(); ++i)
    {
        const auto* e = zip->getEntry (i);
        // Entries are stored without folders; one with a folder is not the program's.
        if (e->filename.containsAnyOf ("/\\"))
            continue;
        for (int r = 0; r < 3; ++r)
            if (entries[r] == nullptr && e->filename.matchesWildcard (roles[r].pattern, true))
                entries[r] = e;
    }

    // A missing role fails before any folder exists, so there is nothing to remove.
    for (int r = 0; r < 3; ++r)
    {
        if (entries[r] == nullptr)
        {
            files.error_ = "the archive " + quoted (archive) + " holds no " + roles[r].name + " ("
                           + roles[r].pattern + ")";
            return files;
        }
    }

    // Kept so that nameOf can name unpacked files by the archive they came from.
    files.archive = archive;
    files.unpacked = createUnpackFolder();
    if (files.unpacked == juce::File())
    {
        files.error_ = "cannot create a temporary folder to unpack " + quoted (archive);
        return files;
    }

    // The log and the system response first; then the measurement recording on its own thread,
    // read by the chain as it arrives.
    for (int r : { 1, 2 })
    {
        // Entry names hold no folder separators (checked above), so each target lies directly in
        // the unpacked folder.
        const auto target = files.unpacked.getChildFile (entries[r]->filename);
        std::unique_ptr<juce::InputStream> in (zip->createStreamForEntry (*entries[r]));
        juce::FileOutputStream out (target);
        bool copied = in != nullptr && out.openedOk();
        if (copied)
        {
            // The -1 copies until the input ends. A copy counts only when the byte count equals
            // the entry's uncompressed size, the stream status is still fine after the flush, and
            // the input is exhausted.
            copied = out.writeFromInputStream (*in, -1) == entries[r]->uncompressedSize;
            out.flush();
            copied = copied && out.getStatus().wasOk() && in->isExhausted();
        }
        if (! copied)
        {
            // The returned object still owns the unpacked folder, so its destructor removes the
            // partial files.
            files.error_ = "cannot unpack " + entries[r]->filename + " from the archive " + quoted (archive);
            return files;
        }
        *roles[r].target = target;
    }

    const auto* entry = entries[0];
    const auto target = files.unpacked.getChildFile (entry->filename);
    // The empty file exists before the thread starts, so readers find it even before the first
    // chunk.
    if (! target.create().wasOk())
    {
        files.error_ = "cannot unpack " + entry->filename + " from the archive " + quoted (archive);
        return files;
    }
    // The expected final size is the entry's uncompressed size; the thread and inputs_ share this
    // object.
    auto arriving = std::make_shared<ArrivingFile> (target, entry->uncompressedSize);
    files.inputs_.measurementWav = target;
    files.inputs_.measurementArriving = arriving;
    // The captured shared zip keeps the entry that `entry` points to alive after fromArchive
    // returns.
    files.unpacking = std::thread ([zip, entry, arriving]
    {
        std::unique_ptr<juce::InputStream> in (zip->createStreamForEntry (*entry));
        // Unbuffered, so that each chunk is in the file (for the readers) once written; never
        // flushed, since the framework's flush is an fsync and this copy is thrown away.
        juce::FileOutputStream out (arriving->file(), 0);
        bool ok = in != nullptr && out.openedOk();
        juce::int64 total = 0;
        // 1 << 18 is 262144 bytes a read. The running total is reported after each write.
        constexpr int chunkBytes = 1 << 18;
        juce::HeapBlock<char> chunk (chunkBytes);
        while (ok && ! arriving->cancelled())
        {
            const int got = in->read (chunk.get(), chunkBytes);
            if (got <= 0)
                break;
            ok = out.write (chunk.get(), (size_t) got) && out.getStatus().wasOk();
            total += got;
            arriving->wrote (total);
        }
        // Success needs every write to have worked, exactly the declared size copied and the input
        // exhausted. A cancel before the end leaves the total short, so it finishes as a failure.
        arriving->finish (ok && total == arriving->finalSize() && in->isExhausted());
    });

    // The header must be there before it can be checked.
    arriving->waitFor (std::min<juce::int64> (1 << 16, entry->uncompressedSize));
    files.check();
    return files;
}

juce::String MeasurementFiles::nameOf (const juce::File& f) const
{
    // An unpacked entry is named as the user knows it: inside the archive.
    if (unpacked != juce::File() && f.isAChildOf (unpacked))
        return "'" + f.getFileName() + "' in the archive " + quoted (archive);
    return quoted (f);
}

void MeasurementFiles::check()
{
    // The first failing check sets error_ and the later ones are skipped, so the message names
    // only one problem.
    if (auto e = checkStereoWav (inputs_.measurementWav, "measurement recording", nameOf (inputs_.measurementWav)); e.isNotEmpty())
        error_ = e;
    else if (! isReadableFile (inputs_.orientationLog))
        error_ = "cannot read the head-orientation log " + nameOf (inputs_.orientationLog);
    else if (auto s = checkStereoWav (inputs_.systemResponseWav, "system-response recording", nameOf (inputs_.systemResponseWav)); s.isNotEmpty())
        error_ = s;
}

// On failure inputs_.calibration is left unchanged and error_ is overwritten, whatever it held
// before.
bool MeasurementFiles::useSettings (const juce::File& settings)
{
    if (! isReadableFile (settings))
    {
        error_ = "cannot read the settings " + quoted (settings);
        return false;
    }
    const auto calibration = parseSettingsText (settings.loadFileAsString());
    if (! calibration.isUsable())
    {
        error_ = "the settings " + quoted (settings) + " hold no usable magnetometer calibration";
        return false;
    }
    inputs_.calibration = calibration;
    return true;
}
} // namespace ormalix::hrtf
