#include "ChirpTrain.h"

#include "Median.h"
#include "audio/ChirpModel.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <map>
#include <thread>

namespace ormalix::hrtf
{
namespace
{
using Complex = ComplexFft::Complex;
constexpr int blockFftLength = 1 << 13;

int nextPowerOfTwo (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The filter's spectrum at the transform's length, with the inverse's 1/n folded in.
std::vector<Complex> spectrumOf (const std::vector<double>& filter, const ComplexFft& fft)
{
    const int n = fft.length();
    auto padded = fft.buffer(), spectrum = fft.buffer();
    for (size_t i = 0; i < filter.size() && i < (size_t) n; ++i)
        padded[i] = Complex ((float) filter[i], 0.0f);
    fft.forward (padded.get(), spectrum.get());
    std::vector<Complex> h (spectrum.get(), spectrum.get() + n);
    for (auto& v : h)
        v /= (float) n;
    return h;
}

// Both channels in one complex transform: the filter is real, so left stays real and right
// imaginary. `out` may be `in`; `scratch` is neither.
void deconvolveBlock (const ComplexFft& fft, const std::vector<Complex>& h, const Complex* in, Complex* scratch, Complex* out)
{
    fft.forward (in, scratch);
    for (size_t k = 0; k < h.size(); ++k)
        scratch[k] *= h[k];
    fft.inverse (scratch, out);
}
} // namespace

ChirpDeconvolver::ChirpDeconvolver (double rate)
{
    const auto padded = audio::ChirpModel::resampleInverseFilter (audio::ChirpModel::inverseFilter48k(), rate);
    filter.assign (padded.begin(), padded.begin() + std::max (1, audio::ChirpModel::resampledLength (rate)));
}

ChirpDeconvolver::~ChirpDeconvolver() = default;

namespace
{
// Output samples [from, to) of the deconvolution into their bins, by overlap-save in blocks of
// the transform's length. `from` is a multiple of binSize, so parts never share a bin.
bool envelopePart (const ComplexFft& fft, const std::vector<Complex>& h, int m, juce::AudioFormatReader& reader,
                   int binSize, juce::int64 from, juce::int64 to, std::vector<float>& bins,
                   const std::function<bool (double)>& keepGoing)
{
    const int n = fft.length();
    const int hop = n - m + 1;
    auto block = fft.buffer(), scratch = fft.buffer(), out = fft.buffer();
    juce::AudioBuffer<float> input (2, std::max (hop, m - 1));
    const bool stereo = reader.numChannels >= 2;

    auto readInto = [&] (Complex* target, juce::int64 start, int count)
    {
        input.clear();
        reader.read (&input, 0, count, start, true, stereo);
        const float* l = input.getReadPointer (0);
        const float* r = input.getReadPointer (stereo ? 1 : 0);
        for (int i = 0; i < count; ++i)
            target[i] = Complex (l[i], r[i]);
    };

    // The m - 1 inputs before the first output are its history (silence before the start).
    if (from > 0)
        readInto (block.get() + hop, from - (m - 1), m - 1);

    for (juce::int64 start = from; start < to; start += hop)
    {
        std::copy (block.get() + hop, block.get() + n, block.get());
        readInto (block.get() + (m - 1), start, hop);
        deconvolveBlock (fft, h, block.get(), scratch.get(), out.get());

        const auto count = (int) std::min<juce::int64> (hop, to - start);
        auto bin = (size_t) (start / binSize);
        int inBin = (int) (start % binSize);
        for (int i = 0; i < count; ++i)
        {
            const auto& y = out[(size_t) (m - 1 + i)];
            bins[bin] = std::max (bins[bin], std::max (std::abs (y.real()), std::abs (y.imag())));
            if (++inBin == binSize)
            {
                inBin = 0;
                ++bin;
            }
        }

        if (keepGoing && ! keepGoing ((double) (start + hop - from) / (double) (to - from)))
            return false;
    }
    return true;
}
} // namespace

std::vector<float> ChirpDeconvolver::envelope (juce::AudioFormatReader& reader, int binSize,
                                               const std::function<bool (double)>& progress,
                                               juce::AudioFormatReader* secondReader) const
{
    const int m = filterLength();
    const int n = std::max (blockFftLength, nextPowerOfTwo (2 * m));
    const juce::int64 outputLength = reader.lengthInSamples + m - 1;

    std::vector<float> bins ((size_t) ((outputLength + binSize - 1) / binSize), 0.0f);
    const ComplexFft fft (n);
    const auto h = spectrumOf (filter, fft);

    // With a second reader the later half runs on a thread of its own. The split is fixed, so
    // the result does not depend on the machine.
    const juce::int64 split = secondReader != nullptr && outputLength > 16 * (juce::int64) n
                                  ? outputLength / 2 / binSize * binSize : outputLength;
    std::atomic<bool> stop { false };
    std::thread later;
    if (split < outputLength)
        later = std::thread ([&]
        {
            envelopePart (fft, h, m, *secondReader, binSize, split, outputLength, bins,
                          [&stop] (double) { return ! stop.load (std::memory_order_acquire); });
        });

    const bool done = envelopePart (fft, h, m, reader, binSize, 0, split, bins, progress);
    if (! done)
        stop.store (true, std::memory_order_release);
    if (later.joinable())
        later.join();
    return done ? bins : std::vector<float> {};
}

void ChirpDeconvolver::segment (juce::AudioFormatReader& reader, juce::int64 from, int count,
                                std::vector<float>& left, std::vector<float>& right) const
{
    const int m = filterLength();
    const int length = count + m - 1;
    const int n = nextPowerOfTwo (length);
    if (segmentFft == nullptr || segmentFft->length() != n)
    {
        segmentFft = std::make_unique<ComplexFft> (n);
        segmentFilter = spectrumOf (filter, *segmentFft);
        segmentBlock = segmentFft->buffer();
        segmentScratch = segmentFft->buffer();
    }

    const bool stereo = reader.numChannels >= 2;
    segmentInput.setSize (2, length, false, false, true);
    segmentInput.clear();
    reader.read (&segmentInput, 0, length, from - (m - 1), true, stereo);

    auto* block = segmentBlock.get();
    const float* l = segmentInput.getReadPointer (0);
    const float* r = segmentInput.getReadPointer (stereo ? 1 : 0);
    for (int i = 0; i < length; ++i)
        block[i] = Complex (l[i], r[i]);
    std::fill (block + length, block + n, Complex (0.0f, 0.0f));

    deconvolveBlock (*segmentFft, segmentFilter, block, segmentScratch.get(), block);

    left.resize ((size_t) count);
    right.resize ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        left[(size_t) i] = block[m - 1 + i].real();
        right[(size_t) i] = block[m - 1 + i].imag();
    }
}

ChirpTrain findChirpTrain (const std::vector<float>& envelope, double binSeconds)
{
    ChirpTrain train;
    const auto n = (juce::int64) envelope.size();
    const auto noChirps = [&train] { train.bins.clear(); train.error = "the recording holds no chirps of the stimulus"; return train; };

    // The floor: most bins lie between direct sounds. Digital silence is left out of it.
    std::vector<float> sounding;
    sounding.reserve (envelope.size());
    for (float e : envelope)
        if (e > 0.0f)
            sounding.push_back (e);
    const float floor = medianOf (sounding);
    if (! (floor > 0.0f))
        return noChirps();

    // Peaks: the strongest bin within 40 ms on either side, well above the floor.
    const auto reach = std::max<juce::int64> (1, (juce::int64) std::llround (0.04 / binSeconds));
    std::vector<juce::int64> peaks;
    for (juce::int64 i = 0; i < n; ++i)
    {
        const float e = envelope[(size_t) i];
        if (! (e > 10.0f * floor))
            continue;
        bool isPeak = true;
        for (juce::int64 j = std::max<juce::int64> (0, i - reach); j <= std::min (n - 1, i + reach) && isPeak; ++j)
            isPeak = j == i || (j < i ? envelope[(size_t) j] < e : envelope[(size_t) j] <= e);
        if (isPeak)
            peaks.push_back (i);
    }
    if (peaks.size() < 3)
        return noChirps();

    // Against the strong ones (the top twentieth), weak peaks are reflections or noise.
    std::vector<float> levels;
    for (auto p : peaks)
        levels.push_back (envelope[(size_t) p]);
    std::sort (levels.begin(), levels.end());
    const float strong = levels[levels.size() - 1 - levels.size() / 20];
    peaks.erase (std::remove_if (peaks.begin(), peaks.end(), [&] (juce::int64 p) { return envelope[(size_t) p] < 0.1f * strong; }),
                 peaks.end());
    if (peaks.size() < 3)
        return noChirps();

    // The period: the commonest spacing of neighbouring peaks (to a bin), then their mean near it.
    const double shortest = 0.1 / binSeconds * 0.97, longest = 1.0 / binSeconds * 1.03;
    std::map<juce::int64, int> spacings;
    for (size_t i = 1; i < peaks.size(); ++i)
    {
        const auto d = peaks[i] - peaks[i - 1];
        if ((double) d >= shortest && (double) d <= longest)
            ++spacings[d];
    }
    if (spacings.empty())
        return noChirps();

    juce::int64 mode = 0;
    int best = -1;
    for (const auto& [d, c] : spacings)
    {
        const int around = c + (spacings.count (d - 1) ? spacings[d - 1] : 0) + (spacings.count (d + 1) ? spacings[d + 1] : 0);
        if (around > best)
        {
            best = around;
            mode = d;
        }
    }
    double sum = 0.0;
    int count = 0;
    for (size_t i = 1; i < peaks.size(); ++i)
    {
        const auto d = (double) (peaks[i] - peaks[i - 1]);
        if (std::abs (d - (double) mode) <= 0.02 * (double) mode + 1.0)
        {
            sum += d;
            ++count;
        }
    }
    const double period = sum / count;
    train.periodSeconds = period * binSeconds;

    // One chirp per period slot: the strongest peak within nearly half a period.
    std::vector<juce::int64> slots;
    const double half = 0.45 * period;
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        bool strongest = true;
        for (size_t j = i; j-- > 0 && (double) (peaks[i] - peaks[j]) < half && strongest;)
            strongest = envelope[(size_t) peaks[j]] < envelope[(size_t) peaks[i]];
        for (size_t j = i + 1; j < peaks.size() && (double) (peaks[j] - peaks[i]) < half && strongest; ++j)
            strongest = envelope[(size_t) peaks[j]] <= envelope[(size_t) peaks[i]];
        if (strongest)
            slots.push_back (peaks[i]);
    }

