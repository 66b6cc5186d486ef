#pragma once

// A SOFA file scored as a renderer plays it: opened by libmysofa at 48 kHz (which normalises its
// loudness) and looked up with its neighbour interpolation at every direction of a truth set,
// against the truth's own HRIR there. Regions: near a measured direction, gaps above -40 degrees,
// below -40 degrees.
#include "headtracker/HeadFrame.h"
#include "hrtf/FractionalDelay.h"
#include "hrtf/HeadingCheck.h"
#include "hrtf/HrirWindow.h"
#include "tools/sim/SofaHrirSet.h"

#include "support/HrtfScore.h"
#include "support/Percentile.h"

#include <juce_core/juce_core.h>
#include <mysofa.h>
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ormalix::test
{
enum class RendererRegion
{
    measured,   // within reach of a measured direction
    gaps,       // further, elevation -40 and up
    below       // further, elevation under -40
};

// The region a truth direction is scored in.
using RendererRegionOf = std::function<RendererRegion (const headframe::Direction&)>;

// Within `withinDeg` of one of `measured`: measured; otherwise by elevation.
inline RendererRegionOf regionsAround (std::vector<headframe::Direction> measured, double withinDeg = 10.0)
{
    std::vector<Eigen::Vector3d> units;
    for (const auto& d : measured)
        units.push_back (headframe::vectorOf (d));
    const double minCos = std::cos (withinDeg * juce::MathConstants<double>::pi / 180.0);
    return [units = std::move (units), minCos] (const headframe::Direction& d)
    {
        const auto v = headframe::vectorOf (d);
        for (const auto& u : units)
            if (u.dot (v) >= minCos - 1e-12)
                return RendererRegion::measured;
        return d.elevationDeg >= -40.0 ? RendererRegion::gaps : RendererRegion::below;
    };
}

struct RendererRegionScore
{
    size_t directions = 0;
    double magnitudeMedianDb = 0.0, magnitude95Db = 0.0;   // NaN when no direction
    double itdMedianUs = 0.0, itd95Us = 0.0;
};

struct RendererScore
{
    bool ok = false;
    std::string error;                 // one line when !ok
    int filterTaps = 0;                // what libmysofa hands the renderer at 48 kHz
    bool delaysApart = false;          // the file's Data.Delay is not all zero
    double gainDb = 0.0;               // the one overall gain taken out (libmysofa's normalisation)
    RendererRegionScore measured, gaps, below;

    const RendererRegionScore& operator[] (RendererRegion r) const
    {
        return r == RendererRegion::measured ? measured : r == RendererRegion::gaps ? gaps : below;
    }
};

namespace renderer_detail
{
struct EasyDeleter
{
    void operator() (MYSOFA_EASY* e) const { mysofa_close (e); }
};
struct HrtfDeleter
{
    void operator() (MYSOFA_HRTF* h) const { mysofa_free (h); }
};

// `x` delayed by `samples`, lengthened so that nothing leaves its end.
inline std::vector<float> delayed (std::vector<float> x, double samples)
{
    if (samples == 0.0)
        return x;
    x.resize (x.size() + (size_t) std::ceil (std::abs (samples)) + 64, 0.0f);
    return hrtf::shiftedBy (x, samples);
}
} // namespace renderer_detail

// The file's directions and, when it has the variable, their SourceMeasuredDistance (degrees to
// the nearest measured direction, 0 where measured). Empty when the file does not load.
struct SofaDirections
{
    std::vector<headframe::Direction> directions;
    std::vector<double> measuredDistanceDeg;   // empty without SourceMeasuredDistance
};

inline SofaDirections directionsOf (const juce::File& sofa)
{
    int err = 0;
    std::unique_ptr<MYSOFA_HRTF, renderer_detail::HrtfDeleter> h (mysofa_load (sofa.getFullPathName().toRawUTF8(), &err));
    SofaDirections out;
    if (h == nullptr || err != MYSOFA_OK)
        return out;
    mysofa_tospherical (h.get());
    for (unsigned m = 0; m < h->M; ++m)
        out.directions.push_back ({ std::remainder ((double) h->SourcePosition.values[3 * m], 360.0), (double) h->SourcePosition.values[3 * m + 1] });
    for (auto* v = h->variables; v != nullptr; v = v->next)
        if (v->name != nullptr && std::strcmp (v->name, "SourceMeasuredDistance") == 0 && v->value != nullptr && v->value->elements == h->M)
            out.measuredDistanceDeg.assign (v->value->values, v->value->values + h->M);
    return out;
}

// The directions `sofa` says were measured: where its SourceMeasuredDistance is 0, or all of them
// when it has no such variable.
inline std::vector<headframe::Direction> measuredDirectionsOf (const juce::File& sofa)
{
    const auto d = directionsOf (sofa);
    if (d.measuredDistanceDeg.empty())
        return d.directions;
    std::vector<headframe::Direction> out;
    for (size_t m = 0; m < d.directions.size(); ++m)
        if (std::abs (d.measuredDistanceDeg[m]) < 0.01)
            out.push_back (d.directions[m]);
    return out;
}

// The regions `sofa` itself implies. Without SourceMeasuredDistance: within `withinDeg` of its
// directions. With it (a grid that rarely lands on a measured direction): within `withinDeg` by
// the nearest bound the grid gives, min over its directions g of distance (g) + angle (g, d),
// which is exact at the grid's own directions (to the file's float precision).
inline RendererRegionOf regionsOf (const juce::File& sofa, double withinDeg = 10.0)
{
    auto d = directionsOf (sofa);
    if (d.measuredDistanceDeg.empty())
        return regionsAround (std::move (d.directions), withinDeg);
    std::vector<std::pair<Eigen::Vector3d, double>> grid;
    for (size_t m = 0; m < d.directions.size(); ++m)
        if (d.measuredDistanceDeg[m] < withinDeg)
            grid.push_back ({ headframe::vectorOf (d.directions[m]), d.measuredDistanceDeg[m] });
    return [grid = std::move (grid), withinDeg] (const headframe::Direction& direction)
    {
        const auto v = headframe::vectorOf (direction);
        for (const auto& [g, distance] : grid)
            if (distance + std::acos (std::clamp (g.dot (v), -1.0, 1.0)) * 180.0 / juce::MathConstants<double>::pi <= withinDeg + 1e-3)
                return RendererRegion::measured;
        return direction.elevationDeg >= -40.0 ? RendererRegion::gaps : RendererRegion::below;
    };
}

// Every direction of `truth` looked up in `sofa` through libmysofa at 48 kHz. Magnitude: per
// direction the mean |dB difference| from 300 Hz to 16 kHz over both ears, after one overall gain
// (the median difference over the measured region, or over all when it is empty); the truth is
// cut by the extraction's window of `windowMs` (0: the truth whole). ITD: the lookup's ears,
// with the file's Data.Delay put back, against the truth's whole HRIR (hrtf::interauralTimeDifference).
// `regionOf` defaults to regionsOf (sofa); for a full-sphere file whose measured file is at hand,
// regionsAround (measuredDirectionsOf (measured)) is exact.
inline RendererScore scoreAsRenderer (const juce::File& sofa, const sim::SofaHrirSet& truth, double windowMs,
                                      RendererRegionOf regionOf = {})
{
    using namespace renderer_detail;
    RendererScore score;
    constexpr double rate = 48000.0;

    int taps = 0, err = 0;
    std::unique_ptr<MYSOFA_EASY, EasyDeleter> easy (mysofa_open (sofa.getFullPathName().toRawUTF8(), (float) rate, &taps, &err));
    if (easy == nullptr || err != MYSOFA_OK || taps <= 0)
    {
        score.error = "libmysofa cannot open '" + sofa.getFullPathName().toStdString() + "' (error " + std::to_string (err) + ")";
        return score;
    }
    score.filterTaps = taps;
    for (unsigned i = 0; i < easy->hrtf->DataDelay.elements; ++i)
        score.delaysApart = score.delaysApart || easy->hrtf->DataDelay.values[i] != 0.0f;
    if (! regionOf)
        regionOf = regionsOf (sofa);

    const auto table = truth.atRate (rate);
    const int lead = (int) std::llround (0.0005 * rate), fade = (int) std::llround (0.00025 * rate);
    const int length = (int) std::llround (windowMs * 0.001 * rate);
    int fftSize = 1024;
    while (fftSize < std::max (taps, table->taps + lead))
        fftSize *= 2;
    const int lowBin = (int) std::ceil (300.0 * fftSize / rate), highBin = (int) std::floor (16000.0 * fftSize / rate);
    const float radius = easy->lookup != nullptr ? easy->lookup->radius_max : 1.0f;

    struct Scored
    {
        RendererRegion region;
        std::vector<double> diff;   // got minus truth, dB, both ears
        double itdErrorUs;
    };
    std::vector<Scored> scored;
    std::vector<float> left ((size_t) taps), right ((size_t) taps);
    for (int i = 0; i < truth.size(); ++i)
    {
        const headframe::Direction d { truth.azimuthDeg (i), truth.elevationDeg (i) };
        const Eigen::Vector3d v = headframe::vectorOf (d) * (double) radius;
        float delayLeft = 0.0f, delayRight = 0.0f;
        mysofa_getfilter_float (easy.get(), (float) v.x(), (float) v.y(), (float) v.z(), left.data(), right.data(), &delayLeft, &delayRight);

        std::vector<float> wholeLeft (table->ear (i, 0), table->ear (i, 0) + table->taps);
        std::vector<float> wholeRight (table->ear (i, 1), table->ear (i, 1) + table->taps);
        std::vector<float> wantLeft = wholeLeft, wantRight = wholeRight;
        if (length > 0)
        {
            hrtf::ChirpSound sound;
            for (int ear = 0; ear < 2; ++ear)
            {
                auto& s = ear == 0 ? sound.left : sound.right;
                s.assign ((size_t) lead, 0.0f);
                s.insert (s.end(), table->ear (i, ear), table->ear (i, ear) + table->taps);
                s.resize (s.size() + (size_t) length, 0.0f);
            }
            sound.onset = hrtf::earlierOnset (sound.left, sound.right, (int) std::llround (0.0015 * rate));
            hrtf::findEarOnsets (sound, rate);
            const auto cut = hrtf::cutHrir (sound, lead, length, fade, std::max (taps, table->taps));
            wantLeft = cut.left;
            wantRight = cut.right;
        }

        Scored s { regionOf (d), {}, 0.0 };
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto got = detail::magnitudeDb (ear == 0 ? left : right, fftSize);
            const auto want = detail::magnitudeDb (ear == 0 ? wantLeft : wantRight, fftSize);
            for (int k = lowBin; k <= highBin; ++k)
                s.diff.push_back (got[(size_t) k] - want[(size_t) k]);
        }
        // getfilter hands the delays over in samples at the opened rate (scaled when it resampled).
        const auto playedLeft = delayed (left, delayLeft), playedRight = delayed (right, delayRight);
        s.itdErrorUs = 1e6 * std::abs (hrtf::interauralTimeDifference (playedLeft, playedRight, rate)
                                       - hrtf::interauralTimeDifference (wholeLeft, wholeRight, rate));
        scored.push_back (std::move (s));
    }

    std::vector<double> forGain;
    for (bool anyMeasured : { true, false })
    {
        for (const auto& s : scored)
            if (! anyMeasured || s.region == RendererRegion::measured)
                forGain.insert (forGain.end(), s.diff.begin(), s.diff.end());
        if (! forGain.empty())
            break;
    }
    score.gainDb = forGain.empty() ? 0.0 : percentile (std::move (forGain), 0.5);

    for (auto region : { RendererRegion::measured, RendererRegion::gaps, RendererRegion::below })
    {
        std::vector<double> magnitudes, itds;
        for (const auto& s : scored)
        {
            if (s.region != region)
                continue;
            double sum = 0.0;
            for (auto v : s.diff)
                sum += std::abs (v - score.gainDb);
            magnitudes.push_back (sum / (double) s.diff.size());
            itds.push_back (s.itdErrorUs);
        }
        auto& r = region == RendererRegion::measured ? score.measured : region == RendererRegion::gaps ? score.gaps : score.below;
        r.directions = magnitudes.size();
        r.magnitudeMedianDb = percentile (magnitudes, 0.5);
        r.magnitude95Db = percentile (magnitudes, 0.95);
        r.itdMedianUs = percentile (itds, 0.5);
        r.itd95Us = percentile (itds, 0.95);
    }
    score.ok = true;
    return score;
}

// One line: per region the directions, magnitude median / 95th and ITD median / 95th.
inline std::string describe (const RendererScore& s)
{
    if (! s.ok)
        return s.error;
    std::string line;
    const char* names[] = { "measured", "gaps", "below" };
    int n = 0;
    for (const auto* r : { &s.measured, &s.gaps, &s.below })
    {
        char text[200];
        std::snprintf (text, sizeof (text), "%s%s %zu dirs: %.2f / %.2f dB, ITD %.0f / %.0f us", n == 0 ? "" : "; ", names[n],
                       r->directions, r->magnitudeMedianDb, r->magnitude95Db, r->itdMedianUs, r->itd95Us);
        line += text;
        ++n;
    }
    char tail[120];
    std::snprintf (tail, sizeof (tail), " (gain %.2f dB, %d taps%s)", s.gainDb, s.filterTaps, s.delaysApart ? ", delays apart" : "");
    return line + tail;
}
} // namespace ormalix::test
