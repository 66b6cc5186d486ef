#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Vertical bar meters: a grey scale with a bar growing from the bottom, white below the
// threshold and red from it on. The owner sets value and threshold and repaints.
class VerticalMeter : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    float value = 0.0f;
    float threshold = 0.0f;

protected:
    explicit VerticalMeter (float fullScaleOfBar) noexcept : barFullScale (fullScaleOfBar) {}

private:
    const float barFullScale;
};

// Peak level of a block, linear; full scale 0.75.
class VerticalLevelMeter : public VerticalMeter
{
public:
    static constexpr float fullScale = 0.75f;
    VerticalLevelMeter() noexcept : VerticalMeter (fullScale) {}
};

// Direct-to-noise difference in dB; full scale 60.
class VerticalSNRMeter : public VerticalMeter
{
public:
    static constexpr float fullScale = 60.0f;
    VerticalSNRMeter() noexcept : VerticalMeter (fullScale) {}
};
