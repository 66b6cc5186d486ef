// Loading the embedded head model: our loader against tinyobjloader on the same text, and the
// model's numbers alone read by the framework's reader beside a hand-made plain-decimal reader
// (the loader once had one; these figures are why it has no more).
#include <benchmark/benchmark.h>

#include "view/HeadModelText.h"
#include "view/WavefrontObjFile.h"

#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
void BM_HeadModelLoad_WavefrontObjFile (benchmark::State& state)
{
    // Taken once, outside the timing, so only parsing is measured.
    const auto text = getHeadModelText();
    for (auto _ : state)
    {
        // A fresh object on each iteration, so every load starts from an empty model.
        WavefrontObjFile obj;
        obj.load (text);
        benchmark::DoNotOptimize (obj.shapes.getFirst()->mesh.indices.data());
    }
    // The byte count is the text's UTF-8 length, making the throughput comparable with the
    // tinyobjloader run on the same text.
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void BM_HeadModelLoad_TinyObjLoader (benchmark::State& state)
{
    // Converted to std::string once, outside the timed loop.
    const auto text = getHeadModelText().toStdString();
    tinyobj::ObjReaderConfig config;
    // Faces are triangulated and vertex colours are not read, to match what the other loader
    // produces.
    config.triangulate = true;
    config.vertex_color = false;
    for (auto _ : state)
    {
        tinyobj::ObjReader reader;
        // The empty second argument is the material text, so no materials are read.
        reader.ParseFromString (text, "", config);
        benchmark::DoNotOptimize (reader.GetShapes().data());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
}

//==============================================================================
using Cursor = juce::CharPointer_UTF8;

// Where each number of the model's "v", "vn" and "vt" lines begins (40,774 of them).
std::vector<const char*> findModelNumbers (const std::string& text)
{
    std::vector<const char*> starts;

    for (const char* line = text.c_str(); *line != 0;)
    {
        const char* end = std::strchr (line, '\n');
        if (end == nullptr)
            end = line + std::strlen (line);

        // count only decides whether the line is read; every space before the line's end then
        // marks one number start, so "v 1 2 3" yields three pointers and "f ..." lines yield none.
        const int count = std::strncmp (line, "v ", 2) == 0 ? 3
                        : std::strncmp (line, "vn ", 3) == 0 ? 3
                        : std::strncmp (line, "vt ", 3) == 0 ? 2 : 0;

        for (const char* p = std::strchr (line, ' '); count > 0 && p != nullptr && p < end; p = std::strchr (p + 1, ' '))
            starts.push_back (p + 1);

        // A last line with no newline ends on the terminator, which ends the loop instead of
        // stepping past it.
        line = *end == 0 ? end : end + 1;
    }

    return starts;
}

// The hand-made reader: plain decimals of up to 15 digits as digits over an exact power of ten,
// anything else through the framework.
double readPlainDecimal (Cursor& t)
{
    // Every power up to 1e15 is exact in double, so the single division at the end rounds only
    // once.
    static constexpr double powersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                              1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    const auto* p = t.getAddress();
    bool negative = false;

    // The sign is consumed on p alone; t still points at the start, so the fallback re-reads the
    // whole number.
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';

    uint64_t mantissa = 0;
    int digits = 0, fractionDigits = 0;

    // digits counts integer and fraction digits together; at most 15 keeps the mantissa below 2^53
    // and exact in double.
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
        mantissa = mantissa * 10 + (uint64_t) (*p - '0');

    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p, ++digits, ++fractionDigits)
            mantissa = mantissa * 10 + (uint64_t) (*p - '0');

    // No digits, more than 15 of them, or an exponent goes to the framework from the number's
    // start.
    if (digits == 0 || digits > 15 || *p == 'e' || *p == 'E')
        return juce::CharacterFunctions::readDoubleValue (t);

    t = Cursor (p);
    // Worked case "-0.125": mantissa 125 with 3 fraction digits gives 125 / 1e3 = 0.125, negated
    // to -0.125, and t is left after the '5'.
    const auto value = (double) mantissa / powersOfTen[fractionDigits];
    return negative ? -value : value;
}

// The reader is a template argument, so both variants run the same loop with the call fixed at
// compile time.
template <double (*read) (Cursor&)>
void readModelNumbers (benchmark::State& state)
{
    const auto text = getHeadModelText().toStdString();
    // The starting points are found once, outside the timing, so only number reading is measured.
    const auto starts = findModelNumbers (text);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const auto* start : starts)
        {
            Cursor t (start);
            // Summing every value and handing the sum to DoNotOptimize keeps each read from being
            // dropped.
            sum += (float) read (t);
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) starts.size());
}

double readWithFramework (Cursor& t)
{
    // Wraps the framework's reader in the signature the template expects.
    return juce::CharacterFunctions::readDoubleValue (t);
}

void BM_HeadModelNumbers_Framework (benchmark::State& state)    { readModelNumbers<readWithFramework> (state); }
void BM_HeadModelNumbers_PlainDecimal (benchmark::State& state) { readModelNumbers<readPlainDecimal> (state); }
} // namespace

BENCHMARK (BM_HeadModelLoad_WavefrontObjFile)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HeadModelLoad_TinyObjLoader)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HeadModelNumbers_Framework)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HeadModelNumbers_PlainDecimal)->Unit (benchmark::kMillisecond);
