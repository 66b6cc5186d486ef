#pragma once

#include "TrackerSimulator.h"

#include "headtracker/HeadFrame.h"

namespace ormalix::sim
{
namespace motions
{
// A measurement as a person makes it: whole turns on the chair (one every 36 s on average; the
// feet push off every few seconds, so the turn speeds up and slows down, `chairYawDeg`) while the head
// nods and tilts so that a loudspeaker to the north goes slowly from 10 degrees above to 55, down
// to -35 and back over `minutes` (with a smaller, faster nod on top: about -40 to +60 in all),
// and rolls a little about the loudspeaker's direction; about 15 degrees per second, well under
// the 50 that the speed bar allows. Until `startSeconds` (the click) the head is upright (the
// chair turning), as the person is asked to sit; it eases into the nods and tilts over the
// following `easeSeconds`. With a start at t = 0 the head faces north then.
constexpr double easeSeconds = 6.0;
Motion measurement (double minutes = 15.0, double startSeconds = 0.0);

// The chair's turn to the left (degrees) at motion time t: 10 degrees a second on average, the
// rate swinging between about 4 and 16 as the feet push off and the chair slows down again;
// it never stops or turns back.
double chairYawDeg (double seconds);
} // namespace motions

// The tracker's axes turned on the forehead against the head's, in head coordinates: pitch
// positive when its forward axis points above the head's (that axis then lies exactly
// `pitchDeg` above the head's horizontal plane), roll positive when its left side is higher; at
// an upright head its gravity reads pitch = asin(up.forward), roll = atan2(up.left, up.up).
Eigen::Matrix3d trackerTilt (double pitchDeg, double rollDeg);

// What a tracker worn with that tilt reports while the head moves as `headMotion` (which is
// given, like every Motion, as an untilted tracker's orientation).
Motion tiltedTracker (Motion headMotion, double pitchDeg, double rollDeg);

// The head's orientation at motion time t: head-frame vectors into the room (earth) frame.
Eigen::Matrix3d headToRoom (const Motion& motion, double seconds);

// The loudspeaker's direction in the room: straight ahead of the head at motion time
// `referenceSeconds`, projected onto the horizontal, then turned `headingOffsetDeg` clockwise
// seen from above (a positive offset means the person's reference faces that far to the left
// of the loudspeaker, which then starts at azimuth -offset).
Eigen::Vector3d loudspeakerAhead (const Motion& motion, double referenceSeconds, double headingOffsetDeg = 0.0);

// The loudspeaker as the head sees it at motion time t.
headframe::Direction loudspeakerSeen (const Motion& motion, double seconds, const Eigen::Vector3d& loudspeaker);
} // namespace ormalix::sim
