/*
 * Tests extraction end to end on measurements whose truth is known. `SmallMeasurement` renders a
 * turning head's chirp train through the crude head's ears, a bare-system recording and the
 * matching orientation log into temporary files. Each test hands these to `hrtf::extractHrtf`,
 * either whole or with one input swapped for a damaged one. It then checks the recovered
 * directions, delays and gains against the truth, or checks that chirps are left out with their
 * reason, that errors are one line, and that a stop leaves no partial result.
 */
#include "HrtfFixtures.h"
#include "hrtf/HeadingCheck.h"
#include "hrtf/HrtfExtraction.h"

#include "support/Percentile.h"

#include <gtest/gtest.h>
#include <unsupported/Eigen/FFT>

#include <algorithm>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
// A small measurement on disk: a turning head, the crude head's ears, the three files.
struct SmallMeasurement
{
    // The three files exist for as long as the measurement does, so each result must be checked
    // before the fixture goes out of scope.
    juce::TemporaryFile wav { ".wav" }, log { ".csv" }, system { ".wav" };
    HeadMotion motion;
    int chirps = 0;

    // `startErrorDeg` is how far to the left of the loudspeaker the user looked at the start; the
    // head starts at yaw 20 and turns at `yawRate` after two still seconds.
    explicit SmallMeasurement (double startErrorDeg, double seconds = 60.0, double yawRate = 30.0, double rate = 48000.0)
        : motion (turningHead (20.0, yawRate))
    {
        ChirpTrainRecipe recipe;
        recipe.rate = rate;
        recipe.leadSilence = 0.5;
        recipe.tailSilence = 0.5;
        // One second goes to lead and tail silence: 60 s gives 59 / 0.25 = 236 chirps, 12 s gives
        // 44, the count the poor-SNR error message names.
        recipe.chirps = chirps = (int) ((seconds - 1.0) / recipe.periodSeconds);
        // The lambda reads `motion` through `this`, which the initialiser list has already set.
        // `recipe` is copied before `ears` is assigned, so chirp c's ears follow the head at its
        // start time, lead + c × period.
        recipe.ears = [this, recipe, startErrorDeg] (int c)
        {
            return earsFacing (trueLoudspeaker (motion, recipe.leadSilence + c * recipe.periodSeconds, startErrorDeg));
        };
        EXPECT_TRUE (writeWav (wav.getFile(), renderChirpTrain (recipe), recipe.rate));

        // Same rate, period and wall reflection, but no head: equal ears at 60 samples, which the
        // extraction uses to equalise the system away.
        ChirpTrainRecipe bare = recipe;
        bare.chirps = 30;
        bare.ears = [] (int) { return simpleEars (60, 60, 1.0); };
        EXPECT_TRUE (writeWav (system.getFile(), renderChirpTrain (bare), bare.rate));

        // Half a second longer than the recording, so the log covers every chirp.
        EXPECT_TRUE (log.getFile().replaceWithText (orientationLogText (motion, seconds + 0.5)));
    }

    hrtf::ExtractionInputs inputs() const { return { wav.getFile(), log.getFile(), system.getFile(), std::nullopt }; }
};
} // namespace

