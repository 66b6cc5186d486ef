/*
 * Writes an HRIR set as a netCDF-4 SOFA file. writeSofa validates the set and its per-direction
 * extras, then has writeFile fill a temporary file beside the target, which replaces the target
 * only when writeFile returns no error. writeSphereSofa builds the extras for a full-sphere set
 * and resamples it first. writeFile defines dimensions, global attributes and variables, leaves
 * define mode, then writes the data, with every netCDF result passed through one NcStatus so that
 * the first failure is the one reported.
 */
#include "SofaWriter.h"

#include "Resampling.h"

#include <netcdf.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ormalix::hrtf
{
namespace
{
// Half the distance between the ears, as KEMAR-sized heads have it; the convention wants the
// receivers placed, renderers ignore the exact value.
constexpr double earOffsetMetres = 0.09;

// Collects the first netCDF failure, so that the writing code reads straight through.
struct NcStatus
{
    // Stays NC_NOERR until the first failing call; later failures never overwrite it or where.
    int code = NC_NOERR;
    juce::String where;

    // The library call has already run by the time this is reached, so calls after a failure still
    // execute; the result only says whether everything so far succeeded.
    bool operator() (int result, const char* what)
    {
        if (code == NC_NOERR && result != NC_NOERR)
        {
            code = result;
            where = what;
        }
        return code == NC_NOERR;
    }
};

void textAttribute (NcStatus& ok, int file, int variable, const char* name, const juce::String& value)
{
    // Written as UTF-8 bytes with their byte count, without a terminating zero.
    const auto utf8 = value.toStdString();
    ok (nc_put_att_text (file, variable, name, utf8.size(), utf8.c_str()), name);
}

int defineVariable (NcStatus& ok, int file, const char* name, std::initializer_list<int> dims)
{
    int id = -1;
    std::vector<int> d (dims);
    // Every variable is double; id stays -1 when the definition fails.
    ok (nc_def_var (file, name, NC_DOUBLE, (int) d.size(), d.data(), &id), name);
    return id;
}

// A position or direction variable, with the coordinate type and units each one carries.
int defineCoordinates (NcStatus& ok, int file, const char* name, std::initializer_list<int> dims, const char* type,
                       const char* units)
{
    const int id = defineVariable (ok, file, name, dims);
    textAttribute (ok, file, id, "Type", type);
    textAttribute (ok, file, id, "Units", units);
    return id;
}

juce::String writeFile (const HrirSet& set, const juce::File& path, const SofaExtras& extras)
{
    const auto m = set.hrirs.size();
    // The file's tap count is the longest ear of any HRIR, never below sofaMinimumTaps; shorter
    // responses are zero-padded to it when Data.IR is filled.
    size_t taps = (size_t) sofaMinimumTaps;
    for (auto& h : set.hrirs)
        taps = std::max ({ taps, h.left.size(), h.right.size() });

    NcStatus ok;
    int file = -1;
    // Nothing is open to close after a failed create, so the library's message is returned at
    // once, without the where prefix used at the end.
    if (! ok (nc_create (path.getFullPathName().toRawUTF8(), NC_NETCDF4 | NC_CLOBBER, &file), "create"))
        return juce::String (nc_strerror (ok.code));

    // Dimensions precede the variables that use them, and every array written later must match
    // them: I 1, C 3, R 2 ears, E 1 emitter, N taps, M directions.
    int dimI, dimC, dimR, dimE, dimN, dimM;
    ok (nc_def_dim (file, "I", 1, &dimI), "I");
    ok (nc_def_dim (file, "C", 3, &dimC), "C");
    ok (nc_def_dim (file, "R", 2, &dimR), "R");
    ok (nc_def_dim (file, "E", 1, &dimE), "E");
    ok (nc_def_dim (file, "N", taps, &dimN), "N");
    ok (nc_def_dim (file, "M", m, &dimM), "M");

    // DateCreated and DateModified get the same local time.
    const auto now = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S");
    const std::pair<const char*, juce::String> globals[] = {
        { "Conventions", "SOFA" },
        { "Version", "1.0" },
        { "SOFAConventions", "SimpleFreeFieldHRIR" },
        { "SOFAConventionsVersion", "1.0" },
        { "APIName", "Ormalix" },
        { "APIVersion", "1.0" },
        { "ApplicationName", "ormalix-tool extract-hrtf" },
        { "ApplicationVersion", "1.0" },
        { "AuthorContact", "" },
        { "Comment", extras.comment },
        { "DataType", "FIR" },
        { "History", "Extracted from one measurement recording" },
        { "License", "No license provided, ask the author for permission" },
        { "Organization", "" },
        { "References", "" },
        { "RoomType", "free field" },
        { "Origin", "" },
        { "DateCreated", now },
        { "DateModified", now },
        { "Title", "Personal HRTF" },
        { "DatabaseName", "Ormalix" },
        { "ListenerShortName", "listener" },
    };
    for (auto& [name, value] : globals)
        textAttribute (ok, file, NC_GLOBAL, name, value);

    const int listenerPosition = defineCoordinates (ok, file, "ListenerPosition", { dimI, dimC }, "cartesian", "metre");
    const int receiverPosition = defineCoordinates (ok, file, "ReceiverPosition", { dimR, dimC, dimI }, "cartesian", "metre");
    const int sourcePosition = defineCoordinates (ok, file, "SourcePosition", { dimM, dimC }, "spherical", "degree, degree, metre");
    const int emitterPosition = defineCoordinates (ok, file, "EmitterPosition", { dimE, dimC, dimI }, "cartesian", "metre");
    const int listenerUp = defineCoordinates (ok, file, "ListenerUp", { dimI, dimC }, "cartesian", "metre");
    const int listenerView = defineCoordinates (ok, file, "ListenerView", { dimI, dimC }, "cartesian", "metre");
    const int dataIr = defineVariable (ok, file, "Data.IR", { dimM, dimR, dimN });
    const int samplingRate = defineVariable (ok, file, "Data.SamplingRate", { dimI });
    textAttribute (ok, file, samplingRate, "Units", "hertz");
    const bool delays = ! extras.delaySamples.empty();
    const int delay = defineVariable (ok, file, "Data.Delay", { delays ? dimM : dimI, dimR });
    int measuredDistance = -1;
    if (! extras.measuredDistanceDeg.empty())
    {
        measuredDistance = defineVariable (ok, file, "SourceMeasuredDistance", { dimM });
        // Its meaning is in the global Comment: libmysofa refuses a file whose variable carries
        // a long description.
        textAttribute (ok, file, measuredDistance, "Units", "degree");
    }
    // Leaves define mode: no attribute or variable can be added after this, and data writes become
    // possible.
    ok (nc_enddef (file), "enddef");

    const double origin[3] = { 0.0, 0.0, 0.0 };
    // Left ear at +y and right at -y, for a listener looking along +x with up along +z.
    const double ears[6] = { 0.0, earOffsetMetres, 0.0, 0.0, -earOffsetMetres, 0.0 };   // left, right
    const double up[3] = { 0.0, 0.0, 1.0 }, view[3] = { 1.0, 0.0, 0.0 };
    const double zeros[2] = { 0.0, 0.0 };
    ok (nc_put_var_double (file, listenerPosition, origin), "ListenerPosition");
    ok (nc_put_var_double (file, receiverPosition, ears), "ReceiverPosition");
    ok (nc_put_var_double (file, emitterPosition, origin), "EmitterPosition");
    ok (nc_put_var_double (file, listenerUp, up), "ListenerUp");
    ok (nc_put_var_double (file, listenerView, view), "ListenerView");
    ok (nc_put_var_double (file, samplingRate, &set.sampleRate), "Data.SamplingRate");
    if (delays)
    {
        // Flattened direction by direction, left then right, matching the M x R layout of
        // Data.Delay.
        std::vector<double> d;
        for (const auto& pair : extras.delaySamples)
            d.insert (d.end(), pair.begin(), pair.end());
        ok (nc_put_var_double (file, delay, d.data()), "Data.Delay");
    }
    else
    {
        ok (nc_put_var_double (file, delay, zeros), "Data.Delay");
    }
    // writeSofa has checked that this vector has one entry per direction, so it fills all M
    // values.
    if (measuredDistance >= 0)
        ok (nc_put_var_double (file, measuredDistance, extras.measuredDistanceDeg.data()), "SourceMeasuredDistance");

    // Data.IR in blocks of directions: one call per direction costs the library more than the data.
    constexpr size_t block = 256;
    // sources covers every direction and is written once after the loop; ir holds one block of at
    // most 256 directions, each as its left taps followed by its right taps.
    std::vector<double> sources (m * 3), ir (std::min (m, block) * 2 * taps);
    for (size_t first = 0; first < m; first += block)
    {
        const size_t count = std::min (block, m - first);
        // Zeroing each block pads every response shorter than taps and clears the previous block's
        // data from a final, shorter block.
        std::fill (ir.begin(), ir.end(), 0.0);
        for (size_t i = first; i < first + count; ++i)
        {
            const auto& h = set.hrirs[i];
            // For example, -30 becomes 330.
            sources[3 * i] = h.azimuthDeg < 0.0 ? h.azimuthDeg + 360.0 : h.azimuthDeg;   // [0, 360) as SOFA files carry it
            sources[3 * i + 1] = h.elevationDeg;
            sources[3 * i + 2] = sofaSourceDistanceMetres;
            // Direction i starts at (i - first) * 2 * taps within the block, and its right ear
            // starts taps further on.
            const auto at = ir.begin() + (ptrdiff_t) ((i - first) * 2 * taps);
            std::copy (h.left.begin(), h.left.end(), at);
            std::copy (h.right.begin(), h.right.end(), at + (ptrdiff_t) taps);
        }
        const size_t start[3] = { first, 0, 0 }, counts[3] = { count, 2, taps };
        // After a failed block the remaining ones are skipped; SourcePosition is still attempted
        // below, but only the first error is kept.
        if (! ok (nc_put_vara_double (file, dataIr, start, counts, ir.data()), "Data.IR"))
            break;
    }
    if (m > 0)
        ok (nc_put_var_double (file, sourcePosition, sources.data()), "SourcePosition");

    // Closing runs even after an error so the handle is released; a close failure is reported only
    // when nothing failed earlier.
    const int closed = nc_close (file);
    ok (closed, "close");
    if (ok.code != NC_NOERR)
        return ok.where + ": " + nc_strerror (ok.code);
    return {};
}
} // namespace

juce::String writeSofa (const HrirSet& set, const juce::File& target, const SofaExtras& extras)
{
    // These checks run before any file is created, so a rejected set leaves the target untouched.
    if (set.hrirs.empty())
        return "no HRIR to write";
    // The negated comparison also rejects NaN.
    if (! (set.sampleRate > 0.0))
        return "no sample rate";
    if ((! extras.measuredDistanceDeg.empty() && extras.measuredDistanceDeg.size() != set.hrirs.size())
        || (! extras.delaySamples.empty() && extras.delaySamples.size() != set.hrirs.size()))
        return "per-direction values that do not match the directions";
    // Both ears must match in length because each is copied into its half of a direction's 2 x
    // taps slot; lengths may still differ between directions.
    for (auto& h : set.hrirs)
        if (h.left.size() != h.right.size() || h.left.empty())
            return "an HRIR whose ears differ in length or are empty";

    // The temporary file is hidden and sits beside the target.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto error = writeFile (set, temporary.getFile(), extras);
    if (error.isNotEmpty())
        return "cannot write '" + target.getFullPathName() + "': " + error;
    // Reached when the data were written but the temporary file could not replace the target.
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot write '" + target.getFullPathName() + "'";
    return {};
}

juce::String writeSphereSofa (const SphereHrirSet& sphere, const juce::File& target, double rate, bool delaysApart)
{
    SofaExtras extras;
    extras.measuredDistanceDeg = sphere.measuredDistanceDeg;
    extras.comment = "Measured at home with a head tracker and in-ear microphones, fitted over the whole sphere on a "
                     "regular grid (SourceMeasuredDistance: how far each direction is from a measured one); "
                     "source distance nominal";
    // Without delaysApart the delays stay inside the responses and Data.Delay is written as zeros.
    if (! delaysApart)
        return writeSofa (resampledSet (sphere.delayed(), rate), target, extras);
    // Delays are counted in samples at the set's rate, so they scale with the new rate: 10 samples
    // at 48 kHz become 20 at 96 kHz.
    const double scale = rate / sphere.set.sampleRate;
    for (auto d : sphere.delaySamples)
        extras.delaySamples.push_back ({ d[0] * scale, d[1] * scale });
    return writeSofa (resampledSet (sphere.set, rate), target, extras);
}
} // namespace ormalix::hrtf
