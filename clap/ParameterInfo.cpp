/*
 * Translates between the plug-in's parameter table and what CLAP hosts exchange: numeric ids,
 * info, double values and texts. The id table is checked against parameterSpecs at build time and
 * laid out in host order; clapIdOf and indexOf read that one array in opposite directions. Numbers
 * to be set, shown or typed for a switch or a plain number pass through valueFromHost, so they are
 * all limited alike. Apart from clapIdOf, functions taking an index expect it to be below
 * numParameters.
 */
#include "ParameterInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

namespace halvortine::clap
{
    namespace
    {
        constexpr bool sameText (const char* a, const char* b)
        {
            for (; *a != 0 && *a == *b; ++a, ++b)
            {
            }

            return *a == *b;
        }

        // Proves at build time that each spec id occurs exactly once in parameterIds, that no two
        // entries share a number and that both tables are equally long. A parameter added to one
        // table alone stops the build instead of reaching hosts without an id.
        constexpr bool everyParameterHasOneId()
        {
            for (const auto& spec : parameterSpecs)
            {
                int found = 0;

                for (const auto& entry : parameterIds)
                    found += sameText (entry.parameterId, spec.id) ? 1 : 0;

                if (found != 1)
                    return false;
            }

            for (size_t i = 0; i < parameterIds.size(); ++i)
                for (size_t j = i + 1; j < parameterIds.size(); ++j)
                    if (parameterIds[i].clapId == parameterIds[j].clapId)
                        return false;

            return parameterIds.size() == parameterSpecs.size();
        }

        static_assert (everyParameterHasOneId(), "every parameter needs one CLAP id of its own");

        constexpr clap_id lookUpClapId (size_t index)
        {
            for (const auto& entry : parameterIds)
                if (sameText (entry.parameterId, parameterSpecs[index].id))
                    return entry.clapId;

            return CLAP_INVALID_ID;
        }

        constexpr std::array<clap_id, numParameters> clapIdsInHostOrder()
        {
            std::array<clap_id, numParameters> ids {};

            for (size_t i = 0; i < ids.size(); ++i)
                ids[i] = lookUpClapId (i);

            return ids;
        }

        constexpr auto clapIds = clapIdsInHostOrder();

        bool isStepped (const ParameterSpec& spec) noexcept { return spec.kind != ParameterKind::number; }

        /** Digits after the point, as the other formats show them: as many as the step has. */
        int decimalsOf (const ParameterSpec& spec) noexcept
        {
            int decimals = 0;

            // Counts how often the step must grow tenfold to reach 1: 0.01 goes to 0.1 and then 1,
            // giving 2 digits. The limit sits just under 1 because float products may land
            // slightly short, and the cap of 7 ends the loop for a step of zero.
            for (float step = spec.step; step < 0.999f && decimals < 7; step *= 10.0f)
                ++decimals;

            return decimals;
        }

        void copyText (std::string_view source, char* text, uint32_t size) noexcept
        {
            // Cuts text that is too long and keeps one byte for the terminator. A size of 0 would
            // wrap to a huge length here, so callers must rule it out first.
            const auto length = std::min (source.size(), (size_t) size - 1);
            std::memcpy (text, source.data(), length);
            text[length] = 0;
        }

        bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        std::string_view trimmed (std::string_view text) noexcept
        {
            while (! text.empty() && isSpace (text.front()))
                text.remove_prefix (1);

            while (! text.empty() && isSpace (text.back()))
                text.remove_suffix (1);

            return text;
        }

        bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept
        {
            const auto lower = [] (char c)
            { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };

            return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [&] (char x, char y)
                                                       { return lower (x) == lower (y); });
        }

        /** The unit a name carries in brackets: "Time (ms)" gives "ms". */
        std::string_view unitOf (const ParameterSpec& spec) noexcept
        {
            // The last brackets count: in "Time (ms)" they sit at 5 and 8, so two characters from
            // position 6 are taken. A name without an opening bracket has no unit.
            const std::string_view name (spec.name);
            const auto open = name.rfind ('('), close = name.rfind (')');
            return open != std::string_view::npos && close > open ? name.substr (open + 1, close - open - 1) : std::string_view();
        }

        /** A number at the start of `text` (the C locale's, whatever the host's locale is) and what
            follows it. */
        std::optional<double> leadingNumber (std::string_view text, std::string_view& rest) noexcept
        {
            if (! text.empty() && text.front() == '+')
                text.remove_prefix (1);

            double value = 0.0;
            const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);

            // std::from_chars also reads "inf" and "nan", which no parameter can hold. On this
            // path rest is left untouched.
            if (error != std::errc() || ! std::isfinite (value))
                return std::nullopt;

