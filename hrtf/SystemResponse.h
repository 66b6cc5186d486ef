#pragma once

#include "HrirWindow.h"

#include <vector>

namespace ormalix::hrtf
{
// The loudspeaker's and microphones' own response, from the system response's chirps. The
// microphones are held in a hand: from chirp to chirp each arrives a little earlier or later, and
// the right one not when the left does. So each microphone's chirps are aligned on their own, to
// a fraction of a sample, before they are averaged; averaging them unaligned would lose the highs.
struct SystemResponse
{
    std::vector<float> left, right;   // the aligned means, cut like the HRIRs
    double capsuleOffsetUs = 0.0;     // right minus left arrival, mean over the chirps
    double capsuleSpreadUs = 0.0;     // its standard deviation from chirp to chirp
    int chirps = 0;                   // clear enough of noise to be used; 0: no response
};

// `sounds` are the system response's deconvolved chirps; each is cut as the HRIRs are (`lead`
// samples before the earlier ear's onset, `length` long with `fade`s, padded to `taps`), and
// used when its SNR reaches `minSnrDb`.
SystemResponse measureSystemResponse (const std::vector<ChirpSound>& sounds, int lead, int length, int fade, int taps,
                                      double rate, double minSnrDb);
} // namespace ormalix::hrtf
