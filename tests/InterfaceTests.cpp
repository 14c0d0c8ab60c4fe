// What hosts have stored of Halvortine in their sessions and automation lanes, read from the built
// bundles as hosts read them (the VST3 module through its factory and controller, the LV2 bundle
// through lilv) and compared with tests/fixtures/host-interface.txt. A line that differs is something
// a saved session would lose: a parameter ID, a port's index or symbol, a range a stored value is
// read against, a program or a preset.
//
// Changing the fixture is a deliberate act, explained in its commit: HALVORTINE_UPDATE_FIXTURES=1
// rewrites it from the build under test.

#include "LV2Host.h"
#include "VST3Host.h"

#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace
{
    // An update writes to this path and a comparison reads from it, so both modes work on one
    // file.
    const std::string fixturePath = std::string (HALVORTINE_FIXTURES_DIR) + "/host-interface.txt";

    // Nine significant digits tell any two floats apart, so a small change of a range cannot hide
    // in rounding. The text shows the float's own value, not the decimal it was written as: 0.35f
    // reads 0.349999994, while 450 stays 450.
    std::string number (double value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", value);
        return text;
    }

    // The lines are compared whole and not parsed back, so nothing inside the text is escaped. The
    // quotes keep an empty name or a trailing space visible.
    std::string quoted (const std::string& text) { return "\"" + text + "\""; }

    //==============================================================================
    std::vector<std::string> vst3Interface()
    {
        using namespace Steinberg;
        std::vector<std::string> lines;
        halvortine::vst3host::Plugin plugin (HALVORTINE_VST3_BINARY);

        // The message goes in as an ordinary line, so the comparison in the test names the bundle
        // that failed.
        if (! plugin.loaded())
            return { "vst3: the module did not load" };

        // Sixteen bytes at two hex digits each, and the terminator.
        char classId[33] {};
        // Each call writes two digits and a terminator that the next call overwrites; the last
        // one, at offset 30, ends exactly at the array's end. Without the cast a byte such as 0xAB
        // could be sign-extended, and the size limit of 3 would cut its text to FF.
        for (size_t i = 0; i < sizeof (TUID); ++i)
            std::snprintf (classId + 2 * i, 3, "%02X", (unsigned char) plugin.classId[i]);
        lines.push_back (std::string ("vst3 class ") + classId);

        auto* controller = plugin.controller;

        // The index goes into the line beside the ID, so a parameter that keeps its ID but moves
        // in the list still shows as a change.
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);

            // VST3 values are normalised to 0..1 and say nothing of the range behind them. The
            // controller's own text at 0, at the default and at 1 pins that range: if a maximum
            // moved, the ID and the step count could stay as they were, but the text at 1 would
            // differ.
            auto textAt = [&] (Vst::ParamValue value)
            {
                Vst::String128 text {};
                controller->getParamStringByValue (info.id, value, text);
                return quoted (halvortine::vst3host::toUtf8 (text));
            };

            std::string flags;
            // Flags that are set are joined by commas, as in "automate,list"; a parameter with
            // none of these leaves the field empty. The first entry spells out std::pair because
            // the list's element type is deduced from it.
            for (const auto& [flag, name] : { std::pair { Vst::ParameterInfo::kCanAutomate, "automate" }, { Vst::ParameterInfo::kIsReadOnly, "read-only" }, { Vst::ParameterInfo::kIsList, "list" }, { Vst::ParameterInfo::kIsProgramChange, "program-change" }, { Vst::ParameterInfo::kIsBypass, "bypass" } })
                if ((info.flags & flag) != 0)
                    flags += (flags.empty() ? "" : ",") + std::string (name);

            lines.push_back ("vst3 parameter " + std::to_string (i) + ": id " + std::to_string (info.id) + ", title "
                             + quoted (halvortine::vst3host::toUtf8 (info.title)) + ", steps " + std::to_string (info.stepCount)
                             + ", default " + number (info.defaultNormalizedValue) + ", flags " + flags + ", text at 0 " + textAt (0.0)
                             + ", at default " + textAt (info.defaultNormalizedValue) + ", at 1 " + textAt (1.0));
        }

        // Unit info is an optional interface. A controller without it adds no program lines, and
        // the comparison then reports those the fixture has. The pointer holds a reference, given
        // back by release() below.
        if (auto* units = halvortine::vst3host::queryFrom<Vst::IUnitInfo> (controller, Vst::IUnitInfo_iid))
        {
            for (int32 list = 0; list < units->getProgramListCount(); ++list)
            {
                Vst::ProgramListInfo info {};
                units->getProgramListInfo (list, info);

                for (int32 program = 0; program < info.programCount; ++program)
                {
                    Vst::String128 name {};
                    // Programs are asked for by the list's ID, which need not equal its index in
                    // the loop above.
                    units->getProgramName (info.id, program, name);
                    lines.push_back ("vst3 program " + std::to_string (program) + ": " + quoted (halvortine::vst3host::toUtf8 (name)));
                }
            }

            units->release();
        }

        return lines;
    }

    //==============================================================================
    std::vector<std::string> lv2Interface()
    {
        halvortine::lv2host::World world;
        std::vector<std::string> lines;

        if (world.plugin == nullptr)
            return { "lv2: the bundle did not load" };

        lines.push_back (std::string ("lv2 uri ") + lilv_node_as_uri (lilv_plugin_get_uri (world.plugin)));

        auto* uis = lilv_plugin_get_uis (world.plugin);
        LILV_FOREACH (uis, it, uis)
        lines.push_back (std::string ("lv2 ui ") + lilv_node_as_uri (lilv_ui_get_uri (lilv_uis_get (uis, it))));
        lilv_uis_free (uis);

        const auto numPorts = lilv_plugin_get_num_ports (world.plugin);
        // Sized by the port count because lilv fills one entry per port index. Ports without a
        // range, such as audio ports, get NaN there, so the entries are read for control ports
        // only.
        std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
        lilv_plugin_get_port_ranges_float (world.plugin, minimum.data(), maximum.data(), defaults.data());

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (world.plugin, i);
            auto is = [&] (const char* uri)
            { return lilv_port_is_a (world.plugin, port, world.uri (uri).get()); };
            auto has = [&] (const char* uri)
            { return lilv_port_has_property (world.plugin, port, world.uri (uri).get()); };

            std::string line = "lv2 port " + std::to_string (i) + ": symbol " + lilv_node_as_string (lilv_port_get_symbol (world.plugin, port));
            line += is (LV2_CORE__InputPort) ? ", input" : ", output";
            line += is (LV2_CORE__AudioPort) ? " audio" : is (LV2_CORE__ControlPort) ? " control"
                                                      : is (LV2_ATOM__AtomPort)      ? " atom"
                                                                                     : " other";

            if (is (LV2_CORE__ControlPort))
            {
                line += ", minimum " + number (minimum[i]) + ", default " + number (defaults[i]) + ", maximum " + number (maximum[i]);

                for (const auto& [uri, name] : { std::pair { LV2_CORE__toggled, "toggled" }, { LV2_CORE__integer, "integer" }, { LV2_CORE__enumeration, "enumeration" }, { LV2_PORT_PROPS__logarithmic, "logarithmic" } })
                    if (has (uri))
                        line += std::string (", ") + name;

                if (auto* points = lilv_port_get_scale_points (world.plugin, port))
                {
                    // Ordered by value, so the line does not depend on the order in which lilv
                    // returns the points. The note value port's part begins: points 0="1/32"
                    // 1="1/16T".
                    std::map<float, std::string> byValue;
                    LILV_FOREACH (scale_points, it, points)
                    {
                        const auto* point = lilv_scale_points_get (points, it);
                        byValue[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
                    }
                    lilv_scale_points_free (points);

                    line += ", points";
                    for (const auto& [value, label] : byValue)
                        line += " " + number (value) + "=" + quoted (label);
                }
            }

            // Null for a port without a designation; otherwise the node is the caller's to free.
            if (auto* designation = lilv_port_get (world.plugin, port, world.uri (LV2_CORE__designation).get()))
            {
                line += std::string (", designation ") + lilv_node_as_uri (designation);
                lilv_node_free (designation);
            }

            lines.push_back (line);
        }

        // Each line starts with its preset's URI, so the set puts presets in URI order whatever
        // order lilv finds them in. The test compares positions too, and would otherwise fail on a
        // mere difference in discovery. Ports stay in index order, which hosts do rely on.
        std::set<std::string> presetLines;

        for (const auto& preset : halvortine::lv2host::presetsOf (world))
        {
            std::string line = "lv2 preset " + preset.uri + ": " + quoted (preset.label);
            for (const auto& [symbol, value] : preset.values)
                line += ", " + symbol + " " + number (value);

            presetLines.insert (line);
        }

        lines.insert (lines.end(), presetLines.begin(), presetLines.end());
        return lines;
    }

    // Skips blank lines and the # header that an update writes. A file that cannot be opened gives
    // an empty result, which the test rejects.
    std::vector<std::string> readFixture()
    {
        std::ifstream in (fixturePath);
        std::vector<std::string> lines;

        for (std::string line; std::getline (in, line);)
            if (! line.empty() && line[0] != '#')
                lines.push_back (line);

        return lines;
    }
} // namespace

