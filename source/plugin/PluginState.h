#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The state hosts save in a project: every parameter's plain value, by ID, as XML in JUCE's binary
    wrapper. Reading it trusts nothing: data that is not a state of ours changes nothing. */
namespace PluginState
{
    /** Writes every ranged parameter of `processor` into `destData`. */
    void write (juce::AudioProcessor& processor, juce::MemoryBlock& destData);

    /** Applies a state written by write(): each named parameter with a plain number, clamped to its
        range; unknown IDs and values that are not numbers are skipped. Anything else is ignored. */
    void restore (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);
} // namespace PluginState
