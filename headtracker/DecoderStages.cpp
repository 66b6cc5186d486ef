/*
 * Decodes the tracker's comma-separated text in stages that the caller chains, carrying
 * pendingLine, nextLine and a MedianState from one read to the next. reassemble joins fragments
 * split across reads into whole eleven-token lines and may pair two of them, parseFields turns the
 * first ten tokens into a scaled TrackerSample, averaging the pair, and medianFilter smooths each
 * field over three samples while estimating the sample rate from field 0. capture copies filtered
 * samples into the shared magnetometer and log buffers while their flags are set, correct applies
 * the magnetometer calibration, and filterStep runs one Madgwick update. isFinite, headSpeed and
 * stepSpeed measure a step's quaternion and turn rate.
 */
#include "DecoderStages.h"

#include "HeadFrame.h"
#include "MagnetometerCalibration.h"
#include "TrackerGlobals.h"

#include <algorithm>
#include <cmath>

namespace decoder
{
namespace
{
// Reads the number at the start of the token; the cursor advances on a copy, so the token is left
// as it was.
double numberIn (const juce::String& token)
{
    auto p = token.getCharPointer();
    return juce::CharacterFunctions::readDoubleValue (p);
}

// Comparisons only, so a NaN cannot upset it.
float median3 (float a, float b, float c)
{
    // Worked case (3, 1, 2): min (3, 1) = 1, max (3, 1) = 3, min (3, 2) = 2, and max (1, 2) = 2,
    // the middle value.
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}

// A lone zero and anything of 12 tokens or more are thrown away.
void cleanUp (juce::String& text, juce::StringArray& tokens)
{
    // Tokens are appended to whatever the array already holds; every caller passes an empty array.
    tokens.addTokens (text, ",", "");
    if ((tokens.size() == 1 && numberIn (tokens[0]) == 0.0) || tokens.size() >= 12)
    {
        text.clear();
        tokens.clear();
    }
}
} // namespace

bool reassemble (juce::String& pendingLine, juce::String& nextLine, const juce::String& text, Line& line)
{
    // Only the first two non-empty lines of a read are used: the first completes the fragment left
    // by the previous read, the second is held as nextLine.
    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings (false);

    if (! lines.isEmpty())
    {
        pendingLine += lines[0];
        nextLine = lines.size() > 1 ? lines[1] : juce::String();
    }

    // A fragment this long cannot be a tracker line: a stream without separators must not grow it.
    if (pendingLine.length() > maxPendingLength)
        pendingLine.clear();

    juce::StringArray nextTokens, pendingTokens;
    cleanUp (nextLine, nextTokens);
    // Either string may be cleared here, and its tokens with it, before the completeness checks
    // below.
    cleanUp (pendingLine, pendingTokens);

    bool complete = false;
    // Two whole lines in one read are averaged into one sample: nextLine's tokens become the main
    // ones, pendingLine's the other, and the pending fragment starts empty again.
    if (pendingTokens.size() == 11 && nextTokens.size() == 11 && nextLine.endsWithChar (','))
    {
        line = { nextTokens, pendingTokens, true };
        pendingLine.clear();
        complete = true;
    }
    else if (pendingTokens.size() == 11 && pendingLine.endsWithChar (','))
    {
        // Only the pending line is whole, so nextLine, a fragment or a line not yet proven whole,
        // is carried over as the new pending text.
        line = { pendingTokens, {}, false };
        pendingLine = nextLine;
        complete = true;
    }

    // Cleared every time so that nothing from this read is taken as the second line of the next
    // one.
    nextLine.clear();
    return complete;
}

TrackerSample parseFields (const Line& line)
{
    TrackerSample s;
    // Only the first ten tokens are read; the eleventh, required by reassemble, is never parsed.
    for (int i = 0; i < 10; ++i)
        s[i] = (float) numberIn (line.tokens[i]);

    if (line.averaged)
        for (int i = 0; i < 10; ++i)
            s[i] = (s[i] + (float) numberIn (line.other[i])) * 0.5f;

    for (int i = 0; i < 10; ++i)
        s[i] *= headframe::trackerFieldScale[i];
    return s;
}

void medianFilter (MedianState& m, int sampleCount, const TrackerSample& current)
{
    if (sampleCount == 1)
    {
        // The first sample seeds both histories, so its median is the sample itself.
        m.filtered = current;
        m.previousRaw = current;
    }

    // After ten samples the rate comes from field 0: a difference of 10000 between the two latest
    // timestamps gives 1000000 / 10000 = 100.
    m.sampleRate = sampleCount <= 10 ? 100.0f : 1000000.0f / (m.previousRaw[0] - m.filtered[0]);

    TrackerSample next;
    // The output describes the previous raw sample, one sample late, so its time is that sample's
    // time rather than a median.
    next[0] = m.previousRaw[0];
    for (int i = 1; i < 10; ++i)
        next[i] = median3 (m.filtered[i], m.previousRaw[i], current[i]);

    m.filtered = next;
    m.previousRaw = current;
}

void capture (const TrackerSample& filtered, double hostTimeMs)
{
    if (m_storeMagData.load (std::memory_order_acquire))
    {
        const unsigned n = numMagData.load (std::memory_order_acquire);
        // The sample that finds the buffer full is not stored; it only clears the flag the
        // calibration thread is waiting on.
        if (n < magDataCapacity)
        {
            magData (0, n) = filtered[7];
            magData (1, n) = filtered[8];
            magData (2, n) = filtered[9];
            numMagData.store (n + 1, std::memory_order_release);
        }
        else
        {
            m_storeMagData.store (false, std::memory_order_release);
        }
    }

    // The log stops at its capacity; nothing is written past it.
    if (m_storeImuData.load (std::memory_order_acquire) && numImuData < imuDataCapacity
        && numImuData < (unsigned) imuData.cols())
    {
        auto column = imuData.col (numImuData);
        // The whole filtered sample is logged, then field 0 is overwritten with the host time.
        column = filtered;
        column[0] = logHostTime (hostTimeMs);
        ++numImuData;
    }
}

float logHostTime (double hostTimeMs)
{
    // Worked case: a host time of hostTimeWrapMs + 1.5 ms becomes 1500; the wrap bounds the value
    // before it goes into a float, whose step grows with magnitude.
    return (float) std::fmod (hostTimeMs, hostTimeWrapMs) * 1000.0f;
}

SensorInput correct (const TrackerSample& filtered, const float* offset, const float* radii, const float* transform)
{
    SensorInput in;
    for (int i = 0; i < 3; ++i)
    {
        // Fields 1 to 3 are the accelerometer, 4 to 6 the gyroscope and 7 to 9 the magnetometer,
        // which the calibration call reads.
        in.accel[i] = filtered[1 + i];
        in.gyro[i] = filtered[4 + i];
    }
    // A zero radius or a broken reading: the filter runs without the magnetometer this time.
    correctMagnetometerSample (offset, radii, transform, &filtered[7], in.mag);
    return in;
}

FilterQuaternion filterStep (const FilterQuaternion& q, const SensorInput& in, float beta, float rateHz)
{
    // The accelerometer's three components reach the filter with their signs reversed; gyroscope
    // and magnetometer pass as they are.
    return madgwickStep (q, in.gyro[0], in.gyro[1], in.gyro[2],
                         -in.accel[0], -in.accel[1], -in.accel[2],
                         in.mag[0], in.mag[1], in.mag[2], beta, rateHz);
}

bool isFinite (const FilterQuaternion& q)
{
    return std::isfinite (q.q0) && std::isfinite (q.q1) && std::isfinite (q.q2) && std::isfinite (q.q3);
}

double headSpeed (const float g[3])
{
    // Magnitude of the three gyroscope rates, summed in double.
    return std::sqrt ((double) g[0] * g[0] + (double) g[1] * g[1] + (double) g[2] * g[2]);
}

float stepSpeed (const FilterQuaternion& before, const FilterQuaternion& after, float rateHz)
{
    // Turn implied by the step: r = q_new * conjugate (q_previous).
    const float rw = after.q0 * before.q0 + after.q1 * before.q1 + after.q2 * before.q2 + after.q3 * before.q3;
    const float rx = -after.q0 * before.q1 + after.q1 * before.q0 - after.q2 * before.q3 + after.q3 * before.q2;
    const float ry = -after.q0 * before.q2 + after.q1 * before.q3 + after.q2 * before.q0 - after.q3 * before.q1;
    const float rz = -after.q0 * before.q3 - after.q1 * before.q2 + after.q2 * before.q1 + after.q3 * before.q0;
    // The absolute value of rw picks the shorter of the two turns that q and -q describe, so the
    // angle stays within 0 to pi.
    const float angle = 2.0f * std::atan2 (std::sqrt (rx * rx + ry * ry + rz * rz), std::abs (rw));
    // Worked case: a step of 0.01 rad at 100 Hz gives 1 rad per second.
    return rateHz * angle;
}
} // namespace decoder
