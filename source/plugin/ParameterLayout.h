#pragma once

#include "core/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The note-value names, for the parameter's choices and the editor's selector. */
extern const juce::StringArray noteValueChoices;

/** The seven host parameters as JUCE's parameter state holds them, made from the parameter table. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The plain values the audio thread reads, looked up once when the processor is built. */
struct RawParameterValues
{
    explicit RawParameterValues (juce::AudioProcessorValueTreeState& state);

    const std::atomic<float>& sync;
    const std::atomic<float>& noteValue;
    const std::atomic<float>& time;
    const std::atomic<float>& feedback;
    const std::atomic<float>& mix;
    const std::atomic<float>& lpf;
    const std::atomic<float>& bypass;
};
