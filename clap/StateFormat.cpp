/*
 * Turns the parameter values into a line-based text and back. Writing emits the header, then an
 * id=number line per entry of parameterSpecs; reading demands that header, then overlays whatever
 * lines it can use on the caller's current values. Each number passes a strict syntax check before
 * conversion, so a bad line costs only its own value, while an oversized text or wrong header
 * rejects the whole state.
 */
#include "StateFormat.h"

#include "ParameterInfo.h"

#include <charconv>
#include <cmath>

namespace halvortine::clap::StateFormat
{
    namespace
    {
        constexpr std::string_view header = "halvortine-state 1";

        bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

        /** A plain decimal number, as the other formats' states accept it: no hex, no "inf" or
            "nan", no exponent of more than four significant digits. */
        bool isPlainNumber (std::string_view text) noexcept
        {
            // Reading past the end yields NUL, which matches no accepted character, so the
            // look-ahead below needs no bounds checks.
            size_t p = 0;
            const auto at = [&text] (size_t i)
            { return i < text.size() ? text[i] : '\0'; };

            if (at (p) == '+' || at (p) == '-')
                ++p;

            int digits = 0;

            // A second point ends the loop: "1.2.3" stops at index 3, short of the end, and fails
            // the final length test. "5." and ".5" both pass.
            for (bool point = false; isDigit (at (p)) || (at (p) == '.' && ! point); ++p)
            {
                point |= at (p) == '.';
                digits += isDigit (at (p)) ? 1 : 0;
            }

            if (digits == 0)
                return false;

            if (at (p) == 'e' || at (p) == 'E')
            {
                ++p;

                if (at (p) == '+' || at (p) == '-')
                    ++p;

                int exponentDigits = 0, significantDigits = 0;

                // Leading zeros don't count as significant: "1e00005" has one significant digit
                // and passes, "1e12345" has five and fails.
                for (; isDigit (at (p)); ++p)
                {
                    ++exponentDigits;
                    significantDigits += (significantDigits > 0 || at (p) != '0') ? 1 : 0;
                }

                if (exponentDigits == 0 || significantDigits > 4)
                    return false;
            }

            return p == text.size();
        }

        std::optional<double> plainNumber (std::string_view text) noexcept
        {
            if (! isPlainNumber (text))
                return std::nullopt;

            // from_chars takes no leading '+'.
            if (text.front() == '+')
                text.remove_prefix (1);

            double value = 0.0;
            const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);

            // Syntax alone doesn't bound the size: "1e9999" passes the check above but is out of
            // range for a double, and is refused here.
            if (error != std::errc() || end != text.data() + text.size() || ! std::isfinite (value))
                return std::nullopt;

            return value;
        }

        std::string_view withoutCarriageReturn (std::string_view line) noexcept
        {
            return ! line.empty() && line.back() == '\r' ? line.substr (0, line.size() - 1) : line;
        }
    } // namespace

    std::string write (const ParameterValues& values)
    {
        auto copy = values;
        std::string text (header);
        text += '\n';

        for (size_t i = 0; i < parameterSpecs.size(); ++i)
        {
            // The shortest text that reads back to the same float.
            char number[32];
            const auto [end, error] = std::to_chars (number, number + sizeof (number), copy[i]);
            text += parameterSpecs[i].id;
            text += '=';
            // If the conversion failed, the line would end at '=', which read() skips for having
            // no digits.
            text.append (number, error == std::errc() ? (size_t) (end - number) : 0);
            text += '\n';
        }

        return text;
    }

    std::optional<ParameterValues> read (std::string_view text, const ParameterValues& current)
    {
        if (text.size() > maxSize)
            return std::nullopt;

        const auto firstEnd = text.find ('\n');

        if (withoutCarriageReturn (text.substr (0, firstEnd)) != header)
            return std::nullopt;

        auto values = current;

        // `start` sits on the newline before the line. With the header's newline at 18 and the
        // next at 25, "sync=0" is the 25 - 18 - 1 = 6 characters from 19. A header without a
        // newline returns `current` unchanged.
        for (auto start = firstEnd; start != std::string_view::npos && start < text.size();)
        {
            const auto end = text.find ('\n', start + 1);
            const auto line = withoutCarriageReturn (text.substr (start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
            start = end;

            const auto equals = line.find ('=');

            if (equals == std::string_view::npos)
                continue;

            const auto id = line.substr (0, equals);

            for (size_t i = 0; i < parameterSpecs.size(); ++i)
            {
                if (id != parameterSpecs[i].id)
                    continue;

                // A repeated ID overwrites the earlier value, but only if its own number is
                // usable.
                if (const auto number = plainNumber (line.substr (equals + 1)))
                    if (const auto value = valueFromHost (i, *number))
                        values[i] = *value;
            }
        }

        return values;
    }
} // namespace halvortine::clap::StateFormat
