#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

//==============================================================================
/** The parameter IDs hosts store and automate. Every use names one of these, so a typo is a compile
    error and never a missing parameter on the audio thread. */
namespace ParameterIDs
{
    inline constexpr const char* sync = "sync";
    inline constexpr const char* noteValue = "noteValue";
    inline constexpr const char* time = "time";
    inline constexpr const char* feedback = "feedback";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* lpf = "lpf";
    inline constexpr const char* bypass = "bypass";

    /** In host order: the order hosts index them by, which saved projects rely on. */
    inline constexpr std::array<const char*, 7> all { sync, noteValue, time, feedback, mix, lpf, bypass };
} // namespace ParameterIDs

//==============================================================================
/** A tempo-sync note value: its name and its length in quarter-note beats. */
struct NoteValue
{
    const char* name;
    float beats;
};

/** The note values in the index order hosts store for "noteValue": families from short to long,
    triplet, plain, dotted. Never re-sort it by length. The thirds are written as seven-digit
    constants, so a synced time is the same number in every build. */
inline constexpr std::array<NoteValue, 15> noteValues { {
    { "1/32", 0.125f },
    { "1/16T", 0.1666667f },
    { "1/16", 0.25f },
    { "1/16D", 0.375f },
    { "1/8T", 0.3333333f },
    { "1/8", 0.5f },
    { "1/8D", 0.75f },
    { "1/4T", 0.6666667f },
    { "1/4", 1.0f },
    { "1/4D", 1.5f },
    { "1/2T", 1.3333333f },
    { "1/2", 2.0f },
    { "1/2D", 3.0f },
    { "1/1", 4.0f },
    { "2/1", 8.0f },
} };

/** The note-value names, for the parameter's choices and the editor's selector. */
extern const juce::StringArray noteValueChoices;

/** Delay in milliseconds of note value `noteIndex` at `bpm` quarter notes per minute (unbounded). */
float noteValueToMilliseconds (double bpm, int noteIndex) noexcept;

//==============================================================================
/** The seven host parameters, in host order. */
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
