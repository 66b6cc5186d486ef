// The extraction scored against a simulated 15-minute KEMAR measurement: its truth file (per
// chirp the loudspeaker's true direction and the KEMAR HRIR rendered) and the KEMAR set itself.
#include "hrtf/Coverage.h"
#include "hrtf/HeadingCheck.h"
#include "hrtf/HrirWindow.h"
#include "hrtf/HrtfExtraction.h"
#include "tools/sim/MeasurementSimulation.h"

#include "sim/SimTestSupport.h"
#include "support/Percentile.h"

#include <gtest/gtest.h>
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
constexpr double pi = 3.14159265358979323846;


// One simulated measurement and its extraction, kept for the whole test process.
struct Simulated
{
    juce::File folder;
    sim::MeasurementSimulationResult simulation;
    hrtf::ExtractionResult extraction;
    std::vector<TruthChirp> truth;

    explicit Simulated (const sim::MeasurementSimulationOptions& options)
    {
        // Inside the test's own HOME: tests running side by side never share a folder.
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("kemar-measurement");
        simulation = sim::simulateMeasurement (folder, options);
        if (! simulation.ok)
            return;
        truth = readTruth (simulation.truth);
        extraction = hrtf::extractHrtf ({ simulation.measurementWav, simulation.orientationLog, simulation.systemResponseWav, std::nullopt });
    }
    ~Simulated() { folder.deleteRecursively(); }

    // How far the tracker's reference (straight ahead at the recording's start) was off the
    // loudspeaker by the truth: the loudspeaker's azimuth then, extrapolated from the first two
    // chirps, with the sign the extraction reports (+: the user faced left of it). The simulated
    // head starts tilted, so even with no offset the loudspeaker is a few degrees off its front.
    double truthReferenceErrorDeg() const
    {
        if (truth.size() < 2)
            return 0.0;
        const auto& a = truth[0];
        const auto& b = truth[1];
        const double slope = std::remainder (b.direction.azimuthDeg - a.direction.azimuthDeg, 360.0) / (b.timeSeconds - a.timeSeconds);
        return -(a.direction.azimuthDeg - slope * a.timeSeconds);
    }

    // Chirps of the truth that the extraction did not find at all.
    int chirpsMissed() const
    {
        int missed = 0;
        for (const auto& t : truth)
        {
            const auto it = std::lower_bound (extraction.chirps.begin(), extraction.chirps.end(), t.timeSeconds - 0.005,
                                              [] (const hrtf::ChirpRecord& c, double s) { return c.timeSeconds < s; });
            missed += it == extraction.chirps.end() || it->timeSeconds > t.timeSeconds + 0.005 ? 1 : 0;
        }
        return missed;
    }

    // The truth of the chirp whose direct sound starts nearest `seconds` (the extraction times the
    // earlier ear's onset, the truth the head's centre: well within a period of each other).
    const TruthChirp* truthAt (double seconds) const
    {
        const auto it = std::lower_bound (truth.begin(), truth.end(), seconds,
                                          [] (const TruthChirp& t, double s) { return t.timeSeconds < s; });
        const TruthChirp* best = nullptr;
        for (auto c : { it, it == truth.begin() ? it : it - 1 })
            if (c != truth.end() && (best == nullptr || std::abs (c->timeSeconds - seconds) < std::abs (best->timeSeconds - seconds)))
                best = &*c;
        return best != nullptr && std::abs (best->timeSeconds - seconds) < 0.05 ? best : nullptr;
    }
};

const Simulated& plainMeasurement()
{
    static const Simulated s (sim::MeasurementSimulationOptions {});   // 15 minutes, the default noise and reverb
    return s;
}

std::vector<double> magnitudeDb (const std::vector<float>& x, int fftSize)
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
} // namespace

