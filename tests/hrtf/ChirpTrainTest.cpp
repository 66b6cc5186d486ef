#include "HrtfFixtures.h"
#include "hrtf/ChirpTrain.h"
#include "hrtf/HrirWindow.h"
#include "tools/sim/SimulatedRoom.h"

#include <gtest/gtest.h>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
struct Found
{
    hrtf::ChirpTrain train;
    std::vector<double> starts;   // of each chirp's direct sound, samples
};

Found findIn (const juce::AudioBuffer<float>& buffer, double rate)
{
    const auto file = juce::File::createTempFile (".wav");
    EXPECT_TRUE (writeWav (file, buffer, rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    Found found;
    if (reader == nullptr)
        return found;

    const hrtf::ChirpDeconvolver deconvolver (rate);
    const int binSize = (int) std::lround (rate / 1000.0);
    found.train = hrtf::findChirpTrain (deconvolver.envelope (*reader, binSize), binSize / rate);
    for (auto bin : found.train.bins)
    {
        hrtf::ChirpSound s;
        const juce::int64 from = bin * binSize - 480;
        deconvolver.segment (*reader, from, 1200, s.left, s.right);
        found.starts.push_back ((double) (from + hrtf::earlierOnset (s.left, s.right, 72) - (deconvolver.filterLength() - 1)));
    }
    reader.reset();
    file.deleteFile();
    return found;
}

// Each chirp of the train found once, where its truth says. The fixture's earlier (left) ear
// responds 20 samples after the chirp's start.
void expectEveryChirpAtItsStart (const Found& found, const std::vector<double>& truth)
{
    ASSERT_TRUE (found.train.error.empty()) << found.train.error;
    ASSERT_EQ (found.starts.size(), truth.size());
    for (size_t i = 0; i < truth.size(); ++i)
        EXPECT_NEAR (found.starts[i], truth[i] + 20.0, 2.5) << i;
}
} // namespace

// Every chirp found once, at its direct sound, whatever the period, with silence around the
// train, clocks drifting apart and a lost stretch.
TEST (ChirpTrain, FindsEveryChirpOfTrainsWithSilenceDriftAndGaps)
{
    struct Case
    {
        double period, driftPpm;
        int chirps, lostFrom, lostCount;
        double rate = 48000.0;
        double noise = 1.0e-4;
    };
    const Case cases[] = { { 0.1, 0.0, 200, -1, 0 }, { 0.25, 300.0, 120, 40, 12 }, { 1.0, -300.0, 30, 10, 3 },
                           { 0.5, 80.0, 60, 0, 5 }, { 0.2, 0.0, 50, -1, 0, 44100.0 },
                           { 0.3, 0.0, 30, -1, 0, 48000.0, 0.0 } };   // digital silence around and between

    for (const auto& c : cases)
    {
        ChirpTrainRecipe recipe;
        recipe.periodSeconds = c.period;
        recipe.rate = c.rate;
        recipe.noise = c.noise;
        recipe.driftPpm = c.driftPpm;
        recipe.chirps = c.chirps;
        recipe.lostFrom = c.lostFrom;
        recipe.lostCount = c.lostCount;
        recipe.leadSilence = 2.0;
        recipe.tailSilence = 3.0;
        std::vector<double> truth;
        const auto found = findIn (renderChirpTrain (recipe, &truth), recipe.rate);

        SCOPED_TRACE (c.period);
        SCOPED_TRACE (c.rate);
        expectEveryChirpAtItsStart (found, truth);
        EXPECT_NEAR (found.train.periodSeconds, c.period * (1.0 + c.driftPpm * 1e-6), 0.002);
    }
}

// Chirps 26 dB below the rest (a source behind the head) do not stand out as peaks on their own;
// they are found where the train puts them, the first and last ones too.
TEST (ChirpTrain, FindsWeakChirpsWhereTheTrainPutsThem)
{
    ChirpTrainRecipe recipe;
    recipe.chirps = 60;
    recipe.leadSilence = 2.0;
    recipe.tailSilence = 2.0;
    recipe.ears = [] (int c)
    {
        auto e = simpleEars (20, 30, 0.7);
        if (c % 4 == 1 || c < 2 || c >= 58)
            for (auto* ear : { &e.left, &e.right })
                for (auto& v : *ear)
                    v *= 0.05;
        return e;
    };
    std::vector<double> truth;
    expectEveryChirpAtItsStart (findIn (renderChirpTrain (recipe, &truth), recipe.rate), truth);
}

TEST (ChirpTrain, NoiseAloneOrATooSparseTrainHasNoChirps)
{
    ChirpTrainRecipe noise;
    noise.chirps = 0;
    noise.leadSilence = 5.0;
    noise.noise = 0.05;
    EXPECT_FALSE (findIn (renderChirpTrain (noise), noise.rate).train.error.empty());

    ChirpTrainRecipe sparse;                // 2 s apart: slower than any stimulus
    sparse.periodSeconds = 2.0;
    sparse.chirps = 5;
    EXPECT_FALSE (findIn (renderChirpTrain (sparse), sparse.rate).train.error.empty());
}

// The simulated room of the audio check, from dry to very reverberant (a diffuse tail up to three
// times the direct sound, two seconds long): one chirp per period, on the period grid.
TEST (ChirpTrain, FindsTheChirpsOfTheSimulatedRoomsReverberation)
{
    const std::pair<float, double> cases[] = { { 0.0f, 0.25 }, { 0.5f, 0.25 }, { 1.0f, 0.25 }, { 0.5f, 0.1 }, { 1.0f, 1.0 } };
    for (const auto& [reverb, period] : cases)
    {
        SCOPED_TRACE (reverb);
        SCOPED_TRACE (period);
        sim::SimulatedRoomSettings settings;
        settings.reverb = reverb;
        settings.stimulusPeriod = period;
        sim::SimulatedRoom room (settings, 48000.0);
        const int seconds = 20;
        juce::AudioBuffer<float> buffer (2, seconds * 48000);
        room.render (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());

        const auto found = findIn (buffer, 48000.0);
        ASSERT_TRUE (found.train.error.empty()) << found.train.error;
        EXPECT_NEAR (found.train.periodSeconds, period, 0.001);
        // The room delays the left ear by 3 ms; a chirp cut by the end of the file may be missed.
        EXPECT_GE ((int) found.starts.size(), (int) (seconds / period) - 1);
        EXPECT_LE ((int) found.starts.size(), (int) (seconds / period));
        for (size_t i = 0; i < found.starts.size(); ++i)
        {
            const double slots = (found.starts[i] - 144.0) / (period * 48000.0);
            ASSERT_NEAR (slots, std::round (slots), 3.0 / (period * 48000.0)) << i;
        }
    }
}

// The deconvolution's later half on a second reader and thread gives the same envelope as one
// pass (to float rounding: its blocks start elsewhere), and a stop ends both.
TEST (ChirpTrain, EnvelopeInTwoHalvesMatchesOnePass)
{
    ChirpTrainRecipe recipe;
    recipe.chirps = 24;
    const auto file = juce::File::createTempFile (".wav");
    struct Cleanup { juce::File f; ~Cleanup() { f.deleteFile(); } } cleanup { file };
    ASSERT_TRUE (writeWav (file, renderChirpTrain (recipe), recipe.rate));
    juce::WavAudioFormat wav;
    auto open = [&] { return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true)); };
    auto first = open(), second = open();
    ASSERT_TRUE (first != nullptr && second != nullptr);

    const hrtf::ChirpDeconvolver deconvolver (recipe.rate);
    const auto whole = deconvolver.envelope (*first, 48);
    const auto halves = deconvolver.envelope (*first, 48, {}, second.get());
    ASSERT_EQ (halves.size(), whole.size());
    const float peak = *std::max_element (whole.begin(), whole.end());
    ASSERT_GT (peak, 0.0f);
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_NEAR (halves[i], whole[i], 1.0e-5f * peak) << "bin " << i << " of " << whole.size();

    EXPECT_TRUE (deconvolver.envelope (*first, 48, [] (double f) { return f < 0.5; }, second.get()).empty());
}
