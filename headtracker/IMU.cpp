/*
 * Decodes one serial read into an orientation sample. It reassembles a line, parses and
 * median-filters it, logs it, corrects the magnetometer and takes one filter step from the globals
 * q0..q3. The mean rotation speed is updated from the gyroscope before the step is judged, so it
 * follows the head even when the step is rejected. q0..q3 take the step only when it is finite and
 * passes the speed gate; otherwise the sample comes back invalid and the state is unchanged.
 */
#include "IMU.h"

#include "TrackerGlobals.h"

#include <algorithm>
#include <cmath>
#include <vector>


IMU::IMU() = default;

juce::String IMU::textFromBytes (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    // Bytes that are all below 128 and non-zero are already valid UTF-8, so they skip the
    // per-character copy.
    bool plain = true;
    for (int i = 0; i < size && plain; ++i)
        plain = data[i] != 0 && (unsigned char) data[i] < 128;

    if (plain)
        return juce::String (juce::CharPointer_UTF8 (data), (size_t) size);

    std::array<juce::juce_wchar, 4097> local;
    std::vector<juce::juce_wchar> large;
    juce::juce_wchar* chars = local.data();
    // Reads of up to 4096 bytes fit the stack buffer with room for the terminator; larger ones use
    // the heap.
    if ((size_t) size >= local.size())
    {
        large.resize ((size_t) size + 1);
        chars = large.data();
    }

    int n = 0;
    for (int i = 0; i < size; ++i)
        if (data[i] != 0)
            chars[n++] = (juce::juce_wchar) (unsigned char) data[i];
    chars[n] = 0;

    return juce::String (juce::CharPointer_UTF32 (chars), (size_t) n);
}

OrientationSample IMU::getQuaternion (const juce::String& text)
{
    OrientationSample result;

    decoder::Line line;
    if (text.isEmpty() || ! decoder::reassemble (pendingLine, nextLine, text, line))
        return result;

    // Counts only completed lines, so the first decoded line is 1, as medianFilter expects.
    ++sampleCount;
    current = decoder::parseFields (line);
    hostTimeMs = juce::Time::getMillisecondCounterHiRes();

    decoder::medianFilter (median, sampleCount, current);
    decoder::capture (median.filtered, hostTimeMs);
    sensors = decoder::correct (median.filtered, magnetometerOffset, magnetometerRadii, magnetometerTransform);

    const FilterQuaternion before { q0, q1, q2, q3 };
    const FilterQuaternion after = decoder::filterStep (before, sensors, Beta, sampleFreq);

    // The shown rotation speed is the head's own, from the gyroscope: the filter step alone
    // moves a still head by Beta / sampleFreq every line.
    const double headSpeed = decoder::headSpeed (sensors.gyro);
    if (std::isfinite (headSpeed))
    {
        // Sliding window of five entries that starts as zeros, so over the first four lines the
        // mean is pulled down by them.
        std::rotate (rotationSpeedHistory.begin(), rotationSpeedHistory.begin() + 1, rotationSpeedHistory.end());
        rotationSpeedHistory.back() = headSpeed;
        double sum = 0.0;
        for (auto s : rotationSpeedHistory)
            sum += s;
        meanRotVel = sum / (double) rotationSpeedHistory.size();
    }

    // Non-finite input must never reach the filter state, which could not recover from it.
    if (! decoder::isFinite (after))
        return result;

    stepSpeed = decoder::stepSpeed (before, after, median.sampleRate);
    if (! decoder::passesGate (stepSpeed))
        return result;

    q0 = after.q0;
    q1 = after.q1;
    q2 = after.q2;
    q3 = after.q3;

    result.valid = true;
    result.values << median.filtered[0], q0, q1, q2, q3;
    return result;
}
