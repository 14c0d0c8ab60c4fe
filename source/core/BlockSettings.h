#pragma once

#include "DelayEngine.h"
#include "Parameters.h"

#include <cstddef>
#include <optional>

//==============================================================================
/** The parameters' plain values as a format read them for one block: each read once, so a value
    never changes within a block. */
struct ParameterValues
{
    float sync = defaultOf (0), noteValue = defaultOf (1), time = defaultOf (2), feedback = defaultOf (3), mix = defaultOf (4),
          lpf = defaultOf (5), bypass = defaultOf (6);

    bool isBypassed() const noexcept { return bypass > 0.5f; }

    /** The value of parameter `index` in host order (the order of ParameterIDs::all). */
    float& operator[] (size_t index) noexcept;

private:
    static constexpr float defaultOf (size_t index) { return parameterSpecs[index].defaultValue; }
};

/** What the engine does in a block with these values, at `hostTempo` (if the host reports one) on
    an engine prepared for `engine`'s rate and memory. With sync on and a tempo, the note value sets
    the time; without a tempo the Time knob does. */
DelayEngine::Settings blockSettings (const ParameterValues& values, std::optional<double> hostTempo, const DelayEngine& engine) noexcept;

/** Fills the output channels that have no input of their own, before the engine runs in place: a
    mono input feeds every line (a mono track echoes on both sides); beyond a wider input, a channel
    the host left holding anything is silenced. `channels` holds `numOutputs` channels. */
void fillChannelsWithoutInput (float* const* channels, int numInputs, int numOutputs, int numSamples) noexcept;
