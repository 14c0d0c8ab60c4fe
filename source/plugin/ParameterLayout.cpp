/*
 * Turns the parameter table into the parameters the host sees and gives the audio thread direct
 * access to their values. createParameterLayout makes one JUCE parameter per table row, and the
 * processor's state is constructed from the result. RawParameterValues then looks its values up by
 * ID in that finished state, so it has to be built after it.
 */
#include "ParameterLayout.h"

namespace
{
    juce::StringArray noteValueNames()
    {
        juce::StringArray names;

        for (const auto& note : noteValues)
            names.add (note.name);

        return names;
    }

    // The atomic belongs to the state, so the reference is good only while the state lives. The ID
    // must be in the layout: an unknown one yields null, which the assertion catches in debug
    // builds only.
    const std::atomic<float>& rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return *value;
    }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
    {
        const juce::ParameterID id { spec.id };

        switch (spec.kind)
        {
            case ParameterKind::toggle:
                return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f);
            case ParameterKind::choice:
                // The default is an index into the names, so 3.0 selects the fourth.
                return std::make_unique<juce::AudioParameterChoice> (id, spec.name, noteValueChoices, (int) spec.defaultValue);
            case ParameterKind::number:
                break;
        }

        // Here the default is in the parameter's own units, not normalised to 0..1.
        return std::make_unique<juce::AudioParameterFloat> (id, spec.name,
                                                            juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.step, spec.skew),
                                                            spec.defaultValue);
    }
} // namespace

const juce::StringArray noteValueChoices = noteValueNames();

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // The one choice parameter is the note value: its choices are the note-value table's names.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    for (const auto& spec : parameterSpecs)
        params.push_back (makeParameter (spec));

    return { params.begin(), params.end() };
}

RawParameterValues::RawParameterValues (juce::AudioProcessorValueTreeState& state)
    : sync (rawValue (state, ParameterIDs::sync)),
      noteValue (rawValue (state, ParameterIDs::noteValue)),
      time (rawValue (state, ParameterIDs::time)),
      feedback (rawValue (state, ParameterIDs::feedback)),
      mix (rawValue (state, ParameterIDs::mix)),
      lpf (rawValue (state, ParameterIDs::lpf)),
      bypass (rawValue (state, ParameterIDs::bypass))
{
}
