#include "HrtfExtraction.h"

#include <algorithm>

namespace ormalix::hrtf
{
int ExtractionResult::chirpsUsed() const
{
    return (int) std::count_if (chirps.begin(), chirps.end(), [] (const ChirpRecord& c) { return c.used; });
}

ExtractionResult extractHrtf (const ExtractionInputs&, const Progress&)
{
    ExtractionResult result;
    result.error = "the extraction is not built yet";
    return result;
}
} // namespace ormalix::hrtf