// Directions against the motion's truth, ITDs against the crude head's, and the reference
// corrected when the user did not quite face the loudspeaker at the start.
TEST (HrtfExtraction, RecoversDirectionsAndDelaysOfAKnownMeasurement)
{
    // Each pair is (start error in degrees, sample rate).
    const std::pair<double, double> cases[] = { { 0.0, 48000.0 }, { 20.0, 48000.0 }, { 0.0, 44100.0 } };
    for (const auto& [startError, rate] : cases)
    {
        SCOPED_TRACE (startError);
        SCOPED_TRACE (rate);
        SmallMeasurement m (startError, 60.0, 30.0, rate);
        const auto result = hrtf::extractHrtf (m.inputs());
        ASSERT_TRUE (result.ok) << result.error;

        EXPECT_EQ (result.chirpsFound(), m.chirps);
        // More than nine chirps in ten must survive the speed and SNR checks.
        EXPECT_GT (result.chirpsUsed(), m.chirps * 9 / 10);
        EXPECT_NEAR (result.periodSeconds, 0.25, 0.001);
        EXPECT_NEAR (result.headingCorrectionDeg, startError, 3.0);
        EXPECT_GE (result.windowMs, 2.5);
        EXPECT_LT (result.windowMs, 6.5);   // 0.5 ms lead, then up to the wall 6 ms after the onset

        std::vector<double> directionErrors;
        for (const auto& c : result.chirps)
            if (c.used)
                directionErrors.push_back (headframe::degreesBetween ({ c.azimuthDeg, c.elevationDeg },
                                                         trueLoudspeaker (m.motion, c.timeSeconds, startError)));
        EXPECT_LT (percentile (directionErrors, 0.5), 2.0);
        EXPECT_LT (percentile (directionErrors, 0.95), 5.0);

        // The crude head's ears are the bare system's response, delayed and scaled: after the
        // equalisation each ear is flat at its gain from 300 Hz to 16 kHz.
        std::vector<double> itdErrors, magnitudeErrors;
        ASSERT_FALSE (result.set.hrirs.empty());
        Eigen::FFT<double> fft;
        for (const auto& h : result.set.hrirs)
        {
            // The same lateral factor `earsFacing` used to scale each ear, so the expected gain
            // follows from it.
            const double lateral = std::sin (h.azimuthDeg * hrtfPi / 180.0) * std::cos (h.elevationDeg * hrtfPi / 180.0);
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& x = ear == 0 ? h.left : h.right;
                std::vector<double> padded (512, 0.0);
                std::copy (x.begin(), x.end(), padded.begin());
                std::vector<std::complex<double>> spectrum;
                fft.fwd (spectrum, padded);
                // Left gets 1 + 0.3 × lateral and right 1 − 0.3 × lateral: at lateral 1 that is
                // +2.28 dB and −3.10 dB.
                const double gainDb = 20.0 * std::log10 (ear == 0 ? 1.0 + 0.3 * lateral : 1.0 - 0.3 * lateral);
                // Bins 4 to 170 of the 512-point transform: ceil(3.2) to floor(170.67).
                for (int k = (int) std::ceil (300.0 * 512 / 48000.0); k <= (int) (16000.0 * 512 / 48000.0); ++k)
                    magnitudeErrors.push_back (std::abs (20.0 * std::log10 (std::abs (spectrum[(size_t) k])) - gainDb));
            }

            ASSERT_GE (h.left.size(), 256u);
            const auto ears = earsFacing ({ h.azimuthDeg, h.elevationDeg });
            // Index of the first non-zero sample of the ideal ear response. At lateral 1 the shift
            // is 14, giving onsets 46 and 74, a true ITD of 28 samples (0.583 ms at 48 kHz).
            const auto onset = [] (const std::vector<double>& e) { return (double) (std::find_if (e.begin(), e.end(), [] (double v) { return v != 0.0; }) - e.begin()); };
            const double truth = (onset (ears.right) - onset (ears.left)) / rate;
            itdErrors.push_back (std::abs (hrtf::interauralTimeDifference (h.left, h.right, 48000.0) - truth));
        }
        EXPECT_LT (percentile (itdErrors, 0.5), 25.0e-6);
        EXPECT_LT (percentile (magnitudeErrors, 0.5), 1.0);
        EXPECT_LT (percentile (magnitudeErrors, 0.95), 3.0);
    }
}

// Chirps taken while the head turned faster than the wizard allows, or below the SNR asked for,
// are left out and say why; the rest are used.
TEST (HrtfExtraction, LeavesOutFastTurnsAndPoorSoundWithTheirReason)
{
    struct Case
    {
        double yawRate, minSnrDb;
        hrtf::LeftOutReason reason;
    };
    // The first case turns too fast while its SNR floor is low; the second asks for more SNR than
    // any chirp reaches.
    const Case cases[] = { { 70.0, 10.0, hrtf::LeftOutReason::turnedTooFast }, { 30.0, 60.0, hrtf::LeftOutReason::poorSnr } };

    for (const auto& c : cases)
    {
        // 12 s gives 44 chirps, the first ones during the 2 s the head keeps still.
        SmallMeasurement m (0.0, 12.0, c.yawRate);
        auto inputs = m.inputs();
        inputs.minSnrDb = c.minSnrDb;
        const auto result = hrtf::extractHrtf (inputs);

        int leftOut = 0, usedWhileStill = 0;
        for (const auto& chirp : result.chirps)
        {
            leftOut += chirp.reason == c.reason ? 1 : 0;
            // Chirps before 1.9 s were taken while the head was still, so even the fast-turning
            // case must use them.
            usedWhileStill += chirp.used && chirp.timeSeconds < 1.9 ? 1 : 0;
            // A chirp is used exactly when it has no reason to be left out.
            EXPECT_EQ (chirp.used, chirp.reason == hrtf::LeftOutReason::none);
        }
        if (c.minSnrDb > 50.0)
        {
            // Nothing left to use: said in one line, with no partial result.
            EXPECT_FALSE (result.ok);
            EXPECT_TRUE (result.chirps.empty());
            EXPECT_NE (result.error.find ("none of the 44 chirps could be used: 44 with a poor signal-to-noise ratio"),
                       std::string::npos) << result.error;
        }
        else
        {
            ASSERT_TRUE (result.ok) << result.error;
            EXPECT_GT (usedWhileStill, 4);             // the still start is kept
            // More than three quarters of the chirps found must carry the case's reason.
            EXPECT_GT (leftOut, result.chirpsFound() * 3 / 4) << hrtf::leftOutReasonWords (c.reason);
        }
    }
}

