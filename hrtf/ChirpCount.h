#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace ormalix::hrtf
{
// How many of the stimulus's chirps a recording holds, found by the extraction's own search
// (the deconvolved envelope and the chirp train), right after it was recorded: a stimulus that
// ended or was too quiet is found before anything is taken apart.
struct ChirpCount
{
    std::string error;                // the recording could not be read; nothing else is set
    double recordedSeconds = 0.0;
    int chirps = 0;
    double periodSeconds = 0.0;       // found from the chirps; 0 when there are none

    // Recordings shorter than this are not judged: too short to hold a train of chirps.
    static constexpr double shortestSeconds = 5.0;
    // The chirps found must span at least this share of the recording: a stimulus that ended in
    // the last quarter still leaves most of a measurement, one that ended earlier does not.
    static constexpr double leastShareOfRecording = 0.75;

    // None, or far fewer than the time recorded should hold.
    bool tooFew() const;
    // About how many the recording should hold; 0 when no period was found.
    int expected() const;
};

// Reads `wav` through the chirp search. keepGoing (fraction done) may return false to stop;
// the count is then empty with error "stopped".
ChirpCount countChirps (const juce::File& wav, const std::function<bool (double)>& keepGoing = {});
} // namespace ormalix::hrtf
