#pragma once

#include "HeadTrajectory.h"

#include <Eigen/Dense>

#include <string>
#include <vector>

namespace ormalix::hrtf
{
// What the sound and the start's gravity tell about the setup, found stage by stage and applied
// before any direction is taken: the log's clock against the recording's, the tracker's tilt on
// the forehead, the heading of the start against the loudspeaker, the head's distance from the
// chair's turning axis.
struct HeadAlignment
{
    double logOffsetMs = 0.0;            // where the log's first sample lies in the recording
    double logDriftPpm = 0.0;            // the log's host clock against the card's, + when it runs fast
    double trackerPitchDeg = 0.0;        // the tracker's forward axis above the head's
    double trackerRollDeg = 0.0;         // the tracker's left side above the head's
    double headingDeg = 0.0;             // the start's reference off the loudspeaker (+: the user faced left of it)
    double headingTurnDeg = 0.0;         // the turn of the trajectory's reference that undoes it
    double headOffsetCm = 0.0;           // the head's centre ahead of the chair's turning axis
    double loudspeakerDistanceM = 1.4;   // nominal: the arrival times barely tell it

    // The log's time (seconds from its first line, the trajectory's time) at a time of the recording.
    double logSecondsAt (double recordingSeconds) const;

    // Tracker-frame vectors (the trajectory's head frame) in the head's own frame.
    Eigen::Matrix3d trackerToHead() const;

    // The loudspeaker seen from the head's centre at a time of the recording, a unit vector in
    // the head frame, and its distance in metres (the direct sound's level goes as 1/distance).
    struct Seen
    {
        Eigen::Vector3d direction = Eigen::Vector3d::UnitX();
        double distanceM = 1.4;
    };
    Seen loudspeakerAt (const HeadTrajectory& trajectory, double recordingSeconds) const;
};

// The chirps the stages work from: where each direct sound starts in the recording (the earlier
// ear's onset) and its interaural time difference (+: the left ear first).
struct ChirpTimings
{
    std::vector<double> onsetSeconds;
    std::vector<double> itdSeconds;
};

// The log's offset roughly: the shift of the log's time that lets the ITDs follow the head's
// orientation best, with the interaural axis and the loudspeaker's direction free (so whatever the
// heading and the tilt). Within 100 ms it is taken for none: a steady turn of the chair cannot tell
// a shift of time from a turn of the reference (fitLogClock times it closely, and the drift, once
// the heading is known). False (nothing measured) with fewer than a few minutes of chirps.
bool findLogOffset (const HeadTrajectory& trajectory, const ChirpTimings& chirps, HeadAlignment& alignment);

// The tracker's pitch and roll against the head from gravity while the user sits upright at the
// start: the room's up as the tracker's frame sees it over the log's first half second.
void tiltFromGravity (const HeadTrajectory& trajectory, HeadAlignment& alignment);

// The interaural axis the ITDs show: itd = A l + B l^3 with l = axis . v, v the loudspeaker in
// the frame the vectors are given in, A > 0. Not found when the directions cannot fix it.
struct InterauralAxis
{
    bool found = false;
    Eigen::Vector3d axis = Eigen::Vector3d::UnitY();
    double amplitudeUs = 0.0;
};
InterauralAxis fitInterauralAxis (const std::vector<Eigen::Vector3d>& loudspeaker, const std::vector<double>& itdSeconds);

// The heading from the sound over the whole circle, with the tilt found so far applied; then the
// roll from the interaural axis in the tracker's frame (given a few minutes of chirps; else the
// gravity's stands), and the heading once more with it.
// Empty when the heading was found; else the reason it was refused.
std::string fitHeadingAndRoll (const HeadTrajectory& trajectory, const ChirpTimings& chirps, HeadAlignment& alignment);

// The head's distance from the turning axis from the arrival times: with the player's clock (a
// straight line over the chirp index) taken out, the direct sound arrives later by about
// R (1 - cos yaw) / c as the chair turns away from the loudspeaker.
bool fitHeadOffset (const HeadTrajectory& trajectory, const ChirpTimings& chirps, double periodSeconds, HeadAlignment& alignment);
} // namespace ormalix::hrtf
