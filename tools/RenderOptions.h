#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace halvortine::tools
{
    /** A problem with what the user asked for: one line on stderr, exit code 2. */
    struct BadInput
    {
        juce::String message;
    };

    /** A failure while producing the output (disk full, say): exit code 1. */
    struct Failed
    {
        juce::String message;
    };

    /** What the command line asked for. */
    struct RenderOptions
    {
        juce::StringArray positional;
        std::optional<juce::String> preset, snapshot;
        std::vector<juce::String> sets;
        std::optional<double> bpm;
        std::optional<double> tailSeconds; // empty: until the echoes have died away
        int blockSize = 512;
        bool list = false, demo = false, floatOutput = false, help = false;
    };

    /** The --help text. */
    extern const char* const usage;

    /** Reads the arguments; throws BadInput for anything it cannot use. */
    RenderOptions parseArguments (int argc, char** argv);

    /** A finite decimal number, the whole text of it; nothing otherwise. */
    std::optional<double> parseNumber (const juce::String& text);

    /** Whether a finite number has no fractional part. */
    bool isWholeNumber (double value) noexcept;
} // namespace halvortine::tools
