#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace halvortine::tools
{
    /** A WAV writer on `stream`, which it takes over on success (`stream` is then empty); on failure
        `stream` is left as it was. 32 bits are IEEE float, as JUCE has always written them.
        JUCE 8.0.7 and later replace the factory that took a raw stream pointer with one that takes
        writer options (JUCE 8.0.6, Debian 13's, still has only the old one); this is the one place
        that knows, and it asks for the options' own header rather than a version number. */
    inline std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::OutputStream>& stream, double sampleRate,
                                                                     int numChannels, int bitsPerSample)
    {
        juce::WavAudioFormat wav;

#if __has_include(<juce_audio_formats/format/juce_AudioFormatWriterOptions.h>)
        return wav.createWriterFor (stream, juce::AudioFormatWriterOptions {}
                                                .withSampleRate (sampleRate)
                                                .withNumChannels (numChannels)
                                                .withBitsPerSample (bitsPerSample));
#else
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                                              bitsPerSample, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns it now

        return writer;
#endif
    }
} // namespace halvortine::tools
