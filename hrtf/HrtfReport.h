#pragma once

#include "HrtfExtraction.h"

#include <juce_graphics/juce_graphics.h>

namespace ormalix::hrtf
{
// File names the report writes into its folder.
inline constexpr const char* coverageMapFile = "coverage.png";
inline constexpr const char* horizontalPlaneFile = "horizontal-plane.png";
inline constexpr const char* itdFile = "itd.png";
inline constexpr const char* summaryFile = "summary.json";
inline constexpr const char* sphereLevelsFile = "sphere-levels.png";

// The frequencies the full sphere's levels are drawn at.
inline constexpr double sphereLevelFrequenciesHz[] = { 1000.0, 4000.0, 8000.0, 12000.0 };

// HRIRs this close to the horizontal plane are drawn in its pictures.
inline constexpr double horizontalPlaneToleranceDeg = 10.0;

// Azimuth by elevation over the whole sphere: what the full-sphere set is at each direction
// (measured, interpolated or extrapolated, sphereRegionColour), the line at -40 degrees above which
// the coverage counts, and a dot for every measured direction.
juce::Image drawCoverageMap (const HrirSet& set);

// The colour of a region in the coverage map: green measured, amber interpolated, red
// extrapolated.
juce::Colour sphereRegionColour (int region);

// Azimuth by elevation, each ear's level in the full-sphere set at each of
// sphereLevelFrequenciesHz (one row per frequency, left ear left), the measured areas outlined.
juce::Image drawSphereLevels (const SphereHrirSet& sphere, const HrirSet& measured);

// Azimuth by frequency for the HRIRs near the horizontal plane, level in colour, one panel per ear.
juce::Image drawHorizontalPlane (const HrirSet& set);

// The interaural time difference against azimuth for the HRIRs near the horizontal plane.
juce::Image drawInterauralTimeDifference (const HrirSet& set);

// The machine-readable summary: chirps_found, chirps_used, coverage_percent (-40 to +90
// degrees), sphere_coverage_percent (the whole sphere), full_sphere_directions and
// full_sphere_order (the fitted set's), heading_correction_deg, median_snr_db; verdict ("good",
// "usable", "not usable") and reasons (sentences, judgeMeasurement); the setup as found:
// head_offset_cm, tracker_tilt_deg
// ({pitch, roll}), capsule_offset_us, log_offset_ms, log_drift_ppm, reflection_free_ms,
// distortion_percent (each null when not measured); warnings (an array of sentences); and chirps
// (time_s, azimuth_deg, elevation_deg, snr_db, used, and reason when left out).
juce::String summaryJson (const ExtractionResult& result);

// The setup as found, one line each for the values measured ("Reflection-free time: 4.2 ms").
juce::StringArray setupFindingLines (const SetupFindings& setup);

// Writes the four pictures and the summary into folder (created when missing). Each file is
// written under a temporary name and renamed; on failure the files already written are removed
// again (and the folder, when this call created it). Empty on success, else a one-line reason.
juce::String writeReport (const ExtractionResult& result, const juce::File& folder);
} // namespace ormalix::hrtf
