/*
 * Defines the parameters hosts see and gives the audio code direct access to their values.
 * createParameterLayout builds them for the state object, and RawParameterValues then looks up
 * each one's atomic in that object, so the state must be built first and outlive it. The note
 * table supplies both the menu names and the beat lengths, so one index serves both.
 */
#include "Parameters.h"

namespace
{
    juce::StringArray noteValueNames()
    {
        juce::StringArray names;

        for (const auto& note : noteValues)
            names.add (note.name);

        return names;
    }

    // jassert is gone in release builds, so the ID must be one the layout contains.
    const std::atomic<float>& rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return *value;
    }
} // namespace

// Filled during static initialisation, so createParameterLayout must not run from another file's
// static initialiser.
const juce::StringArray noteValueChoices = noteValueNames();

float noteValueToMilliseconds (double bpm, int noteIndex) noexcept
{
    // Single precision, quotient first: the engine and the display must agree to the last bit.
    // The parameter keeps the index in the table; the bound only guards the array read.
    const auto index = (size_t) juce::jlimit (0, (int) noteValues.size() - 1, noteIndex);
    // At 120 bpm a beat is 500 ms, so index 5 ("1/8", 0.5 beats) gives 250 ms.
    return (60000.0f / (float) bpm) * noteValues[index].beats;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    constexpr int defaultNoteValue = 8; // "1/4"

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    // Hosts index parameters by the order they are added, which must match ParameterIDs::all.
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIDs::sync }, "Tempo Sync", false));
    params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParameterIDs::noteValue }, "Note Value",
                                                                    noteValueChoices, defaultNoteValue));
    // The 0.3 skew puts about 199 ms at the middle of the knob.
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParameterIDs::time }, "Time (ms)",
                                                                   Range (1.0f, 2000.0f, 0.01f, 0.3f), 450.0f));
    // Stays below 1 so that echoes die away.
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParameterIDs::feedback }, "Feedback",
                                                                   Range (0.0f, 0.95f, 0.001f, 1.0f), 0.35f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParameterIDs::mix }, "Mix",
                                                                   Range (0.0f, 1.0f, 0.001f, 1.0f), 0.35f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParameterIDs::lpf }, "Tone LPF (Hz)",
                                                                   Range (1000.0f, 18000.0f, 1.0f, 0.3f), 8000.0f));
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIDs::bypass }, "Bypass", false));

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
