#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "audio/AudioGlobals.h"
#include "audio/AudioRecorder.h"
#include "audio/RecordingHeader.h"
#include "audio/SoundcardSearch.h"
#include "files/FilesTestSupport.h"
#include "support/DiskStall.h"
#include "support/LittleEndian.h"
#include "support/WavFrames.h"
#include "tools/sim/SimulatedSoundCard.h"

#include <cstdlib>

using ormalix::sim::SimulatedSoundCard;
using namespace ormalix::test;

namespace
{
// A recorder told that a simulated card runs at `rate`, fed by hand from the test thread.
struct RecorderFixture : public ::testing::Test
{
    void SetUp() override
    {
        type = card.createDeviceType();
        type->scanForDevices();
        device.reset (type->createDevice ({}, "USB Advanced Audio Device"));
        ASSERT_NE (device, nullptr);
        ASSERT_TRUE (device->open (3, 0, 48000.0, 2048).isEmpty());
        recorder.audioDeviceAboutToStart (device.get());
        recorder.restartAnalysisBlock();
        left.resize (4096);
        right.resize (4096);
        third.assign (4096, 0.75f);
    }

    // One device block whose samples encode their frame number, so the file and the analysis
    // block show exactly which frames arrived.
    void feed (int numSamples, int numInputs = 2)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[(size_t) i] = sampleAt (0, frame + i);
            right[(size_t) i] = sampleAt (1, frame + i);
        }
        const float* in[3] = { left.data(), right.data(), third.data() };
        float out[16];
        float* outs[1] = { out };
        recorder.audioDeviceIOCallbackWithContext (in, numInputs, outs, numSamples <= 16 ? 1 : 0, numSamples, {});
        frame += numSamples;
    }

    static float sampleAt (int channel, int64_t f)
    {
        const int k = (int) (f % 20011) - 10005;  // distinct 16-bit steps, positive and negative
        return (float) (channel == 0 ? k : -k / 2) / 32768.0f;
    }

    static int16_t expected16 (int channel, int64_t f)
    {
        return (int16_t) juce::jlimit (-32767, 32767, juce::roundToInt (sampleAt (channel, f) * 32768.0));
    }

    juce::File tempWav (const juce::String& name) const
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name);
    }

    SimulatedSoundCard card;
    std::unique_ptr<juce::AudioIODeviceType> type;
    std::unique_ptr<juce::AudioIODevice> device;
    AudioRecorder recorder;
    std::vector<float> left, right, third;
    int64_t frame = 0;
};

// sox, an independent WAV reader, as the peer: the file's samples as raw 16-bit little-endian.
bool soxRead (const juce::File& wav, juce::MemoryBlock& samples, int& channels, double& rate)
{
    const auto raw = wav.getSiblingFile (wav.getFileNameWithoutExtension() + "-sox.raw");
    juce::ChildProcess info;
    if (! info.start (juce::StringArray { "sox", "--i", "-c", wav.getFullPathName() }))
        return false;
    channels = info.readAllProcessOutput().trim().getIntValue();
    juce::ChildProcess r;
    if (! r.start (juce::StringArray { "sox", "--i", "-r", wav.getFullPathName() }))
        return false;
    rate = r.readAllProcessOutput().trim().getDoubleValue();

    juce::ChildProcess convert;
    if (! convert.start (juce::StringArray { "sox", wav.getFullPathName(), "-t", "raw", "-e", "signed-integer",
                                             "-b", "16", "-L", raw.getFullPathName() }))
        return false;
    convert.readAllProcessOutput();
    if (! convert.waitForProcessToFinish (20000) || convert.getExitCode() != 0)
        return false;
    return raw.loadFileAsData (samples);
}

// sox finds a 48 kHz stereo file holding exactly the `dataBytes` of samples that follow our header.
void expectPeerReadsTheSamples (const juce::File& file, const juce::MemoryBlock& bytes, size_t dataBytes)
{
    juce::MemoryBlock peer;
    int channels = 0;
    double rate = 0.0;
    ASSERT_TRUE (soxRead (file, peer, channels, rate));
    EXPECT_EQ (channels, 2);
    EXPECT_EQ (rate, 48000.0);
    ASSERT_EQ (peer.getSize(), dataBytes);
    EXPECT_EQ (memcmp (peer.getData(), static_cast<const char*> (bytes.getData()) + 104, dataBytes), 0);
}
} // namespace