// Directions against the truth chirp by chirp; each HRIR against the KEMAR HRIR rendered for its
// direction, cut by the same window (the extraction keeps only the reflection-free start, so
// that is the truth it can reach); the share of the sphere against the truth's own.
TEST (KemarAccuracy, FifteenMinutesMatchTheTruth)
{
    const auto& m = plainMeasurement();
    ASSERT_TRUE (m.simulation.ok) << m.simulation.error;
    const auto& result = m.extraction;
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (m.chirpsMissed(), 0);
    EXPECT_GT (result.chirpsUsed(), (int) m.truth.size() * 99 / 100);
    EXPECT_NEAR (result.headingCorrectionDeg, m.truthReferenceErrorDeg(), 1.0);

    // Each used chirp's direction, and the truth's HRIR for it.
    std::vector<double> directionErrors;
    std::vector<std::pair<headframe::Direction, int>> usedTruth;   // extracted direction, true HRIR
    int unmatched = 0;
    for (const auto& c : result.chirps)
    {
        // A chirp cut by the recording's start or end has no line in the truth.
        const auto* t = c.used ? m.truthAt (c.timeSeconds) : nullptr;
        unmatched += c.used && t == nullptr ? 1 : 0;
        if (t == nullptr)
            continue;
        directionErrors.push_back (headframe::degreesBetween ({ c.azimuthDeg, c.elevationDeg }, t->direction));
        usedTruth.push_back ({ { c.azimuthDeg, c.elevationDeg }, t->hrirIndex });
    }
    EXPECT_EQ (unmatched, 0);
    const double directionMedian = percentile (directionErrors, 0.5), direction95 = percentile (directionErrors, 0.95);
    EXPECT_LE (directionMedian, 2.0);
    EXPECT_LE (direction95, 5.0);

    juce::String error;
    const auto kemar = sim::SofaHrirSet::load (sim::SofaHrirSet::defaultFile(), error);
    ASSERT_NE (kemar, nullptr) << error;
    const auto table = kemar->atRate (48000.0);
    const double rate = result.set.sampleRate;
    ASSERT_EQ (rate, 48000.0);

    // The extraction's window: 0.5 ms before the earlier ear's onset, windowMs long, 0.25 ms fades.
    const int lead = (int) std::llround (0.0005 * rate), fade = (int) std::llround (0.00025 * rate);
    const int length = (int) std::llround (result.windowMs * 0.001 * rate);
    const int fftSize = 1024;
    const int lowBin = (int) std::ceil (300.0 * fftSize / rate), highBin = (int) std::floor (16000.0 * fftSize / rate);

    // Each HRIR is the mean of the chirps within 2 degrees of it: its truth is the KEMAR HRIR of
    // the used chirp nearest its direction.
    std::vector<std::vector<double>> differences;   // per HRIR: extracted minus truth, dB, both ears
    std::vector<double> itdErrors, allDifferences;
    for (const auto& h : result.set.hrirs)
    {
        ASSERT_GE (h.left.size(), 256u);
        const headframe::Direction d { h.azimuthDeg, h.elevationDeg };
        const auto nearest = std::min_element (usedTruth.begin(), usedTruth.end(), [&] (const auto& a, const auto& b)
                                               { return headframe::degreesBetween (a.first, d) < headframe::degreesBetween (b.first, d); });
        hrtf::ChirpSound truthSound;
        truthSound.left.assign ((size_t) lead, 0.0f);
        truthSound.right.assign ((size_t) lead, 0.0f);
        truthSound.left.insert (truthSound.left.end(), table->ear (nearest->second, 0), table->ear (nearest->second, 0) + table->taps);
        truthSound.right.insert (truthSound.right.end(), table->ear (nearest->second, 1), table->ear (nearest->second, 1) + table->taps);
        truthSound.left.resize (truthSound.left.size() + (size_t) length, 0.0f);
        truthSound.right.resize (truthSound.right.size() + (size_t) length, 0.0f);
        truthSound.onset = hrtf::earlierOnset (truthSound.left, truthSound.right, (int) std::llround (0.0015 * rate));
        const auto truthHrir = hrtf::cutHrir (truthSound, lead, length, fade, (int) h.left.size());

        std::vector<double> diff;
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto got = magnitudeDb (ear == 0 ? h.left : h.right, fftSize);
            const auto want = magnitudeDb (ear == 0 ? truthHrir.left : truthHrir.right, fftSize);
            for (int k = lowBin; k <= highBin; ++k)
                diff.push_back (got[(size_t) k] - want[(size_t) k]);
        }
        allDifferences.insert (allDifferences.end(), diff.begin(), diff.end());
        differences.push_back (std::move (diff));
        itdErrors.push_back (std::abs (hrtf::interauralTimeDifference (h.left, h.right, rate)
                                       - hrtf::interauralTimeDifference (truthHrir.left, truthHrir.right, rate)));
    }

    // The level of the whole set is the system response's, not KEMAR's: one overall gain.
    const double gainDb = percentile (allDifferences, 0.5);
    std::vector<double> magnitudeErrors;
    for (const auto& diff : differences)
    {
        double sum = 0.0;
        for (auto v : diff)
            sum += std::abs (v - gainDb);
        magnitudeErrors.push_back (sum / (double) diff.size());
    }
    const double magnitudeMedian = percentile (magnitudeErrors, 0.5), magnitude95 = percentile (magnitudeErrors, 0.95);
    const double itdMedian = percentile (itdErrors, 0.5);
    EXPECT_LE (magnitudeMedian, 1.0);
    EXPECT_LE (magnitude95, 3.0);
    EXPECT_LE (itdMedian, 20.0e-6);

    std::vector<headframe::Direction> truthDirections;
    for (const auto& t : m.truth)
        truthDirections.push_back (t.direction);
    const double truthCoverage = hrtf::coveragePercent (truthDirections);
    EXPECT_NEAR (result.coveragePercent, truthCoverage, 2.0);

    std::printf ("chirps %d of %d used (truth %zu), %zu directions, window %.2f ms\n"
                 "direction error median %.2f deg, 95th %.2f deg\n"
                 "magnitude error (gain %.2f dB) median %.2f dB, 95th %.2f dB\n"
                 "ITD error median %.1f us, 95th %.1f us\n"
                 "coverage %.1f %% against the truth's %.1f %%; heading correction %.2f deg against the truth's %.2f deg\n",
                 result.chirpsUsed(), result.chirpsFound(), m.truth.size(), result.set.hrirs.size(), result.windowMs,
                 directionMedian, direction95, gainDb, magnitudeMedian, magnitude95, itdMedian * 1e6,
                 percentile (itdErrors, 0.95) * 1e6, result.coveragePercent, truthCoverage, result.headingCorrectionDeg,
                 m.truthReferenceErrorDeg());
}

