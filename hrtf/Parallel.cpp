/*
 * Runs work(i) for each index below count on up to four threads, the calling thread included. The
 * threads claim blocks of chunk indices from a shared atomic counter until it passes count, and
 * the call returns once all have joined.
 */
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ormalix::hrtf
{
void inParallel (size_t count, const std::function<void (size_t)>& work, size_t chunk)
{
    chunk = std::max<size_t> (1, chunk);
    // For count 40 and chunk 16 there are 3 blocks, so at most 3 workers. For count 0 no thread is
    // started and run() finds nothing.
    const size_t workers = std::min (std::clamp<size_t> (std::thread::hardware_concurrency(), 1, 4), (count + chunk - 1) / chunk);
    std::atomic<size_t> next { 0 };
    auto run = [&]
    {
        for (size_t i = next.fetch_add (chunk); i < count; i = next.fetch_add (chunk))
            for (size_t j = i; j < std::min (count, i + chunk); ++j)
                work (j);
    };
    std::vector<std::thread> threads;
    for (size_t t = 1; t < workers; ++t)
        threads.emplace_back (run);
    run();
    for (auto& t : threads)
        t.join();
}
} // namespace ormalix::hrtf
