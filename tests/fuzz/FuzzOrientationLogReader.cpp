// The log reader on arbitrary bytes: no crash; what it accepts, written again by the wizard's
// writer, reads back to the same values (to the five decimals written).
#include "hrtf/OrientationLogReader.h"
#include "wizard/OrientationLog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto first = ormalix::hrtf::parseOrientationLog (reinterpret_cast<const char*> (data), size);
    if (! first.ok)
    {
        if (first.error.empty() || ! first.samples.empty())
            std::abort();
        return 0;
    }

    // The writer leaves out the newest column, so one more is appended.
    const auto n = (Eigen::Index) first.samples.size();
    Eigen::MatrixXf columns (10, n + 1);
    columns.setZero();
    for (Eigen::Index c = 0; c < n; ++c)
        for (int r = 0; r < 10; ++r)
            columns (r, c) = first.samples[(size_t) c][(size_t) r];

    juce::MemoryOutputStream out;
    writeOrientationLogLines (out, columns, (unsigned) (n + 1));
    const auto again = ormalix::hrtf::parseOrientationLog (static_cast<const char*> (out.getData()), out.getDataSize());

    if (! again.ok || again.samples.size() != first.samples.size())
    {
        std::fprintf (stderr, "written log not read back: %s\n", again.error.c_str());
        std::abort();
    }

    for (size_t k = 0; k < first.samples.size(); ++k)
        for (size_t r = 0; r < 10; ++r)
        {
            const double a = first.samples[k][r], b = again.samples[k][r];
            if (std::abs (a - b) > 1.0e-5 + std::abs (a) * 1.0e-6)
            {
                std::fprintf (stderr, "line %zu value %zu read back as %.9g, was %.9g\n", k, r, b, a);
                std::abort();
            }
        }

    return 0;
}
