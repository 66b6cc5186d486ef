#pragma once

#include "DetailFade.h"
#include "HrtfExtraction.h"
#include "SphereFit.h"

#include <array>
#include <vector>

namespace ormalix::hrtf
{
// The measured directions turned into a set on a regular grid over the whole sphere.
//
// Each measured ear is split into its magnitude and its delay: the lag of the response behind its
// own minimum-phase version in the band the ITD is heard in (so that what is modelled as delay is
// what minimum phase leaves out there, and the ITD survives the round trip). The log magnitudes are fitted over the sphere
// (SphereFit), one factorisation for every bin and both ears; the delays, far smoother, by a lower
// order of their own. Magnitudes rather than complex spectra: what is left of each onset's error
// after alignment (a fraction of a sample) would cancel the complex mean at high frequencies, and
// the fit would lose level there; a magnitude does not care. Far from every measured direction only
// each fitted spectrum's broad shape is kept (DetailFade). The delays are a rigid sphere's
// (fitted: a common delay and the radius) plus a smooth remainder. Each grid direction is the fitted
// magnitude's minimum-phase response with its fitted delay beside it (SphereHrirSet::delayed puts
// it in).
struct FullSphereOptions
{
    double gridStepDeg = 2.5;
    int maxOrder = 30;                       // of the magnitudes; less when few directions were measured
    double regularisation = 1.0e-5;
    DetailFade detailFade;                   // of the magnitudes, far from any measurement
    int delayOrder = 6;
    double delayRegularisation = 1.0e-4;
};

using FullSphereSet = SphereHrirSet;

// Each ear's delay behind its minimum-phase version below a few kHz, samples at `rate`.
std::array<double, 2> excessDelaySamples (const Hrir& hrir, double rate);

// On the grid of `options.gridStepDeg` (sphereGrid); an empty set (no directions) when `measured`
// has none.
FullSphereSet fitFullSphere (const HrirSet& measured, const FullSphereOptions& options = {});

// The same at any directions.
FullSphereSet fitAtDirections (const HrirSet& measured, const std::vector<headframe::Direction>& targets,
                               const FullSphereOptions& options = {});
} // namespace ormalix::hrtf
