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
} // namespace halvortine::tools
