#pragma once

#include "HrirWindow.h"

#include <string>
#include <vector>

namespace ormalix::hrtf
{
// Where the first reflection begins after the direct sound, read from many deconvolved chirps at
// once: each ear's energy from its own onset, relative to the chirp's louder ear, summed over the
// chirps. The head's own response only decays there; a reflection is the first clear rise.
struct ReflectionFreeTime
{
    int samples = 0;          // from the onset to just before the rise (the fallback when none):
                              // the window's end, before the reflection's earliest arrival
    bool found = false;       // a rise was found before `longest`
    int arrival = 0;          // halfway up the rise: when the reflection arrives, on the whole
                              // (its arrival differs a little from ear to ear and direction to
                              // direction); the fallback when none
    int chirpsUsed = 0;
};

struct ReflectionSearch
{
    int shortest = 0;         // never less (about 0.8 ms: before it the ears' own responses overlap)
    int longest = 0;          // looked up to here
    int fallback = 0;         // the length without any rise
    int earlyWindow = 0;      // where each ear's direct peak is sought after the earlier onset (about 1.2 ms)
};

// `rate` only sets the smoothing (0.1 ms) and the margin kept before the rise.
ReflectionFreeTime findReflectionFreeTime (const std::vector<ChirpSound>& sounds, const ReflectionSearch& search, double rate);

// The search with the extraction's and the audio check's limits, in seconds.
ReflectionSearch reflectionSearchAt (double rate);

// Below this the window cannot hold the head's low frequencies and the user is told how to
// set up the room.
constexpr double shortReflectionFreeSeconds = 0.0025;

// What the user is told when the reflection-free time is short: the remedy, for a person.
std::string shortReflectionWarning (double reflectionFreeMs);
} // namespace ormalix::hrtf
