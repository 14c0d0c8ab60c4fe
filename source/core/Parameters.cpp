#include "Parameters.h"

#include <algorithm>

float noteValueToMilliseconds (double bpm, int noteIndex) noexcept
{
    // Single precision, quotient first: the engine and the display must agree to the last bit.
    // The parameter keeps the index in the table; the bound only guards the array read.
    const auto index = (size_t) std::clamp (noteIndex, 0, (int) noteValues.size() - 1);
    return (60000.0f / (float) bpm) * noteValues[index].beats;
}
