#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace halvortine::tools
{
    /** A reader for a WAV, AIFF or FLAC file of one or two channels, with its length bounded by what
        the file really holds. Throws BadInput with the reason when the file cannot be used. */
    std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file);

    /** Whether two names lead to the same file (links included). */
    bool sameFile (const juce::File& a, const juce::File& b);

    /** A short rhythmic test signal at 120 BPM: plucked notes on the beats, ticks between them. */
    struct DemoSignal
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr juce::int64 length = 48000 * 6;

        /** Writes `numSamples` stereo samples from sample `start` of the signal into `block`. */
        static void fill (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples);
    };
} // namespace halvortine::tools
