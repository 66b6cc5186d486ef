/*
 * Holds a two-ear set of head-related impulse responses, loaded from a SOFA file through libmysofa
 * or built from a table, with each direction kept as azimuth, elevation and unit vector. atRate
 * resamples the set once per requested rate and caches the table, together with each response's
 * onset found to a 32nd of a sample. blendAt chooses the nearest measured directions by angle and
 * weights them. render shifts each chosen response with a fractional delay so its onset lands on
 * the weighted mean before summing, and pairAt and blendedOn build on these two.
 */
#include "SofaHrirSet.h"

#include "FractionalDelay.h"

#include "headtracker/HeadFrame.h"
#include "hrtf/Resampling.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <mysofa.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace ormalix::sim
{
namespace
{
struct SofaDeleter
{
    void operator() (MYSOFA_HRTF* h) const { mysofa_free (h); }
};

// Where the response first reaches a fifth of its peak, to a 32nd of a sample: the band-limited
// curve between samples (the fractional delay's windowed sinc) searched in the two samples before
// the first sample that reaches it.
constexpr int onsetSteps = 32;
using OnsetKernels = std::vector<std::array<float, FractionalDelay::length>>;

// Returns 0 for an all-zero response. For example, with threshold 0.2, step 10 at 0.15 and step 11
// at 0.25 give n - 1 + (11 - 0.05 / 0.10) / 32, that is n - 1 + 10.5 / 32.
double onsetOf (const float* h, int taps, const OnsetKernels& kernels)
{
    constexpr int H = FractionalDelay::halfTaps, L = FractionalDelay::length;
    float peak = 0.0f;
    for (int n = 0; n < taps; ++n)
        peak = std::max (peak, std::abs (h[n]));
    if (peak <= 0.0f)
        return 0.0;
    const double threshold = 0.2 * peak;
    int first = 0;
    // This loop ends because the peak sample itself meets the threshold.
    while (std::abs (h[first]) < threshold)
        ++first;

    // The curve at t = n - 1 + s / steps: kernel s delays by 1 - s / steps, which puts it on sample n.
    auto at = [&] (int n, int step)
    {
        double y = 0.0;
        for (int j = 0; j < L; ++j)
            if (const int i = n + H - j; i >= 0 && i < taps)
                y += (double) kernels[(size_t) step][(size_t) j] * h[i];
        return std::abs (y);
    };
    // start is at least 1 so that h[start - 1] exists. When the first crossing is sample 0, the
    // loop never runs and the onset is 0.
    const int start = std::max (1, first - 1);
    double before = std::abs ((double) h[start - 1]);
    for (int n = start; n <= first; ++n)
        for (int step = 1; step <= onsetSteps; ++step)
        {
            // The last step falls exactly on sample n, so it is read directly, since no kernel is
            // designed for step 32.
            const double y = step == onsetSteps ? std::abs ((double) h[n]) : at (n, step);
            if (y >= threshold)
                return n - 1 + (step - (y - threshold) / std::max (y - before, 1e-30)) / onsetSteps;
            before = y;
        }
    return first;
}

void findOnsets (HrirTable& table, int directions)
{
    OnsetKernels kernels ((size_t) onsetSteps);
    // Kernel s delays by 1 - s / 32. Slot 0 is never designed or read.
    for (int step = 1; step < onsetSteps; ++step)
        FractionalDelay::design (1.0 - (double) step / onsetSteps, kernels[(size_t) step].data());
    // Onsets are interleaved per direction, at index 2 × direction + ear.
    table.onsets.resize (2 * (size_t) directions);
    for (int i = 0; i < directions; ++i)
        for (int ear = 0; ear < 2; ++ear)
            table.onsets[2 * (size_t) i + (size_t) ear] = onsetOf (table.ear (i, ear), table.taps, kernels);
}
} // namespace

std::shared_ptr<const SofaHrirSet> SofaHrirSet::load (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no SOFA file at '" + file.getFullPathName() + "'";
        return nullptr;
    }

    int status = 0;
    // The deleter releases the struct through mysofa_free on every return path.
    std::unique_ptr<MYSOFA_HRTF, SofaDeleter> hrtf (mysofa_load (file.getFullPathName().toRawUTF8(), &status));
    if (hrtf == nullptr || status != MYSOFA_OK)
    {
        error = "cannot read '" + file.getFullPathName() + "' as a SOFA file (libmysofa error " + juce::String (status) + ")";
        return nullptr;
    }
    // Requires two receivers, at least one measurement and tap, IR and position arrays sized M × 2
    // × N and M × 3, and a positive sample rate.
    if (hrtf->R != 2 || hrtf->M == 0 || hrtf->N == 0 || hrtf->DataSamplingRate.elements < 1
        || hrtf->DataIR.elements != hrtf->M * hrtf->R * hrtf->N || hrtf->SourcePosition.elements != hrtf->M * 3
        || ! (hrtf->DataSamplingRate.values[0] > 0.0f))
    {
        error = "'" + file.getFullPathName() + "' is not a two-ear HRIR set";
        return nullptr;
    }

    // After conversion, each source position reads as azimuth, elevation and radius in degrees and
    // metres.
    mysofa_tospherical (hrtf.get());

    auto set = std::make_shared<SofaHrirSet>();
    const int M = (int) hrtf->M, N = (int) hrtf->N;
    set->original.sampleRate = hrtf->DataSamplingRate.values[0];
    set->original.taps = N;
    set->original.left.resize ((size_t) M * (size_t) N);
    set->original.right.resize ((size_t) M * (size_t) N);
    set->unitVectors.resize (3, M);
    for (int i = 0; i < M; ++i)
    {
        const double az = hrtf->SourcePosition.values[3 * i], el = hrtf->SourcePosition.values[3 * i + 1];
        set->azimuths.push_back (az);
        set->elevations.push_back (el);
        set->unitVectors.col (i) = headframe::vectorOf ({ az, el });
        // Only the first measurement's radius is kept as the set's distance.
        if (i == 0)
            set->distance = hrtf->SourcePosition.values[2];
        for (int ear = 0; ear < 2; ++ear)
        {
            // Responses are stored measurement by measurement, left then right, N samples each, so
            // direction i's right ear starts at (2i + 1) × N.
            const float* src = hrtf->DataIR.values + ((size_t) i * 2 + (size_t) ear) * (size_t) N;
            auto& dst = ear == 0 ? set->original.left : set->original.right;
            std::copy (src, src + N, dst.begin() + (ptrdiff_t) ((size_t) i * (size_t) N));
        }
    }
    return set;
}

