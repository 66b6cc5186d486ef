#pragma once

#include "SphericalHarmonics.h"

#include <Eigen/Dense>

#include <vector>

namespace ormalix::hrtf
{
// Far from every measured direction a fit over the sphere has nothing to hold a narrow spectral
// feature to: a pinna notch moves in frequency with direction, and each bin continued on its own
// carries the last measured ring's notch on into the cap, deepening it where it was still
// arriving. The spectrum's broad shape continues well; so far from the data only it is kept.
// Each direction keeps its fitted log magnitude whole within `fullWithinDeg` of a measured
// direction, only its smoothing over `octaves` beyond `noneBeyondDeg`, a raised cosine between.
// The smoothing averages power, as a band's loudness does: a narrow notch hardly lowers it.
struct DetailFade
{
    double octaves = 0.75;
    double fullWithinDeg = 10.0;
    double noneBeyondDeg = 20.0;
};

// The fitted detail's share at `distanceDeg` from the nearest measured direction, 1 to 0.
double detailKept (double distanceDeg, const DetailFade& fade);

// `logMagnitudes`: one row per direction, spectra of `bins` bins (0 to half the sample rate) side
// by side; `common`: one such row that every direction shares (each ear's average over the
// measured directions). What a direction has beyond `common` is moved towards its smoothing by
// the row's `distanceDeg`: a spectrum's shape common to all directions is no direction's detail.
// Row-major, as the sphere fit gives them, so that each direction's spectra lie together.
void fadeSpectralDetail (RowMajorMatrix& logMagnitudes, const Eigen::RowVectorXd& common, int bins,
                         const std::vector<double>& distanceDeg, const DetailFade& fade);
} // namespace ormalix::hrtf
