/*
 * Runs a stereo recording through the extraction's envelope and chirp-train search. It counts the
 * chirps and measures their period, so the stimulus can be judged by how much of the recording it
 * covered.
 */
#include "ChirpCount.h"

#include "ChirpTrain.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ormalix::hrtf
{
bool ChirpCount::tooFew() const
{
    if (! error.empty() || recordedSeconds < shortestSeconds)
        return false;
    // Example: 60 s recorded and 40 chirps at 1 s span 40 s, which is below 0.75 * 60 = 45, so too
    // few. An error or a recording under 5 s is never judged.
    return chirps == 0 || chirps * periodSeconds < leastShareOfRecording * recordedSeconds;
}

int ChirpCount::expected() const
{
    // Example: 60 s at a 0.5 s period gives 120.
    return periodSeconds > 0.0 ? (int) std::lround (recordedSeconds / periodSeconds) : 0;
}

ChirpCount countChirps (const juce::File& wav, const std::function<bool (double)>& keepGoing)
{
    ChirpCount count;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    if (reader == nullptr || reader->numChannels != 2 || ! (reader->sampleRate > 0.0))
    {
        count.error = "cannot read " + wav.getFullPathName().toStdString();
        return count;
    }
    count.recordedSeconds = (double) reader->lengthInSamples / reader->sampleRate;
    if (count.recordedSeconds < ChirpCount::shortestSeconds)
        return count;

    // The same bins and search as the extraction's.
    const int binSize = std::max (1, (int) std::llround (0.001 * reader->sampleRate));
    const ChirpDeconvolver deconvolver (reader->sampleRate);
    const auto envelope = deconvolver.envelope (*reader, binSize, keepGoing);
    // An empty envelope means keepGoing stopped the search.
    if (envelope.empty())
    {
        count.error = "stopped";
        return count;
    }
    const auto train = findChirpTrain (envelope, (double) binSize / reader->sampleRate);
    // A failed train search leaves chirps at 0, which tooFew reports.
    if (train.error.empty())
    {
        count.chirps = (int) train.bins.size();
        count.periodSeconds = train.periodSeconds;
    }
    return count;
}
} // namespace ormalix::hrtf
