/*
 * Turns a tracker's serial text into head orientation on a 10 ms timer. timerCallback holds mtx
 * for the whole tick, reads up to readCapacity bytes, hands them to the IMU and, when it reports a
 * valid sample, updateOrientation turns the filter quaternion q0..q3 into relativeQuat, outputQuat
 * and three Euler angles. Those are measured against referenceMatrix, which resetOrientation turns
 * about the vertical so that later samples count from the new straight ahead. applyGainSchedule
 * runs on every connected tick. disconnect closes the port and stops the timer, and the destructor
 * calls it.
 */
#include "Bridge.h"

#include "Serial.h"
#include "TrackerGlobals.h"

#include <cmath>

namespace
{
// The float radians-to-degrees factor used by every angle eulerAnglesOf returns.
constexpr float degreesPerRadian = 57.2957763671875f;
constexpr int readCapacity = 2048;
} // namespace

Eigen::Matrix3f rotationOfFilterQuaternion (float w, float x, float y, float z)
{
    Eigen::Matrix3f r;
    // Rotation matrix of a unit quaternion with w as the scalar; for (1, 0, 0, 0) every product
    // term is zero and the result is the identity.
    r << 1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y),
         2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x),
         2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y);
    return r;
}

EulerAngles eulerAnglesOf (const Eigen::Quaternionf& o)
{
    const float w = o.w(), x = o.x(), y = o.y(), z = o.z();
    // test is half the sine of the y angle: a quarter turn about y, with w = y = 0.7071, gives
    // test = 0.5 and takes the first pole branch, with y = 90 and z = 2 * atan2 (0, 0.7071) = 0.
    const float test = x * z + w * y;
    EulerAngles a;

    // Near the poles x and z share one axis, so x is fixed at 0 and the whole turn goes into z;
    // this also keeps asin away from arguments past 1.
    if ((double) test > 0.499999)
    {
        a.x = 0.0f;
        a.y = 90.0f;
        a.z = 2.0f * std::atan2 (x, w) * degreesPerRadian;
    }
    else if ((double) test < -0.499999)
    {
        a.x = 0.0f;
        a.y = -90.0f;
        a.z = -2.0f * std::atan2 (x, w) * degreesPerRadian;
    }
    else
    {
        a.x = std::atan2 (2.0f * (w * x - y * z), 1.0f - 2.0f * (x * x + y * y)) * degreesPerRadian;
        a.y = std::asin (2.0f * test) * degreesPerRadian;
        a.z = -std::atan2 (2.0f * (w * z - x * y), 1.0f - 2.0f * (y * y + z * z)) * degreesPerRadian;
    }
    return a;
}

Bridge::Bridge() = default;

Bridge::~Bridge()
{
    // Closes the port before the object goes away; disconnect does nothing to the port when it is
    // not connected.
    disconnect();
}

void Bridge::disconnect()
{
    if (connected)
        closeSerialDevice (deviceIndex);

    connected = false;
    // Stopped even when the port was not open, so no further tick reads a closed device.
    stopTimer();
}

void Bridge::timerCallback()
{
    // The whole tick runs under mtx, so code that takes the same mutex sees the orientation fields
    // from one complete update, never half of one.
    const std::lock_guard<std::mutex> lock (mtx);

    if (! connected)
        return;

    char buffer[readCapacity];
    const int n = readSerialDevice (deviceIndex, buffer, readCapacity);
    const auto sample = imu.getQuaternion (IMU::textFromBytes (buffer, n));

    if (sample.valid)
        updateOrientation();

    // Runs on every connected tick, valid sample or not, so the 5 second switch does not wait for
    // tracker data.
    applyGainSchedule();
}

void Bridge::updateOrientation()
{
    const Eigen::Matrix3f r = rotationOfFilterQuaternion (q0, q1, q2, q3);
    // The filter's rotation is taken into the tracker's axes by axisMatrix on the right and made
    // relative to the reference by its inverse on the left; with an identity reference the
    // relative orientation is just r * axisMatrix.
    const Eigen::Matrix3f x = referenceMatrix.inverse() * r * axisMatrix;

    relativeQuat = Eigen::Quaternionf (x);
    // Renormalised after the matrix-to-quaternion conversion so that later angle formulas get a
    // unit quaternion.
    relativeQuat.normalize();

    outputQuat = headframe::publishedOf (relativeQuat);

    const auto angles = eulerAnglesOf (outputQuat);
    eulerX = angles.x;
    eulerY = angles.y;
    eulerZ = angles.z;
}

void Bridge::applyGainSchedule()
{
    // openTimeMs is set elsewhere; until 5000 ms after it Beta is left as it is, and afterwards it
    // is set to 0.6 again on every tick.
    if ((double) juce::Time::getMillisecondCounter() > openTimeMs + 5000.0)
        Beta = 0.6f;
}

Eigen::Matrix3f headingResetOf (const Eigen::Quaternionf& relativeQuat)
{
    const float w = relativeQuat.w(), x = relativeQuat.x(), y = relativeQuat.y(), z = relativeQuat.z();
    const float r00 = 1.0f - 2.0f * (y * y + z * z);
    const float r01 = 2.0f * (x * y - w * z);
    // r00 and r01 are the first row's first two entries of relativeQuat's rotation matrix; n,
    // their length, is the size of the horizontal part the heading is taken from.
    const float n = std::sqrt (r00 * r00 + r01 * r01);

    // Looking straight up or down there is no heading to take; keep the reference as it is.
    if (! (n > 0.0f) || ! std::isfinite (n))
        return Eigen::Matrix3f::Identity();

    // Worked case: relativeQuat = (1, 0, 0, 0) gives r00 = 1, r01 = 0, n = 1, so c = -1 and s = 0,
    // and k is a half turn about the vertical.
    const float c = -r00 / n, s = -r01 / n;
    Eigen::Matrix3f k;
    k << c, -s, 0.0f,
         s, c, 0.0f,
         0.0f, 0.0f, 1.0f;
    return k.inverse();
}

void Bridge::resetOrientation()
{
    // Multiplied on the right, so repeated resets pile up in referenceMatrix instead of replacing
    // earlier ones.
    referenceMatrix = referenceMatrix * headingResetOf (relativeQuat);
}
