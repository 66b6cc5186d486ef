#pragma once

#include <juce_core/juce_core.h>

namespace ormalix::test
{
// A new empty folder under the temporary directory, removed with all it holds when this goes.
// A fixture can inherit it to have `folder` and `path (name)` at hand.
struct TempFolder
{
    juce::File folder = juce::File::createTempFile ("ormalix");

    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    juce::String path() const { return folder.getFullPathName(); }
    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }
};
} // namespace ormalix::test
