#pragma once

#include "core/BlockSettings.h"

#include <optional>
#include <string>
#include <string_view>

//==============================================================================
/** The state the CLAP plug-in saves in a project: a versioned text of its own, one line per
    parameter by the parameter's ID, in the C locale whatever the host's:

        halvortine-state 1
        sync=0
        noteValue=8
        time=450
        ...

    Text, so a damaged project can be read by eye, and by ID, so a parameter added later finds no
    line and keeps its default. */
namespace halvortine::clap::StateFormat
{
    /** Every value, each written so it reads back to the same float. */
    std::string write (const ParameterValues& values);

    /** The values a state gives, starting from `current`: each known ID with a plain number (an
        optional sign, digits with at most one point, an optional short exponent), clamped to its
        range; unknown IDs, other lines and values that are not numbers are skipped. Nothing when
        the text is not a state of this version (another plug-in's, a damaged header). */
    std::optional<ParameterValues> read (std::string_view text, const ParameterValues& current);

    /** A state is a few hundred bytes; anything longer than this is not one. */
    inline constexpr size_t maxSize = 64 * 1024;
} // namespace halvortine::clap::StateFormat
