#pragma once

#include <array>
#include <optional>

//==============================================================================
/** A factory program: the values it writes, in plain units. A value it leaves out keeps whatever
    the parameter held, so a synced program keeps the time and a free one keeps the note value. */
struct Program
{
    const char* name;
    std::optional<bool> sync;
    std::optional<int> noteValue;
    std::optional<float> time, feedback, mix, lpf;
};

/** The factory programs, in the order hosts list and store them. Every program also switches
    bypass off, so it starts audible. */
inline constexpr std::array<Program, 5> programs { {
    { "Init", false, 8, 450.0f, 0.35f, 0.35f, 8000.0f },
    { "Slap Back", false, {}, 120.0f, 0.15f, 0.25f, 10000.0f },
    { "Dub Echo", false, {}, 750.0f, 0.7f, 0.45f, 3500.0f },
    { "Ping Pong", true, 5, {}, 0.5f, 0.4f, 6000.0f },
    { "Ambient Trail", false, {}, 1200.0f, 0.8f, 0.3f, 5000.0f },
} };
