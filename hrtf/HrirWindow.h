#pragma once

#include <vector>

namespace ormalix::hrtf
{
// The deconvolved sound of one chirp at both ears, a stretch around its direct sound.
struct ChirpSound
{
    std::vector<float> left, right;
    int onset = 0;            // the earlier ear's onset, an index into both
    int earOnsets[2] = { -1, -1 };   // each ear's own onset (-1: not sought, taken as `onset`)
};

// One ear's onset: where it first reaches a fifth of its peak in [peakFrom, peakTo) (-1: to the
// end), searching back from the peak at most `searchBack` samples.
int earOnset (const std::vector<float>& x, int searchBack, int peakFrom = 0, int peakTo = -1);

// The earlier ear's onset: where that ear first reaches a fifth of its peak, searching back from
// the peak at most `searchBack` samples. The peak is sought in [peakFrom, peakTo) (-1: to the
// end), so that a reflection louder than a shadowed direct sound is not taken for it.
int earlierOnset (const std::vector<float>& left, const std::vector<float>& right, int searchBack,
                  int peakFrom = 0, int peakTo = -1);

// Each ear's own onset, its peak sought within `earOnsetSpreadSeconds` after the earlier ear's
// onset: beyond a head's largest interaural delay, before a desk's reflection.
constexpr double earOnsetSpreadSeconds = 0.0009;
void findEarOnsets (ChirpSound& sound, double rate);

// The window for both ears: from `lead` samples before the onset for `length` samples, with
// raised-cosine fades of `fade` samples at both ends, padded with zeros to `taps`. An ear whose own
// onset is known and later keeps as much after it as the earlier ear does (a reflection reaches
// each ear that long after its own direct sound; the far ear would otherwise keep little more than
// its start), within `taps`. The SNR's noise
// is what comes before the window, and before the `harmonicsBefore` samples ahead of the onset
// where the sweep's harmonic responses fall (distortion is no noise).
struct CutHrir
{
    std::vector<float> left, right;
    double snrDb = 0.0;       // the window's power against the noise before the direct sound
};
CutHrir cutHrir (const ChirpSound& sound, int lead, int length, int fade, int taps, int harmonicsBefore = 0);
} // namespace ormalix::hrtf
