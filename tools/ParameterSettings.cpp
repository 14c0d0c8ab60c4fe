/*
 * Turns text into settings on a processor and prints what can be set. applyPreset and applySet
 * resolve and check their text before they change the processor, so input that throws BadInput
 * leaves it as it was. applySet works in plain units and normalises only in its last step. The
 * ranges printList shows and those in applySet's messages for choices and numbers both come from
 * rangeOf, so they agree.
 */
#include "ParameterSettings.h"
#include "RenderOptions.h"

#include <cmath>
#include <cstdio>

namespace halvortine::tools
{
    namespace
    {
        juce::String unitOf (const juce::AudioProcessorParameter& param)
        {
            // The units are part of the names: "Time (ms)", "Tone LPF (Hz)".
            const auto name = param.getName (64);
            // "Tone LPF (Hz)" gives "Hz". The bracket test is needed because fromLastOccurrenceOf
            // returns the whole string when nothing matches, which would make a name without
            // brackets its own unit.
            return name.containsChar ('(') ? name.fromLastOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false) : juce::String();
        }

        juce::String rangeOf (juce::RangedAudioParameter& param)
        {
            // Switches and choices are ranged parameters too, so they are picked out before the
            // numeric case. A choice with 15 entries ends in "(or 0 to 14)".
            if (dynamic_cast<juce::AudioParameterBool*> (&param) != nullptr)
                return "Off | On";

            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param))
                return choice->choices.joinIntoString (" ") + " (or 0 to " + juce::String (choice->choices.size() - 1) + ")";

            const auto range = param.getNormalisableRange();
            // trimEnd drops the space left over when the name holds no unit.
            return (juce::String (range.start) + " to " + juce::String (range.end) + " " + unitOf (param)).trimEnd();
        }

        juce::StringArray parameterIds (HalvortineAudioProcessor& processor)
        {
            juce::StringArray ids;
            for (auto* p : processor.getParameters())
                if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
                    ids.add (param->getParameterID());
            return ids;
        }
    } // namespace

    void applyPreset (HalvortineAudioProcessor& processor, const juce::String& text)
    {
        juce::StringArray names;
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            names.add (processor.getProgramName (i));

        // Stays -1 when no name matches, which the range check below rejects along with too large
        // a number. If names repeat, the last match wins.
        int index = -1;

        // Digits alone are taken as an index, even if a program has such a name. containsOnly is
        // also true for empty text, which would otherwise select program 0.
        if (text.containsOnly ("0123456789") && text.isNotEmpty())
            index = text.getIntValue();
        else
            for (int i = 0; i < names.size(); ++i)
                if (names[i].equalsIgnoreCase (text.trim()))
                    index = i;

        if (! juce::isPositiveAndBelow (index, processor.getNumPrograms()))
            throw BadInput { "unknown preset '" + text + "' (valid: " + names.joinIntoString (", ") + ", or 0 to "
                             + juce::String (names.size() - 1) + ")" };

        processor.setCurrentProgram (index);
    }

    void applySet (HalvortineAudioProcessor& processor, const juce::String& assignment)
    {
        if (! assignment.containsChar ('='))
            throw BadInput { "--set " + assignment + ": expected ID=VALUE" };

        // Splits at the first "=", so further ones stay in the value.
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        auto* param = processor.apvts.getParameter (id);

        if (param == nullptr)
            throw BadInput { "--set: unknown parameter '" + id + "' (valid: " + parameterIds (processor).joinIntoString (", ") + ")" };

        float plain = 0.0f;

        if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
        {
            const juce::StringArray on { "on", "true", "yes", "1" }, off { "off", "false", "no", "0" };
            if (! on.contains (text, true) && ! off.contains (text, true))
                throw BadInput { "--set " + assignment + ": expected on or off" };
            plain = on.contains (text, true) ? 1.0f : 0.0f;
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        {
            // A name wins over an index: with choices "1", "2" and "4", the text "2" selects index
            // 1, not 2.
            const int named = choice->choices.indexOf (text, true);
            const auto number = parseNumber (text);
            const bool isIndex = number.has_value() && isWholeNumber (*number) && *number >= 0.0 && *number < choice->choices.size();

            if (named < 0 && ! isIndex)
                throw BadInput { "--set " + assignment + ": expected one of " + rangeOf (*param) };

            plain = named >= 0 ? (float) named : (float) *number;
        }
        else
        {
            const auto range = param->getNormalisableRange();
            const auto number = parseNumber (text);

            if (! number.has_value())
                throw BadInput { "--set " + assignment + ": not a number (expected " + rangeOf (*param) + ")" };
            // Both ends are allowed. 0.95f is about 0.94999999, so comparing the double 0.95 with
            // it would reject the maximum itself. convertTo0to1 clamps, so without this check a
            // value out of range would silently become the nearest end.
            if ((float) *number < range.start || (float) *number > range.end) // the range ends are floats: 0.95 is 0.95f
                throw BadInput { "--set " + assignment + ": out of range (expected " + rangeOf (*param) + ")" };

            plain = (float) *number;
        }

        // As a host does: the parameter's normalised value.
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    void printList (HalvortineAudioProcessor& processor)
    {
        std::printf ("Parameters (ID, name, value, default, range):\n");

        // getDefaultValue is normalised, so getText turns it into the parameter's own units. The
        // temporary strings behind the toRawUTF8 pointers live until printf returns.
        for (auto* p : processor.getParameters())
            if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
                std::printf ("  %-10s %-14s %-8s default %-8s %s\n", param->getParameterID().toRawUTF8(), param->getName (64).toRawUTF8(),
                             param->getCurrentValueAsText().toRawUTF8(), param->getText (param->getDefaultValue(), 64).toRawUTF8(),
                             rangeOf (*param).toRawUTF8());

        std::printf ("Programs:\n");
        // The number printed is the index applyPreset accepts.
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            std::printf ("  %d  %s\n", i, processor.getProgramName (i).toRawUTF8());
    }
} // namespace halvortine::tools