TEST (HostInterface, IsWhatSavedSessionsHaveStored)
{
    auto actual = vst3Interface();
    const auto lv2 = lv2Interface();
    actual.insert (actual.end(), lv2.begin(), lv2.end());
    // Checked before the update branch, so a build that yields almost nothing cannot replace the
    // fixture.
    ASSERT_GT (actual.size(), 20u) << "too little read from the bundles to compare";

    // Only the variable's presence counts: setting it to 0 rewrites the fixture as well.
    if (std::getenv ("HALVORTINE_UPDATE_FIXTURES") != nullptr)
    {
        std::ofstream out (fixturePath);
        out << "# What hosts store of Halvortine: VST3 class and parameter IDs, LV2 URI and ports, programs and\n"
               "# presets, and the ranges stored values are read against. tests/InterfaceTests.cpp compares the\n"
               "# built bundles with these lines. Changing one breaks saved sessions: do it deliberately, and say\n"
               "# why in the commit.\n";
        for (const auto& line : actual)
            out << line << "\n";
        // Skipping returns from the test, so a rewrite is reported as skipped and not as a passed
        // comparison.
        GTEST_SKIP() << "rewrote " << fixturePath;
    }

    const auto expected = readFixture();
    ASSERT_FALSE (expected.empty()) << fixturePath << " is missing or empty";

    // Sets let each difference be named by itself, wherever it stands. A changed line is reported
    // twice: its old text as lost, its new text as unknown.
    const std::set<std::string> built (actual.begin(), actual.end()), stored (expected.begin(), expected.end());

    for (const auto& line : expected)
        EXPECT_TRUE (built.count (line) > 0) << "saved sessions would lose this, which the build no longer has:\n  " << line;

    for (const auto& line : actual)
        EXPECT_TRUE (stored.count (line) > 0) << "the build has this, which no saved session knows (update the fixture if deliberate):\n  " << line;

    // Also catches what the sets drop: the order of the lines and how often one occurs.
    EXPECT_EQ (actual, expected) << "the same lines in another order: hosts store positions too";
}