            // For "375 ms" the rest is " ms"; for "3,5" it is ",5", since only a point separates
            // decimals.
            rest = text.substr ((size_t) (end - text.data()));
            return value;
        }
    } // namespace

    clap_id clapIdOf (size_t index) noexcept
    {
        return index < clapIds.size() ? clapIds[index] : CLAP_INVALID_ID;
    }

    std::optional<size_t> indexOf (clap_id id) noexcept
    {
        for (size_t i = 0; i < clapIds.size(); ++i)
            if (clapIds[i] == id)
                return i;

        return std::nullopt;
    }

    void describe (size_t index, clap_param_info_t& info) noexcept
    {
        const auto& spec = parameterSpecs[index];
        info = {};
        info.id = clapIdOf (index);
        info.flags = CLAP_PARAM_IS_AUTOMATABLE;

        if (isStepped (spec))
            info.flags |= CLAP_PARAM_IS_STEPPED;

        if (sameText (spec.id, ParameterIDs::bypass))
            info.flags |= CLAP_PARAM_IS_BYPASS;

        copyText (spec.name, info.name, sizeof (info.name));
        info.min_value = spec.minimum;
        info.max_value = spec.maximum;
        info.default_value = spec.defaultValue;
    }

    std::optional<float> valueFromHost (size_t index, double value) noexcept
    {
        // NaN has to go before the clamp, which cannot order it; infinities just land on the ends
        // of the range.
        if (std::isnan (value))
            return std::nullopt;

        const auto& spec = parameterSpecs[index];
        const double limited = std::clamp (value, (double) spec.minimum, (double) spec.maximum);
        // The clamp works on doubles before the narrowing, so a huge host value cannot overflow
        // the float. A stepped 2.9 is cut to 2, not rounded to 3.
        return legalValue (spec, (float) (isStepped (spec) ? std::trunc (limited) : limited));
    }

    bool valueToText (size_t index, double value, char* text, uint32_t size) noexcept
    {
        // Shows the value the parameter would hold, not the raw one asked about: a request beyond
        // the range prints the range's end.
        const auto held = valueFromHost (index, value);

        if (text == nullptr || size == 0 || ! held)
            return false;

        const auto& spec = parameterSpecs[index];

        switch (spec.kind)
        {
            case ParameterKind::toggle:
                copyText (*held > 0.5f ? "On" : "Off", text, size);
                return true;
            case ParameterKind::choice:
                // Usable as an index because valueFromHost has clamped and cut it; the choice's
                // range must stay within noteValues.
                copyText (noteValues[(size_t) *held].name, text, size);
                return true;
            case ParameterKind::number:
                break;
        }

        char number[64];
        const auto [end, error] = std::to_chars (number, number + sizeof (number), *held, std::chars_format::fixed, decimalsOf (spec));

        if (error != std::errc())
            return false;

        copyText (std::string_view (number, (size_t) (end - number)), text, size);
        return true;
    }

    std::optional<double> textToValue (size_t index, const char* typed) noexcept
    {
        if (typed == nullptr)
            return std::nullopt;

        const auto& spec = parameterSpecs[index];
        const auto text = trimmed (typed);
        std::string_view rest;
        const auto number = leadingNumber (text, rest);

        switch (spec.kind)
        {
            case ParameterKind::toggle:
                for (const char* on : { "on", "yes", "true" })
                    if (equalsIgnoringCase (text, on))
                        return 1.0;

                for (const char* off : { "off", "no", "false" })
                    if (equalsIgnoringCase (text, off))
                        return 0.0;

                // No word matched, so digits are handled below as for a number: "1" gives 1 and
                // "0.5" is cut to 0.
                break;

            case ParameterKind::choice:
                for (size_t i = 0; i < noteValues.size(); ++i)
                    if (equalsIgnoringCase (text, noteValues[i].name))
                        return (double) i;

                // Names are tried first, so one that starts with digits is not mistaken for an
                // index. An index must be whole, in range and alone: "2.5" is refused, and so is
                // an unlisted "7/9", which parses as 7 with "/9" left over. Unlike a plain number,
                // it is not clamped.
                if (number && rest.empty() && std::equal_to<double>() (*number, std::floor (*number)) && *number >= 0.0 && *number <= spec.maximum)
                    return *number;

                return std::nullopt;

            case ParameterKind::number:
                break;
        }

        if (! number)
            return std::nullopt;

        // The unit may be left out but otherwise must be the parameter's own, in upper or lower
        // case: for "Time (ms)", "375 MS" passes and "375 Hz" does not.
        if (const auto unit = trimmed (rest); ! unit.empty() && ! equalsIgnoringCase (unit, unitOf (spec)))
            return std::nullopt;

        return valueFromHost (index, *number);
    }
} // namespace halvortine::clap
