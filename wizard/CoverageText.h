#pragma once

#include "headtracker/HeadFrame.h"
#include "hrtf/Coverage.h"

#include <juce_core/juce_core.h>

#include <optional>

// What the measured coverage means to the person who measures: where the largest stretch of the
// band lies that no direction reached, and the words for it.

struct CoverageGap
{
    double sharePercent = 0.0;        // uncovered within 45 degrees of centre, as a share of the band
    headframe::Direction centre;      // relative to the head
};

// The direction with the most uncovered area around it (weighted by closeness over the
// hemisphere), or none when everything is covered, looking only up to highestDeg elevation. Not
// a connected region: with the usual rings of measured directions all gaps meet, and their mean
// says nothing.
std::optional<CoverageGap> largestCoverageGap (const ormalix::hrtf::Coverage& coverage,
                                               double highestDeg = ormalix::hrtf::Coverage::highestElevationDeg);

// Where a direction relative to the head lies, as a person says it: "below and behind you".
juce::String directionInWords (const headframe::Direction& direction);

// Step 4's message when a measurement ends: the covered share; then "measure again" only for a
// measurement that covers too little to be used (the verdict's limits), the largest gap within
// reach when the reachable band is covered less than a careful full measurement covers it, and
// otherwise that the measurement covers what can be measured from a chair. A gap is never a
// reason to measure again: a new measurement replaces this one.
juce::String measurementCoverageText (const ormalix::hrtf::Coverage& coverage);
