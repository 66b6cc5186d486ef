#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ormalix::hrtf
{
// The middle value (the upper one of an even count), 0 for none. Takes a copy to reorder.
template <typename T>
T medianOf (std::vector<T> v)
{
    if (v.empty())
        return T (0);
    const auto mid = v.begin() + (std::ptrdiff_t) (v.size() / 2);
    std::nth_element (v.begin(), mid, v.end());
    return *mid;
}
} // namespace ormalix::hrtf
