#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace ormalix::hrtf
{
// A file that another thread is still writing from its start (an archive entry being unpacked),
// so that reading it can begin before the writing ends. The writer says how far it has got;
// a reader's stream waits for the bytes it asks for.
class ArrivingFile
{
public:
    ArrivingFile (juce::File file, juce::int64 finalSize) : file_ (std::move (file)), size_ (finalSize) {}

    const juce::File& file() const { return file_; }

    // The writer's side: bytes written so far (flushed), and the end (ok: the whole file is there).
    void wrote (juce::int64 bytes);
    void finish (bool ok);
    bool cancelled() const;

    // Asks the writer to give up (nobody will read the rest).
    void cancel();

    // Blocks until the writing has ended; whether the whole file is there.
    bool waitUntilFinished() const;

    // A stream of the file that waits for each byte it reads to be written; it ends early, short
    // of the final size, when the writing failed. Null when the file cannot be opened.
    static std::unique_ptr<juce::InputStream> open (std::shared_ptr<ArrivingFile> arriving);

    // Blocks until `bytes` are written or the writing has ended; how many are there.
    juce::int64 waitFor (juce::int64 bytes) const;
    juce::int64 available() const;

    juce::int64 finalSize() const { return size_; }

private:
    const juce::File file_;
    const juce::int64 size_;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    juce::int64 written = 0, announced = 0;
    bool ended = false, whole = false, stop = false;
};
} // namespace ormalix::hrtf
