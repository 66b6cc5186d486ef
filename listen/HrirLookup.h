#pragma once

#include <juce_core/juce_core.h>
#include <Eigen/Dense>

#include <memory>
#include <vector>

struct MYSOFA_EASY;

namespace ormalix::listen
{
// The KEMAR set Debian's libmysofa ships: the generic head to compare one's own with.
inline juce::File kemarSofaFile() { return juce::File ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"); }

// A SimpleFreeFieldHRIR file opened through libmysofa at one sample rate (libmysofa resamples
// and normalises the loudness), looked up by direction with libmysofa's neighbour interpolation.
// Not shared between threads: a lookup writes into the set's own scratch.
class HrirLookup
{
public:
    // The set, or nothing with `error` set to one line.
    static std::unique_ptr<HrirLookup> open (const juce::File& sofa, double rateHz, juce::String& error);

    // The rate the file was measured at, read without loading it (libmysofa's resampling of a
    // whole set costs far more than the rest); 0 when it cannot be read.
    static double fileRateHz (const juce::File& sofa);
    ~HrirLookup();

    double rateHz() const { return rate; }

    // Taps of every filter that filterFor gives (the file's, plus room for its largest delay).
    int taps() const { return filterTaps; }

    // Both ears' impulse responses for a direction in the head frame (x front, y left, z up;
    // any length), each `taps()` long, the file's delays applied.
    void filterFor (const Eigen::Vector3d& headVector, float* left, float* right) const;

    // The same with azimuth (counter-clockwise from the front) and elevation in degrees.
    void filterFor (double azimuthDeg, double elevationDeg, float* left, float* right) const;

private:
    HrirLookup() = default;

    MYSOFA_EASY* easy = nullptr;
    double rate = 0.0;
    int fileTaps = 0, filterTaps = 0;
    float sourceRadiusMetres = 1.0f;
    mutable std::vector<float> scratchLeft, scratchRight;
};
} // namespace ormalix::listen
