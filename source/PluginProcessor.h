#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

//==============================================================================
/** Names of the tempo-sync note values, in the index order hosts store for "noteValue". */
extern const juce::StringArray noteValueChoices;

/** Length of each note value in quarter-note beats, in the order of noteValueChoices.
    The thirds are written as seven-digit constants, so a synced time is the same number in every build. */
inline constexpr std::array<float, 15> noteValueBeats {
    0.125f, 0.1666667f, 0.25f, 0.375f, 0.3333333f, 0.5f, 0.75f, 0.6666667f,
    1.0f, 1.5f, 1.3333333f, 2.0f, 3.0f, 4.0f, 8.0f
};

/** Delay in milliseconds of note value `noteIndex` at `bpm` quarter notes per minute (unbounded). */
float noteValueToMilliseconds (double bpm, int noteIndex) noexcept;

//==============================================================================
/** Halvortine: a stereo delay whose echoes are low-passed inside the feedback loop. */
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
    /** The seven host parameters, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Capacity of each delay line in samples: three seconds at `sampleRate`. */
    static int delayCapacityFor (float sampleRate) noexcept;

    /** The delay the lines play for `timeMs`, bounded to 1 … `capacity` samples. */
    static float delayInSamples (float timeMs, float sampleRate, int capacity) noexcept;

    /** Butterworth low-pass coefficients {b0, b1, b2, a1, a2} (a0 = 1) for the tone filter. */
    static std::array<float, 5> toneCoefficients (float cutoffHz, float sampleRate) noexcept;

    /** The host tempo the audio thread saw in its latest block, if the host reported one.
        Safe to call from any thread: the play head itself is only valid inside processBlock. */
    std::optional<double> getPublishedTempo() const noexcept;

    /** Capacity of the current delay lines in samples (0 before the first prepareToPlay). */
    int getMaxDelaySamples() const noexcept { return maxDelaySamples; }

private:
    // Hosts may change and query the program from the message thread or the audio thread.
    std::atomic<int> currentProgram { 0 };

public:
    /** The parameter state: the engine, the editor and the presets all go through it. */
    juce::AudioProcessorValueTreeState apvts;

private:
    using DelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    void loadPreset (int index);
    std::optional<double> readHostTempo() const;
    void fillChannelsWithoutInput (juce::AudioBuffer<float>& buffer) const noexcept;

    juce::AudioProcessorParameter* const bypassParameter;

    std::vector<DelayLine> delayLines;
    std::vector<juce::dsp::IIR::Filter<float>> toneFilters;
    float currentSampleRate = 44100.0f;
    int maxDelaySamples = 0;

    // NaN means "no tempo"; a double atomic is lock-free on every platform we ship.
    std::atomic<double> publishedTempo { std::numeric_limits<double>::quiet_NaN() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvortineAudioProcessor)
};
