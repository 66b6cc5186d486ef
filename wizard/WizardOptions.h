#pragma once

#include "WizardClock.h"

#include <juce_core/juce_core.h>

// What the wizard takes from outside at construction. The defaults are the real program's;
// the demo and the tests point the search at their own pseudo-terminals and bring their own time.
struct WizardOptions
{
    // Where the head tracker is searched, and how long each candidate is probed.
    juce::String serialDeviceFolder { "/dev" };
    int serialProbeWaitMs = 2000;

    // The wizard's one source of time (tests run long recordings in accelerated time).
    WizardClock clock;

    // False leaves the 50 ms timer stopped: a test then gives every tick itself, since a real
    // tick in between would decide the same posted click a second time.
    bool runTimer = true;
};
