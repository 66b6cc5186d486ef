#include "hrtf/OrientationLogReader.h"

#include <gtest/gtest.h>

using namespace ormalix::hrtf;

namespace
{
OrientationLogContents parse (const std::string& text)
{
    return parseOrientationLog (text.data(), text.size());
}

const std::string exampleLine =
    "73912344576.00000, 0.01200, -0.00100, 1.00300, 0.00000, 0.00174, -0.00349, 12.00000, -230.00000, 415.00000, \n";
} // namespace

TEST (OrientationLogReader, ReadsTheWizardsLinesAsFloats)
{
    const auto log = parse (exampleLine + exampleLine);

    ASSERT_TRUE (log.ok) << log.error;
    ASSERT_EQ (log.samples.size(), 2u);
    const LogSample expected { 73912344576.0f, 0.012f, -0.001f, 1.003f, 0.0f, 0.00174f, -0.00349f, 12.0f, -230.0f, 415.0f };
    EXPECT_EQ (log.samples[1], expected);
    EXPECT_TRUE (parse ("").ok);
}

TEST (OrientationLogReader, RefusesEveryMalformedLineAndNamesIt)
{
    const std::string broken[] = {
        "1, 2, 3, 4, 5, 6, 7, 8, 9, \n",                 // nine values
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, \n",         // eleven
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 10,\n",              // no blank after the last comma
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, x",              // more than a line before the end
        "1, 2, 3, 4, 5\n",                               // cut, but more lines follow it
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 1e3, \n",            // exponent
        "1, 2, 3, 4, 5, 6, 7, 8, 9, +1, \n",
        "1, 2, 3, 4, 5, 6, 7, 8, 9, ., \n",
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 1., \n",
        "1, 2, 3, 4, 5, 6, 7, 8, 9, nan, \n",
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 999999999999999999999999999999999999999999.0, \n",   // beyond a float
        "\n",
    };

    for (const auto& line : broken)
    {
        const auto log = parse (exampleLine + line);
        EXPECT_FALSE (log.ok) << line;
        EXPECT_TRUE (log.samples.empty());
        EXPECT_NE (log.error.find ("line 2"), std::string::npos) << log.error;
    }
}

// A last line cut anywhere (a copy or a write interrupted) is left out and named; the lines
// before it are read. A last line that is not the start of a good one stays an error.
TEST (OrientationLogReader, ALastLineCutIsLeftOutAndNamed)
{
    const std::string whole = exampleLine.substr (0, exampleLine.size() - 1);
    for (const size_t keep : { (size_t) 1, (size_t) 5, (size_t) 17, (size_t) 18, whole.size() - 1, whole.size() })
    {
        const auto log = parse (exampleLine + exampleLine + whole.substr (0, keep));
        ASSERT_TRUE (log.ok) << keep << ": " << log.error;
        EXPECT_EQ (log.samples.size(), 2u) << keep;
        EXPECT_EQ (log.cutLine, 3) << keep;
    }
    EXPECT_EQ (parse (exampleLine + whole + "\r").cutLine, 2);
    EXPECT_EQ (parse (exampleLine).cutLine, 0);

    const auto onlyCut = parse ("73912344576.0");
    EXPECT_TRUE (onlyCut.ok);
    EXPECT_TRUE (onlyCut.samples.empty());
    EXPECT_EQ (onlyCut.cutLine, 1);

    for (const std::string tail : { "1, 2, x", "1, 2,,", "1,2", "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11" })
    {
        const auto log = parse (exampleLine + tail);
        EXPECT_FALSE (log.ok) << tail;
        EXPECT_NE (log.error.find ("line 2"), std::string::npos) << log.error;
    }
}

TEST (OrientationLogReader, AMissingFileIsAnError)
{
    const auto log = readOrientationLog (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-log.csv"));
    EXPECT_FALSE (log.ok);
    EXPECT_NE (log.error.find ("cannot read"), std::string::npos);
}