TEST (HrtfExtraction, BadInputIsOneLineAndNoResult)
{
    SmallMeasurement m (0.0, 20.0);
    // A path in the temp directory that is never created.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("nothing-here.wav");
    juce::TemporaryFile mono (".wav"), shortLog (".csv"), noise (".wav");
    juce::AudioBuffer<float> one (1, 48000);
    one.clear();
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (mono.getFile());
        // The stream is released only once the writer exists; the writer is destroyed at the end
        // of the block, before any extraction reads the file.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (one, 0, one.getNumSamples());
    }
    // 5 s of log against a 20 s recording.
    shortLog.getFile().replaceWithText (orientationLogText (m.motion, 5.0));
    ChirpTrainRecipe quiet;
    // 20 s of lead silence with noise and no chirp.
    quiet.chirps = 0;
    quiet.leadSilence = 20.0;
    writeWav (noise.getFile(), renderChirpTrain (quiet), 48000.0);

    struct Case
    {
        hrtf::ExtractionInputs inputs;
        const char* says;
    };
    // The last case hands the WAV in as the log, so parsing fails at its first line.
    const Case cases[] = {
        { { missing, m.log.getFile(), m.system.getFile(), std::nullopt }, "does not exist" },
        { { mono.getFile(), m.log.getFile(), m.system.getFile(), std::nullopt }, "it needs 2" },
        { { m.wav.getFile(), shortLog.getFile(), m.system.getFile(), std::nullopt }, "covers 5 s of the 20 s" },
        { { noise.getFile(), m.log.getFile(), m.system.getFile(), std::nullopt }, "no chirps" },
        { { m.wav.getFile(), m.wav.getFile(), m.system.getFile(), std::nullopt }, "orientation log's line 1" },
    };
    for (const auto& c : cases)
    {
        const auto result = hrtf::extractHrtf (c.inputs);
        EXPECT_FALSE (result.ok);
        EXPECT_NE (result.error.find (c.says), std::string::npos) << result.error;
        // Each error stays on a single line.
        EXPECT_EQ (result.error.find ('\n'), std::string::npos);
    }

    // A stop at any stage is a stop, not an error, and leaves no part of a result.
    for (const double at : { 0.0, 0.3, 0.85, 0.95 })
    {
        // The callback returns whether to go on: `f < at` stops at the first report at or past
        // `at`, and at 0 at the very first.
        const auto stopped = hrtf::extractHrtf (m.inputs(), [at] (double f, const juce::String&) { return f < at; });
        EXPECT_FALSE (stopped.ok) << at;
        EXPECT_TRUE (stopped.stopped) << at;
        EXPECT_EQ (stopped.error, "") << at;
        EXPECT_TRUE (stopped.chirps.empty()) << at;
    }
}

// A log whose copy was interrupted mid-line is used up to its last whole line, and says so.
TEST (HrtfExtraction, ALogCutMidLineIsUsedWithAWarning)
{
    SmallMeasurement m (0.0, 12.0);
    const auto text = m.log.getFile().loadFileAsString();
    juce::TemporaryFile cut (".csv");
    ASSERT_TRUE (cut.getFile().replaceWithText (text.dropLastCharacters (40)));
    auto inputs = m.inputs();
    inputs.orientationLog = cut.getFile();

    const auto result = hrtf::extractHrtf (inputs);
    ASSERT_TRUE (result.ok) << result.error;
    // Trimming the trailing newline makes the line count equal the number of the last, cut line,
    // which the one warning must name and end with a full stop.
    const auto lines = juce::StringArray::fromLines (text.trimEnd()).size();
    const auto warned = std::count_if (result.warnings.begin(), result.warnings.end(), [lines] (const std::string& w)
                                       { return w.find ("line " + std::to_string (lines) + ") was cut off") != std::string::npos && w.back() == '.'; });
    EXPECT_EQ (warned, 1);
}
