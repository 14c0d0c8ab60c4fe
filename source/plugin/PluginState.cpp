#include "PluginState.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace
{
    // Saved state: our own root tag, so another plug-in's data is never mistaken for ours.
    const juce::Identifier stateTag { "HalvortineState" };
    const juce::Identifier paramTag { "PARAM" };
    const juce::Identifier idAttribute { "id" };
    const juce::Identifier valueAttribute { "value" };
    const juce::Identifier versionAttribute { "version" };
    constexpr int stateVersion = 1;

    /** Whether the text is a plain decimal number: an optional sign, digits with at most one
        point, and an optional exponent. JUCE's reader keeps the exponent in an int, which ten
        digits overflow; no value of ours needs more than a few, so longer ones are refused. */
    bool isPlainNumber (const juce::String& text)
    {
        const auto isDigit = [] (juce::juce_wchar c)
        { return c >= '0' && c <= '9'; };
        auto p = text.getCharPointer();

        if (*p == '+' || *p == '-')
            ++p;

        int digits = 0;
        for (bool point = false; isDigit (*p) || (*p == '.' && ! point); ++p)
        {
            point |= *p == '.';
            digits += isDigit (*p) ? 1 : 0;
        }

        if (digits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;

            if (*p == '+' || *p == '-')
                ++p;

            int exponentDigits = 0, significantDigits = 0;
            for (; isDigit (*p); ++p)
            {
                ++exponentDigits;
                significantDigits += (significantDigits > 0 || *p != '0') ? 1 : 0;
            }

            if (exponentDigits == 0 || significantDigits > 4)
                return false;
        }

        return p.isEmpty();
    }

    std::optional<float> parseFiniteNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (! isPlainNumber (trimmed))
            return std::nullopt;

        const auto value = trimmed.getDoubleValue();

        if (! std::isfinite (value))
            return std::nullopt;

        return (float) value;
    }

    /** Whether the text keeps to the plain XML our states are written in: an optional declaration,
        then elements with quoted attributes, nested a few deep, and nothing else (no text, comments,
        references, CDATA or doctype). On malformed shapes outside that form JUCE's XML reader loops
        forever or reads past the end of its text; a damaged project must not hang or crash the
        host, so only text in this form reaches it. */
    class PlainXmlCheck
    {
    public:
        explicit PlainXmlCheck (std::string_view textToCheck)
            : text (textToCheck)
        {
        }

        bool passes()
        {
            skipSpace();

            if (startsWith ("<?xml"))
            {
                const auto end = text.find ("?>", pos);

                if (end == std::string_view::npos || text.substr (pos + 1, end - pos - 1).find ('<') != std::string_view::npos)
                    return false;

                pos = end + 2;
                skipSpace();
            }

            if (! element (0))
                return false;

            skipSpace();
            return pos == text.size();
        }

    private:
        static constexpr int maxDepth = 8;

        bool element (int depth)
        {
            if (depth > maxDepth || ! consume ('<'))
                return false;

            const auto tag = name();

            if (tag.empty())
                return false;

            for (;;)
            {
                const bool spaced = skipSpace();

                if (consume ('/'))
                    return consume ('>');

                if (consume ('>'))
                    break;

                if (! spaced || ! attribute())
                    return false;
            }

            for (;;)
            {
                skipSpace();

                if (startsWith ("</"))
                {
                    pos += 2;

                    if (name() != tag)
                        return false;

                    skipSpace();
                    return consume ('>');
                }

                if (! element (depth + 1))
                    return false;
            }
        }

        bool attribute()
        {
            if (name().empty())
                return false;

            skipSpace();

            if (! consume ('='))
                return false;

            skipSpace();

            if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
                return false;

            const auto end = text.find (text[pos], pos + 1);

            if (end == std::string_view::npos || text.substr (pos + 1, end - pos - 1).find_first_of ("<&") != std::string_view::npos)
                return false;

            pos = end + 1;
            return true;
        }

        std::string_view name()
        {
            const auto start = pos;

            while (pos < text.size() && isNameCharacter (text[pos], pos == start))
                ++pos;

            return text.substr (start, pos - start);
        }

        static bool isNameCharacter (char c, bool first)
        {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
            return letter || (! first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
        }

        bool skipSpace()
        {
            const auto start = pos;

            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
                ++pos;

            return pos != start;
        }

        bool consume (char c)
        {
            if (pos >= text.size() || text[pos] != c)
                return false;

            ++pos;
            return true;
        }

        bool startsWith (std::string_view prefix) const { return text.substr (pos, prefix.size()) == prefix; }

        const std::string_view text;
        size_t pos = 0;
    };

    /** The XML inside the binary wrapper copyXmlToBinary writes (a magic number, the text's length,
        the text), or nothing when the data is not such a state. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr uint32_t xmlMagicNumber = 0x21324356;

        if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlMagicNumber)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        // The text ends at its first NUL, as JUCE's reader sees it.
        std::string bytes (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
        bytes.resize (std::strlen (bytes.c_str()));

        // JUCE's strings step over a multi-byte character by its first byte alone, so a character
        // cut short would walk them past the end of the text. States we write are valid UTF-8.
        if (! juce::CharPointer_UTF8::isValidString (bytes.c_str(), (int) bytes.size()))
            return {};

        if (! PlainXmlCheck (bytes).passes())
            return {};

        return juce::parseXML (juce::String::fromUTF8 (bytes.c_str(), (int) bytes.size()));
    }
} // namespace

namespace PluginState
{
    void write (juce::AudioProcessor& processor, juce::MemoryBlock& destData)
    {
        juce::XmlElement root (stateTag);
        root.setAttribute (versionAttribute, stateVersion);

        for (auto* p : processor.getParameters())
        {
            if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                auto* child = root.createNewChildElement (paramTag);
                child->setAttribute (idAttribute, param->getParameterID());
                child->setAttribute (valueAttribute, (double) param->convertFrom0to1 (param->getValue()));
            }
        }

        juce::AudioProcessor::copyXmlToBinary (root, destData);
    }

    void restore (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 0)
            return;

        const auto xml = readStateXml (data, sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName (stateTag))
            return;

        // Read everything before writing anything, so a half-readable state cannot half-apply.
        std::vector<std::pair<juce::RangedAudioParameter*, float>> restored;

        for (auto* child : xml->getChildWithTagNameIterator (paramTag))
        {
            auto* param = parameters.getParameter (child->getStringAttribute (idAttribute));
            const auto value = parseFiniteNumber (child->getStringAttribute (valueAttribute));

            if (param == nullptr || ! value.has_value())
                continue;

            const auto clamped = param->getNormalisableRange().getRange().clipValue (*value);
            restored.emplace_back (param, param->convertTo0to1 (clamped));
        }

        for (const auto& [param, normalised] : restored)
            param->setValueNotifyingHost (normalised);
    }
} // namespace PluginState
