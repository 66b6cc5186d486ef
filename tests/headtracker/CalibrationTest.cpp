/*
 * Tests the magnetometer ellipsoid fit and how it is installed. The static
 * CalibrationThread::calibrateMagnetometer fits a 3×n matrix of samples and returns a
 * MagnetometerCalibration with offset, radii and a column-major transform; it can also write a
 * trace and the eigenvalues. isPlausibleFit then decides whether the fit is accepted. The
 * CalibrationRun tests drive a running thread through globals as the decoder would: start the
 * thread, wait for m_storeMagData, fill magData and numMagData, then clear the flag. They then
 * read the installed magnetometerOffset, magnetometerRadii, magnetometerTransform and
 * mag_calib_finished.
 */
#include "TrackerTestSupport.h"

#include "headtracker/CalibrationThread.h"
#include "headtracker/HeadFrame.h"
#include "MagnetometerReadings.h"
#include "tools/sim/TrackerSimulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>

using namespace ormalix::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Points spread evenly over an ellipsoid: unit directions stretched, turned and shifted.
Eigen::MatrixXd ellipsoidSamples (const Eigen::Vector3d& centre, const Eigen::Vector3d& radii,
                                  const Eigen::Matrix3d& axes = Eigen::Matrix3d::Identity(), int n = 3000)
{
    Eigen::MatrixXd p (3, n);
    // The golden angle, about 2.39996 rad, advances the azimuth at each step so the points do not
    // line up in rows.
    const double golden = pi * (3.0 - std::sqrt (5.0));
    for (int i = 0; i < n; ++i)
    {
        // z takes evenly spaced values strictly inside (-1, 1). For n = 3000 it runs from 1 -
        // 1/3000 down to -(1 - 1/3000).
        const double z = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt (1.0 - z * z);
        const Eigen::Vector3d unit (r * std::cos (golden * i), r * std::sin (golden * i), z);
        // Each unit direction is stretched by the radii along the columns of axes and then shifted
        // by centre.
        p.col (i) = axes * radii.asDiagonal() * axes.transpose() * unit + centre;
    }
    return p;
}

void expectRelative (double actual, double expected, double tolerance = 1e-6)
{
    // The tolerance is relative when |expected| exceeds 1 and absolute otherwise.
    EXPECT_NEAR (actual, expected, tolerance * std::max (1.0, std::abs (expected)));
}

Eigen::Matrix3d transformOf (const MagnetometerCalibration& c)
{
    Eigen::Matrix3d e;
    // The transform is stored column by column. For example, k = 3 goes to row 0, column 1.
    for (size_t k = 0; k < 9; ++k)
        e ((Eigen::Index) (k % 3), (Eigen::Index) (k / 3)) = c.transform[k];
    return e;
}

void loadMagData (const Eigen::MatrixXd& samples)
{
    // Only the first samples.cols() columns of the global buffer are overwritten, as floats. The
    // rest of the buffer is left as it was.
    magData.leftCols (samples.cols()) = samples.cast<float>();
}

} // namespace

TEST (EllipsoidFit, SphereIsRecovered)
{
    const auto c = CalibrationThread::calibrateMagnetometer (ellipsoidSamples ({ 10, -20, 5 }, { 50, 50, 50 }), nullptr);

    // The offset is the negated centre, so the centre (10, -20, 5) gives (-10, 20, -5).
    expectRelative (c.offset[0], -10);
    expectRelative (c.offset[1], 20);
    expectRelative (c.offset[2], -5);
    for (float r : c.radii)
        expectRelative (r, 50);
    const Eigen::Matrix3d e = transformOf (c);
    // All three eigenvalues are equal: any basis is an eigenbasis, and the general solver returns
    // unit vectors that are only roughly orthogonal. Real data never has three equal radii.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (e.col (i).norm(), 1.0, 1e-6);
    EXPECT_TRUE (c.isUsable());
}

TEST (EllipsoidFit, AxisAlignedEllipsoidGivesRadiiAlongItsAxes)
{
    const Eigen::Vector3d radii (30, 40, 50);
    const auto c = CalibrationThread::calibrateMagnetometer (ellipsoidSamples ({ 0, 0, 0 }, radii), nullptr);
    const Eigen::Matrix3d e = transformOf (c);

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (c.offset[i], 0.0, 1e-5);
        Eigen::Index axis;
        // Each eigenvector should point along one coordinate axis. The index of its largest entry
        // says which radius it must carry, so no ordering of the radii is assumed.
        const double along = e.col ((Eigen::Index) i).cwiseAbs().maxCoeff (&axis);
        EXPECT_NEAR (along, 1.0, 1e-6) << "eigenvector " << i;
        expectRelative (c.radii[i], radii[axis]);
    }
}

