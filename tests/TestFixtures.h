#pragma once

// Signals, an echo finder, a block loop and a play head for every test and benchmark program. It
// knows nothing of the plug-in's classes, so the host tests, which load the built bundles and must
// not link the plug-in's code, share it as well.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace halvortine::test
{
    /** Deterministic white noise in [-amplitude, amplitude]; `seed` picks the sequence. */
    inline juce::AudioBuffer<float> noise (int channels, int length, float amplitude = 0.5f, int seed = 1)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        juce::Random random (seed);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    /** A stereo buffer of `length` samples with a unit impulse at `at` on the chosen channels. */
    inline juce::AudioBuffer<float> impulse (int length, int at = 0, bool left = true, bool right = true)
    {
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();

        if (left)
            buffer.setSample (0, at, 1.0f);
        if (right)
            buffer.setSample (1, at, 1.0f);

        return buffer;
    }

    /** Index of the first sample from `from` on whose magnitude exceeds `threshold`, or -1: where an
        echo arrives. */
    inline int firstAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold, int from = 0)
    {
        for (int i = from; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (channel, i)) > threshold)
                return i;

        return -1;
    }

    /** Index of the last sample whose magnitude reaches `threshold` in any channel, or -1. */
    inline int lastAtOrAbove (const juce::AudioBuffer<float>& buffer, float threshold)
    {
        for (int i = buffer.getNumSamples(); --i >= 0;)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                if (std::abs (buffer.getSample (ch, i)) >= threshold)
                    return i;

        return -1;
    }

    inline bool allFinite (const juce::AudioBuffer<float>& buffer, int from = 0)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = from; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;

        return true;
    }

    inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
    {
        return a.getNumSamples() == b.getNumSamples()
               && std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) == 0;
    }

    /** Runs `audio` through `processor` in place, in blocks of `blockSize` (the last one shorter), as a
        host's audio thread does. Works for our processor and for a loaded plug-in instance alike. */
    inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                            juce::jmin (blockSize, audio.getNumSamples() - start));
            midi.clear();
            processor.processBlock (block, midi);
        }
    }

    /** A host's play head that reports a tempo, or a position without one; the tempo may change
        between blocks. */
    class TempoPlayHead final : public juce::AudioPlayHead
    {
    public:
        explicit TempoPlayHead (std::optional<double> bpmToReport = std::nullopt)
            : bpm (bpmToReport)
        {
        }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;

            if (bpm)
                info.setBpm (*bpm);

            return info;
        }

        std::optional<double> bpm;
    };
} // namespace halvortine::test
