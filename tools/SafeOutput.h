#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace halvortine::tools
{
    /** The output WAV, written beside OUT under a hidden name and renamed to OUT only when complete:
        a failed or interrupted run never leaves half a file and never touches an existing OUT.
        While it lives, SIGINT, SIGTERM and SIGHUP delete the partial file before the process ends. */
    class SafeOutput
    {
    public:
        /** Throws BadInput if OUT cannot be a file, Failed if the file cannot be created. */
        SafeOutput (const juce::File& out, double sampleRate, int bitsPerSample);
        ~SafeOutput();

        /** Appends `numSamples` frames of `block`; throws Failed if the disk refuses them. */
        void write (const juce::AudioBuffer<float>& block, int numSamples);

        /** Closes the file and moves it to OUT; throws Failed if that cannot be done. */
        void commit();

        SafeOutput (const SafeOutput&) = delete;
        SafeOutput& operator= (const SafeOutput&) = delete;

    private:
        class InterruptGuard;

        juce::File target;
        juce::TemporaryFile temp;
        std::unique_ptr<InterruptGuard> interruptGuard;
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };
} // namespace halvortine::tools
