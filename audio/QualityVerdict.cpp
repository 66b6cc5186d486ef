/*
 * Gathers the cycles of one quality check into running statistics, turns them into a verdict, and
 * reads the room from the direct sounds kept along the way. resetStatistics starts a check, and
 * each cycle then goes through addCycle and addDirectSound. After the last cycle, chooseVerdict,
 * findRoom and roomAdvice read the finished state, and roomAdvice needs the verdict that
 * chooseVerdict returned. The texts shown to the user are kept here too.
 */
#include "QualityVerdict.h"

#include "hrtf/HarmonicDistortion.h"
#include "hrtf/ReflectionFreeTime.h"

#include <algorithm>

namespace ormalix::audio
{
void QualityCheckState::resetStatistics()
{
    meanSnrDb = 0.0f;
    // Setting cycleCount to 0 is what makes isRunning true again.
    cycleCount = 0;
    peakLevelLeft = peakLevelRight = 0.0f;
    irPeakFirst = irPeakSecond = 0.0f;
    directSounds.clear();
    directSoundsRate = 0.0;
}

void QualityCheckState::addDirectSound (ormalix::hrtf::ChirpSound sound, double rate)
{
    // A silent or unanalysed cycle gives an empty sound, which adds nothing and keeps the stored
    // rate.
    if (sound.left.empty())
        return;
    // A change of rate within a check starts the sounds anew: the estimators take one rate.
    if (rate != directSoundsRate)
        directSounds.clear();
    directSoundsRate = rate;
    directSounds.push_back (std::move (sound));
}

void QualityCheckState::addCycle (const CycleResult& cycle)
{
    peakLevelLeft = std::max (peakLevelLeft, cycle.levelLeft);
    peakLevelRight = std::max (peakLevelRight, cycle.levelRight);
    // The impulse-response peaks are not aggregated, so the balance rule sees only the last
    // cycle's values.
    irPeakFirst = cycle.irPeakFirst;
    irPeakSecond = cycle.irPeakSecond;

    const int p = cycleCount;
    cycleCount = p + 1;
    // Incremental mean of d over the cycles so far. Example: after two cycles with a mean of 18
    // dB, a third d of 24 gives (24 + 2 × 18) / 3 = 20 dB.
    meanSnrDb = (cycle.d + (float) p * meanSnrDb) / (float) (p + 1);
}

Verdict chooseVerdict (const QualityCheckState& s)
{
    const auto warn = juce::Colours::orange;

    // The rules are tried in order and the first that holds wins. Example: levels of 0.003 and
    // 0.004 give rule 1, whatever the rest looks like.
    if (s.peakLevelLeft < 0.005f && s.peakLevelRight < 0.005f)
        return { 1, QualityTexts::levelTooLow, warn };
    if (s.peakLevelLeft > 0.5f || s.peakLevelRight > 0.5f)
        return { 2, QualityTexts::levelTooHigh, warn };
    // Example: peaks of 1.0 and 0.4 give 0.5 > 0.4, so rule 3 applies. Two zero peaks after a
    // silent cycle never trip this rule, so such a cycle falls through to the noise rule instead.
    if (s.irPeakFirst / 2.0f > s.irPeakSecond || s.irPeakSecond / 2.0f > s.irPeakFirst)
        return { 3, QualityTexts::unbalanced, warn };
    if (s.meanSnrDb < 20.0f)
        return { 4, QualityTexts::tooReverberant, warn };
    return { 5, QualityTexts::passed, juce::Colours::lightgreen };
}

RoomFindings findRoom (const QualityCheckState& s)
{
    RoomFindings f;
    // Without direct sounds or a known rate, every finding stays false or 0.
    if (s.directSounds.empty() || ! (s.directSoundsRate > 0.0))
        return f;
    const double rate = s.directSoundsRate;
    const auto free = hrtf::findReflectionFreeTime (s.directSounds, hrtf::reflectionSearchAt (rate), rate);
    f.measured = free.chirpsUsed > 0;
    f.reflectionFound = free.found;
    // The arrival is counted in samples. Example: 240 samples at 48000 Hz is 5 ms.
    f.reflectionFreeMs = 1000.0 * free.arrival / rate;
    const auto distortion = hrtf::estimateHarmonicDistortion (s.directSounds, rate);
    f.distortionMeasured = distortion.measured;
    f.distortionPercent = distortion.percent;
    return f;
}

juce::String roomAdvice (const RoomFindings& f, const Verdict& verdict)
{
    // Too little, clipped or noisy sound: its own verdict says what to do first, and the findings
    // are not to be trusted.
    if (verdict.rule != 3 && verdict.rule != 5)
        return {};
    juce::StringArray sentences;
    if (f.measured && f.reflectionFound && f.reflectionFreeMs < 1000.0 * hrtf::shortReflectionFreeSeconds)
        sentences.add (hrtf::shortReflectionWarning (f.reflectionFreeMs));
    if (f.distortionMeasured && f.distortionPercent > hrtf::highDistortionPercent)
        sentences.add (hrtf::highDistortionWarning (f.distortionPercent));
    return sentences.joinIntoString (" ");
}

namespace QualityTexts
{
const juce::String instructionAfterCheck (
    "Now we will check the audio quality of the recorded signals. First, make sure the sound level of the speakers is as high as possible, while still comfortable to you (for fifteen minutes).\n"
    " \n"
    "Next, direct your head towards the sound source and press the quality check button (and hold your head still for 5s). \n"
    " \n"
    "You may be asked to increase/decrease the volume of the microphone and rerun the quality test, until the volume is okay.\n"
    " \n"
    "If the quality is still insufficient, this may be due to a problem with the in-ear microphones, or the acoustic properties of the room : either the room is too reverberant or there is too much background noise.");

const juce::String levelTooLow (
    "The sound level of the microphones is too low. Make sure the microphones are inserted in the pink microphone input on the USB adapter. If so, increase the volume of the microphones in the audio settings. Rerun the audio check.");

const juce::String levelTooHigh (
    "The sound level of the microphones is too high. Reduce the volume of the microphones in the audio settings, and rerun the audio check.");

const juce::String unbalanced (
    "The sound level of one microphone seems to be significantly lower compared that of the other. Make sure that the microphones are fitted properly in your ears, with the microphones directed outwards. Also make sure that your face is directed towards the sound source, when hitting the audio check button.");

const juce::String tooReverberant (
    "Make sure that the speaker is at the maximum volume that is still comfortable to you. If this is the case, this room is too reverberant and you'll have to find another room");

const juce::String passed ("All audio checks have been successfully passed. You are ready to roll! ");
} // namespace QualityTexts
} // namespace ormalix::audio
