#pragma once

#include "MagnetometerCalibration.h"

#include <juce_core/juce_core.h>
#include <Eigen/Dense>

#include <atomic>
#include <ostream>

// Result of an ellipsoid fit, in the form of the calibration globals.

// Gathers 3000 magnetometer samples while the user turns the head, then fits an ellipsoid to them.
class CalibrationThread : public juce::Thread
{
public:
    CalibrationThread();
    ~CalibrationThread() override;

    void run() override;

    // Fits magData's first numMagData columns and installs the result if it is a plausible
    // ellipsoid; returns whether it was installed (also kept in fitAccepted).
    bool calibrateMagnetometer();

    // The fit itself: `samples` is 3 x N (one column per sample). The diagnostic trace goes to
    // `trace` when it is given; the quadric's eigenvalues to `eigenvalues`.
    static MagnetometerCalibration calibrateMagnetometer (const Eigen::MatrixXd& samples, std::ostream* trace,
                                                          Eigen::Vector3d* eigenvalues = nullptr);

    // A fit worth installing: finite, a real ellipsoid (eigenvalues all positive, none near
    // zero), radii within maxRadiusRatio of each other, and its centre inside the samples'
    // bounding box. A head turned only a little gives a cap of the ellipsoid, from which the
    // fit makes shapes that are none of these.
    static bool isPlausibleFit (const Eigen::MatrixXd& samples, const MagnetometerCalibration& fit,
                                const Eigen::Vector3d& eigenvalues);
    static constexpr double maxRadiusRatio = 3.0;

    // Whether the latest finished calibration was installed.
    std::atomic<bool> fitAccepted { false };
};
