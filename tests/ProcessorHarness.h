#pragma once

#include "plugin/PluginProcessor.h"
#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace halvortine::test
{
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
            processInBlocks (processor, output, blockSize);
            return output;
        }

        HalvortineAudioProcessor processor;
    };
} // namespace halvortine::test