TEST (EllipsoidFit, TurnedEllipsoidIsUndoneByTheCorrection)
{
    const Eigen::Matrix3d axes = (Eigen::AngleAxisd (0.5, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd (0.35, Eigen::Vector3d::UnitX())).toRotationMatrix();
    const Eigen::MatrixXd p = ellipsoidSamples ({ 12, -25, 40 }, { 42, 47, 52 }, axes);
    const auto c = CalibrationThread::calibrateMagnetometer (p, nullptr);

    // E diag (1/r) E^T (m + offset) must lie on the unit sphere for every sample.
    const Eigen::Matrix3d e = transformOf (c);
    const Eigen::Vector3d inv (1.0 / c.radii[0], 1.0 / c.radii[1], 1.0 / c.radii[2]);
    const Eigen::Vector3d offset (c.offset[0], c.offset[1], c.offset[2]);
    // Every 97th sample is checked.
    for (int i = 0; i < p.cols(); i += 97)
        EXPECT_NEAR ((e * inv.asDiagonal() * e.transpose() * (p.col (i) + offset)).norm(), 1.0, 1e-5);
}

TEST (EllipsoidFit, TraceLabelsComeInOrder)
{
    std::ostringstream trace;
    CalibrationThread::calibrateMagnetometer (ellipsoidSamples ({ 10, -20, 5 }, { 50, 50, 50 }), &trace);
    const std::string text = trace.str();

    size_t at = 0;
    // Each label is searched for after the end of the previous one, so the labels must appear in
    // this order.
    for (const char* label : { "A: \n", "center: \n", "T: \n", "R: \n", "argument eigensolver:",
                               "eigenvalues", "eigenvectors", "evals: \n", "evecs: \n" })
    {
        const size_t found = text.find (label, at);
        ASSERT_NE (found, std::string::npos) << label;
        at = found + std::strlen (label);
    }
    // The trace ends with a blank line.
    EXPECT_EQ (text.substr (text.size() - 2), "\n\n");
    EXPECT_NE (text.find ("eigenvalues(0.0004,0)\n"), std::string::npos); // complex as (real,imaginary)
}

TEST (EllipsoidFit, OnlyFiniteCalibrationsWithPositiveRadiiAreUsable)
{
    MagnetometerCalibration good;
    for (auto& r : good.radii) r = 1.0f;
    EXPECT_TRUE (good.isUsable());

    // An infinite, NaN, zero or negative radius each make the calibration unusable.
    const float bad[] = { std::numeric_limits<float>::infinity(), std::nanf (""), 0.0f, -1.0f };
    for (float value : bad)
    {
        auto c = good;
        c.radii[1] = value;
        EXPECT_FALSE (c.isUsable()) << value;
    }
    auto c = good;
    c.transform[4] = std::nanf ("");
    EXPECT_FALSE (c.isUsable());
    c = good;
    c.offset[2] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE (c.isUsable());
}

TEST (EllipsoidFit, OnlyARealEllipsoidOfPlausibleShapeAroundTheSamplesIsAccepted)
{
    const Eigen::MatrixXd samples = magnetometerReadings (180.0);
    Eigen::Vector3d eigenvalues;
    // The eigenvalues are returned through the pointer so isPlausibleFit can judge the quadric's
    // shape.
    const auto fit = CalibrationThread::calibrateMagnetometer (samples, nullptr, &eigenvalues);
    ASSERT_TRUE (CalibrationThread::isPlausibleFit (samples, fit, eigenvalues));

    struct Case { const char* what; std::function<void (MagnetometerCalibration&, Eigen::Vector3d&)> change; };
    // Each case changes a copy of the accepted fit or of its eigenvalues, and each case alone must
    // be rejected. For example, 70 / 20 = 3.5, and 32 / 0.4 = 80.
    const Case cases[] = {
        { "one eigenvalue negative (a hyperboloid)", [] (auto&, auto& e) { e[1] = -e[1]; } },
        { "all eigenvalues negative (no real points)", [] (auto&, auto& e) { e = -e; } },
        { "one eigenvalue next to zero (a cylinder)", [] (auto&, auto& e) { e[2] = 1e-14 * e[0]; } },
        { "radii of 0.4 and 32", [] (auto& c, auto&) { c.radii = { 0.4f, 12.0f, 32.0f }; } },
        { "radii three and a half times apart", [] (auto& c, auto&) { c.radii = { 20.0f, 45.0f, 70.0f }; } },
        { "centre far outside the samples", [] (auto& c, auto&) { c.offset[0] = -400.0f; } },
        { "centre a radius outside the samples", [&] (auto& c, auto&) { c.offset[2] = (float) -(samples.row (2).maxCoeff() + 1.01 * c.radii[0]); } },
        { "a radius not finite", [] (auto& c, auto&) { c.radii[0] = std::numeric_limits<float>::infinity(); } },
    };
    for (const auto& k : cases)
    {
        auto c = fit;
        auto e = eigenvalues;
        k.change (c, e);
        EXPECT_FALSE (CalibrationThread::isPlausibleFit (samples, c, e)) << k.what;
    }
}

TEST (EllipsoidFit, TheSimulatorsWholeSphereIsAcceptedAndSmallHeadTurnsAreNot)
{
    // The simulator's default distortion supplies the true centre. The fitted offset negated must
    // land within 0.5 of it.
    const ormalix::sim::MagnetometerDistortion truth;
    for (unsigned seed : { 1u, 2u, 3u })
    {
        const Eigen::MatrixXd samples = magnetometerReadings (180.0, seed);
        Eigen::Vector3d eigenvalues;
        const auto fit = CalibrationThread::calibrateMagnetometer (samples, nullptr, &eigenvalues);
        EXPECT_TRUE (CalibrationThread::isPlausibleFit (samples, fit, eigenvalues)) << seed;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (-fit.offset[(size_t) i], truth.centre[i], 0.5) << seed;
    }

    // Every turn from 5 to 30 degrees must be rejected for each seed.
    for (double degrees : { 5.0, 10.0, 20.0, 30.0 })
        for (unsigned seed : { 1u, 2u, 3u })
        {
            const Eigen::MatrixXd samples = magnetometerReadings (degrees, seed);
            Eigen::Vector3d eigenvalues;
            const auto fit = CalibrationThread::calibrateMagnetometer (samples, nullptr, &eigenvalues);
            EXPECT_FALSE (CalibrationThread::isPlausibleFit (samples, fit, eigenvalues))
                << degrees << " degrees, seed " << seed << ", radii " << fit.radii[0] << " " << fit.radii[1] << " " << fit.radii[2]
                << ", eigenvalues " << eigenvalues.transpose();
        }
}

// Where the field dips steeply, a head turning on the chair while nodding and tilting as far as a
// neck allows never turns it below the ellipsoid's centre: the samples' box does not hold it.
TEST (EllipsoidFit, AHeadTurnedAsFarAsANeckAllowsIsAcceptedWhereTheFieldDipsSteeply)
{
    const ormalix::sim::MagnetometerDistortion truth;
    // The field dips 65 degrees. Its horizontal part is cos 65° along x and its vertical part is
    // -sin 65° along z.
    const Eigen::Vector3d field (std::cos (65.0 * pi / 180.0), 0.0, -std::sin (65.0 * pi / 180.0));
    std::mt19937 random (3);
    // Any yaw is allowed, with pitch within ±0.7 rad and roll within ±0.5 rad.
    std::uniform_real_distribution<double> yaw (-pi, pi), pitch (-0.7, 0.7), roll (-0.5, 0.5);
    std::normal_distribution<double> noise (0.0, 0.3);

    Eigen::MatrixXd samples (3, 3000);
    for (Eigen::Index i = 0; i < samples.cols(); ++i)
    {
        const Eigen::Matrix3d headToRoom = (Eigen::AngleAxisd (yaw (random), Eigen::Vector3d::UnitZ())
                                            * Eigen::AngleAxisd (pitch (random), Eigen::Vector3d::UnitY())
                                            * Eigen::AngleAxisd (roll (random), Eigen::Vector3d::UnitX())).toRotationMatrix();
        const Eigen::Matrix3d trackerToRoom = headToRoom * headframe::trackerToHead();
        // The field is turned into the tracker's frame, distorted by the simulator and given
        // Gaussian noise with a deviation of 0.3.
        samples.col (i) = truth.apply (trackerToRoom.transpose() * field) + Eigen::Vector3d (noise (random), noise (random), noise (random));
    }

    Eigen::Vector3d eigenvalues;
    const auto fit = CalibrationThread::calibrateMagnetometer (samples, nullptr, &eigenvalues);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (-fit.offset[(size_t) i], truth.centre[i], 0.1 * truth.radii.minCoeff());   // a cap fits less well than a sphere
    const Eigen::Vector3d centre = -Eigen::Vector3f (fit.offset[0], fit.offset[1], fit.offset[2]).cast<double>();
    // This shows the fitted centre is not inside the samples' bounding box, so a box test alone
    // would reject this fit.
    EXPECT_FALSE (((centre - samples.rowwise().minCoeff()).array() >= 0.0).all()
                  && ((samples.rowwise().maxCoeff() - centre).array() >= 0.0).all());
    EXPECT_TRUE (CalibrationThread::isPlausibleFit (samples, fit, eigenvalues));
}

class CalibrationRun : public testing::Test
{
protected:
    void SetUp() override
    {
        // Tracker globals are reset and the built-in calibration is installed, so "nothing
        // installed" can be seen as those values remaining.
        resetTrackerState();
        setBuiltInMagnetometerCalibration();
        // The fit's trace goes to stdout. It is captured here and discarded in TearDown.
        testing::internal::CaptureStdout(); // the fit's trace
    }
    void TearDown() override { testing::internal::GetCapturedStdout(); }

    // This starts the thread and waits up to 2 s for it to set m_storeMagData, which marks that
    // gathering has begun.
    void waitUntilGathering()
    {
        ASSERT_TRUE (thread.startThread());
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        while (! m_storeMagData.load (std::memory_order_acquire) && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);
        ASSERT_TRUE (m_storeMagData.load());
    }

    // True while the installed offset and radius still hold the values checked here, that is,
    // while no fit has replaced the built-in calibration.
    static bool builtInCalibrationInForce() { return magnetometerOffset[0] == 29.838562f && magnetometerRadii[2] == 49.779526f; }

    CalibrationThread thread;
};

TEST_F (CalibrationRun, FlatDiscInstallsNothingNonFinite)
{
    Eigen::MatrixXd disc (3, 3000);
    // The samples form a flat circle of radius 40 at z = 7, which no ellipsoid fits well.
    for (int i = 0; i < 3000; ++i)
        disc.col (i) << 40.0 * std::cos (0.01 * i), 40.0 * std::sin (0.01 * i), 7.0;
    loadMagData (disc);
    numMagData.store (3000);

    // Whatever is installed must be finite, with positive radii.
    thread.calibrateMagnetometer();

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (std::isfinite (magnetometerOffset[i]));
        EXPECT_TRUE (std::isfinite (magnetometerRadii[i]) && magnetometerRadii[i] > 0.0f);
    }
    for (float t : magnetometerTransform)
        EXPECT_TRUE (std::isfinite (t));
}