std::shared_ptr<const SofaHrirSet> SofaHrirSet::fromTable (const std::vector<headframe::Direction>& directions, HrirTable table,
                                                           double distanceMetres)
{
    // Each ear must hold exactly directions × taps values. Onsets are not computed here; atRate
    // computes them for every table it hands out.
    const size_t values = directions.size() * (size_t) std::max (0, table.taps);
    if (directions.empty() || table.taps <= 0 || ! (table.sampleRate > 0.0) || table.left.size() != values || table.right.size() != values)
        return nullptr;
    auto set = std::make_shared<SofaHrirSet>();
    set->unitVectors.resize (3, (Eigen::Index) directions.size());
    for (size_t i = 0; i < directions.size(); ++i)
    {
        set->azimuths.push_back (directions[i].azimuthDeg);
        set->elevations.push_back (directions[i].elevationDeg);
        set->unitVectors.col ((Eigen::Index) i) = headframe::vectorOf (directions[i]);
    }
    set->distance = distanceMetres;
    set->original = std::move (table);
    return set;
}

int SofaHrirSet::nearest (const Eigen::Vector3d& v) const
{
    int best = 0;
    (unitVectors.transpose() * v.normalized()).maxCoeff (&best);
    return best;
}

std::shared_ptr<const HrirTable> SofaHrirSet::atRate (double rate) const
{
    // The lock is held through resampling, so concurrent first requests for a rate wait and share
    // one table. The cache key is the exact rate value.
    const std::lock_guard<std::mutex> g (cacheLock);
    if (auto found = cache.find (rate); found != cache.end())
        return found->second;

    std::shared_ptr<HrirTable> table;
    if (rate == original.sampleRate)
    {
        table = std::make_shared<HrirTable> (original);
    }
    else
    {
        table = std::make_shared<HrirTable>();
        table->sampleRate = rate;
        // Taps scale with the rate and round up: 256 taps from 44100 to 48000 Hz gives ceil(278.6)
        // = 279.
        table->taps = (int) std::ceil (original.taps * rate / original.sampleRate);
        table->left.resize ((size_t) size() * (size_t) table->taps);
        table->right.resize (table->left.size());
        for (int i = 0; i < size(); ++i)
            for (int ear = 0; ear < 2; ++ear)
                hrtf::resampleResponse (original.ear (i, ear), original.taps, original.sampleRate,
                          (ear == 0 ? table->left : table->right).data() + (size_t) i * (size_t) table->taps, table->taps, rate);
    }
    // Onsets are found for every cached table, including the copy made at the original rate.
    findOnsets (*table, size());
    cache[rate] = table;
    return table;
}

