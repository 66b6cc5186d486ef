#pragma once

#include <cstddef>
#include <functional>

namespace ormalix::hrtf
{
// work (i) for every i below count, spread over the machine's cores (at most 4 threads), taken
// `chunk` at a time; each i writes only its own results.
void inParallel (size_t count, const std::function<void (size_t)>& work, size_t chunk = 16);
} // namespace ormalix::hrtf