TEST_F (RecorderFixture, WavFileHasTheExactLayoutAndSoxReadsTheSameSamples)
{
    const auto file = tempWav ("layout.wav");
    recorder.startRecording (file);
    ASSERT_TRUE (recorder.isRecording());

    const int frames = 5 * 2048 + 100;
    for (int i = 0; i < 5; ++i)
        feed (2048);
    feed (100);
    recorder.stop();
    EXPECT_FALSE (recorder.isRecording());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const uint32_t dataBytes = (uint32_t) frames * 4;
    ASSERT_EQ (bytes.getSize(), 104u + dataBytes);

    EXPECT_EQ (fourCC (bytes, 0), "RIFF");
    EXPECT_EQ (le32 (bytes, 4), bytes.getSize() - 8);
    EXPECT_EQ (fourCC (bytes, 8), "WAVE");
    EXPECT_EQ (fourCC (bytes, 12), "JUNK");
    EXPECT_EQ (le32 (bytes, 16), 52u);
    for (size_t i = 20; i < 72; ++i)
        ASSERT_EQ (static_cast<const uint8_t*> (bytes.getData())[i], 0) << i;
    EXPECT_EQ (fourCC (bytes, 72), "fmt ");
    EXPECT_EQ (le32 (bytes, 76), 16u);
    EXPECT_EQ (le16 (bytes, 80), 1u);
    EXPECT_EQ (le16 (bytes, 82), 2u);
    EXPECT_EQ (le32 (bytes, 84), 48000u);
    EXPECT_EQ (le32 (bytes, 88), 192000u);
    EXPECT_EQ (le16 (bytes, 92), 4u);
    EXPECT_EQ (le16 (bytes, 94), 16u);
    EXPECT_EQ (fourCC (bytes, 96), "data");
    EXPECT_EQ (le32 (bytes, 100), dataBytes);

    for (int f = 0; f < frames; ++f)
    {
        ASSERT_EQ ((int16_t) le16 (bytes, 104 + (size_t) f * 4), expected16 (0, f)) << f;
        ASSERT_EQ ((int16_t) le16 (bytes, 106 + (size_t) f * 4), expected16 (1, f)) << f;
    }

    expectPeerReadsTheSamples (file, bytes, dataBytes);
}

