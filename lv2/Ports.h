#pragma once

#include "core/Parameters.h"

#include <cstddef>
#include <cstdint>

//==============================================================================
/** The LV2 bundle's ports, by the index hosts connect them with and sessions store. The plug-in,
    its UI and the Turtle writer all take the numbers from here, so they cannot disagree. */
namespace halvortine::lv2::Port
{
    inline constexpr uint32_t audioInLeft = 0;
    inline constexpr uint32_t audioInRight = 1;
    inline constexpr uint32_t audioOutLeft = 2;
    inline constexpr uint32_t audioOutRight = 3;

    /** One control input per parameter, in host order, named by the parameter's ID. */
    inline constexpr uint32_t firstParameter = 4;
    inline constexpr uint32_t numParameters = (uint32_t) ParameterIDs::all.size();

    /** The host's own bypass (lv2:enabled: 1 plays, 0 passes the input through). */
    inline constexpr uint32_t enabled = firstParameter + numParameters;

    /** Atom events from the host; time:Position carries its tempo. */
    inline constexpr uint32_t events = enabled + 1;

    /** Output: the host tempo the latest block saw (0 when none), for the editor's echo display. */
    inline constexpr uint32_t hostTempo = events + 1;

    inline constexpr uint32_t count = hostTempo + 1;

    inline constexpr uint32_t forParameter (size_t parameterIndex) { return firstParameter + (uint32_t) parameterIndex; }

    inline constexpr bool isParameter (uint32_t port) { return port >= firstParameter && port < firstParameter + numParameters; }

    inline constexpr size_t parameterIndexOf (uint32_t port) { return (size_t) (port - firstParameter); }
} // namespace halvortine::lv2::Port
