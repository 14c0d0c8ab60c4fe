#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace halvortine::test
{
    /** A play head that reports a fixed tempo, or a position without one. */
    class FixedTempoPlayHead final : public juce::AudioPlayHead
    {
    public:
        explicit FixedTempoPlayHead (std::optional<double> bpmToReport) : bpm (bpmToReport) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;

            if (bpm)
                info.setBpm (*bpm);

            return info;
        }

        std::optional<double> bpm;
    };

    /** One processor, prepared as a stereo effect, driven the way a host drives it. */
    struct Harness
    {
        explicit Harness (double sampleRate = 44100.0, int blockSize = 512)
        {
            processor.prepareToPlay (sampleRate, blockSize);
        }

        /** Sets a parameter by its plain value, as the editor or a preset would. */
        void set (const char* id, float plainValue)
        {
            auto* param = processor.apvts.getParameter (id);
            ASSERT_NE (param, nullptr) << id;
            param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
        }

        float raw (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

        /** Runs a stereo signal through the processor in blocks; returns the processed copy. */
        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize = 512)
        {
            juce::AudioBuffer<float> output (input);
            juce::MidiBuffer midi;

            for (int start = 0; start < output.getNumSamples(); start += blockSize)
            {
                const int length = juce::jmin (blockSize, output.getNumSamples() - start);
                juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
                processor.processBlock (block, midi);
            }

            return output;
        }

        HalvortineAudioProcessor processor;
    };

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

    /** Deterministic white noise in [-amplitude, amplitude]. */
    inline juce::AudioBuffer<float> noise (int channels, int length, float amplitude = 0.5f, int variant = 1)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        juce::Random random (variant);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    /** Index of the first sample whose magnitude exceeds `threshold`, or -1. */
    inline int firstAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold, int from = 0)
    {
        for (int i = from; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (channel, i)) > threshold)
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
} // namespace halvortine::test
