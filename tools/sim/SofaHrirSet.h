#pragma once

#include "headtracker/HeadFrame.h"

#include <juce_core/juce_core.h>
#include <Eigen/Dense>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ormalix::sim
{
// The head-related impulse responses of a SOFA file at one sample rate: one pair per measured
// direction, in the file's order (so an index names the same HRIR as in the file).
struct HrirTable
{
    double sampleRate = 0.0;
    int taps = 0;
    std::vector<float> left, right;   // direction i's taps start at i * taps

    const float* ear (int index, int channel) const
    {
        return (channel == 0 ? left : right).data() + (size_t) index * (size_t) taps;
    }
};

// A SOFA file read with libmysofa: the measured directions (SOFA's: azimuth counter-clockwise
// from the front, elevation up) and their HRIRs, resampled on request.
class SofaHrirSet
{
public:
    // The set, or nothing with `error` set to one line.
    static std::shared_ptr<const SofaHrirSet> load (const juce::File& file, juce::String& error);

    // A set made in memory, as if read from a file: `table` holds one pair per direction, in
    // their order. Nothing when the sizes disagree.
    static std::shared_ptr<const SofaHrirSet> fromTable (const std::vector<headframe::Direction>& directions, HrirTable table,
                                                         double distanceMetres = 1.0);

    // The KEMAR set Debian's libmysofa ships.
    static juce::File defaultFile() { return juce::File ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"); }

    int size() const { return (int) azimuths.size(); }
    double azimuthDeg (int index) const { return azimuths[(size_t) index]; }
    double elevationDeg (int index) const { return elevations[(size_t) index]; }
    double fileRate() const { return original.sampleRate; }
    double distanceMetres() const { return distance; }

    // The measured direction closest in angle to `headVector` (head frame, any length).
    int nearest (const Eigen::Vector3d& headVector) const;

    // All HRIRs resampled to `rate` with a windowed sinc, scaled so that the frequency response
    // stays the same; made once per rate.
    std::shared_ptr<const HrirTable> atRate (double rate) const;

private:
    std::vector<double> azimuths, elevations;
    Eigen::Matrix3Xd unitVectors;
    double distance = 0.0;
    HrirTable original;
    mutable std::mutex cacheLock;
    mutable std::map<double, std::shared_ptr<const HrirTable>> cache;
};
} // namespace ormalix::sim
