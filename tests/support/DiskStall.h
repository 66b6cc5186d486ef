#pragma once

#include <juce_core/juce_core.h>

namespace ormalix::test
{
// Holds a recorder's disk thread up from construction until end(), as a disk that does not
// answer would: a client of the same time-slice thread that does not return.
struct DiskStall : juce::TimeSliceClient
{
    explicit DiskStall (juce::TimeSliceThread& t) : thread (t)
    {
        thread.addTimeSliceClient (this);
        entered.wait (5000);
    }
    ~DiskStall() override { end(); }

    void end()
    {
        released.signal();
        thread.removeTimeSliceClient (this);
    }

    int useTimeSlice() override
    {
        entered.signal();
        released.wait (-1);
        return 1000;
    }

    juce::TimeSliceThread& thread;
    juce::WaitableEvent entered, released { true };
};
} // namespace ormalix::test
