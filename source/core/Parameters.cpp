#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace
{
    // Each step below is written with the same operations, in the same order and precision, as
    // JUCE's NormalisableRange and its parameter classes: any other form can differ in the last bit,
    // and a delay time a bit apart is a different render.
    /** Exact comparison, said so (a plain == on floats draws the float-equality warning). */
    bool exactly (float a, float b) noexcept
    {
        return std::equal_to<float>() (a, b);
    }

    float limit (float lower, float upper, float value) noexcept
    {
        return value < lower ? lower : (upper < value ? upper : value);
    }

    /** Round to nearest, ties to even: a double's mantissa holds the integer once the magic number
        is added. */
    int roundToNearest (float value) noexcept
    {
        const double shifted = (double) value + 6755399441055744.0;
        uint64_t bits = 0;
        std::memcpy (&bits, &shifted, sizeof (bits));
        return (int) (int32_t) (uint32_t) (bits & 0xffffffffu);
    }

    /** A switch or a number: a skewed range with a step. */
    struct Range
    {
        float start, end, interval, skew;

        float toNormalised (float v) const noexcept
        {
            const auto proportion = limit (0.0f, 1.0f, (v - start) / (end - start));
            return exactly (skew, 1.0f) ? proportion : std::pow (proportion, skew);
        }

        float fromNormalised (float proportion) const noexcept
        {
            proportion = limit (0.0f, 1.0f, proportion);

            if (! exactly (skew, 1.0f) && proportion > 0.0f)
                proportion = std::exp (std::log (proportion) / skew);

            return start + (end - start) * proportion;
        }

        float snap (float v) const noexcept
        {
            if (interval > 0.0f)
                v = start + interval * std::floor ((v - start) / interval + 0.5f);

            return (v <= start || end <= start) ? start : (v >= end ? end : v);
        }
    };

    /** A list of choices: an index, spread evenly over the normalised range. */
    struct Choices
    {
        float end;

        float toNormalised (float v) const noexcept { return limit (0.0f, 1.0f, limit (0.0f, 1.0f, v / end)); }
        float fromNormalised (float proportion) const noexcept { return limit (0.0f, end, limit (0.0f, 1.0f, proportion) * end); }
        float snap (float v) const noexcept { return (float) roundToNearest (limit (0.0f, end, v)); }
    };

    /** A host sets the normalised form of the snapped value; the parameter keeps the snapped value
        of that; what the audio reads is the snapped value of its normalised form again. */
    template <typename Shape>
    float heldValue (const Shape& shape, float plain) noexcept
    {
        auto set = [&shape] (float normalised)
        { return shape.snap (shape.fromNormalised (limit (0.0f, 1.0f, normalised))); };
        const float kept = set (shape.toNormalised (shape.snap (plain)));
        return set (shape.toNormalised (shape.snap (kept)));
    }
} // namespace

float noteValueToMilliseconds (double bpm, int noteIndex) noexcept
{
    // Single precision, quotient first: the engine and the display must agree to the last bit.
    // The parameter keeps the index in the table; the bound only guards the array read.
    const auto index = (size_t) std::clamp (noteIndex, 0, (int) noteValues.size() - 1);
    return (60000.0f / (float) bpm) * noteValues[index].beats;
}

float legalValue (const ParameterSpec& spec, float plain) noexcept
{
    switch (spec.kind)
    {
        case ParameterKind::toggle:
            // A switch keeps the normalised value it is set to, which the snap makes 0 or 1.
            return Range { 0.0f, 1.0f, 1.0f, 1.0f }.snap (plain);
        case ParameterKind::choice:
            return heldValue (Choices { spec.maximum }, plain);
        case ParameterKind::number:
            break;
    }

    return heldValue (Range { spec.minimum, spec.maximum, spec.step, spec.skew }, plain);
}
