#pragma once

#include "HrtfExtraction.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace ormalix::hrtf
{
// The nominal distance written as every source's radius: the measurement does not know the
// loudspeaker's distance, and renderers that read it want a positive one.
inline constexpr double sofaSourceDistanceMetres = 1.0;

// Files of fewer taps are padded with zeros to this length.
inline constexpr int sofaMinimumTaps = 256;

// What a file may carry beyond the responses, one entry per HRIR where given.
struct SofaExtras
{
    // SourceMeasuredDistance (M): how far each direction lies from a measured one, degrees.
    std::vector<double> measuredDistanceDeg;
    // Data.Delay (M x R) in samples, left then right; without it Data.Delay is zero (I x R).
    std::vector<std::array<double, 2>> delaySamples;
    juce::String comment = "Measured at home with a head tracker and in-ear microphones; source distance nominal";
};

// Writes set as a SimpleFreeFieldHRIR 1.0 SOFA file (netCDF-4): one measurement per HRIR, both
// ears, sources in spherical coordinates (azimuth, elevation, nominal distance) relative to a
// listener at the origin looking along +x, the ears on the y axis. The file is written beside
// target under a temporary name and renamed only when complete, so a failure leaves no file.
// Returns an empty string on success, otherwise a one-line reason.
juce::String writeSofa (const HrirSet& set, const juce::File& target, const SofaExtras& extras = {});

// The full-sphere set at `rate` with SourceMeasuredDistance: its responses delayed, or, with
// `delaysApart`, minimum phase with each ear's delay in Data.Delay (for renderers that
// interpolate delays apart). The same one-line result as writeSofa.
juce::String writeSphereSofa (const SphereHrirSet& sphere, const juce::File& target, double rate, bool delaysApart);
} // namespace ormalix::hrtf