TEST_F (RecorderFixture, SealingLeavesAWholeFileAloneAndMendsADamagedHeader)
{
    const auto file = tempWav ("whole.wav");
    recorder.startRecording (file);
    for (int i = 0; i < 5; ++i)
        feed (2048);
    recorder.stop();
    juce::MemoryBlock whole;
    ASSERT_TRUE (file.loadFileAsData (whole));
    const auto frames = (int64_t) (whole.getSize() - 104) / 4;

    // The framework's own header is the one the seal would write: a whole file stays as it is.
    EXPECT_EQ (juce::MemoryBlock (whole.getData(), 104), ormalix::audio::recordingHeader (48000.0, (uint32_t) frames * 4));
    EXPECT_TRUE (ormalix::audio::sealRecording (file, 48000.0));
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, whole);

    struct Damage
    {
        const char* what;
        int zeroedBytes;       // from the start of the file
        int64_t claimedFrames; // in the data chunk's size
        int extraBytes;        // a partial frame at the end
        int64_t framesAfter;
    };
    const Damage cases[] = {
        { "header zeroed by a failed rewrite", 52, frames + 16384, 0, frames },
        { "more frames claimed than written", 0, frames + 2000, 0, frames },
        { "a partial frame at the end", 0, frames, 3, frames },
        { "fewer frames claimed than written", 0, frames - 100, 0, frames },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock damaged (whole);
        auto* bytes = static_cast<uint8_t*> (damaged.getData());
        const auto claimed = (uint32_t) c.claimedFrames * 4;
        std::memcpy (bytes + 100, &claimed, 4);
        std::memset (bytes, 0, (size_t) c.zeroedBytes);
        damaged.append ("\x01\x02\x03", (size_t) c.extraBytes);
        ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

        EXPECT_TRUE (ormalix::audio::sealRecording (file, 48000.0)) << c.what;
        EXPECT_EQ (framesTheFrameworkReads (file), c.framesAfter) << c.what;
        after.reset();   // loading appends
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, whole) << c.what;
    }

    // The writer's other padding option leaves out the 60-byte JUNK chunk: such a file keeps its
    // own layout and only its sizes are set; once its start is zeroed as well, its surviving bytes
    // match no header the writer makes and it is left alone rather than given a wrong layout.
    {
        juce::MemoryBlock unpadded (whole.getData(), 12);
        unpadded.append (static_cast<const char*> (whole.getData()) + 72, whole.getSize() - 72);
        auto* bytes = static_cast<uint8_t*> (unpadded.getData());
        const uint32_t riff = (uint32_t) unpadded.getSize() - 8, data = (uint32_t) frames * 4;
        std::memcpy (bytes + 4, &riff, 4);
        std::memcpy (bytes + 40, &data, 4);
        ASSERT_EQ (std::memcmp (bytes + 36, "data", 4), 0);

        juce::MemoryBlock damaged (unpadded);
        const uint32_t claimed = (uint32_t) (frames + 2000) * 4, riffClaimed = claimed + 36;
        std::memcpy (static_cast<uint8_t*> (damaged.getData()) + 40, &claimed, 4);
        std::memcpy (static_cast<uint8_t*> (damaged.getData()) + 4, &riffClaimed, 4);
        damaged.append ("\x01\x02", 2);
        ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));
        EXPECT_TRUE (ormalix::audio::sealRecording (file, 48000.0));
        EXPECT_EQ (framesTheFrameworkReads (file), frames);
        after.reset();
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, unpadded);

        std::memset (static_cast<uint8_t*> (damaged.getData()), 0, 24);
        ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));
        EXPECT_FALSE (ormalix::audio::sealRecording (file, 48000.0));
        after.reset();
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, damaged);
    }

    // Shorter than a header: a header for no frames.
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    EXPECT_TRUE (ormalix::audio::sealRecording (file, 48000.0));
    EXPECT_EQ (framesTheFrameworkReads (file), 0);
}

// A disk that fills while recording (a file size limit stands in for it): the file keeps what
// fitted, and its header names exactly that, at every place the disk can run out.
TEST_F (RecorderFixture, AFullDiskLeavesAFileThatSaysExactlyWhatItHolds)
{
    for (const rlim_t limit : { (rlim_t) 30000, (rlim_t) 200003, (rlim_t) 192000 + 104, (rlim_t) 1000000 })
    {
        const auto file = tempWav ("full-" + juce::String ((int64_t) limit) + ".wav");
        {
            ormalix::test::FileSizeLimit full (limit);
            recorder.startRecording (file);
            ASSERT_TRUE (recorder.isRecording());
            frame = 0;
            for (int i = 0; i < 150; ++i)   // 6.4 s, more than any limit here holds
            {
                feed (2048);
                juce::Thread::sleep (1);   // the disk thread keeps up, so no block is dropped
            }
            recorder.stop();
        }

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        ASSERT_GE (bytes.getSize(), 104u) << limit;
        EXPECT_LE (bytes.getSize(), (size_t) limit);
        EXPECT_EQ (fourCC (bytes, 0), "RIFF") << limit;
        EXPECT_EQ (le32 (bytes, 100), bytes.getSize() - 104) << limit;
        EXPECT_EQ (le32 (bytes, 4), bytes.getSize() - 8) << limit;
        EXPECT_EQ (framesTheFrameworkReads (file), (int64_t) (bytes.getSize() - 104) / 4) << limit;
        for (int f = 0; f < (int) (bytes.getSize() - 104) / 4; f += 997)
            ASSERT_EQ ((int16_t) le16 (bytes, 104 + (size_t) f * 4), expected16 (0, f)) << limit << " " << f;
    }
}

