// The state a host hands back from a saved project, fuzzed. No input may crash or hang, and none may
// change a parameter unless it is a state of ours that names that parameter with a number. Whatever
// is applied must read back as the same state.

#include "plugin/PluginProcessor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    struct Fixture
    {
        juce::ScopedJuceInitialiser_GUI juce;
        HalvortineAudioProcessor processor;
    };

    std::vector<float> values (HalvortineAudioProcessor& processor)
    {
        std::vector<float> result;
        for (auto* param : processor.getParameters())
            result.push_back (param->getValue());
        return result;
    }

    void resetToDefaults (HalvortineAudioProcessor& processor)
    {
        for (auto* param : processor.getParameters())
            param->setValueNotifyingHost (param->getDefaultValue());
    }

    /** The bytes as the XML text inside the binary wrapper hosts store: a magic number, the text's
        length and the text, so the fuzzer reaches the XML reading without having to find the
        wrapper first. */
    juce::MemoryBlock wrapXmlText (const uint8_t* data, size_t size)
    {
        juce::MemoryBlock block;
        block.append ("\x56\x43\x32\x21", 4); // 0x21324356, little-endian
        const auto length = juce::ByteOrder::swapIfBigEndian ((uint32_t) size);
        block.append (&length, 4);
        block.append (data, size);
        block.append ("", 1);
        return block;
    }

    /** Independently of the plug-in's reader: does this state name `id` in a PARAM element whose
        value attribute is a plain finite number? */
    bool namesParameterWithNumber (const juce::XmlElement& root, const juce::String& id)
    {
        for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
        {
            if (child->getStringAttribute ("id") != id)
                continue;

            const auto text = child->getStringAttribute ("value").trim();
            if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
                continue;

            // The C library's reader, not JUCE's: this check must not share the code it checks.
            const auto bytes = text.toStdString();
            char* end = nullptr;
            if (std::isfinite (std::strtod (bytes.c_str(), &end)) && end != bytes.c_str())
                return true;
        }

        return false;
    }

    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    void restoreAndCheck (HalvortineAudioProcessor& processor, const void* data, size_t size)
    {
        resetToDefaults (processor);
        const auto before = values (processor);

        processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
        const auto after = values (processor);

        for (auto value : after)
            check (std::isfinite (value) && value >= 0.0f && value <= 1.0f);

        if (after != before)
        {
            // JUCE's unwrapping decodes a character cut off at the end past the data: give it a terminator.
            std::vector<char> terminated (static_cast<const char*> (data), static_cast<const char*> (data) + size);
            terminated.push_back (0);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (terminated.data(), (int) size);
            check (xml != nullptr && xml->hasTagName ("HalvortineState"));

            const auto& params = processor.getParameters();
            // Moved at all, bit for bit (clang 19 refuses == on floats in strict builds).
            for (size_t i = 0; i < after.size(); ++i)
                if (std::memcmp (&after[i], &before[i], sizeof (float)) != 0)
                    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]))
                        check (namesParameterWithNumber (*xml, ranged->getParameterID()));
        }

        // What was applied is a state: saving it and loading it again changes nothing.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        check (values (processor) == after);
    }
} // namespace

// libFuzzer calls this by name; it has no header to declare it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;

    if (size > (size_t) std::numeric_limits<int>::max() / 2)
        return -1;

    restoreAndCheck (fixture.processor, data, size);

    const auto wrapped = wrapXmlText (data, size);
    restoreAndCheck (fixture.processor, wrapped.getData(), wrapped.getSize());
    return 0;
}
