#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

namespace ormalix::hrtf
{
// One line of the head-orientation log as the wizard writes it: host time (µs, the millisecond
// counter modulo 100000000 times 1000, as a float), then the decoder's scaled and filtered
// accelerometer (g), gyroscope (rad/s) and uncalibrated magnetometer.
using LogSample = std::array<float, 10>;

struct OrientationLogContents
{
    bool ok = false;
    std::string error;                // one line, set when !ok (names the first bad line)
    std::vector<LogSample> samples;
};

// Strict: every line must be ten decimal numbers, each followed by ", ", ending with a line feed
// (a carriage return before it is allowed). A line that is not, a value that does not fit a
// float, or a last line without its line feed (a cut file) makes the whole log unreadable.
OrientationLogContents parseOrientationLog (const char* text, size_t size);
OrientationLogContents readOrientationLog (const juce::File& file);
} // namespace ormalix::hrtf
