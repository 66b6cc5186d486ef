#include "hrtf/ArrivingFile.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ormalix::hrtf;

namespace
{
// Writes `bytes` of a counting pattern in small pieces, then ends as `ok`, or stops short at `failAt`.
void writeSlowly (const std::shared_ptr<ArrivingFile>& f, int bytes, int failAt = -1)
{
    juce::FileOutputStream out (f->file());
    for (int i = 0; i < bytes; ++i)
    {
        if (i == failAt)
        {
            f->finish (false);
            return;
        }
        out.writeByte ((char) (i % 251));
        if (i % 4096 == 4095)
        {
            out.flush();
            f->wrote (i + 1);
            std::this_thread::yield();
        }
    }
    out.flush();
    f->wrote (bytes);
    f->finish (true);
}
} // namespace

// A reader that starts while the file is being written gets every byte in order; when the
// writing fails it ends short and says so, never waits for ever.
TEST (ArrivingFile, ReadsWhatArrivesAndEndsShortWhenTheWritingFails)
{
    constexpr int size = 1 << 20;
    for (const int failAt : { -1, size / 3 })
    {
        juce::TemporaryFile temporary;
        ASSERT_TRUE (temporary.getFile().create().wasOk());
        auto arriving = std::make_shared<ArrivingFile> (temporary.getFile(), (juce::int64) size);
        std::thread writer ([&] { writeSlowly (arriving, size, failAt); });

        auto stream = ArrivingFile::open (arriving);
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (stream->getTotalLength(), size);
        std::vector<char> got ((size_t) size);
        int total = 0;
        for (int n; (n = stream->read (got.data() + total, 10000)) > 0;)
            total += n;
        writer.join();

        EXPECT_EQ (arriving->waitUntilFinished(), failAt < 0);
        EXPECT_EQ (total, failAt < 0 ? size : std::min (total, failAt));
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (got[(size_t) i], (char) (i % 251)) << i;
    }
}