HrirBlend SofaHrirSet::blendAt (const Eigen::Vector3d& headVector) const
{
    // The nearest K + 1 by cosine, kept sorted (nearest first) as the directions go by.
    constexpr int K = HrirBlend::capacity;
    const Eigen::Vector3d v = headVector.normalized();
    int index[K + 1];
    double cosine[K + 1];
    int found = 0;
    for (int i = 0; i < size(); ++i)
    {
        const double c = unitVectors.col (i).dot (v);
        // Once K + 1 directions are held, one that is no closer than the farthest kept is skipped.
        // Otherwise it is inserted in order, and the last entry drops off when the array is full.
        if (found == K + 1 && c <= cosine[K])
            continue;
        int at = std::min (found, K);
        while (at > 0 && cosine[at - 1] < c)
        {
            index[at] = index[at - 1];
            cosine[at] = cosine[at - 1];
            --at;
        }
        index[at] = i;
        cosine[at] = c;
        found = std::min (found + 1, K + 1);
    }

    HrirBlend blend;
    // At a measured direction (or with too few to blend): that one alone.
    auto nearestAlone = [&]
    {
        blend.size = found > 0 ? 1 : 0;
        blend.index[0] = found > 0 ? index[0] : 0;
        blend.weight[0] = 1.0;
        return blend;
    };
    auto angle = [] (double c) { return std::acos (std::clamp (c, -1.0, 1.0)); };
    // With fewer than K + 1 directions, or within 1e-6 radians of a measured one, the nearest is
    // used alone, which also avoids dividing by a zero angle below.
    if (found <= K || angle (cosine[0]) < 1.0e-6)
        return nearestAlone();
    // R is the angle to the (K+1)-th nearest, so that the four around a point between two rings
    // of a grid all take part.
    const double R = angle (cosine[K]);
    double total = 0.0;
    for (int k = 0; k < K; ++k)
    {
        const double a = angle (cosine[k]);
        // The list is sorted, so once one direction reaches R, all the rest do too.
        if (a >= R)
            break;
        // The weight falls to zero at R and rises as the angle shrinks. With R = 0.2, angle 0.1
        // gives 5^1.5 ≈ 11.2 and angle 0.05 gives 15^1.5 ≈ 58.1.
        const double w = std::pow ((R - a) / (R * a), 1.5);
        blend.index[blend.size] = index[k];
        blend.weight[blend.size] = w;
        ++blend.size;
        total += w;
    }
    if (total <= 0.0)
        return nearestAlone();
    for (int k = 0; k < blend.size; ++k)
        blend.weight[k] /= total;
    return blend;
}

void SofaHrirSet::render (const HrirTable& table, const HrirBlend& blend, float* left, float* right)
{
    constexpr int H = FractionalDelay::halfTaps, L = FractionalDelay::length;
    const int taps = table.taps;
    float delay[L];
    for (int ear = 0; ear < 2; ++ear)
    {
        float* out = ear == 0 ? left : right;
        std::fill (out, out + taps, 0.0f);
        double mean = 0.0;
        for (int k = 0; k < blend.size; ++k)
            mean += blend.weight[k] * table.onset (blend.index[k], ear);
        for (int k = 0; k < blend.size; ++k)
        {
            const float* h = table.ear (blend.index[k], ear);
            const auto w = (float) blend.weight[k];
            // A single response is left unshifted.
            const double shift = blend.size == 1 ? 0.0 : mean - table.onset (blend.index[k], ear);
            // The shift splits into a floor and a fraction: a shift of -1.25 gives whole = -2 and
            // fraction = 0.75.
            const int whole = (int) std::floor (shift);
            const double fraction = shift - whole;
            if (fraction < 1.0e-9)
            {
                // For a whole-sample shift, samples moved outside [0, taps) are dropped.
                for (int n = std::max (0, -whole); n < taps && n + whole < taps; ++n)
                    out[n + whole] += w * h[n];
                continue;
            }
            // Input sample n lands on n + whole - H + j through tap j.
            FractionalDelay::design (fraction, delay);
            for (int n = 0; n < taps; ++n)
            {
                if (h[n] == 0.0f)
                    continue;
                // Clips the kernel taps so writes stay inside [0, taps): tap j writes index n +
                // whole - H + j.
                const int from = std::max (0, H - whole - n), to = std::min (L, taps + H - whole - n);
                if (from < to)
                    juce::FloatVectorOperations::addWithMultiply (out + n + whole - H + from, delay + from, w * h[n], to - from);
            }
        }
    }
}

HrirPair SofaHrirSet::pairAt (const Eigen::Vector3d& headVector, double rate) const
{
    // The first call at a given rate resamples the set and finds its onsets; later calls reuse the
    // cached table.
    const auto table = atRate (rate);
    HrirPair pair;
    pair.left.resize ((size_t) table->taps);
    pair.right.resize ((size_t) table->taps);
    render (*table, blendAt (headVector), pair.left.data(), pair.right.data());
    return pair;
}

std::shared_ptr<const SofaHrirSet> SofaHrirSet::blendedOn (const std::vector<headframe::Direction>& directions, double rate) const
{
    const auto source = atRate (rate);
    HrirTable table;
    table.sampleRate = rate;
    table.taps = source->taps;
    table.left.resize (directions.size() * (size_t) table.taps);
    table.right.resize (table.left.size());
    for (size_t i = 0; i < directions.size(); ++i)
        render (*source, blendAt (headframe::vectorOf (directions[i])), table.left.data() + i * (size_t) table.taps,
                table.right.data() + i * (size_t) table.taps);
    // The new set is measured at `rate` on the given grid and keeps this set's distance.
    return fromTable (directions, std::move (table), distance);
}
} // namespace ormalix::sim
