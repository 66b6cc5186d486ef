#pragma once

#include <Eigen/Dense>
#include <Eigen/Geometry>

// The frames the head tracker's samples are read in, in one place.
//
// Tracker (sensor) frame: the tracker sits on the forehead with its x axis to the head's right,
// y down and z forward. The decoder scales and signs the fields (trackerFieldScale: accelerometer
// x negated, gyroscope y and z negated) and the filter step negates the whole accelerometer
// (decoder::filterStep); the filter quaternion turns tracker-frame vectors into the earth frame
// (x north, z up).
//
// Bridge frame: the bridge's axis matrix (bridgeAxisMatrix) carries its x onto the tracker's x,
// its y onto the tracker's z and its z onto the tracker's -y; its reset (headingResetOf in
// Bridge.h) turns the reference about the vertical so that the heading at the reset becomes the
// bridge frame's -y. The published angles come from the relative orientation with x and y
// swapped (publishedOf).
//
// Head frame: directions relative to the head as SOFA gives them: x to the front, y to the left,
// z up; azimuth counter-clockwise from the front (+90 is the listener's left), elevation up,
// degrees. It is the frame the head view draws in, so the view's dot direction is the
// loudspeaker's direction in it.
namespace headframe
{
// The factor of each field of a tracker line: time stamp (µs), accelerometer (mg to g),
// gyroscope (degrees to rad/s), magnetometer. The signs put the fields into the tracker frame.
constexpr float trackerFieldScale[10] = { 1.0f, -0.001f, 0.001f, 0.001f,
                                          0.017453292f, -0.017453292f, -0.017453292f,
                                          1.0f, 1.0f, 1.0f };

// The bridge's axes in tracker coordinates (columns: the bridge's x, y, z).
inline Eigen::Matrix3f bridgeAxisMatrix()
{
    return (Eigen::Matrix3f() << 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, -1.0f,
                                 0.0f, 1.0f, 0.0f).finished();
}

// The quaternion whose angles the bridge publishes: the relative orientation with x and y swapped.
inline Eigen::Quaternionf publishedOf (const Eigen::Quaternionf& relative)
{
    return { relative.w(), relative.y(), relative.x(), relative.z() };
}

// Tracker-frame vectors in head coordinates (the mount): columns are the tracker's x, y, z.
inline Eigen::Matrix3d trackerToHead()
{
    return (Eigen::Matrix3d() << 0.0, 0.0, 1.0,
                                 -1.0, 0.0, 0.0,
                                 0.0, -1.0, 0.0).finished();
}

struct Direction
{
    double azimuthDeg = 0.0;    // (-180, 180]
    double elevationDeg = 0.0;  // [-90, 90]
};

Direction directionOf (const Eigen::Vector3d& headVector);
Eigen::Vector3d vectorOf (const Direction& direction);

// The great-circle angle between two directions, degrees.
double degreesBetween (const Direction& a, const Direction& b);

// The loudspeaker (straight ahead of the head when the reference was set) seen from the head,
// given the bridge's relative orientation (its relativeQuat, or the matrix X it comes from).
Eigen::Vector3d loudspeakerInHead (const Eigen::Matrix3d& relative);
Direction loudspeakerDirection (const Eigen::Quaternionf& relativeQuat);

// The same from the head's own orientation in a room whose loudspeaker lies along `loudspeaker`:
// `headToRoom` turns head-frame vectors into room vectors.
Eigen::Vector3d loudspeakerInHead (const Eigen::Matrix3d& headToRoom, const Eigen::Vector3d& loudspeaker);
} // namespace headframe
