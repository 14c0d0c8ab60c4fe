#pragma once

#include "plugin/PluginProcessor.h"

namespace halvortine::tools
{
    /** Picks a factory program by name (any case) or index, as a host's program menu does. */
    void applyPreset (HalvortineAudioProcessor& processor, const juce::String& nameOrIndex);

    /** Sets one parameter from "ID=VALUE" in plain units (on/off, a note name or index, a number in
        range), through its normalised value as a host does. */
    void applySet (HalvortineAudioProcessor& processor, const juce::String& assignment);

    /** Prints the parameters with their current and default values and ranges, and the programs. */
    void printList (HalvortineAudioProcessor& processor);
} // namespace halvortine::tools
