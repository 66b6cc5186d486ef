/*
 * Runs one cycle of the audio quality check on a two-row block: it takes each row's peak level,
 * finds the loudest column in a search window, and deconvolves each channel's segment with the
 * chirp's inverse filter into an impulse response. It then compares dB spectra taken just after
 * each response's peak with spectra taken earlier. analyse must run before directSound, which cuts
 * its sound from the impulse responses and analysisRate that the latest analysis left behind.
 */
#include "QualityCycle.h"

#include "hrtf/HarmonicDistortion.h"
#include "hrtf/ReflectionFreeTime.h"

#include <algorithm>
#include <cmath>

namespace ormalix::audio
{
namespace
{
constexpr int blockLength = 48000;
// 10^-6 as a float, so that silence gives a finite level.
const double levelFloor = (double) 0.000001f;
} // namespace

QualityCycle::QualityCycle()
    : inverseFilter48k (ChirpModel::inverseFilter48k())
{
    // Every impulse response and work buffer is fftLength long, and the filter is resampled here
    // for the starting analysisRate, so analyse remakes it only when the rate changes.
    for (auto& ir : impulseResponses)
        ir.assign ((size_t) fftLength, 0.0);
    filterSpectrum.resize ((size_t) fftLength);
    segmentSpectrum.resize ((size_t) fftLength);
    windowSpectrum.resize ((size_t) fftLength);
    segment.resize ((size_t) fftLength);
    directSpectraDb.setZero();
    noiseSpectraDb.setZero();
    resampleChirpLagrange();
}

void QualityCycle::resampleChirpLagrange()
{
    inverseFilterPadded = ChirpModel::resampleInverseFilter (inverseFilter48k, analysisRate);
}

void QualityCycle::blockLevels (const Eigen::MatrixXd& block, float& left, float& right)
{
    left = right = 0.0f;
    // A block with fewer than two rows or no columns leaves both levels at 0, not an error.
    if (block.rows() < 2 || block.cols() == 0)
        return;
    left = (float) block.row (0).cwiseAbs().maxCoeff();
    right = (float) block.row (1).cwiseAbs().maxCoeff();
}

bool QualityCycle::rateFits (double fs)
{
    if (! (fs > 0.0) || ! std::isfinite (fs))
        return false;

    // Example: at 48000 Hz, W = 24000 and S = 1440, so S + W = 25440 fits; at 96000 Hz, W = 48000
    // and S = 2880 give 50880, past 48000, so the rate is refused.
    const double W = std::ceil (0.5 * fs), S = std::ceil (0.03 * fs);
    return W - 1 + ChirpModel::fftLength - 1 <= blockLength - 1 && S + W <= blockLength;
}

void QualityCycle::spectrumDb (const double* window, int length, float* out)
{
    // levelFloor keeps an all-zero window finite instead of minus infinity. With M = 48 at 48000
    // Hz the window is 240 samples, so bin k lies at k × 200 Hz.
    fft.fwd (windowSpectrum.data(), window, length);
    for (int k = 0; k < length; ++k)
        out[k] = (float) (20.0 * std::log10 (std::abs (windowSpectrum[(size_t) k]) + levelFloor));
}

CycleResult QualityCycle::analyse (const Eigen::MatrixXd& block, double fs)
{
    CycleResult result;
    blockLevels (block, result.levelLeft, result.levelRight);

    if (! (fs > 0.0) || ! std::isfinite (fs) || block.rows() < 2 || block.cols() < blockLength)
    {
        result.status = CycleResult::Status::noDevice;
        return result;
    }
    if (! rateFits (fs))
    {
        result.status = CycleResult::Status::rateTooHigh;
        return result;
    }
    result.status = CycleResult::Status::analysed;

    if (fs != analysisRate)
    {
        analysisRate = fs;
        resampleChirpLagrange();
    }

    const int n = fftLength;
    fft.fwd (filterSpectrum.data(), inverseFilterPadded.data(), n);

    // Peak search over both channels.
    const int W = (int) std::ceil (0.5 * fs);
    const int S = (int) std::ceil (0.03 * fs);
    int H = 0;
    double best = -1.0;
    for (int i = 0; i < W; ++i)
    {
        // The louder of the two channels decides at each column, and the strict comparison keeps
        // the earliest column on a tie.
        const double env = std::max (std::abs (block (0, S + i)), std::abs (block (1, S + i)));
        if (env > best)
        {
            best = env;
            H = i;
        }
    }
    result.W = W;
    result.S = S;
    result.H = H;
    // The channel that is louder at the chosen column is processed first, and its peak A0 divides
    // both responses.
    result.firstChannel = std::abs (block (1, S + H)) > std::abs (block (0, S + H)) ? 1 : 0;

    directSpectraDb.setZero();
    noiseSpectraDb.setZero();

    // M is one millisecond in samples, rounded: 48 at 48000 Hz, 44 at 44100 Hz.
    const int M = (int) std::lround (fs * 0.001);
    result.M = M;
    // The peak is sought from 15 M up to n − 10 M, so the noise window 11 M before it starts at
    // index 0 or later, and the direct window 4 M after it stays inside the response.
    const int searchLength = n - 25 * M;
    double A0 = 0.0;

    for (int r = 0; r < 2; ++r)
    {
        const int c = r == 0 ? result.firstChannel : 1 - result.firstChannel;
        auto& ir = impulseResponses[(size_t) c];

        for (int j = 0; j < n; ++j)
            segment[(size_t) j] = block (c, H + j);

        // Circular convolution of the segment with the inverse filter, through the spectra.
        fft.fwd (segmentSpectrum.data(), segment.data(), n);
        for (int k = 0; k < n; ++k)
            segmentSpectrum[(size_t) k] *= filterSpectrum[(size_t) k];
        fft.inv (ir.data(), segmentSpectrum.data(), n);

        int P = 0;
        double A = -1.0;
        for (int j = 0; j < searchLength; ++j)
        {
            const double v = std::abs (ir[(size_t) (15 * M + j)]);
            if (v > A)
            {
                A = v;
                P = j;
            }
        }

        if (r == 0)
        {
            result.irPeakFirst = (float) A;
            result.irPeakIndexFirst = 15 * M + P;
            A0 = A;
        }
        else
        {
            result.irPeakSecond = (float) A;
            result.irPeakIndexSecond = 15 * M + P;
        }

        // Nothing reached the first microphone: score the cycle as silence (spectra stay at 0,
        // so d and the meters are 0) and leave the level rule to report it.
        if (! (A0 > 0.0))
        {
            result.silentSegment = true;
            result.irPeakFirst = result.irPeakSecond = 0.0f;
            for (auto& other : impulseResponses)
                std::fill (other.begin(), other.end(), 0.0);
            directSpectraDb.setZero();
            noiseSpectraDb.setZero();
            break;
        }

        // After this the first channel's peak is 1, and the second channel's peak is its size
        // relative to the first.
        for (auto& v : ir)
            v /= A0;

        const int peak = 15 * M + P;
        float direct[ChirpModel::chirpLength], noise[ChirpModel::chirpLength];
        // The direct window runs from 1 ms before the peak to 4 ms after it; the noise window runs
        // from 11 ms to 6 ms before the peak.
        spectrumDb (ir.data() + (peak - M), 5 * M, direct);
        spectrumDb (ir.data() + (peak - 11 * M), 5 * M, noise);
        for (int k = 0; k < 5 * M; ++k)
        {
            directSpectraDb (c, k) = direct[k];
            noiseSpectraDb (c, k) = noise[k];
        }
    }

    float directSum = 0.0f, noiseSum = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int k = 1; k <= 4; ++k)
        {
            directSum += directSpectraDb (c, k);
            noiseSum += noiseSpectraDb (c, k);
        }
    // Bins 1 to 4 of both channels are averaged, eight values each, so bin 0 (the window's mean)
    // is left out; at 48000 Hz these bins span 200 to 800 Hz.
    result.d = directSum / 8.0f - noiseSum / 8.0f;

