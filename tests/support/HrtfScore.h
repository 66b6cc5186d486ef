#pragma once

// An extraction scored against a simulated measurement's truth (truth.csv and the HRIR set the
// simulation rendered), never against the extraction's own output.
#include "hrtf/Coverage.h"
#include "hrtf/HeadingCheck.h"
#include "hrtf/HrirWindow.h"
#include "hrtf/HrtfExtraction.h"
#include "tools/sim/SofaHrirSet.h"

#include "sim/SimTestSupport.h"
#include "support/Percentile.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace ormalix::test
{
// The truth of the chirp whose direct sound starts nearest `seconds` (the extraction times the
// earlier ear's onset, the truth the head's centre: well within a period of each other).
inline const TruthChirp* truthAt (const std::vector<TruthChirp>& truth, double seconds)
{
    const auto it = std::lower_bound (truth.begin(), truth.end(), seconds,
                                      [] (const TruthChirp& t, double s) { return t.timeSeconds < s; });
    const TruthChirp* best = nullptr;
    for (auto c : { it, it == truth.begin() ? it : it - 1 })
        if (c != truth.end() && (best == nullptr || std::abs (c->timeSeconds - seconds) < std::abs (best->timeSeconds - seconds)))
            best = &*c;
    return best != nullptr && std::abs (best->timeSeconds - seconds) < 0.05 ? best : nullptr;
}

// Chirps of the truth that the extraction did not find at all.
inline int chirpsMissed (const hrtf::ExtractionResult& result, const std::vector<TruthChirp>& truth)
{
    int missed = 0;
    for (const auto& t : truth)
    {
        const auto it = std::lower_bound (result.chirps.begin(), result.chirps.end(), t.timeSeconds - 0.005,
                                          [] (const hrtf::ChirpRecord& c, double s) { return c.timeSeconds < s; });
        missed += it == result.chirps.end() || it->timeSeconds > t.timeSeconds + 0.005 ? 1 : 0;
    }
    return missed;
}

struct HrtfScore
{
    int chirpsMissed = 0;
    int unmatched = 0;                  // used chirps with no truth line (a bug when > 0)
    double directionMedianDeg = 0.0, direction95Deg = 0.0;
    double gainDb = 0.0;                // the one overall gain taken out before the magnitudes
    double magnitudeMedianDb = 0.0, magnitude95Db = 0.0;
    double itdMedianUs = 0.0, itd95Us = 0.0;
    double coveragePercent = 0.0, truthCoveragePercent = 0.0;
    size_t directions = 0;
};

namespace detail
{
inline std::vector<double> magnitudeDb (const std::vector<float>& x, int fftSize)
{
    std::vector<double> padded ((size_t) fftSize, 0.0);
    std::copy_n (x.begin(), std::min<size_t> (x.size(), padded.size()), padded.begin());
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> spectrum;
    fft.fwd (spectrum, padded);
    std::vector<double> db;
    for (int k = 0; k <= fftSize / 2; ++k)
        db.push_back (20.0 * std::log10 (std::abs (spectrum[(size_t) k]) + 1e-12));
    return db;
}
} // namespace detail

// Directions against the truth chirp by chirp; each HRIR against the head's own pair at its true
// direction (the simulation's head rendered as it rendered it, SofaHrirSet::pairAt), cut by the
// same window (the extraction keeps only the reflection-free start, so that is the truth it can
// reach), 300 Hz to 16 kHz after one overall gain; the ITD likewise; the share of the sphere
// against the truth's own. `head` is the simulation's HRIR set.
inline HrtfScore scoreHrtf (const hrtf::ExtractionResult& result, const std::vector<TruthChirp>& truth, const sim::SofaHrirSet& head)
{
    HrtfScore score;
    score.chirpsMissed = chirpsMissed (result, truth);

    // Each used chirp's direction, and the truth's HRIR for it.
    std::vector<double> directionErrors;
    std::vector<std::pair<headframe::Direction, headframe::Direction>> usedTruth;   // extracted direction, true one
    for (const auto& c : result.chirps)
    {
        // A chirp cut by the recording's start or end has no line in the truth.
        const auto* t = c.used ? truthAt (truth, c.timeSeconds) : nullptr;
        score.unmatched += c.used && t == nullptr ? 1 : 0;
        if (t == nullptr)
            continue;
        directionErrors.push_back (headframe::degreesBetween ({ c.azimuthDeg, c.elevationDeg }, t->direction));
        usedTruth.push_back ({ { c.azimuthDeg, c.elevationDeg }, t->direction });
    }
    score.directionMedianDeg = percentile (directionErrors, 0.5);
    score.direction95Deg = percentile (directionErrors, 0.95);

    // The extraction's window: 0.5 ms before the earlier ear's onset, windowMs long, 0.25 ms fades.
    const double rate = result.set.sampleRate;
    const int lead = (int) std::llround (0.0005 * rate), fade = (int) std::llround (0.00025 * rate);
    const int length = (int) std::llround (result.windowMs * 0.001 * rate);
    const int fftSize = 1024;
    const int lowBin = (int) std::ceil (300.0 * fftSize / rate), highBin = (int) std::floor (16000.0 * fftSize / rate);

    // Each HRIR is the mean of the chirps near it: its truth is the head's HRIR of the used chirp
    // nearest its direction.
    std::vector<std::vector<double>> differences;   // per HRIR: extracted minus truth, dB, both ears
    std::vector<double> itdErrors, allDifferences;
    for (const auto& h : result.set.hrirs)
    {
        if (usedTruth.empty())
            break;
        const headframe::Direction d { h.azimuthDeg, h.elevationDeg };
        const auto nearest = std::min_element (usedTruth.begin(), usedTruth.end(), [&] (const auto& a, const auto& b)
                                               { return headframe::degreesBetween (a.first, d) < headframe::degreesBetween (b.first, d); });
        const auto pair = head.pairAt (headframe::vectorOf (nearest->second), rate);
        hrtf::ChirpSound truthSound;
        for (int ear = 0; ear < 2; ++ear)
        {
            auto& s = ear == 0 ? truthSound.left : truthSound.right;
            const auto& whole = ear == 0 ? pair.left : pair.right;
            s.assign ((size_t) lead, 0.0f);
            s.insert (s.end(), whole.begin(), whole.end());
            s.resize (s.size() + (size_t) length, 0.0f);
        }
        truthSound.onset = hrtf::earlierOnset (truthSound.left, truthSound.right, (int) std::llround (0.0015 * rate));
        hrtf::findEarOnsets (truthSound, rate);
        const auto truthHrir = hrtf::cutHrir (truthSound, lead, length, fade, (int) h.left.size());

        std::vector<double> diff;
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto got = detail::magnitudeDb (ear == 0 ? h.left : h.right, fftSize);
            const auto want = detail::magnitudeDb (ear == 0 ? truthHrir.left : truthHrir.right, fftSize);
            for (int k = lowBin; k <= highBin; ++k)
                diff.push_back (got[(size_t) k] - want[(size_t) k]);
        }
        allDifferences.insert (allDifferences.end(), diff.begin(), diff.end());
        differences.push_back (std::move (diff));
        // The ITD against the head's whole HRIR: below the window's resolution the extraction
        // extends the response rather than keeping what a short window leaves of it.
        itdErrors.push_back (std::abs (hrtf::interauralTimeDifference (h.left, h.right, rate)
                                       - hrtf::interauralTimeDifference (pair.left, pair.right, rate)));
    }
    score.directions = result.set.hrirs.size();

    // The level of the whole set is the system response's, not the head's: one overall gain.
    score.gainDb = percentile (allDifferences, 0.5);
    std::vector<double> magnitudeErrors;
    for (const auto& diff : differences)
    {
        double sum = 0.0;
        for (auto v : diff)
            sum += std::abs (v - score.gainDb);
        magnitudeErrors.push_back (sum / (double) diff.size());
    }
    score.magnitudeMedianDb = percentile (magnitudeErrors, 0.5);
    score.magnitude95Db = percentile (magnitudeErrors, 0.95);
    score.itdMedianUs = percentile (itdErrors, 0.5) * 1e6;
    score.itd95Us = percentile (itdErrors, 0.95) * 1e6;

    std::vector<headframe::Direction> truthDirections;
    for (const auto& t : truth)
        truthDirections.push_back (t.direction);
    score.truthCoveragePercent = hrtf::coveragePercent (truthDirections);
    score.coveragePercent = result.coveragePercent;
    return score;
}

// One line of figures: direction, magnitude, ITD, coverage.
inline std::string describe (const HrtfScore& s)
{
    char text[320];
    std::snprintf (text, sizeof (text),
                   "direction %.2f / %.2f deg, magnitude %.2f / %.2f dB (gain %.2f dB), ITD %.1f / %.1f us, "
                   "coverage %.1f %% (truth %.1f %%), %zu directions, %d chirps missed",
                   s.directionMedianDeg, s.direction95Deg, s.magnitudeMedianDb, s.magnitude95Db, s.gainDb,
                   s.itdMedianUs, s.itd95Us, s.coveragePercent, s.truthCoveragePercent, s.directions, s.chirpsMissed);
    return text;
}
} // namespace ormalix::test
