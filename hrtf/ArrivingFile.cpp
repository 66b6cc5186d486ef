/*
 * Lets a reader stream a file while another thread is still writing it. The writer reports
 * progress through wrote and ends with finish. Readers block in waitFor on one condition variable,
 * which is notified after at least wakeBytes of new progress or at the end. WaitingInputStream
 * reports the final size as its length but only returns bytes already written, so a read blocks
 * until data arrives, and the stream ends short if the writing ended early.
 */
#include "ArrivingFile.h"

namespace ormalix::hrtf
{
namespace
{
// Readers that must wait, wait for this much more than they asked for, and the writer wakes
// them this often: under load each wake-up costs a turn of the scheduler.
constexpr juce::int64 wakeBytes = 4 << 20;

class WaitingInputStream : public juce::InputStream
{
public:
    WaitingInputStream (std::shared_ptr<ArrivingFile> f, std::unique_ptr<juce::FileInputStream> s)
        : arriving (std::move (f)), stream (std::move (s)) {}

    juce::int64 getTotalLength() override { return arriving->finalSize(); }
    bool isExhausted() override { return position >= arriving->finalSize(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, arriving->finalSize(), newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        if (maxBytes <= 0 || position >= arriving->finalSize())
            return 0;
        const auto want = std::min<juce::int64> (position + maxBytes, arriving->finalSize());
        auto there = arriving->available();
        // It waits for wakeBytes beyond its need, since the writer only wakes readers in steps of
        // that size. Example: at position 0 with 1000 bytes wanted and 500 written, it waits for
        // 4194304 + 1000 bytes or the end.
        if (there < want)
            there = arriving->waitFor (std::min (arriving->finalSize(), want + wakeBytes));
        // After a failed write, what is there can lie below the position; count 0 then ends the
        // stream.
        const auto count = (int) std::max<juce::int64> (0, std::min (want, there) - position);
        // The position is kept here, not in the file stream, so the file stream is moved there
        // before each read.
        if (count == 0 || ! stream->setPosition (position))
            return 0;
        const int got = stream->read (destination, count);
        position += std::max (0, got);
        return got;
    }

private:
    std::shared_ptr<ArrivingFile> arriving;
    std::unique_ptr<juce::FileInputStream> stream;
    juce::int64 position = 0;
};
} // namespace

void ArrivingFile::wrote (juce::int64 bytes)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> l (lock);
        written = bytes;
        // Smaller progress is recorded but wakes nobody; a waiter between steps wakes at the next
        // step or at finish.
        wake = written - announced >= wakeBytes;
        if (wake)
            announced = written;
    }
    // Notifying after the lock is released lets woken readers take it at once.
    if (wake)
        changed.notify_all();
}

juce::int64 ArrivingFile::available() const
{
    std::lock_guard<std::mutex> l (lock);
    return written;
}

void ArrivingFile::finish (bool ok)
{
    {
        std::lock_guard<std::mutex> l (lock);
        ended = true;
        whole = ok;
    }
    changed.notify_all();
}

bool ArrivingFile::cancelled() const
{
    std::lock_guard<std::mutex> l (lock);
    return stop;
}

void ArrivingFile::cancel()
{
    std::lock_guard<std::mutex> l (lock);
    // Only sets the flag; the writer has to poll cancelled to notice it.
    stop = true;
}

bool ArrivingFile::waitUntilFinished() const
{
    std::unique_lock<std::mutex> l (lock);
    // ended is set only by finish, and whole is meaningful only from then on.
    changed.wait (l, [this] { return ended; });
    return whole;
}

juce::int64 ArrivingFile::waitFor (juce::int64 bytes) const
{
    std::unique_lock<std::mutex> l (lock);
    changed.wait (l, [this, bytes] { return ended || written >= bytes; });
    return written;
}

std::unique_ptr<juce::InputStream> ArrivingFile::open (std::shared_ptr<ArrivingFile> arriving)
{
    auto stream = std::make_unique<juce::FileInputStream> (arriving->file());
    if (! stream->openedOk())
        return {};
    return std::make_unique<WaitingInputStream> (std::move (arriving), std::move (stream));
}
} // namespace ormalix::hrtf
