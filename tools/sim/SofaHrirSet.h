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
    // Where each response starts, in samples (a fraction of one): index 2 i + ear.
    std::vector<double> onsets;

    const float* ear (int index, int channel) const
    {
        return (channel == 0 ? left : right).data() + (size_t) index * (size_t) taps;
    }
    double onset (int index, int channel) const { return onsets[2 * (size_t) index + (size_t) channel]; }
};

// One pair of head-related impulse responses (channel 0 the left ear).
struct HrirPair
{
    std::vector<float> left, right;
};

// The measured directions mixed into the response at some other direction: at most `size`
// neighbours with their weights (summing to 1; one neighbour of weight 1 at a measured direction).
struct HrirBlend
{
    static constexpr int capacity = 4;
    int size = 0;
    int index[capacity] {};
    double weight[capacity] {};
};

// A SOFA file read with libmysofa: the measured directions (SOFA's: azimuth counter-clockwise
// from the front, elevation up) and their HRIRs, resampled on request, and a head continuous
// over direction: any direction rendered as a blend of the measured ones around it.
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
    // stays the same, with their onsets; made once per rate.
    std::shared_ptr<const HrirTable> atRate (double rate) const;

    // The neighbours of `headVector` and their Franke-Little weights ((R - a) / (R a))^1.5, a the
    // angle to a neighbour, R to the 5th nearest: continuous over direction, a measured direction
    // alone at its own. The usual square leaves flat spots of ITD at the measured directions (a
    // softened staircase); the first power fills in the notches between them. Never allocates.
    HrirBlend blendAt (const Eigen::Vector3d& headVector) const;

    // The blend's pair, `table.taps` long into `left` and `right`: each neighbour's ear shifted
    // from its own onset to the blend's weighted mean onset before mixing, so that arrival and
    // interaural time difference move smoothly with the direction. Never allocates.
    static void render (const HrirTable& table, const HrirBlend& blend, float* left, float* right);

    // The head's pair at any direction (head frame), at `rate`: the one rendering the simulated
    // room uses and its truth is scored against.
    HrirPair pairAt (const Eigen::Vector3d& headVector, double rate) const;

    // The head at `directions` as a set of its own (each pair from pairAt).
    std::shared_ptr<const SofaHrirSet> blendedOn (const std::vector<headframe::Direction>& directions, double rate) const;

private:
    std::vector<double> azimuths, elevations;
    Eigen::Matrix3Xd unitVectors;
    double distance = 0.0;
    HrirTable original;
    mutable std::mutex cacheLock;
    mutable std::map<double, std::shared_ptr<const HrirTable>> cache;
};
} // namespace ormalix::sim