TEST_F (RecorderFixture, AnalysisBlockCompletesAt48000AndWaitsForTheAnalysis)
{
    for (int i = 0; i < 23; ++i)
        feed (2048);
    EXPECT_EQ (recorder.blockFill.load(), 47104);
    EXPECT_FALSE (nextBlockReady.load());

    feed (2048); // 896 samples complete the block, the other 1152 are dropped
    EXPECT_TRUE (nextBlockReady.load());
    EXPECT_EQ (recorder.blockFill.load(), 0);
    for (int col : { 0, 47103, 47104, 47999 })
    {
        EXPECT_EQ (dataToProcess2 (0, col), (double) sampleAt (0, col)) << col;
        EXPECT_EQ (dataToProcess2 (1, col), (double) sampleAt (1, col)) << col;
    }

    // While the block waits, nothing changes it.
    const Eigen::MatrixXd waiting = dataToProcess2;
    for (int i = 0; i < 5; ++i)
        feed (2048);
    EXPECT_TRUE (dataToProcess2 == waiting);
    EXPECT_EQ (recorder.blockFill.load(), 0);

    // Released, the next block starts at column 0 with the next device block.
    nextBlockReady.store (false);
    const int64_t first = frame;
    feed (2048);
    EXPECT_EQ (recorder.blockFill.load(), 2048);
    EXPECT_EQ (dataToProcess2 (0, 0), (double) sampleAt (0, first));
}

TEST_F (RecorderFixture, RestartAndRecordingsLeaveTheAnalysisBlockConsistent)
{
    for (int i = 0; i < 10; ++i)
        feed (2048);
    ASSERT_EQ (recorder.blockFill.load(), 20480);

    // A recording in between neither moves nor fills the analysis block.
    recorder.startRecording (tempWav ("between.wav"));
    feed (2048);
    EXPECT_EQ (recorder.blockFill.load(), 20480);
    recorder.stop();
    feed (2048);
    EXPECT_EQ (recorder.blockFill.load(), 22528);

    // After a restart the block holds only what came after it.
    recorder.restartAnalysisBlock();
    EXPECT_EQ (recorder.blockFill.load(), 0);
    const int64_t first = frame;
    while (! nextBlockReady.load())
        feed (2048);
    EXPECT_EQ (dataToProcess2 (0, 0), (double) sampleAt (0, first));
    EXPECT_EQ (dataToProcess2 (1, 47999), (double) sampleAt (1, first + 47999));
}

TEST_F (RecorderFixture, InputsBeyondTheSecondAreIgnored)
{
    const auto file = tempWav ("three.wav");
    recorder.startRecording (file);
    feed (2048, 3);
    recorder.stop();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_EQ (bytes.getSize(), 104u + 2048u * 4u);
    EXPECT_EQ (le16 (bytes, 82), 2u);
    EXPECT_EQ ((int16_t) le16 (bytes, 104 + 4 * 7), expected16 (0, 7));
    EXPECT_EQ ((int16_t) le16 (bytes, 106 + 4 * 7), expected16 (1, 7));

    recorder.restartAnalysisBlock();
    const int64_t first = frame;
    feed (2048, 3);
    EXPECT_EQ (dataToProcess2 (0, 5), (double) sampleAt (0, first + 5));
    EXPECT_EQ (dataToProcess2 (1, 5), (double) sampleAt (1, first + 5));

    // One input only: the missing right channel is silence, in the file and in the block.
    recorder.restartAnalysisBlock();
    feed (2048, 1);
    EXPECT_EQ (dataToProcess2 (1, 5), 0.0);
}

