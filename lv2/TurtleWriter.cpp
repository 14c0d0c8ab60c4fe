// halvortine_lv2_turtle: writes the LV2 bundle's Turtle (manifest, plug-in, UI, presets) at build
// time, from the parameter layout and the program table themselves, so what hosts read can never
// drift from what the plug-in does.
//
// Usage: halvortine_lv2_turtle BUNDLE_DIR PLUGIN_URI UI_URI BINARY NAME DESCRIPTION MAKER HOMEPAGE EMAIL VERSION LICENCE_IRI

#include "Ports.h"

#include "plugin/PluginProcessor.h"
#include "core/Programs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
    using halvortine::lv2::Port::forParameter;
    namespace Port = halvortine::lv2::Port;

    // Holds the command-line words as given and derives the preset and group URIs from the
    // plug-in's URI. The writer functions take it by const reference, so the four files share the
    // same names.
    struct Bundle
    {
        // main fills these by position from argv, so their order here must match the order of the
        // arguments. They are all strings, so two swapped fields would still compile and only show
        // up as wrong Turtle.
        std::string directory, uri, uiUri, binary, uiBinary, name, description, maker, homepage, email, version, licence;

        // The index counts from 0 and the URI from 1, so program 0 becomes PLUGIN_URI:preset1. The
        // URI depends only on the place in the program table: moving a program there moves it to
        // another URI. manifest.ttl and presets.ttl both call this, which is what ties their
        // entries together.
        std::string presetUri (size_t index) const { return uri + ":preset" + std::to_string (index + 1); }
        // Gives one spelling of the group's URI to the group's declaration, to the ports that join
        // it and to pg:mainInput and pg:mainOutput. They link up only while the text is identical.
        std::string groupUri (bool input) const { return uri + (input ? ":input" : ":output"); }
    };

    // Goes at the top of each of the four files, because a Turtle prefix holds only within the
    // document that declares it. A term from another vocabulary needs its prefix added here before
    // a writer can use it.
    const char* const prefixes = "@prefix atom:   <http://lv2plug.in/ns/ext/atom#> .\n"
                                 "@prefix bufsz:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                 "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix opts:   <http://lv2plug.in/ns/ext/options#> .\n"
                                 "@prefix pg:     <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                 "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                 "@prefix pset:   <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix time:   <http://lv2plug.in/ns/ext/time#> .\n"
                                 "@prefix ui:     <http://lv2plug.in/ns/extensions/ui#> .\n"
                                 "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
                                 "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n\n";

    /** Whether `text` reads back as exactly `value`, bit for bit: a host reading the Turtle gets
        the very number the plug-in uses. */
    bool readsBackExactly (const char* text, float value)
    {
        // strtof rounds straight to float, so this gives the number a reader gets when it parses
        // the text in single precision.
        const float readBack = std::strtof (text, nullptr);
        // Comparing bytes also keeps 0 and -0 apart, which == would call equal.
        return std::memcmp (&readBack, &value, sizeof (float)) == 0;
    }

    /** A number as Turtle writes a decimal, with at most `maxDecimals` places and none to spare,
        always with a point: "0.7", "450.0". */
    std::string decimal (float value, int maxDecimals)
    {
        // Room enough for nine places: the largest float has 39 digits before the point, so with
        // sign, point, nine decimals and the closing zero it takes 51 characters.
        char text[64] {};

        // Tries the shortest text first. 0.7f gives "1", which does not read back, then "0.7",
        // which does, and the loop stops. If no try matches, the text with maxDecimals places
        // stays: 0.35000002 with two places ends as "0.35", which is how a small rounding error is
        // dropped.
        for (int places = 0; places <= maxDecimals; ++places)
        {
            std::snprintf (text, sizeof (text), "%.*f", places, (double) value);

            if (readsBackExactly (text, value))
                break;
        }

        std::string result (text);

        // Trailing zeros go only when there is a point, or "450" would shrink to "45". They can
        // remain after a loop that found no exact match, as in "0.50", which becomes "0.5". One
        // digit after the point is kept, so "1.00" becomes "1.0", and a whole number gets ".0"
        // added.
        if (result.find ('.') != std::string::npos)
            while (result.back() == '0' && result[result.size() - 2] != '.')
                result.pop_back();
        else
            result += ".0";

        return result;
    }

    /** The shortest decimal that reads back as the same float, so hosts get exactly the plug-in's
        numbers (0.7, not 0.699999988). */
    std::string decimal (float value)
    {
        // Counts nine places after the point, not nine significant digits. The loop normally stops
        // far earlier, as with 0.7 after one place.
        return decimal (value, 9);
    }

    // Makes a Turtle string literal, with the quotes around it. Only backslashes and double quotes
    // are escaped, so the text must be a single line: a literal in plain double quotes cannot hold
    // a line break.
    std::string quoted (const juce::String& text)
    {
        // Backslashes are doubled first. The other way round, the backslash put before each quote
        // would be doubled too, and the quote would end the string early.
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").toStdString() + "\"";
    }

    /** The units a host shows beside a value; the parameter names carry them as "(ms)" and "(Hz)".
        Feedback and mix are plain factors. */
    const char* unitOf (const juce::String& parameterId)
    {
        if (parameterId == ParameterIDs::time)
            return "units:ms";
        if (parameterId == ParameterIDs::lpf)
            return "units:hz";
        if (parameterId == ParameterIDs::feedback || parameterId == ParameterIDs::mix)
            return "units:coef";
        // The switches and the note value have no unit. controlPort tests for null and then leaves
        // the units:unit statement out.
        return nullptr;
    }

    /** What a host shows as a port's tooltip: what the control does, in a musician's words. */
    const char* commentOf (const juce::String& parameterId)
    {
        // controlPort puts these texts between quotes as they stand, without quoted(), so they
        // must hold no double quote or backslash. It also uses the result without a null test, so
        // a new parameter needs an entry here. The numbers in the note value's text are typed by
        // hand and have to follow the choice list.
        static const std::pair<const char*, const char*> comments[] = {
            { ParameterIDs::sync, "Locks the echo time to the host's tempo, as the note value below" },
            { ParameterIDs::noteValue, "The echo time as a note value at the host's tempo, while Tempo Sync is on (0 = 1/32 ... 14 = 2/1)" },
            { ParameterIDs::time, "The echo time in milliseconds, while Tempo Sync is off or the host gives no tempo" },
            { ParameterIDs::feedback, "How much of each echo goes back into the delay: more gives more repeats" },
            { ParameterIDs::mix, "The balance of the dry input (0) and the echoes (1)" },
            { ParameterIDs::lpf, "The cutoff of the tone filter every repeat passes: lower gives darker repeats" },
            { ParameterIDs::bypass, "Passes the input unchanged; the echoes wait where they were" },
        };

        // juce::String compares the characters here, not the pointers, so an ID matches whichever
        // constant it was built from.
        for (const auto& [id, comment] : comments)
            if (parameterId == id)
                return comment;

        return nullptr;
    }

    /** LV2 marks a stable release by an even, non-zero minor version: 1.0 is 200, 1.1 is 202, 2.0 is
        400, so every release sorts after the one before. The micro version is the patch. */
    int lv2MinorVersion (const std::string& version)
    {
        // Both start at 0, so a part that sscanf cannot read counts as 0. Anything after the
        // second number, such as a patch, is ignored.
        int major = 0, minor = 0;
        std::sscanf (version.c_str(), "%d.%d", &major, &minor);
        // Doubling keeps the result even. The order holds while the minor number stays below 100:
        // 1.99 gives 398, just under the 400 of 2.0, but 1.100 would give 400 as well.
        return 2 * (100 * major + minor);
    }

    int lv2MicroVersion (const std::string& version)
    {
        int major = 0, minor = 0, patch = 0;
        // A version with only two numbers, such as "1.2", leaves the patch at 0.
        std::sscanf (version.c_str(), "%d.%d.%d", &major, &minor, &patch);
        return patch;
    }

    // Returns one port as a bracketed Turtle node with no separator after it; pluginTurtle puts
    // the commas between ports. The parameter's concrete type decides the form: a choice or a
    // switch is written in whole numbers, anything else in decimals.
    std::string controlPort (const juce::RangedAudioParameter& parameter, uint32_t index)
    {
        const auto& range = parameter.getNormalisableRange();
        // getDefaultValue is normalised to 0..1, while the port carries plain values such as
        // milliseconds, so the default is converted before it is written beside the range's plain
        // start and end.
        const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
        const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter);
        const bool isSwitch = dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
        const bool whole = choice != nullptr || isSwitch;

        // Written to the parameter's step: the default's trip through the normalised range leaves
        // a last-digit error (0.35000002) that is no value of the parameter.
        const int stepPlaces = range.interval > 0.0f ? juce::jmax (0, (int) std::ceil (-std::log10 (range.interval) - 1.0e-4f)) : 9;
        // A step of 0.01 gives two places. The small 1.0e-4 taken off before rounding up keeps a
        // logarithm that lands a hair above 2 from asking for three. A step of 1 gives no places,
        // and a range without a step gets nine. Choices and switches skip all this and are rounded
        // to an integer, "3" and not "3.0".
        auto number = [whole, stepPlaces] (float value)
        { return whole ? std::to_string (std::lround (value)) : decimal (value, stepPlaces); };

        std::ostringstream port;
        // The fixed part ends after lv2:maximum without a semicolon. Each optional statement below
        // starts with its own " ;", so any mix of them, or none, leaves valid Turtle before the
        // closing bracket. A new optional statement has to do the same.
        port << "[\n"
             << "        a lv2:InputPort , lv2:ControlPort ;\n"
             << "        lv2:index " << index << " ;\n"
             << "        lv2:symbol " << quoted (parameter.getParameterID()) << " ;\n"
             << "        lv2:name " << quoted (parameter.getName (128)) << " ;\n"
             << "        rdfs:comment \"" << commentOf (parameter.getParameterID()) << "\" ;\n"
             << "        lv2:default " << number (defaultValue) << " ;\n"
             << "        lv2:minimum " << number (range.start) << " ;\n"
             << "        lv2:maximum " << number (range.end);

        // A switch is also a two-word menu, so hosts that show or take its words (JUCE's host among
        // them) read a typed "On" back as on.
        if (isSwitch)
            port << " ;\n        lv2:portProperty lv2:toggled , lv2:enumeration ;\n        lv2:scalePoint [ rdfs:label \"Off\" ; rdf:value 0 ] , [ rdfs:label \"On\" ; rdf:value 1 ]";

        if (choice != nullptr)
        {
            port << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration ;\n        lv2:scalePoint ";

            // The value of each scale point is the choice's position in the list, which is also
            // the plain value the port carries. Reordering the choices therefore changes what a
            // stored number means.
            for (int i = 0; i < choice->choices.size(); ++i)
                port << (i == 0 ? "" : " , ") << "[ rdfs:label " << quoted (choice->choices[i]) << " ; rdf:value " << i << " ]";
        }

        // A skewed knob gives most of its travel to the low end; a logarithmic slider does the same.
        if (! whole && range.skew < 1.0f)
            port << " ;\n        lv2:portProperty pprops:logarithmic";

        if (const auto* unit = unitOf (parameter.getParameterID()))
            port << " ;\n        units:unit " << unit;

        port << "\n    ]";
        return port.str();
    }

    // `number` is 1 for left, and any other value is written as right. It also ends the symbol,
    // giving audio_in_1 or audio_out_2. Hosts refer to ports by symbol, so changing this text
    // breaks what they have stored.
    std::string audioPort (const Bundle& bundle, uint32_t index, bool input, int number)
    {
        const std::string direction = input ? "in" : "out";
        std::ostringstream port;
        port << "[\n"
             << "        a lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
             << "        lv2:index " << index << " ;\n"
             << "        lv2:symbol \"audio_" << direction << "_" << number << "\" ;\n"
             << "        lv2:name \"Audio " << (input ? "In " : "Out ") << number << "\" ;\n"
             << "        rdfs:comment \"" << (number == 1 ? "Left " : "Right ") << (input ? "input" : "output") << "\" ;\n"
             << "        pg:group <" << bundle.groupUri (input) << "> ;\n"
             << "        lv2:designation pg:" << (number == 1 ? "left" : "right") << "\n"
             << "    ]";
        return port.str();
    }

    // Builds dsp.ttl, the full description that the manifest points to. `parameters` must hold at
    // least Port::numParameters entries, each a RangedAudioParameter, in the order of the port
    // indices; main checks the count before it calls this.
    std::string pluginTurtle (const Bundle& bundle, const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        std::ostringstream ttl;
        // The groups and the project are declared first as subjects of their own, and the plug-in
        // below refers to them by URI. The long description is joined to the argument before
        // quoted() runs, so the whole text is escaped once.
        ttl << prefixes
            << "<" << bundle.groupUri (true) << "> a pg:StereoGroup , pg:InputGroup ; lv2:symbol \"input\" ; rdfs:label \"Input\" .\n"
            << "<" << bundle.groupUri (false) << "> a pg:StereoGroup , pg:OutputGroup ; lv2:symbol \"output\" ; rdfs:label \"Output\" .\n\n"
            << "<" << bundle.uri << "#project>\n"
            << "    a doap:Project ;\n"
            << "    doap:name " << quoted (bundle.name) << " ;\n"
            << "    doap:homepage <" << bundle.homepage << "> ;\n"
            << "    doap:maintainer [ a foaf:Person ; foaf:name " << quoted (bundle.maker) << " ; foaf:mbox <mailto:" << bundle.email << "> ] .\n\n"
            << "<" << bundle.uri << ">\n"
            << "    a lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n"
            << "    doap:name " << quoted (bundle.name) << " ;\n"
            << "    doap:shortdesc " << quoted (bundle.description) << " ;\n"
            << "    doap:description " << quoted (bundle.description + ". Each channel has its own delay line of up to three seconds; "
                                                                       "the echoes pass a low-pass tone filter on their way back into the line, so every "
                                                                       "repeat is darker than the one before. The echo time is set in milliseconds or locked "
                                                                       "to the host's tempo as a note value.")
            << " ;\n"
            << "    lv2:project <" << bundle.uri << "#project> ;\n"
            << "    doap:license <" << bundle.licence << "> ;\n"
            << "    doap:maintainer [\n"
            << "        a foaf:Person ;\n"
            << "        foaf:name " << quoted (bundle.maker) << " ;\n"
            << "        foaf:homepage <" << bundle.homepage << "> ;\n"
            << "        foaf:mbox <mailto:" << bundle.email << ">\n"
            << "    ] ;\n"
            << "    doap:release [ a doap:Version ; doap:revision " << quoted (bundle.version) << " ] ;\n"
            << "    lv2:minorVersion " << lv2MinorVersion (bundle.version) << " ;\n"
            << "    lv2:microVersion " << lv2MicroVersion (bundle.version) << " ;\n"
            << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufsz:boundedBlockLength ;\n"
            << "    opts:supportedOption bufsz:maxBlockLength ;\n"
            << "    pg:mainInput <" << bundle.groupUri (true) << "> ;\n"
            << "    pg:mainOutput <" << bundle.groupUri (false) << "> ;\n"
            << "    ui:ui <" << bundle.uiUri << "> ;\n"
            << "    lv2:port " << audioPort (bundle, Port::audioInLeft, true, 1)
            << " , " << audioPort (bundle, Port::audioInRight, true, 2)
            << " , " << audioPort (bundle, Port::audioOutLeft, false, 1)
            << " , " << audioPort (bundle, Port::audioOutRight, false, 2);

        // Parameter i gets index firstParameter + i, so the first one lands on port 4, right after
        // the four audio ports. The cast's result is used without a test, which is why each
        // parameter has to be a ranged one.
        for (size_t i = 0; i < Port::numParameters; ++i)
            ttl << " , " << controlPort (*dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]), forParameter (i));

        // These three ports have no processor parameter behind them, so their text is written by
        // hand; only the index comes from Ports.h. The default of 1 for enabled agrees with the
        // plug-in's own starting value, and events may be left unconnected because readEvents
        // returns early on a null port.
        ttl << " , [\n"
            << "        a lv2:InputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << Port::enabled << " ;\n"
            << "        lv2:symbol \"enabled\" ;\n"
            << "        lv2:name \"Enabled\" ;\n"
            << "        rdfs:comment \"The host's bypass: 0 passes the input unchanged, as Bypass does\" ;\n"
            << "        lv2:designation lv2:enabled ;\n"
            << "        lv2:default 1 ;\n"
            << "        lv2:minimum 0 ;\n"
            << "        lv2:maximum 1 ;\n"
            << "        lv2:portProperty lv2:toggled\n"
            << "    ] , [\n"
            << "        a lv2:InputPort , atom:AtomPort ;\n"
            << "        lv2:index " << Port::events << " ;\n"
            << "        lv2:symbol \"events\" ;\n"
            << "        lv2:name \"Events\" ;\n"
            << "        rdfs:comment \"The host's transport: its tempo sets the echo time while Tempo Sync is on\" ;\n"
            << "        atom:bufferType atom:Sequence ;\n"
            << "        atom:supports time:Position ;\n"
            << "        lv2:designation lv2:control ;\n"
            << "        lv2:portProperty lv2:connectionOptional\n"
            << "    ] , [\n"
            << "        a lv2:OutputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << Port::hostTempo << " ;\n"
            << "        lv2:symbol \"host_tempo\" ;\n"
            << "        lv2:name \"Host Tempo\" ;\n"
            << "        rdfs:comment \"The tempo in use (0 without one), which the editor's echo display shows\" ;\n"
            << "        lv2:default 0 ;\n"
            << "        lv2:minimum 0 ;\n"
            << "        lv2:maximum 1000 ;\n"
            << "        units:unit units:bpm ;\n"
            << "        lv2:portProperty pprops:notOnGUI\n"
            << "    ] .\n";
        return ttl.str();
    }

    // The claims here mirror EditorUI.cpp: instantiate fails without ui:parent, and extensionData
    // answers for the three interfaces listed. A change on one side needs the same change on the
    // other. The port notification asks the host to pass on host_tempo as plain floats, the only
    // format portEvent accepts. Its symbol must match the one in pluginTurtle.
    std::string uiTurtle (const Bundle& bundle)
    {
        std::ostringstream ttl;
        ttl << prefixes
            << "<" << bundle.uiUri << ">\n"
            << "    a ui:X11UI ;\n"
            << "    lv2:binary <" << bundle.uiBinary << "> ;\n"
            << "    lv2:requiredFeature ui:parent , ui:idleInterface ;\n"
            << "    lv2:optionalFeature ui:resize , ui:noUserResize , ui:touch , urid:map , opts:options ;\n"
            << "    lv2:extensionData ui:idleInterface , opts:interface , ui:resize ;\n"
            << "    opts:supportedOption ui:scaleFactor ;\n"
            << "    ui:portNotification [\n"
            << "        ui:plugin <" << bundle.uri << "> ;\n"
            << "        lv2:symbol \"host_tempo\" ;\n"
            << "        ui:notifyType ui:floatProtocol\n"
            << "    ] .\n";
        return ttl.str();
    }

    std::string presetsTurtle (const Bundle& bundle)
    {
        std::ostringstream ttl;
        ttl << prefixes;

        // Runs over the same table as the manifest's loop, so each preset announced there has its
        // values here under the same URI.
        for (size_t i = 0; i < programs.size(); ++i)
        {
            const auto& program = programs[i];
            // The port list is gathered apart from the file's text, so that tellp() is 0 exactly
            // until the first value is in. That tells `add` when to put a comma in front.
            std::ostringstream values;

            // Exactly what the program writes: a value it leaves alone has no port here.
            auto add = [&values] (const char* id, const std::string& value)
            { values << (values.tellp() > 0 ? " , " : "") << "[ lv2:symbol \"" << id << "\" ; pset:value " << value << " ]"; };

            // The test asks whether the program sets sync at all, not whether sync is on. A
            // program that holds false passes it and writes 0.0; one that leaves sync alone writes
            // nothing.
            if (program.sync)
                add (ParameterIDs::sync, *program.sync ? "1.0" : "0.0");
            // The note value is an index into the choices, written as a decimal: 7 becomes "7.0".
            if (program.noteValue)
                add (ParameterIDs::noteValue, decimal ((float) *program.noteValue));
            if (program.time)
                add (ParameterIDs::time, decimal (*program.time));
            if (program.feedback)
                add (ParameterIDs::feedback, decimal (*program.feedback));
            if (program.mix)
                add (ParameterIDs::mix, decimal (*program.mix));
            if (program.lpf)
                add (ParameterIDs::lpf, decimal (*program.lpf));
            // Written for every program, without a test, so loading a preset also switches Bypass
            // off. It also means the lv2:port list below is never empty, which would be invalid
            // Turtle.
            add (ParameterIDs::bypass, "0.0");

            ttl << "<" << bundle.presetUri (i) << ">\n"
                << "    a pset:Preset ;\n"
                << "    lv2:appliesTo <" << bundle.uri << "> ;\n"
                << "    rdfs:label " << quoted (program.name) << " ;\n"
                << "    lv2:port " << values.str() << " .\n\n";
        }

        return ttl.str();
    }

    // Hosts read manifest.ttl first and follow rdfs:seeAlso for the rest, so this holds just
    // enough to find the binaries and list the presets. The file names after seeAlso must match
    // the ones main passes to write().
    std::string manifestTurtle (const Bundle& bundle)
    {
        std::ostringstream ttl;
        ttl << prefixes
            << "<" << bundle.uri << ">\n"
            << "    a lv2:Plugin , lv2:DelayPlugin ;\n"
            << "    lv2:binary <" << bundle.binary << "> ;\n"
            << "    rdfs:seeAlso <dsp.ttl> .\n\n"
            << "<" << bundle.uiUri << ">\n"
            << "    a ui:X11UI ;\n"
            << "    lv2:binary <" << bundle.uiBinary << "> ;\n"
            << "    rdfs:seeAlso <ui.ttl> .\n";

        // Type, target and label are given here as well as in presets.ttl, so a host can show the
        // preset menu before it opens that file.
        for (size_t i = 0; i < programs.size(); ++i)
            ttl << "\n<" << bundle.presetUri (i) << ">\n"
                << "    a pset:Preset ;\n"
                << "    lv2:appliesTo <" << bundle.uri << "> ;\n"
                << "    rdfs:label " << quoted (programs[i].name) << " ;\n"
                << "    rdfs:seeAlso <presets.ttl> .\n";

        return ttl.str();
    }

    // Replaces the whole file, so running the tool again leaves nothing of an earlier run in it.
    // On failure it prints the path and returns false, and main turns that into the exit code.
    bool write (const Bundle& bundle, const char* fileName, const std::string& text)
    {
        // juce::File is meant for absolute paths, so BUNDLE_DIR should be one.
        const auto file = juce::File (bundle.directory).getChildFile (fileName);

        // The two false arguments ask for UTF-8 without a byte order mark, the encoding Turtle
        // uses, and the last one keeps line ends the same on each build machine.
        if (! file.replaceWithText (text, false, false, "\n"))
        {
            std::cerr << "halvortine_lv2_turtle: cannot write " << file.getFullPathName() << "\n";
            return false;
        }

        return true;
    }
} // namespace

