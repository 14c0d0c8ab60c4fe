#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvortine::tools
{
    /** A short rhythmic test signal at 120 BPM: plucked notes on the beats, ticks between them.
        The same bits on every platform: it is made with nothing but the four basic operations
        (with contraction off, as the whole build has it), which every IEEE 754 machine rounds alike,
        where the C library's sin and exp differ in their last bits between systems. */
    struct DemoSignal
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr juce::int64 length = 48000 * 6;

        /** Writes `numSamples` stereo samples from sample `start` of the signal into `block`. */
        static void fill (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples);
    };
} // namespace halvortine::tools
