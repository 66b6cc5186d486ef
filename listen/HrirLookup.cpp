/*
 * Wraps a libmysofa handle. open checks the file, keeps the median source radius and a filter
 * length widened for the largest delay; filterFor scales a direction to that radius, gets
 * libmysofa's interpolated responses and places each ear's response at its delay in a zeroed
 * buffer. fileRateHz reads only the sampling rate through netCDF, without libmysofa; the
 * destructor closes the handle.
 */
#include "HrirLookup.h"

#include <mysofa.h>
#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace ormalix::listen
{
namespace
{
// The phrase follows "'file name': " in open's error; an unknown code keeps its number.
juce::String mysofaWords (int err)
{
    switch (err)
    {
        case MYSOFA_INVALID_FORMAT: return "not a SOFA file (no HDF5 data)";
        case MYSOFA_UNSUPPORTED_FORMAT: return "a SOFA file libmysofa cannot read";
        case MYSOFA_NO_MEMORY: return "out of memory";
        case MYSOFA_READ_ERROR: return "cannot be read";
        case MYSOFA_INVALID_ATTRIBUTES: return "missing or wrong attributes for SimpleFreeFieldHRIR";
        case MYSOFA_INVALID_DIMENSIONS: return "wrong dimensions for SimpleFreeFieldHRIR";
        case MYSOFA_INVALID_DIMENSION_LIST: return "wrong dimension list";
        case MYSOFA_INVALID_COORDINATE_TYPE: return "unknown coordinate type";
        case MYSOFA_ONLY_EMITTER_WITH_ECI_SUPPORTED: return "more than one emitter";
        case MYSOFA_ONLY_DELAYS_WITH_IR_OR_MR_SUPPORTED: return "delays of an unsupported shape";
        case MYSOFA_ONLY_THE_SAME_SAMPLING_RATE_SUPPORTED: return "more than one sampling rate";
        case MYSOFA_RECEIVERS_WITH_RCI_SUPPORTED:
        case MYSOFA_RECEIVERS_WITH_CARTESIAN_SUPPORTED:
        case MYSOFA_INVALID_RECEIVER_POSITIONS: return "not two ears on the y axis";
        case MYSOFA_ONLY_SOURCES_WITH_MC_SUPPORTED: return "sources of an unsupported shape";
        default: return "refused by libmysofa (error " + juce::String (err) + ")";
    }
}
} // namespace

std::unique_ptr<HrirLookup> HrirLookup::open (const juce::File& sofa, double rateHz, juce::String& error)
{
    // Checked first, so a missing file gets its own message rather than a libmysofa code.
    if (! sofa.existsAsFile())
    {
        error = "no file '" + sofa.getFullPathName() + "'";
        return nullptr;
    }
    int taps = 0, err = 0;
    auto* easy = mysofa_open (sofa.getFullPathName().toRawUTF8(), (float) rateHz, &taps, &err);
    // A handle that reports success yet has no taps or no measurements is refused too, and
    // reported as not a SOFA file.
    if (easy == nullptr || err != MYSOFA_OK || taps <= 0 || easy->hrtf->M == 0)
    {
        if (easy != nullptr)
            mysofa_close (easy);
        error = "'" + sofa.getFileName() + "': " + mysofaWords (err == MYSOFA_OK ? MYSOFA_INVALID_FORMAT : err);
        return nullptr;
    }

    std::unique_ptr<HrirLookup> set (new HrirLookup());
    set->easy = easy;
    set->rate = rateHz;
    set->fileTaps = taps;

    // Lookups are by position, radius included: ask at the set's own distance.
    const auto* h = easy->hrtf;
    std::vector<float> radii;
    for (unsigned m = 0; m < h->M; ++m)
    {
        const float* p = h->SourcePosition.values + 3 * m;
        radii.push_back (std::sqrt (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    // The middle element after nth_element; for an even count the upper of the two middle ones. M
    // is above 0 here, so the list is not empty; a zero median falls back to 1 metre.
    std::nth_element (radii.begin(), radii.begin() + (long) radii.size() / 2, radii.end());
    set->sourceRadiusMetres = radii[radii.size() / 2] > 0.0f ? radii[radii.size() / 2] : 1.0f;

    // Starting from 0, negative delays never widen the filter.
    float maxDelay = 0.0f;
    for (unsigned i = 0; i < h->DataDelay.elements; ++i)
        maxDelay = std::max (maxDelay, h->DataDelay.values[i]);
    // Delays beyond 50 ms are no head's: kept within that.
    set->filterTaps = taps + (int) std::ceil (juce::jlimit (0.0f, 0.05f, maxDelay) * rateHz);
    // Sized to the file's taps: what libmysofa writes for each ear.
    set->scratchLeft.resize ((size_t) taps);
    set->scratchRight.resize ((size_t) taps);
    return set;
}

double HrirLookup::fileRateHz (const juce::File& sofa)
{
    int file = 0, variable = 0;
    if (nc_open (sofa.getFullPathName().toRawUTF8(), NC_NOWRITE, &file) != NC_NOERR)
        return 0.0;
    double rate = 0.0;
    int dimensions = 0;
    size_t length = 0;
    int dimension = 0;
    // Stops at the first failing call; the variable must be one-dimensional with at least one
    // element, and its first element is read.
    if (nc_inq_varid (file, "Data.SamplingRate", &variable) != NC_NOERR
        || nc_inq_varndims (file, variable, &dimensions) != NC_NOERR || dimensions != 1
        || nc_inq_vardimid (file, variable, &dimension) != NC_NOERR
        || nc_inq_dimlen (file, dimension, &length) != NC_NOERR || length < 1
        || nc_get_var1_double (file, variable, std::array<size_t, 1> {}.data(), &rate) != NC_NOERR)
        rate = 0.0;
    // Closed on every path once the open succeeded.
    nc_close (file);
    // NaN, infinite and non-positive rates all read as 0.
    return std::isfinite (rate) && rate > 0.0 ? rate : 0.0;
}

HrirLookup::~HrirLookup()
{
    if (easy != nullptr)
        mysofa_close (easy);
}

void HrirLookup::filterFor (const Eigen::Vector3d& headVector, float* left, float* right) const
{
    // A zero vector has no direction and is taken as the front.
    Eigen::Vector3d v = headVector.norm() > 0.0 ? headVector.normalized() : Eigen::Vector3d::UnitX();
    v *= sourceRadiusMetres;
    float delayLeft = 0.0f, delayRight = 0.0f;
    mysofa_getfilter_float (easy, (float) v.x(), (float) v.y(), (float) v.z(), scratchLeft.data(), scratchRight.data(),
                            &delayLeft, &delayRight);

    // The file's delays (seconds) as whole samples ahead of each response.
    const auto place = [this] (const std::vector<float>& ir, float delaySeconds, float* out)
    {
        // Clamped so the file's taps always fit in filterTaps: a negative delay becomes 0, a
        // larger one the widest room. A delay of 0.5 ms at 48 kHz puts 24 zeros before the
        // response.
        const int shift = juce::jlimit (0, filterTaps - fileTaps, (int) std::lround (delaySeconds * rate));
        // The whole output is cleared first, so the samples before the shift and after the
        // response are silent.
        std::fill_n (out, filterTaps, 0.0f);
        std::copy (ir.begin(), ir.end(), out + shift);
    };
    place (scratchLeft, delayLeft, left);
    place (scratchRight, delayRight, right);
}

void HrirLookup::filterFor (double azimuthDeg, double elevationDeg, float* left, float* right) const
{
    const double az = juce::degreesToRadians (azimuthDeg), el = juce::degreesToRadians (elevationDeg);
    // Azimuth turns from +x towards +y, the left; azimuth 90, elevation 0 gives (0, 1, 0).
    filterFor (Eigen::Vector3d (std::cos (el) * std::cos (az), std::cos (el) * std::sin (az), std::sin (el)), left, right);
}
} // namespace ormalix::listen
