// halvortine_lv2_metadata: completes the Turtle files JUCE writes into the LV2 bundle after a build.
//
// What JUCE's LV2 wrapper writes depends on its version, and some of it misleads hosts:
//  - JUCE 7 gives a choice parameter's scale points normalised values (0, 1/14 ... 1) while the
//    parameter's range is its index (0 ... 14), so a host menu built from them sets the wrong note;
//  - every plug-in is filed as the generic lv2:Plugin, never under its category;
//  - the maker's e-mail is written as a bare relative IRI, which hosts resolve to a file in the bundle;
//  - no licence is given.
// Each correction is made only where the text is wrong, so a bundle from a JUCE that already writes
// it right is left byte for byte as it was. The files are rewritten in place, never hand-edited.
//
// Usage: halvortine_lv2_metadata BUNDLE_DIR PLUGIN_URI CLASS LICENCE_IRI

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace
{
    struct Settings
    {
        std::string pluginUri;   // the plug-in's subject, e.g. https://example.com/plugins/x
        std::string pluginClass; // an lv2 core class added beside lv2:Plugin, e.g. lv2:DelayPlugin
        std::string licenceIri;
    };

    std::optional<std::string> readFile (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);

        if (! in)
            return std::nullopt;

        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool writeFile (const std::string& path, const std::string& text)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out << text;
        return static_cast<bool> (out.flush());
    }

    std::optional<double> numberAfter (const std::string& block, const std::string& key)
    {
        const auto at = block.find (key);

        if (at == std::string::npos)
            return std::nullopt;

        const char* start = block.c_str() + at + key.size();
        char* end = nullptr;
        const double value = std::strtod (start, &end);
        return end == start ? std::nullopt : std::optional<double> (value);
    }

    /** A number as Turtle writes a decimal: whole numbers without a point. */
    std::string formatNumber (double value)
    {
        char text[32];

        if (std::abs (value - std::round (value)) < 1.0e-9 && std::abs (value) < 1.0e9)
            std::snprintf (text, sizeof (text), "%lld", static_cast<long long> (value));
        else
            std::snprintf (text, sizeof (text), "%.9g", value);

        return text;
    }

    /** Gives the i-th of n scale points of a parameter the value i steps along its range, which is
        what the parameter reads back: the index for a choice, 0 and 1 for a switch. */
    int fixScalePoints (std::string& block)
    {
        static const std::string valueKey = "rdf:value ";

        const auto minimum = numberAfter (block, "lv2:minimum ");
        const auto maximum = numberAfter (block, "lv2:maximum ");

        if (! minimum || ! maximum)
            return 0;

        std::vector<size_t> positions;
        for (auto at = block.find (valueKey); at != std::string::npos; at = block.find (valueKey, at + 1))
            positions.push_back (at + valueKey.size());

        if (positions.size() < 2)
            return 0;

        int fixed = 0;
        const auto last = static_cast<double> (positions.size() - 1);

        // Back to front, so the positions still to come stay valid while the text changes length.
        for (size_t i = positions.size(); i-- > 0;)
        {
            const auto start = positions[i];
            const auto end = block.find_first_of (" ;\n\t", start);
            const double written = std::strtod (block.c_str() + start, nullptr);
            const double wanted = *minimum + (*maximum - *minimum) * static_cast<double> (i) / last;

            if (std::abs (written - wanted) > 1.0e-6 * std::max (1.0, std::abs (wanted)))
            {
                block.replace (start, end - start, formatNumber (wanted));
                ++fixed;
            }
        }

        return fixed;
    }

    bool replaceOnce (std::string& text, const std::string& from, const std::string& to)
    {
        const auto at = text.find (from);

        if (at == std::string::npos)
            return false;

        text.replace (at, from.size(), to);
        return true;
    }

    /** The description of the plug-in itself: class, maintainer's e-mail, licence. */
    std::vector<std::string> fixPluginBlock (std::string& block, const Settings& settings)
    {
        std::vector<std::string> changes;

        if (block.find (settings.pluginClass) == std::string::npos
            && replaceOnce (block, "\ta lv2:Plugin ;", "\ta lv2:Plugin , " + settings.pluginClass + " ;"))
            changes.push_back ("class " + settings.pluginClass);

        // The doap: properties JUCE describes the plug-in with belong to a doap:Project.
        if (block.find ("\tdoap:name ") != std::string::npos && block.find ("doap:Project") == std::string::npos
            && replaceOnce (block, " " + settings.pluginClass + " ;", " " + settings.pluginClass + " , doap:Project ;"))
            changes.push_back ("doap:Project");

        static const std::string mbox = "foaf:mbox <";
        const auto at = block.find (mbox);

        if (at != std::string::npos && block.compare (at + mbox.size(), 7, "mailto:") != 0)
        {
            block.insert (at + mbox.size(), "mailto:");
            changes.push_back ("mailto: e-mail");
        }

        const auto name = block.find ("\tdoap:name ");

        if (name != std::string::npos && block.find ("doap:license") == std::string::npos)
        {
            block.insert (block.find ('\n', name) + 1, "\tdoap:license <" + settings.licenceIri + "> ;\n");
            changes.push_back ("licence");
        }

        return changes;
    }

    /** Where the object list of `predicate` ("\tpredicate\n\t\tA ,\n\t\tB ;") starts and ends. */
    std::optional<std::pair<size_t, size_t>> findList (const std::string& text, const std::string& predicate)
    {
        const auto list = text.find ("\t" + predicate + "\n");

        if (list == std::string::npos)
            return std::nullopt;

        const auto end = text.find (" ;", list);
        return std::make_pair (list, end == std::string::npos ? text.size() : end);
    }

    bool listContains (const std::string& text, const std::string& predicate, const std::string& item)
    {
        const auto list = findList (text, predicate);
        const auto at = list ? text.find ("\t\t" + item + " ", list->first) : std::string::npos;
        return at != std::string::npos && at < list->second;
    }

    /** Removes `item` from the object list of `predicate`. */
    bool removeListItem (std::string& text, const std::string& predicate, const std::string& item)
    {
        const auto list = findList (text, predicate);
        const auto at = list ? text.find ("\t\t" + item + " ", list->first) : std::string::npos;

        if (at == std::string::npos || at > list->second)
            return false;

        const auto lineEnd = text.find ('\n', at);

        if (text.compare (at + 2 + item.size(), 2, " ,") == 0)
        {
            text.erase (at, lineEnd + 1 - at);
            return true;
        }

        // The last item: its " ;" moves to the item before it, if there is one.
        const auto previousComma = text.rfind (" ,\n", at);

        if (previousComma == std::string::npos || previousComma < list->first)
            return false;

        text.erase (previousComma, lineEnd - previousComma);
        text.insert (previousComma, " ;");
        return true;
    }

    /** JUCE lists a feature among the UI's extension data and a piece of extension data among its
        features. Hosts look each up where it belongs, where a copy stays, so dropping the misplaced
        copy changes nothing they find. */
    std::vector<std::string> fixUiDescription (std::string& text)
    {
        std::vector<std::string> changes;

        if (listContains (text, "lv2:optionalFeature", "ui:noUserResize")
            && removeListItem (text, "lv2:extensionData", "ui:noUserResize"))
            changes.push_back ("ui:noUserResize only as a feature");

        if (listContains (text, "lv2:extensionData", "opts:interface")
            && removeListItem (text, "lv2:optionalFeature", "opts:interface"))
            changes.push_back ("opts:interface only as extension data");

        return changes;
    }

    /** The presets store the chosen program under a property of the plug-in's own, which JUCE uses
        without defining it; a definition lets validators and hosts know what it is. */
    std::string programPropertyDefinition (const std::string& text, const Settings& settings)
    {
        const auto property = "<" + settings.pluginUri + ":Program>";

        if (text.find (property) == std::string::npos || text.find (property + "\n\ta ") != std::string::npos)
            return {};

        return "\n" + property + "\n"
                                 "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
                                 "\t<http://www.w3.org/2000/01/rdf-schema#label> \"Program\" ;\n"
                                 "\t<http://www.w3.org/2000/01/rdf-schema#comment> \"The factory program a preset selects.\" .\n";
    }

    /** Rewrites one Turtle file of the bundle; returns false only if it could not be read or written. */
    bool fixFile (const std::string& path, const Settings& settings)
    {
        const auto original = readFile (path);

        if (! original)
        {
            std::cerr << "halvortine_lv2_metadata: cannot read " << path << "\n";
            return false;
        }

        // JUCE separates subjects with an empty line.
        std::string result;
        std::vector<std::string> changes;
        int scalePoints = 0;

        for (size_t start = 0; start < original->size();)
        {
            auto end = original->find ("\n\n", start);
            end = end == std::string::npos ? original->size() : end + 2;
            auto block = original->substr (start, end - start);
            start = end;

            if (block.find ("\ta lv2:Parameter") != std::string::npos && block.find ("lv2:scalePoint") != std::string::npos)
                scalePoints += fixScalePoints (block);
            else if (block.rfind ("<" + settings.pluginUri + ">\n", 0) == 0)
                for (auto& change : fixPluginBlock (block, settings))
                    changes.push_back (std::move (change));

            result += block;
        }

        if (scalePoints > 0)
            changes.push_back (std::to_string (scalePoints) + " scale-point values");

        // The UI's description is one subject, with empty lines inside it.
        if (path.size() >= 6 && path.compare (path.size() - 6, 6, "ui.ttl") == 0)
            for (auto& change : fixUiDescription (result))
                changes.push_back (std::move (change));

        if (const auto definition = programPropertyDefinition (result, settings); ! definition.empty())
        {
            if (! result.empty() && result.back() != '\n')
                result += '\n';

            result += definition;
            changes.push_back ("Program property defined");
        }

        if (result == *original)
            return true;

        std::cout << "halvortine_lv2_metadata: " << path << ":";
        for (const auto& change : changes)
            std::cout << " " << change << ";";
        std::cout << "\n";

        if (! writeFile (path, result))
        {
            std::cerr << "halvortine_lv2_metadata: cannot write " << path << "\n";
            return false;
        }

        return true;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: halvortine_lv2_metadata BUNDLE_DIR PLUGIN_URI CLASS LICENCE_IRI\n";
        return 2;
    }

    const std::string bundle = argv[1];
    const Settings settings { argv[2], argv[3], argv[4] };

    bool ok = true;
    for (const char* file : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        ok = fixFile (bundle + "/" + file, settings) && ok;

    return ok ? 0 : 1;
}
