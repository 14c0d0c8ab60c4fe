#pragma once

#include <array>
#include <cstddef>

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

/** Delay in milliseconds of note value `noteIndex` at `bpm` quarter notes per minute (unbounded). */
float noteValueToMilliseconds (double bpm, int noteIndex) noexcept;

//==============================================================================
/** How a parameter holds its value: a switch (0 or 1), an index into a list of choices, or a
    number on a range. */
enum class ParameterKind
{
    toggle,
    choice,
    number
};

/** One host parameter as every format shows it. A value is clamped to [minimum, maximum] and snaps
    to the nearest whole `step` above the minimum; `skew` shapes the range a knob or a host's
    normalised value sweeps (below 1 gives the low end more of it). */
struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float minimum, maximum, step, skew, defaultValue;
};

/** The seven host parameters, in host order (the order of ParameterIDs::all). The plug-in formats
    and the bundle's descriptions are all built from this one table. */
inline constexpr std::array<ParameterSpec, 7> parameterSpecs { {
    { ParameterIDs::sync, "Tempo Sync", ParameterKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { ParameterIDs::noteValue, "Note Value", ParameterKind::choice, 0.0f, (float) (noteValues.size() - 1), 1.0f, 1.0f, 8.0f }, // "1/4"
    { ParameterIDs::time, "Time (ms)", ParameterKind::number, 1.0f, 2000.0f, 0.01f, 0.3f, 450.0f },
    { ParameterIDs::feedback, "Feedback", ParameterKind::number, 0.0f, 0.95f, 0.001f, 1.0f, 0.35f },
    { ParameterIDs::mix, "Mix", ParameterKind::number, 0.0f, 1.0f, 0.001f, 1.0f, 0.35f },
    { ParameterIDs::lpf, "Tone LPF (Hz)", ParameterKind::number, 1000.0f, 18000.0f, 1.0f, 0.3f, 8000.0f },
    { ParameterIDs::bypass, "Bypass", ParameterKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
} };

/** The value a parameter holds once a host sets it to `plain`: clamped to its range and snapped to
    its step, by way of the normalised value every format keeps, as JUCE's parameters compute it
    (so a value set through a port is the same to the bit as one set through JUCE). */
float legalValue (const ParameterSpec& spec, float plain) noexcept;

namespace detail
{
    constexpr bool specsInHostOrder()
    {
        for (size_t i = 0; i < parameterSpecs.size(); ++i)
            if (parameterSpecs[i].id != ParameterIDs::all[i])
                return false;

        return parameterSpecs.size() == ParameterIDs::all.size();
    }
} // namespace detail

static_assert (detail::specsInHostOrder(), "the parameter table must list the parameters in host order");
