#pragma once

#include "headtracker/HeadFrame.h"
#include "hrtf/Coverage.h"

#include <juce_core/juce_core.h>

#include <optional>

// What the measured coverage means to the person who measures: the largest region of the band
// that no direction reached, and the words for where it lies.

struct CoverageGap
{
    double sharePercent = 0.0;        // of the band the coverage counts
    headframe::Direction centre;      // the region's mean direction, relative to the head
};

// The largest connected uncovered region, or none when everything is covered.
std::optional<CoverageGap> largestCoverageGap (const ormalix::hrtf::Coverage& coverage);

// Where a direction relative to the head lies, as a person says it: "below and behind you".
juce::String directionInWords (const headframe::Direction& direction);

// Gaps smaller than this share of the band are not worth measuring again for.
inline constexpr double negligibleGapPercent = 2.0;

// Step 4's message when a measurement ends: the covered share and the largest gap.
juce::String measurementCoverageText (const ormalix::hrtf::Coverage& coverage);
