/*
 * Connects the host to the delay engine: it owns the parameter state, applies programs, saves and
 * restores settings, and runs each audio block. A block takes the host's tempo, fills the output
 * channels that have no input, reads the parameters once and, unless bypassed, passes all of it to
 * the engine, which works in place on the host's buffer. Programs and saved states reach the sound
 * only by setting parameters, which the next block picks up. The tempo also goes through an atomic
 * to the editor, which cannot ask the play head itself.
 */
#include "PluginProcessor.h"
#include "PluginState.h"

#include "core/FlushDenormalsToZero.h"
#include "core/Programs.h"
#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
    constexpr int numPrograms = (int) programs.size();
    constexpr float tailSeconds = 2.0f;

    // A choice parameter spreads its indices evenly over 0..1, so the last index is the divisor
    // that normalises one: with five note values, index 2 becomes 2 / 4 = 0.5. The table needs at
    // least two entries for this to work.
    constexpr int lastNoteIndex = (int) noteValues.size() - 1;
} // namespace

//==============================================================================
HalvortineAudioProcessor::HalvortineAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout()),
      parameters (apvts),
      bypassParameter (apvts.getParameter (ParameterIDs::bypass))
{
}

HalvortineAudioProcessor::~HalvortineAudioProcessor() = default;

//==============================================================================
const juce::String HalvortineAudioProcessor::getName() const { return "Halvortine"; }

double HalvortineAudioProcessor::getTailLengthSeconds() const { return tailSeconds; }
bool HalvortineAudioProcessor::acceptsMidi() const { return false; }
bool HalvortineAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* HalvortineAudioProcessor::createEditor()
{
    return new HalvortineAudioProcessorEditor (*this);
}

bool HalvortineAudioProcessor::hasEditor() const { return true; }

bool HalvortineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Any input will do, mono, stereo or wider; the engine's lines follow the stereo output.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

// The pointer is looked up once in the constructor and stays owned by the parameter state.
juce::AudioProcessorParameter* HalvortineAudioProcessor::getBypassParameter() const
{
    return bypassParameter;
}

//==============================================================================
int HalvortineAudioProcessor::getNumPrograms() { return numPrograms; }
int HalvortineAudioProcessor::getCurrentProgram() { return currentProgram; }

void HalvortineAudioProcessor::setCurrentProgram (int index)
{
    // An index outside the table is ignored, leaving both the program number and the parameters as
    // they were.
    if (index < 0 || index >= getNumPrograms())
        return;

    // Stored before the parameters move, so a host that asks for the program while it is being
    // notified already gets the new one.
    currentProgram = index;
    loadPreset (index);
}

const juce::String HalvortineAudioProcessor::getProgramName (int index)
{
    // An index out of range gets the first program's name, so the table is never read past its
    // end.
    return juce::isPositiveAndBelow (index, numPrograms) ? programs[(size_t) index].name : programs[0].name;
}

void HalvortineAudioProcessor::changeProgramName (int, const juce::String&) {}

// Each preset field is optional, and one that is not set leaves its parameter at the present
// value. The host is notified of each write, so its own controls and the editor follow the
// program.
void HalvortineAudioProcessor::loadPreset (int index)
{
    auto writeNormalised = [this] (const char* id, float normalised)
    {
        if (auto* param = apvts.getParameter (id))
            param->setValueNotifyingHost (normalised);
    };

    // Presets store these values in the parameter's own units, while the host interface takes
    // 0..1; the conversion uses the parameter's own range and skew.
    auto writePlain = [this] (const char* id, float plain)
    {
        if (auto* param = apvts.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };

    if (juce::isPositiveAndBelow (index, numPrograms))
    {
        const auto& preset = programs[(size_t) index];

        // This tests whether the preset says anything about sync, not whether sync is on: a stored
        // false still gets in and writes 0.
        if (preset.sync)
            writeNormalised (ParameterIDs::sync, *preset.sync ? 1.0f : 0.0f);
        if (preset.noteValue)
            writeNormalised (ParameterIDs::noteValue, (float) *preset.noteValue / (float) lastNoteIndex);
        if (preset.time)
            writePlain (ParameterIDs::time, *preset.time);
        if (preset.feedback)
            writePlain (ParameterIDs::feedback, *preset.feedback);
        if (preset.mix)
            writePlain (ParameterIDs::mix, *preset.mix);
        if (preset.lpf)
            writePlain (ParameterIDs::lpf, *preset.lpf);
    }

    // Every program starts audible, whatever the bypass switch was.
    writeNormalised (ParameterIDs::bypass, 0.0f);
}

//==============================================================================
void HalvortineAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Only parameter values are saved. The program number is not among them, so restoring a state
    // leaves it unchanged.
    PluginState::write (*this, destData);
}

void HalvortineAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    PluginState::restore (apvts, data, sizeInBytes);
}

//==============================================================================
void HalvortineAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // One line per output channel; a wider input's extra channels pass through untouched.
    engine.prepare (sampleRate, getTotalNumOutputChannels());
}

void HalvortineAudioProcessor::releaseResources() {}

void HalvortineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A long decaying tail sinks into denormals, which multiply the cost of every sample.
    const FlushDenormalsToZero flushDenormals;

    // Done before the bypass check, so the editor's tempo keeps up while the plug-in is bypassed.
    // The channel fill also has to come first, because a bypassed block leaves the buffer as it
    // stands here.
    const auto hostTempo = publishHostTempo();
    fillChannelsWithoutInput (buffer);

    const auto values = readParameters();

    // Returning before the engine runs keeps the delay lines as they are, so echoes held in them
    // resume when bypass is switched off.
    if (values.isBypassed())
        return;

    engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(),
                    blockSettings (values, hostTempo, engine));
}

void HalvortineAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host's bypass, where the format keeps it apart from ours: the input passes unchanged and
    // the lines stay frozen, as with our own switch.
    fillChannelsWithoutInput (buffer);
}

std::optional<double> HalvortineAudioProcessor::publishHostTempo() noexcept
{
    // Stays empty if the host has no play head, gives no position or leaves the tempo out of it.
    // An empty result is published too, so an old tempo does not linger on the display.
    std::optional<double> tempo;

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                tempo = *bpm;

    // The editor's display shows the synced time; the play head is only valid in this call.
    setPublishedTempo (tempo);
    return tempo;
}

void HalvortineAudioProcessor::setPublishedTempo (std::optional<double> bpm) noexcept
{
    // Relaxed order is enough because the number stands alone: no other data has to become visible
    // along with it.
    publishedTempo.store (bpm.value_or (std::numeric_limits<double>::quiet_NaN()), std::memory_order_relaxed);
}

std::optional<double> HalvortineAudioProcessor::getPublishedTempo() const noexcept
{
    // Loaded once into a local, so the value tested is the value returned even if the audio thread
    // stores a new one in between. NaN needs isnan, as it compares unequal even to itself.
    const auto tempo = publishedTempo.load (std::memory_order_relaxed);
    return std::isnan (tempo) ? std::nullopt : std::optional<double> (tempo);
}

// With a mono input and stereo output the range runs from channel 1 up to 2, so only the right
// channel is filled. The leading :: picks the free function; without it the name would find this
// member instead.
void HalvortineAudioProcessor::fillChannelsWithoutInput (juce::AudioBuffer<float>& buffer) const noexcept
{
    // The buffer is as wide as the stereo output, but a channel beyond the input bus holds whatever
    // the host left there.
    ::fillChannelsWithoutInput (buffer.getArrayOfWritePointers(), getTotalNumInputChannels(),
                                juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels()), buffer.getNumSamples());
}

ParameterValues HalvortineAudioProcessor::readParameters() const noexcept
{
    // Values change only between blocks: each is read once here, with one atomic load.
    ParameterValues values;
    values.sync = parameters.sync.load();
    values.noteValue = parameters.noteValue.load();
    values.time = parameters.time.load();
    values.feedback = parameters.feedback.load();
    values.mix = parameters.mix.load();
    values.lpf = parameters.lpf.load();
    values.bypass = parameters.bypass.load();
    return values;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvortineAudioProcessor();
}