TEST_F (RecorderFixture, SecondStartFinishesTheFirstFile)
{
    const auto a = tempWav ("a.wav"), b = tempWav ("b.wav");
    recorder.startRecording (a);
    for (int i = 0; i < 3; ++i)
        feed (2048);

    recorder.startRecording (b);
    ASSERT_TRUE (recorder.isRecording());
    // The first file is complete the moment the second starts.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (a.loadFileAsData (bytes));
    EXPECT_EQ (bytes.getSize(), 104u + 3u * 2048u * 4u);
    EXPECT_EQ (le32 (bytes, 100), 3u * 2048u * 4u);
    EXPECT_EQ (le32 (bytes, 4), bytes.getSize() - 8);

    feed (2048);
    recorder.stop();
    juce::MemoryBlock second;
    ASSERT_TRUE (b.loadFileAsData (second));
    EXPECT_EQ (le32 (second, 100), 2048u * 4u);
    EXPECT_EQ ((int16_t) le16 (second, 104), expected16 (0, 3 * 2048));
}

TEST_F (RecorderFixture, ExistingFileIsReplacedAndASymlinkItselfRemoved)
{
    const auto target = tempWav ("target.txt");
    ASSERT_TRUE (target.replaceWithText ("keep me"));
    const auto link = tempWav ("link.wav");
    ASSERT_TRUE (target.createSymbolicLink (link, true));

    recorder.startRecording (link);
    feed (2048);
    recorder.stop();

    EXPECT_EQ (target.loadFileAsString(), "keep me");
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (link.getSize(), 104 + 2048 * 4);
}

TEST (AudioRecorder, WithoutARunningDeviceNothingIsRecorded)
{
    AudioRecorder recorder;
    const auto file = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("none.wav");
    recorder.startRecording (file);
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_FALSE (file.exists());

    // A folder that cannot be written likewise gives no recording.
    recorder.deviceRate = 48000.0;
    recorder.startRecording (juce::File ("/proc/ormalix-cannot-write-here.wav"));
    EXPECT_FALSE (recorder.isRecording());

    // A device that stops takes the rate with it.
    recorder.audioDeviceStopped();
    recorder.startRecording (file);
    EXPECT_FALSE (recorder.isRecording());
}

TEST_F (RecorderFixture, CallbackAllocatesNothingInEitherPath)
{
    if (! ormalix::test::allocationsAreCounted)
        GTEST_SKIP() << "the sanitizer's runtime owns operator new here";

    {
        ormalix::test::CountAllocations sanity;
        auto p = std::make_unique<int> (1);
        EXPECT_EQ (sanity.count(), 1);
    }

    {
        ormalix::test::CountAllocations counter;
        for (int i = 0; i < 30; ++i) // fills, completes and then waits
            feed (2048);
        EXPECT_EQ (counter.count(), 0) << "analysis path";
    }
    EXPECT_TRUE (nextBlockReady.load());

    recorder.startRecording (tempWav ("alloc.wav"));
    ASSERT_TRUE (recorder.isRecording());
    {
        ormalix::test::CountAllocations counter;
        for (int i = 0; i < 10; ++i)
            feed (2048);
        feed (2048, 1); // a missing channel is filled with silence, not a new buffer
        EXPECT_EQ (counter.count(), 0) << "recording path";
    }
    recorder.stop();
}

// Runs in a child process only: records from the simulated card until it is killed.
TEST (AudioRecorderCrashChild, RecordsUntilKilled)
{
    const char* path = std::getenv ("ORMALIX_RECORDER_CHILD_WAV");
    if (path == nullptr)
        GTEST_SKIP() << "only run as the child of AudioRecorder.FileKilledMidRecordingStaysReadable";

    auto card = SimulatedSoundCard::install (audioDeviceManager);
    card.setSpeed (2.0);
    AudioRecorder recorder;
    bool connected = false;
    ASSERT_TRUE (ormalix::audio::findAndConnectSoundcard (connected, recorder));
    recorder.startRecording (juce::File (path));
    ASSERT_TRUE (recorder.isRecording());
    juce::Thread::sleep (60000);
}

