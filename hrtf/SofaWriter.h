#pragma once

#include "HrtfExtraction.h"

#include <juce_core/juce_core.h>

namespace ormalix::hrtf
{
// The nominal distance written as every source's radius: the measurement does not know the
// loudspeaker's distance, and renderers that read it want a positive one.
inline constexpr double sofaSourceDistanceMetres = 1.0;

// Files of fewer taps are padded with zeros to this length.
inline constexpr int sofaMinimumTaps = 256;

// Writes set as a SimpleFreeFieldHRIR 1.0 SOFA file (netCDF-4): one measurement per HRIR, both
// ears, sources in spherical coordinates (azimuth, elevation, nominal distance) relative to a
// listener at the origin looking along +x, the ears on the y axis. The file is written beside
// target under a temporary name and renamed only when complete, so a failure leaves no file.
// Returns an empty string on success, otherwise a one-line reason.
juce::String writeSofa (const HrirSet& set, const juce::File& target);
} // namespace ormalix::hrtf
