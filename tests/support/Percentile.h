#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ormalix::test
{
// The value below which the share p (0 to 1) of the values lies, the nearest rank rounded; not a
// number for no values, so that any bound on it fails.
inline double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort (values.begin(), values.end());
    return values[(size_t) std::lround (p * (double) (values.size() - 1))];
}
} // namespace ormalix::test
