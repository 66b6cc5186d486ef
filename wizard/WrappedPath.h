#pragma once

#include <juce_graphics/juce_graphics.h>

// A path laid out for a panel of `width` pixels in `font`: broken into lines at its separators
// only, each line as full as fits. A text panel breaks a word that does not fit anywhere in it,
// which cuts a path mid-name; a single name longer than the width stays whole on its line.
juce::String wrappedPath (const juce::String& path, const juce::Font& font, float width);