// The user not quite facing the loudspeaker at the start: the reference is 20 degrees further
// off, the sound tells, and the directions come out right all the same.
TEST (KemarAccuracy, HeadingTwentyDegreesOffIsCorrected)
{
    sim::MeasurementSimulationOptions options;
    options.headingOffsetDeg = 20.0;
    const Simulated m (options);
    ASSERT_TRUE (m.simulation.ok) << m.simulation.error;
    ASSERT_TRUE (m.extraction.ok) << m.extraction.error;
    EXPECT_GT (m.truthReferenceErrorDeg(), 15.0);   // 20 degrees, less the tilted start's few
    EXPECT_NEAR (m.extraction.headingCorrectionDeg, m.truthReferenceErrorDeg(), 3.0);

    std::vector<double> azimuthErrors;
    for (const auto& c : m.extraction.chirps)
        if (const auto* t = c.used ? m.truthAt (c.timeSeconds) : nullptr; t != nullptr && std::abs (t->direction.elevationDeg) < 60.0)
            azimuthErrors.push_back (std::remainder (c.azimuthDeg - t->direction.azimuthDeg, 360.0));
    ASSERT_GT (azimuthErrors.size(), 1000u);
    const double remaining = percentile (azimuthErrors, 0.5);
    EXPECT_LE (std::abs (remaining), 3.0);
    std::printf ("heading correction %.2f deg against the truth's %.2f deg; median azimuth error left %.2f deg\n",
                 m.extraction.headingCorrectionDeg, m.truthReferenceErrorDeg(), remaining);
}

// A very reverberant room (a diffuse tail up to three times the direct sound): the chirps from
// behind the head, weaker than the room, are found all the same, and their directions hold.
TEST (KemarAccuracy, VeryReverberantRoomLosesNoChirp)
{
    sim::MeasurementSimulationOptions options;
    options.minutes = 3.0;
    options.reverb = 1.0;
    const Simulated m (options);
    ASSERT_TRUE (m.simulation.ok) << m.simulation.error;
    ASSERT_TRUE (m.extraction.ok) << m.extraction.error;
    EXPECT_EQ (m.chirpsMissed(), 0);
    EXPECT_GT (m.extraction.chirpsUsed(), (int) m.truth.size() * 95 / 100);

    std::vector<double> directionErrors;
    for (const auto& c : m.extraction.chirps)
        if (const auto* t = c.used ? m.truthAt (c.timeSeconds) : nullptr; t != nullptr)
            directionErrors.push_back (headframe::degreesBetween ({ c.azimuthDeg, c.elevationDeg }, t->direction));
    EXPECT_LE (percentile (directionErrors, 0.5), 2.0);
    EXPECT_LE (percentile (directionErrors, 0.95), 5.0);
    std::printf ("reverberant: %d of %d used; direction error median %.2f deg, 95th %.2f deg; heading correction %.2f deg against the truth's %.2f deg\n",
                 m.extraction.chirpsUsed(), m.extraction.chirpsFound(), percentile (directionErrors, 0.5), percentile (directionErrors, 0.95),
                 m.extraction.headingCorrectionDeg, m.truthReferenceErrorDeg());
}