// Exits with 0 when all four files are written, 1 when the parameter count is wrong or a write
// fails, and 2 when the arguments are wrong, so a build step can stop on anything but 0.
int main (int argc, char** argv)
{
    // Twelve arguments plus the program's own name. A new Bundle field changes this number, the
    // usage text and the list below together.
    if (argc != 13)
    {
        std::cerr << "usage: halvortine_lv2_turtle BUNDLE_DIR PLUGIN_URI UI_URI BINARY UI_BINARY NAME DESCRIPTION MAKER HOMEPAGE EMAIL VERSION LICENCE_IRI\n";
        return 2;
    }

    const Bundle bundle { argv[1], argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], argv[8], argv[9], argv[10], argv[11], argv[12] };

    // The processor's own parameters: names, ranges, defaults and choices as hosts will meet them.
    const juce::ScopedJuceInitialiser_GUI juce;
    // Declared after the JUCE initialiser, so it is destroyed first, while JUCE is still running.
    HalvortineAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    // Checked before anything is written. pluginTurtle indexes the parameters up to
    // Port::numParameters, so too few would be read past the end, and too many would leave some
    // without a port.
    if ((uint32_t) parameters.size() != Port::numParameters)
    {
        std::cerr << "halvortine_lv2_turtle: the processor has " << parameters.size() << " parameters, the ports expect "
                  << Port::numParameters << "\n";
        return 1;
    }

    // The && chain stops at the first file that fails, and the ones after it are not attempted.
    // Files written before the failure stay in the bundle, so a failed run can leave a partial
    // set.
    const bool written = write (bundle, "manifest.ttl", manifestTurtle (bundle))
                         && write (bundle, "dsp.ttl", pluginTurtle (bundle, parameters))
                         && write (bundle, "ui.ttl", uiTurtle (bundle))
                         && write (bundle, "presets.ttl", presetsTurtle (bundle));
    return written ? 0 : 1;
}