TEST_F (CalibrationRun, ASmallHeadTurnInstallsNothing)
{
    // A 20-degree turn over 3000 samples must be rejected, leaving the built-in values in force.
    loadMagData (magnetometerReadings (20.0));
    numMagData.store (3000);
    EXPECT_FALSE (thread.calibrateMagnetometer());
    EXPECT_FALSE (thread.fitAccepted.load());
    EXPECT_TRUE (builtInCalibrationInForce());

    // The same count with a full turn is then accepted. The radii must sum to about 141 within 1.
    loadMagData (magnetometerReadings (180.0));
    EXPECT_TRUE (thread.calibrateMagnetometer());
    EXPECT_TRUE (thread.fitAccepted.load());
    EXPECT_NEAR (magnetometerRadii[0] + magnetometerRadii[1] + magnetometerRadii[2], 42.0f + 47.0f + 52.0f, 1.0f);
}

TEST_F (CalibrationRun, FullBufferIsFittedAndInstalled)
{
    waitUntilGathering();
    EXPECT_FALSE (mag_calib_finished.load());
    // The count is zero when gathering starts.
    EXPECT_EQ (numMagData.load(), 0u);

    // What the decoder would have gathered, then its clearing of the flag.
    loadMagData (ellipsoidSamples ({ 10, -20, 5 }, { 50, 50, 50 }));
    // The release stores publish the buffer and the count before the flag is cleared.
    numMagData.store (3000, std::memory_order_release);
    m_storeMagData.store (false, std::memory_order_release);

    // The thread fits, installs and exits by itself.
    ASSERT_TRUE (thread.waitForThreadToExit (3000));
    EXPECT_TRUE (mag_calib_finished.load (std::memory_order_acquire));
    EXPECT_NEAR (magnetometerOffset[1], 20.0f, 1e-3f);
    EXPECT_NEAR (magnetometerRadii[0], 50.0f, 1e-3f);
}

TEST_F (CalibrationRun, AbortAtHalfTimeFitsNothing)
{
    waitUntilGathering();
    // Only 1500 samples are gathered before the flag is cleared, and the thread must fit nothing.
    loadMagData (ellipsoidSamples ({ 10, -20, 5 }, { 50, 50, 50 }, Eigen::Matrix3d::Identity(), 1500));
    numMagData.store (1500, std::memory_order_release);
    m_storeMagData.store (false, std::memory_order_release);

    ASSERT_TRUE (thread.waitForThreadToExit (3000));
    EXPECT_FALSE (mag_calib_finished.load());
    EXPECT_TRUE (builtInCalibrationInForce());
}

TEST_F (CalibrationRun, StopRequestEndsGatheringWithoutWaitingItOut)
{
    waitUntilGathering();
    EXPECT_TRUE (thread.stopThread (1500)); // without it the loop would only look at the flag
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_FALSE (m_storeMagData.load());
    EXPECT_FALSE (mag_calib_finished.load());
    EXPECT_TRUE (builtInCalibrationInForce());
}
