#pragma once

#include "core/Parameters.h"

#include <clap/ext/params.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

//==============================================================================
/** The seven parameters as CLAP hosts see them: their ids, info, and texts both ways. */
namespace halvortine::clap
{
    /** A parameter's CLAP id, which hosts store in sessions and automation for ever. */
    struct ParameterId
    {
        const char* parameterId;
        clap_id clapId;
    };

    /** Given by the parameter's ID rather than by its place in the table, so a reordered or grown
        table can never move a number. Never change or reuse one. */
    inline constexpr std::array<ParameterId, 7> parameterIds { {
        { ParameterIDs::sync, 0 },
        { ParameterIDs::noteValue, 1 },
        { ParameterIDs::time, 2 },
        { ParameterIDs::feedback, 3 },
        { ParameterIDs::mix, 4 },
        { ParameterIDs::lpf, 5 },
        { ParameterIDs::bypass, 6 },
    } };

    inline constexpr size_t numParameters = parameterSpecs.size();

    /** The CLAP id of the parameter at `index` in host order. */
    clap_id clapIdOf (size_t index) noexcept;

    /** The index in host order of the parameter with CLAP id `id`, if there is one. */
    std::optional<size_t> indexOf (clap_id id) noexcept;

    /** The info hosts list: id, name, range, default, flags (stepped switches and note value,
        the host's bypass, all automatable). */
    void describe (size_t index, clap_param_info_t& info) noexcept;

    /** The value the parameter takes when a host sets it to `value`: nothing for a NaN; a stepped
        parameter's value cut to a whole number as CLAP defines it; then clamped and snapped as
        every format does (legalValue). */
    std::optional<float> valueFromHost (size_t index, double value) noexcept;

    /** The text the other formats show for `value` ("On", "1/4", "450.00", "8000"), into `text`. */
    bool valueToText (size_t index, double value, char* text, uint32_t size) noexcept;

    /** What a user typed: On/Off, yes/no, true/false or a number for a switch, a note value's name
        or index, a plain number for the rest (its unit may follow: "375 ms", "3000 Hz"), clamped
        to the range. Nothing for anything else. */
    std::optional<double> textToValue (size_t index, const char* text) noexcept;
} // namespace halvortine::clap