    // A chirp of the train has a neighbour one period away.
    const double tolerance = std::max (2.0, 0.01 * period);
    for (size_t i = 0; i < slots.size(); ++i)
    {
        const bool before = i > 0 && std::abs ((double) (slots[i] - slots[i - 1]) - period) <= tolerance;
        const bool after = i + 1 < slots.size() && std::abs ((double) (slots[i + 1] - slots[i]) - period) <= tolerance;
        if (before || after)
            train.bins.push_back (slots[i]);
    }
    if (train.bins.size() < 3)
        return noChirps();

    // Chirps too weak to stand out on their own (from behind the head, in a reverberant room) are
    // looked for where the train puts them: in gaps of whole periods and beyond either end, the
    // strongest bin near the slot, taken when it is clearly above the floor.
    const auto slack = (juce::int64) std::ceil (tolerance);
    const auto probe = [&] (double centre) -> juce::int64
    {
        const auto c = (juce::int64) std::llround (centre);
        if (c - slack < 0 || c + slack >= n)
            return -1;
        auto top = c - slack;
        for (auto j = c - slack; j <= c + slack; ++j)
            if (envelope[(size_t) j] > envelope[(size_t) top])
                top = j;
        return envelope[(size_t) top] > 4.0f * floor ? top : -1;
    };
    std::vector<juce::int64> filled;
    for (auto b = probe ((double) train.bins.front() - period); b >= 0; b = probe ((double) b - period))
        filled.push_back (b);
    std::reverse (filled.begin(), filled.end());
    for (size_t i = 0; i < train.bins.size(); ++i)
    {
        filled.push_back (train.bins[i]);
        if (i + 1 == train.bins.size())
            break;
        const auto gap = (double) (train.bins[i + 1] - train.bins[i]);
        const auto slotsInGap = std::llround (gap / period);
        if (slotsInGap >= 2 && std::abs (gap - (double) slotsInGap * period) <= tolerance * (double) slotsInGap)
            for (juce::int64 k = 1; k < slotsInGap; ++k)
                if (const auto b = probe ((double) train.bins[i] + gap * (double) k / (double) slotsInGap); b >= 0)
                    filled.push_back (b);
    }
    for (auto b = probe ((double) filled.back() + period); b >= 0; b = probe ((double) b + period))
        filled.push_back (b);
    train.bins = std::move (filled);
    return train;
}
} // namespace ormalix::hrtf
