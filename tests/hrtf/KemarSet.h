#pragma once

#include "hrtf/HrtfExtraction.h"

#include <mysofa.h>

#include <cmath>
#include <memory>

namespace ormalix::test
{
inline constexpr const char* kemarSofaPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

// The KEMAR set that ships with libmysofa, resampled to 48 kHz: a known HRIR set to write and
// draw before any measurement exists. Empty when the file cannot be opened.
inline hrtf::HrirSet kemarSet()
{
    hrtf::HrirSet set;
    int taps = 0, err = 0;
    std::unique_ptr<MYSOFA_EASY, decltype (&mysofa_close)> easy (
        mysofa_open_no_norm (kemarSofaPath, 48000.0f, &taps, &err), &mysofa_close);
    if (easy == nullptr)
        return set;

    auto* h = easy->hrtf;
    mysofa_tospherical (h);
    set.sampleRate = 48000.0;
    for (unsigned m = 0; m < h->M; ++m)
    {
        hrtf::Hrir hrir;
        const float* p = h->SourcePosition.values + 3 * m;
        hrir.azimuthDeg = std::remainder ((double) p[0], 360.0);
        hrir.elevationDeg = p[1];
        const float* ir = h->DataIR.values + (size_t) m * 2 * h->N;
        hrir.left.assign (ir, ir + h->N);
        hrir.right.assign (ir + h->N, ir + 2 * h->N);
        hrir.snrDb = 40.0;
        set.hrirs.push_back (std::move (hrir));
    }
    return set;
}
} // namespace ormalix::test
