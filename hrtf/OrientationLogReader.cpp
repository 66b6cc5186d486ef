#include "OrientationLogReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ormalix::hrtf
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// One "number, " at p; advances p past the blank. Decimal only: an optional "-", digits, and an
// optional point with digits. No exponent, no "+", no blanks inside.
bool parseValue (const char*& p, const char* end, float& value)
{
    const char* start = p;
    const char* q = p;
    if (q < end && *q == '-')
        ++q;

    const char* digits = q;
    while (q < end && isDigit (*q))
        ++q;
    if (q == digits)
        return false;

    if (q < end && *q == '.')
    {
        const char* fraction = ++q;
        while (q < end && isDigit (*q))
            ++q;
        if (q == fraction)
            return false;
    }

    if (end - q < 2 || q[0] != ',' || q[1] != ' ')
        return false;

    double d = 0.0;
    const auto [ptr, ec] = std::from_chars (start, q, d);
    if (ec != std::errc() || ptr != q)
        return false;

    // The log holds floats; anything beyond is not a value the wizard wrote.
    if (! std::isfinite (d) || std::abs (d) > 3.4028234663852886e38)
        return false;

    value = (float) d;
    p = q + 2;
    return true;
}
// Whether [p, end), which holds no line feed, is the start of a good line that was cut: the
// text runs out before anything contradicts the format.
bool isCutLine (const char* p, const char* end)
{
    for (int v = 0; v < 10; ++v)
    {
        if (p < end && *p == '-')
            ++p;
        const char* digits = p;
        while (p < end && isDigit (*p))
            ++p;
        if (p == end)
            return true;
        if (p == digits)
            return false;
        if (*p == '.')
        {
            const char* fraction = ++p;
            while (p < end && isDigit (*p))
                ++p;
            if (p == end)
                return true;
            if (p == fraction)
                return false;
        }
        for (const char c : { ',', ' ' })
        {
            if (p == end)
                return true;
            if (*p++ != c)
                return false;
        }
    }
    if (p < end && *p == '\r')
        ++p;
    return p == end;
}
} // namespace

OrientationLogContents parseOrientationLog (const char* text, size_t size)
{
    OrientationLogContents result;
    const char* p = text;
    const char* end = text + size;
    long long line = 0;

    // About 110 characters a line; the reserve only saves regrowth.
    result.samples.reserve (size / 100 + 1);

    while (p < end)
    {
        ++line;
        // The last line without its line feed: a copy or a write that was interrupted. What
        // came before it is whole.
        const char* lineEnd = std::find (p, end, '\n');
        if (lineEnd == end && isCutLine (p, end))
        {
            result.cutLine = line;
            break;
        }

        LogSample sample {};
        bool good = true;

        for (int v = 0; v < 10 && good; ++v)
            good = parseValue (p, end, sample[(size_t) v]);

        if (good && p < end && *p == '\r')
            ++p;

        good = good && p < end && *p == '\n';

        if (! good)
        {
            result.samples.clear();
            result.error = "the orientation log's line " + std::to_string (line)
                         + " is not ten numbers each followed by \", \"";
            return result;
        }

        ++p;
        result.samples.push_back (sample);
    }

    result.ok = true;
    return result;
}

OrientationLogContents readOrientationLog (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
    {
        OrientationLogContents result;
        result.error = "cannot read the orientation log " + file.getFullPathName().toStdString();
        return result;
    }

    return parseOrientationLog (static_cast<const char*> (data.getData()), data.getSize());
}
} // namespace ormalix::hrtf
