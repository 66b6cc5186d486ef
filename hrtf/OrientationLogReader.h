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
    long long cutLine = 0;            // the last line's number when it was cut off and left out; 0 when whole
};

// Strict: every line must be ten decimal numbers, each followed by ", ", ending with a line feed
// (a carriage return before it is allowed). A line that is not, or a value that does not fit a
// float, makes the whole log unreadable. The one exception is a last line without its line feed
// that is the start of a good line (a copy or a write interrupted): it is left out, the lines
// before it are read, and cutLine says so.
OrientationLogContents parseOrientationLog (const char* text, size_t size);
OrientationLogContents readOrientationLog (const juce::File& file);
} // namespace ormalix::hrtf
