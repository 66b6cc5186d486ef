/*
 * Cuts a path after each slash or backslash, then packs the pieces greedily into newline-separated
 * lines that fit the width in the given font.
 */
#include "WrappedPath.h"

juce::String wrappedPath (const juce::String& path, const juce::Font& font, float width)
{
    // The path's pieces, each ending with its separator.
    juce::StringArray pieces;
    int start = 0;
    for (int i = 0; i < path.length(); ++i)
    {
        if (path[i] == '/' || path[i] == '\\')
        {
            pieces.add (path.substring (start, i + 1));
            start = i + 1;
        }
    }
    if (start < path.length())
        pieces.add (path.substring (start));

    juce::String text, line;
    for (const auto& piece : pieces)
    {
        // The empty-line check places an over-wide piece alone on a line rather than emitting a
        // blank line first.
        if (line.isNotEmpty() && font.getStringWidthFloat (line + piece) > width)
        {
            text << line << "\n";
            line.clear();
        }
        line << piece;
    }
    return text + line;
}