TEST (AudioRecorder, FileKilledMidRecordingStaysReadable)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("killed.wav");
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    ::setenv ("ORMALIX_RECORDER_CHILD_WAV", file.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray { exe.getFullPathName(), "--gtest_filter=AudioRecorderCrashChild.RecordsUntilKilled" }, 0);
    ::unsetenv ("ORMALIX_RECORDER_CHILD_WAV");
    ASSERT_TRUE (started);

    // Wait for about three seconds of sound on disk, then kill the child mid-recording.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (file.getSize() < 104 + 3 * 192000 && juce::Time::getMillisecondCounter() < deadline && child.isRunning())
        juce::Thread::sleep (20);
    ASSERT_TRUE (child.isRunning());
    ASSERT_TRUE (child.kill());
    child.waitForProcessToFinish (10000);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GE (bytes.getSize(), 104u);
    const uint32_t onDisk = (uint32_t) bytes.getSize() - 104;
    const uint32_t inHeader = le32 (bytes, 100);

    EXPECT_EQ (inHeader % 4, 0u);
    EXPECT_LE (inHeader, onDisk);
    EXPECT_LE (onDisk - inHeader, 192000u) << "the header lags the data by more than a second";
    EXPECT_GE (inHeader, 2u * 192000u);
    EXPECT_EQ (le32 (bytes, 4), inHeader + 96);

    expectPeerReadsTheSamples (file, bytes, inHeader);
}

TEST_F (RecorderFixture, AHeldUpDiskLosesNoTimeAndWritesWhatItCouldNotBufferAsSilence)
{
    const auto file = tempWav ("stalled.wav");
    recorder.startRecording (file);
    ASSERT_TRUE (recorder.isRecording());

    // The disk stands still for 13 seconds of sound: what the FIFO holds is kept, the rest counted.
    int64_t keptBeforeLoss = -1;
    {
        DiskStall stall (recorder.diskThread);
        for (int i = 0; i < 305; ++i)
        {
            feed (2048);
            if (keptBeforeLoss < 0 && recorder.lostFrames.load() > 0)
                keptBeforeLoss = frame - 2048;
        }
    }
    const int64_t stallEnd = frame;
    // Several seconds of stall lose nothing (the figure is in docs/reliability.md).
    EXPECT_GE (keptBeforeLoss, 10 * 48000);
    EXPECT_EQ (recorder.lostFrames.load(), stallEnd - keptBeforeLoss);

    // The disk is back: once it has caught up, blocks land at their own times after the silence.
    for (int i = 0; i < 100; ++i)
    {
        feed (2048);
        juce::Thread::sleep (10);
    }
    const int64_t lostEnd = keptBeforeLoss + recorder.lostFrames.load();
    EXPECT_LT (lostEnd, frame - 40 * 2048);
    EXPECT_NEAR (recorder.lostSeconds(), (double) (lostEnd - keptBeforeLoss) / 48000.0, 1e-9);
    recorder.stop();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto frames = (int64_t) (bytes.getSize() - 104) / 4;
    ASSERT_EQ (frames, frame) << "the file lasts exactly as long as the recording";
    EXPECT_EQ (framesTheFrameworkReads (file), frame);
    auto sampleAtFrame = [&] (int channel, int64_t f) { return (int16_t) le16 (bytes, 104 + (size_t) f * 4 + (size_t) channel * 2); };
    for (int64_t f = 0; f < frame; f += 211)
    {
        const bool lost = f >= keptBeforeLoss && f < lostEnd;
        ASSERT_EQ (sampleAtFrame (0, f), lost ? 0 : expected16 (0, f)) << f;
        ASSERT_EQ (sampleAtFrame (1, f), lost ? 0 : expected16 (1, f)) << f;
    }
    EXPECT_EQ (sampleAtFrame (0, lostEnd), expected16 (0, lostEnd));
    EXPECT_EQ (sampleAtFrame (0, lostEnd - 1), 0);
}

TEST_F (RecorderFixture, FramesLostAtTheVeryEndStillLengthenTheFile)
{
    const auto file = tempWav ("stalled-to-the-end.wav");
    recorder.startRecording (file);
    DiskStall stall (recorder.diskThread);
    for (int i = 0; i < 300; ++i)
        feed (2048);
    ASSERT_GT (recorder.lostFrames.load(), 0);
    stall.end();
    recorder.stop();
    EXPECT_EQ (framesTheFrameworkReads (file), frame);
}
