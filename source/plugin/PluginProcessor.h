#pragma once

#include "ParameterLayout.h"

#include "core/BlockSettings.h"
#include "core/DelayEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <optional>

//==============================================================================
/** Halvortine: a stereo delay whose echoes are low-passed inside the feedback loop. The processor is
    the host's side of it: buses, parameters, programs, saved state and the play head; the echo
    itself is the DelayEngine's. */
class HalvortineAudioProcessor : public juce::AudioProcessor
{
public:
    HalvortineAudioProcessor();
    ~HalvortineAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    /** The plug-in's own "bypass", so a host shows one Bypass switch and its button moves ours. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** The host tempo the audio thread saw in its latest block, if the host reported one.
        Safe to call from any thread: the play head itself is only valid inside processBlock. */
    std::optional<double> getPublishedTempo() const noexcept;

    /** Publishes a host tempo for the editor's display. processBlock does it for every block; an
        editor whose processor never plays (an LV2 UI, which hears the host only through ports)
        is told the tempo this way. */
    void setPublishedTempo (std::optional<double> bpm) noexcept;

    /** Capacity of the delay memory in samples (0 before the first prepareToPlay). */
    int getMaxDelaySamples() const noexcept { return engine.getCapacity(); }

private:
    // Hosts may change and query the program from the message thread or the audio thread.
    std::atomic<int> currentProgram { 0 };

public:
    /** The parameter state: the engine, the editor and the presets all go through it. */
    juce::AudioProcessorValueTreeState apvts;

private:
    void loadPreset (int index);
    std::optional<double> publishHostTempo() noexcept;
    void fillChannelsWithoutInput (juce::AudioBuffer<float>& buffer) const noexcept;
    ParameterValues readParameters() const noexcept;

    const RawParameterValues parameters;
    juce::AudioProcessorParameter* const bypassParameter;
    DelayEngine engine;

    // NaN means "no tempo"; a double atomic is lock-free on every platform we ship.
    std::atomic<double> publishedTempo { std::numeric_limits<double>::quiet_NaN() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvortineAudioProcessor)
};
