/*
 * Turns the command line into a RenderOptions or throws BadInput with a message for the user. Each
 * argument is checked as UTF-8 before it becomes a JUCE string, then sorted into file name, flag
 * or option with a value, and numeric values go through parseNumber and a range check. Only the
 * form of the arguments is judged here: preset names, parameter assignments and the number of
 * files are passed on as given.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// The default block size and the ten-minute limit are written out as text, so they must be kept in
// step with RenderOptions::blockSize and EchoTail::limitSeconds.
const char* const halvortine::tools::usage =
    "usage: halvortine-render IN OUT [options]\n"
    "       halvortine-render --demo OUT [options]\n"
    "       halvortine-render --list [--preset P] [--set ID=VALUE ...]\n"
    "\n"
    "Runs IN (WAV, AIFF or FLAC; mono or stereo) through Halvortine and writes OUT as WAV at IN's rate.\n"
    "\n"
    "  --preset NAME|INDEX   start from a factory program (see --list)\n"
    "  --set ID=VALUE        set a parameter in plain units, after the preset (repeatable)\n"
    "  --bpm N               host tempo in beats per minute, for tempo sync\n"
    "  --tail SECONDS        render exactly this much after the input (default: until the echoes have\n"
    "                        died away, below -96 dBFS for longer than the echo time, at most 10 minutes)\n"
    "  --block N             block size in samples (default 512)\n"
    "  --float               write 32-bit float instead of 24-bit\n"
    "  --demo                use a short rhythmic test signal instead of IN\n"
    "  --snapshot PNG        also render the editor, with these settings, to a PNG\n"
    "  --list                show the parameters (with the values chosen) and the programs\n"
    "  --help                show this text\n";

namespace halvortine::tools
{
    namespace
    {
        // Both bounds are allowed values. The option's name is passed in only for the messages,
        // which tell text that is no number from a number out of range.
        double numberIn (const juce::String& option, const juce::String& text, double min, double max)
        {
            const auto value = parseNumber (text);

            if (! value.has_value())
                throw BadInput { option + " " + text + ": not a number (expected " + juce::String (min) + " to " + juce::String (max) + ")" };

            if (*value < min || *value > max)
                throw BadInput { option + " " + text + ": out of range (expected " + juce::String (min) + " to " + juce::String (max) + ")" };

            return *value;
        }

        /** Whether bytes are UTF-8 as RFC 3629 defines it: shortest forms only, no surrogates,
            nothing above U+10FFFF. JUCE's own checks are looser (JUCE 8's accepts runs of lead bytes
            that its string building then reads past), so the command decides for itself. */
        bool isStrictUtf8 (const unsigned char* text, std::size_t length) noexcept
        {
            // There is no step in the loop header: each branch moves i on by the length of the
            // character it accepted.
            for (std::size_t i = 0; i < length;)
            {
                const unsigned lead = text[i];

                if (lead < 0x80)
                {
                    ++i;
                    continue;
                }

                // The range the second byte must fall in, which rules out overlong forms, surrogates
                // and code points past U+10FFFF; later bytes are plain continuation bytes.
                std::size_t size = 0;
                unsigned low = 0x80, high = 0xbf;

                // Leads outside these three ranges, such as a stray continuation byte or 0xc0,
                // start no valid character and are refused.
                if (lead >= 0xc2 && lead <= 0xdf)
                    size = 2;
                else if (lead >= 0xe0 && lead <= 0xef)
                {
                    size = 3;
                    // For example, e0 80 80 fails because 80 is below a0, and ed a0 80, a
                    // surrogate, fails because a0 is above 9f.
                    low = lead == 0xe0 ? 0xa0 : 0x80;
                    high = lead == 0xed ? 0x9f : 0xbf;
                }
                else if (lead >= 0xf0 && lead <= 0xf4)
                {
                    size = 4;
                    low = lead == 0xf0 ? 0x90 : 0x80;
                    high = lead == 0xf4 ? 0x8f : 0xbf;
                }
                else
                    return false;

                // The length is tested first, so a lead byte at the very end of the text is
                // refused without reading past it.
                if (length - i < size || text[i + 1] < low || text[i + 1] > high)
                    return false;

                // Covers the third and fourth bytes; a two-byte character skips this loop.
                for (std::size_t k = 2; k < size; ++k)
                    if ((text[i + k] & 0xc0) != 0x80)
                        return false;

                i += size;
            }

            return true;
        }

        /** An argument as text. JUCE's strings overrun their buffer on bytes that are not UTF-8 (a
            file name in another encoding, say), so such an argument is refused before it becomes one. */
        juce::String argumentText (const char* argument)
        {
            if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (argument), std::strlen (argument)))
                throw BadInput { "an argument is not valid UTF-8 text; name files in UTF-8" };

            return juce::String::fromUTF8 (argument);
        }
    } // namespace

    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty())
            return std::nullopt;

        char* end = nullptr;
        // end points into the text of trimmed, which must therefore stay alive until the check
        // below.
        const double value = std::strtod (trimmed.toRawUTF8(), &end);

        // The whole text must have been used: "12abc" stops at the a and is refused. "inf", "nan"
        // and an overflowing "1e999" do parse, and the finite test turns them away.
        if (end == nullptr || *end != '\0' || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    // The difference from the floor is never negative: 512.5 leaves 0.5, and so does -1.5, whose
    // floor is -2. NaN would count as whole, so callers must have ruled it out, as parseNumber
    // does.
    bool isWholeNumber (double value) noexcept
    {
        // Not value == floor (value): whole numbers are told apart without comparing floats for equality.
        return ! (value - std::floor (value) > 0.0);
    }

    RenderOptions parseArguments (int argc, char** argv)
    {
        RenderOptions options;
        // These two lists decide what is accepted and also fill the error message; a new option
        // needs an entry here as well as a branch below.
        const juce::StringArray valued { "--preset", "--set", "--bpm", "--tail", "--block", "--snapshot" };
        const juce::StringArray flags { "--list", "--demo", "--float", "--help", "-h" };

        // Starts at 1 to pass over the program's own name.
        for (int i = 1; i < argc; ++i)
        {
            const auto arg = argumentText (argv[i]);

            // A lone "-" counts as a file name, not as an option.
            if (! arg.startsWith ("-") || arg == "-")
            {
                options.positional.add (arg);
                continue;
            }

            juce::String name = arg, value;
            bool hasValue = false;

            // Splits at the first equals sign only, so --set=ID=40 gives the name --set and the
            // value ID=40.
            if (arg.startsWith ("--") && arg.containsChar ('='))
            {
                name = arg.upToFirstOccurrenceOf ("=", false, false);
                value = arg.fromFirstOccurrenceOf ("=", false, false);
                hasValue = true;
            }

            // A flag written with a value, such as --list=1, fails this test and ends up as an
            // unknown option.
            if (flags.contains (name) && ! hasValue)
            {
                options.list |= name == "--list";
                options.demo |= name == "--demo";
                options.floatOutput |= name == "--float";
                options.help |= name == "--help" || name == "-h";
                continue;
            }

            if (! valued.contains (name))
                throw BadInput { "unknown option '" + arg + "' (valid: " + valued.joinIntoString (", ") + ", " + flags.joinIntoString (", ") + ")" };

            if (! hasValue)
            {
                // The next argument is taken whatever it looks like, so --tail -1 reaches the
                // range check as -1 instead of being read as an option.
                if (++i >= argc)
                    throw BadInput { name + " needs a value" };
                value = argumentText (argv[i]);
            }

            // Repeating an option replaces its earlier value, except for --set, which collects
            // them in order.
            if (name == "--preset")
                options.preset = value;
            else if (name == "--set")
                options.sets.push_back (value);
            else if (name == "--bpm")
                options.bpm = numberIn ("--bpm", value, 1.0, 999.0);
            else if (name == "--tail")
                options.tailSeconds = numberIn ("--tail", value, 0.0, 3600.0);
            else if (name == "--block")
            {
                // The range check comes before the cast to int, so the value is known to fit; 0 is
                // refused because render needs at least one frame per block.
                const auto block = numberIn ("--block", value, 1.0, 65536.0);
                if (! isWholeNumber (block))
                    throw BadInput { "--block " + value + ": must be a whole number of samples" };
                options.blockSize = (int) block;
            }
            else if (name == "--snapshot")
                options.snapshot = value;
        }

        return options;
    }
} // namespace halvortine::tools
