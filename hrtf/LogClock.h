#pragma once

#include "HeadAlignment.h"

#include <string>

namespace ormalix::hrtf
{
// The log's clock against the recording's, from the sound, to a few milliseconds: the offset and
// drift for which the ITDs are the smoothest function of the head-frame direction.
//
// A late log looks like a turned reference while the chair turns steadily, and any fixed turn
// or tilt of the directions is only another smooth function; so the ITD is modelled over the
// sphere (spherical harmonics, fitted together with the clock) and the clock is told only by what
// a shift of time does that no turn does: the chair's changes of speed, the nods and the tilts.
// Each value comes with its standard error, from the fit's own covariance widened by how alike
// neighbouring chirps' residuals are.
struct LogClock
{
    bool enoughChirps = false;        // a few minutes of them
    bool measured = false;            // and the fit settled
    double offsetMs = 0.0;            // where the log's first sample lies in the recording
    double driftPpm = 0.0;            // the log's host clock against the card's, + when it runs fast
    double offsetErrorMs = 0.0;       // standard errors
    double driftErrorPpm = 0.0;

    // Known closely enough to be applied and reported.
    bool offsetKnown() const;
    bool driftKnown() const;
    // Why the offset or the drift is not known, a phrase; empty when both are.
    std::string unknownWhy() const;
};

// Starts from `alignment`'s clock (the coarse shift) and keeps its tilt, heading and head offset.
LogClock fitLogClock (const HeadTrajectory& trajectory, const ChirpTimings& chirps, const HeadAlignment& alignment);
} // namespace ormalix::hrtf