    // Each meter shows a single bin, bin 2 on the left and bin 3 on the right, clamped at 0 so
    // that a louder noise window draws no bar.
    result.snrLeft = std::max (0.0f, directSpectraDb (0, 2) - noiseSpectraDb (0, 2));
    result.snrRight = std::max (0.0f, directSpectraDb (1, 3) - noiseSpectraDb (1, 3));
    return result;
}
} // namespace ormalix::audio

namespace ormalix::audio
{
hrtf::ChirpSound QualityCycle::directSound (const CycleResult& cycle) const
{
    hrtf::ChirpSound sound;
    if (cycle.status != CycleResult::Status::analysed || cycle.silentSegment)
        return sound;

    const double fs = analysisRate;
    const int peak = cycle.irPeakIndexFirst;
    // The cut starts stretchBeforeOnsetSeconds plus 2 ms before the first channel's peak, clamped
    // to 0, and ends the longest reflection search plus two early windows after it, clamped to
    // fftLength.
    const int from = std::max (0, peak - (int) std::lround ((hrtf::stretchBeforeOnsetSeconds() + 0.002) * fs));
    const auto search = hrtf::reflectionSearchAt (fs);
    const int to = std::min (fftLength, peak + search.longest + 2 * search.earlyWindow);
    for (int i = from; i < to; ++i)
    {
        sound.left.push_back ((float) impulseResponses[0][(size_t) i]);
        sound.right.push_back ((float) impulseResponses[1][(size_t) i]);
    }
    // Both peaks lie within the ears' largest time difference of each other.
    const int searchBack = (int) std::lround (0.0015 * fs), margin = (int) std::lround (0.001 * fs);
    // peak − from is the peak's index within the cut; the onset is sought within 1 ms on either
    // side of it, with a look-back of 1.5 ms.
    sound.onset = hrtf::earlierOnset (sound.left, sound.right, searchBack, peak - from - margin, peak - from + margin);
    return sound;
}
} // namespace ormalix::audio
