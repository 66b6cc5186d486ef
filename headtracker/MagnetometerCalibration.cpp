/*
 * Checks, applies and copies the magnetometer calibration held in the globals. Correction adds the
 * offset, projects onto the transform's columns, divides by the radii and projects back, and it
 * zeroes the result when any part is not finite. Copies in and out take mtx, so the decoder, which
 * holds it, never sees a half-written calibration.
 */
#include "MagnetometerCalibration.h"

#include "TrackerGlobals.h"

#include <algorithm>
#include <cmath>

bool MagnetometerCalibration::isUsable() const
{
    // Zero, negative or NaN radii fail here, because correction divides by each radius.
    for (int i = 0; i < 3; ++i)
        if (! std::isfinite (offset[(size_t) i]) || ! std::isfinite (radii[(size_t) i]) || ! (radii[(size_t) i] > 0.0f))
            return false;

    return std::all_of (transform.begin(), transform.end(), [] (float t) { return std::isfinite (t); });
}

bool correctMagnetometerSample (const float* offset, const float* radii, const float* transform,
                                const float* raw, float* out) noexcept
{
    float c[3], v[3];
    for (int i = 0; i < 3; ++i)
        c[i] = raw[i] + offset[i];

    for (int col = 0; col < 3; ++col)
    {
        // Column col of the column-by-column transform is entries 3*col to 3*col+2, so this is E^T
        // c for one axis.
        const float u = transform[3 * col] * c[0] + transform[3 * col + 1] * c[1] + transform[3 * col + 2] * c[2];
        v[col] = u / radii[col];
    }

    bool finite = true;
    for (int row = 0; row < 3; ++row)
    {
        out[row] = transform[row] * v[0] + transform[3 + row] * v[1] + transform[6 + row] * v[2];
        finite = finite && std::isfinite (out[row]);
    }

    // An all-zero field is what madgwickStep treats as no magnetometer for this sample.
    if (! finite)
        out[0] = out[1] = out[2] = 0.0f;

    return finite;
}

MagnetometerCalibration currentCalibration()
{
    const std::lock_guard<std::mutex> lock (mtx);
    MagnetometerCalibration c;
    std::copy_n (magnetometerOffset, 3, c.offset.begin());
    std::copy_n (magnetometerRadii, 3, c.radii.begin());
    std::copy_n (magnetometerTransform, 9, c.transform.begin());
    return c;
}

void installCalibration (const MagnetometerCalibration& c)
{
    const std::lock_guard<std::mutex> lock (mtx);
    std::copy (c.offset.begin(), c.offset.end(), magnetometerOffset);
    std::copy (c.radii.begin(), c.radii.end(), magnetometerRadii);
    std::copy (c.transform.begin(), c.transform.end(), magnetometerTransform);
}
