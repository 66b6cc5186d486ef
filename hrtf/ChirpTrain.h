#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "ComplexFft.h"

#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ormalix::hrtf
{
// The recording deconvolved with the chirp model's inverse filter (the quality check's, at the
// recording's rate). Output sample n of the deconvolution is sum_m h[m] x[n - m]: a chirp whose
// direct sound starts at input sample s peaks near n = s + filterLength() - 1.
class ChirpDeconvolver
{
public:
    explicit ChirpDeconvolver (double rate);
    ~ChirpDeconvolver();

    int filterLength() const { return (int) filter.size(); }

    // The largest magnitude of either channel in each bin of `binSize` output samples, over the
    // whole recording, read and deconvolved in blocks so that memory stays bounded. `progress`
    // gets the fraction done and may return false to stop (the result is then empty); it is
    // called on this thread only. Given a second reader of the same recording, the later half
    // is done on a second thread.
    std::vector<float> envelope (juce::AudioFormatReader& reader, int binSize,
                                 const std::function<bool (double)>& progress = {},
                                 juce::AudioFormatReader* secondReader = nullptr) const;

    // Output samples [from, from + count) of both channels. Keeps the filter spectrum for the
    // length, so one deconvolver serves one thread at a time.
    void segment (juce::AudioFormatReader& reader, juce::int64 from, int count,
                  std::vector<float>& left, std::vector<float>& right) const;

private:
    std::vector<double> filter;
    // The transform, filter spectrum and buffers at the last segment length asked for: every
    // chirp asks for the same.
    mutable std::unique_ptr<ComplexFft> segmentFft;
    mutable std::vector<std::complex<float>> segmentFilter;
    mutable ComplexFft::Buffer segmentBlock, segmentScratch;
    mutable juce::AudioBuffer<float> segmentInput;
};

// Where the chirps' direct sounds lie in an envelope of bins of `binSeconds`.
struct ChirpTrain
{
    double periodSeconds = 0.0;       // taken from the data, 0.1 to 1 s
    std::vector<juce::int64> bins;    // one per chirp found, its strongest bin, in time order
    std::string error;                // set when there is no train of chirps
};

// Finds the train: peaks well above the floor, the period from their spacing, then one chirp per
// period slot that has a neighbour a period before or after (so stray peaks in silence and
// lost stretches do not count); the spacing is followed locally, so drifting clocks do not matter.
ChirpTrain findChirpTrain (const std::vector<float>& envelope, double binSeconds);
} // namespace ormalix::hrtf
