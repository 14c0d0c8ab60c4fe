#pragma once

#include <cmath>
#include <cstdint>

//==============================================================================
/** When the echoes have died away: once the output has stayed below -96 dBFS (the floor of 16-bit
    audio) for longer than the echo time in use, plus a margin for the tone filter to ring out.
    Anything still in the delay memory comes out within one echo time, and each repeat is quieter
    than the one before (feedback below 1 through a low-pass that never gains), so from there on
    the output stays below the floor. The render tool ends its files by this rule and the CLAP
    plug-in lets its host sleep by it. */
namespace EchoDecay
{
    inline constexpr float silenceThreshold = 1.5848932e-5f; // -96 dBFS
    inline constexpr double marginSeconds = 0.1;

    /** How many quiet frames in a row prove the echoes gone, for a delay of `echoSamples`; 0 when
        no echo can be heard (mix at 0, bypass on). */
    inline int64_t quietFramesNeeded (double echoSamples, double sampleRate) noexcept
    {
        return echoSamples > 0.0 ? (int64_t) std::ceil (echoSamples + marginSeconds * sampleRate) : 0;
    }
} // namespace EchoDecay
