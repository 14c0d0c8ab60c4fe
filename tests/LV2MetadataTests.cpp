// The built LV2 bundle as an LV2 host reads it: through lilv, the library hosts use, not by reading
// the Turtle text. The expected ports, ranges and presets are written out here, so the test does
// not read them from the code it checks.

#include "LV2Host.h"

#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>

using namespace halvortine::lv2host;

namespace
{
    // Checks port order, parameter ranges, menu labels, plug-in metadata and presets against
    // literal tables. The LV2Metadata fixture builds a World for each test and stops a test before
    // its body when the plug-in is not found, so the bodies use world.plugin unchecked. Tests take
    // ports from it by index or symbol and pass them to the fixture's small query helpers. Much of
    // the care goes into ownership: some lilv results belong to the caller and are freed or
    // wrapped in Node, others are borrowed from the plug-in or from a collection and must not
    // outlive it.
    constexpr const char* lv2Core = "http://lv2plug.in/ns/lv2core#";

    // The position in this list is the port value: "1/4" stands at index 8, the default of
    // noteValue in the table below, and "2/1" at index 14, its maximum. Inserting or reordering an
    // entry therefore changes what a stored value means.
    const std::vector<std::string> noteValueNames { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T",
                                                    "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1/1", "2/1" };

    // A null unit is itself an expectation, that no single unit is found on the port; a null
    // property means the port must not be marked logarithmic.
    struct ExpectedPort
    {
        const char* symbol;
        const char* name;
        float minimum, defaultValue, maximum;
        const char* unit;     // a units: URI, or nullptr
        const char* property; // the port property that shapes a host's control, or nullptr
    };

    // Ports 4 to 10: the parameters in host order, as sessions store them.
    const ExpectedPort parameterPorts[] = {
        { "sync", "Tempo Sync", 0.0f, 0.0f, 1.0f, nullptr, LV2_CORE__toggled },
        { "noteValue", "Note Value", 0.0f, 8.0f, 14.0f, nullptr, LV2_CORE__enumeration },
        { "time", "Time (ms)", 1.0f, 450.0f, 2000.0f, LV2_UNITS__ms, LV2_PORT_PROPS__logarithmic },
        { "feedback", "Feedback", 0.0f, 0.35f, 0.95f, LV2_UNITS__coef, nullptr },
        { "mix", "Mix", 0.0f, 0.35f, 1.0f, LV2_UNITS__coef, nullptr },
        { "lpf", "Tone LPF (Hz)", 1000.0f, 8000.0f, 18000.0f, LV2_UNITS__hz, LV2_PORT_PROPS__logarithmic },
        { "bypass", "Bypass", 0.0f, 0.0f, 1.0f, nullptr, LV2_CORE__toggled },
    };

    /** What each program sets, by port symbol; a port it leaves alone is absent. */
    const std::map<std::string, std::map<std::string, float>> presetValues {
        { "Init", { { "sync", 0 }, { "noteValue", 8 }, { "time", 450 }, { "feedback", 0.35f }, { "mix", 0.35f }, { "lpf", 8000 }, { "bypass", 0 } } },
        { "Slap Back", { { "sync", 0 }, { "time", 120 }, { "feedback", 0.15f }, { "mix", 0.25f }, { "lpf", 10000 }, { "bypass", 0 } } },
        { "Dub Echo", { { "sync", 0 }, { "time", 750 }, { "feedback", 0.7f }, { "mix", 0.45f }, { "lpf", 3500 }, { "bypass", 0 } } },
        { "Ping Pong", { { "sync", 1 }, { "noteValue", 5 }, { "feedback", 0.5f }, { "mix", 0.4f }, { "lpf", 6000 }, { "bypass", 0 } } },
        { "Ambient Trail", { { "sync", 0 }, { "time", 1200 }, { "feedback", 0.8f }, { "mix", 0.3f }, { "lpf", 5000 }, { "bypass", 0 } } },
    };

    class LV2Metadata : public testing::Test
    {
    protected:
        // A fatal failure in SetUp makes GoogleTest skip the test body, which keeps a null plug-in
        // out of the lilv calls there.
        void SetUp() override { ASSERT_NE (world.plugin, nullptr) << "lilv does not find " << HALVORTINE_LV2_URI; }

        bool is (const LilvPort* port, const char* classUri) const
        {
            // The temporary that uri() returns lives until the end of the full expression, so the
            // pointer from get() stays valid for the whole call. Storing that pointer first and
            // calling afterwards would lose this.
            return lilv_port_is_a (world.plugin, port, world.uri (classUri).get());
        }

        bool has (const LilvPort* port, const char* propertyUri) const
        {
            return lilv_port_has_property (world.plugin, port, world.uri (propertyUri).get());
        }

        // Gives a value only when the port has exactly one for the predicate; none and several
        // both come back as an empty optional.
        std::optional<std::string> uriOf (const LilvPort* port, const char* predicate) const
        {
            auto* nodes = lilv_port_get_value (world.plugin, port, world.uri (predicate).get());
            std::optional<std::string> value;

            // The node and its text belong to the collection, so the text is copied into the
            // string before the collection is freed.
            if (nodes != nullptr && lilv_nodes_size (nodes) == 1)
                value = lilv_node_as_uri (lilv_nodes_get_first (nodes));

            lilv_nodes_free (nodes);
            return value;
        }

        World world;
    };
} // namespace

TEST_F (LV2Metadata, PortsInTheOrderSessionsStore)
{
    const char* const expectedSymbols[] = { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "sync", "noteValue", "time",
                                            "feedback", "mix", "lpf", "bypass", "enabled", "events", "host_tempo" };
    // Fatal on purpose: the loops below fetch ports by index and use them without a null check, so
    // the count has to match first.
    ASSERT_EQ (lilv_plugin_get_num_ports (world.plugin), std::size (expectedSymbols));

    for (uint32_t i = 0; i < std::size (expectedSymbols); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (world.plugin, i);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (world.plugin, port)), expectedSymbols[i]) << "port " << i;
    }

    for (uint32_t i = 0; i < 4; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (world.plugin, i);
        EXPECT_TRUE (is (port, LV2_CORE__AudioPort)) << "port " << i;
        EXPECT_TRUE (is (port, i < 2 ? LV2_CORE__InputPort : LV2_CORE__OutputPort)) << "port " << i;
    }
}

TEST_F (LV2Metadata, EveryParameterIsAControlPortWithItsRangeDefaultAndUnits)
{
    // The two later vectors take their size from the first, so minimum must stay first in this
    // declaration.
    std::vector<float> minimum (lilv_plugin_get_num_ports (world.plugin)), maximum (minimum.size()), defaults (minimum.size());
    // lilv fills these arrays by port index for the whole plug-in, which is why they are sized by
    // the port count and not by the number of parameters. A port without a given bound gets NaN,
    // which equals nothing and so fails the comparisons below.
    lilv_plugin_get_port_ranges_float (world.plugin, minimum.data(), maximum.data(), defaults.data());

    for (uint32_t i = 0; i < std::size (parameterPorts); ++i)
    {
        const auto& expected = parameterPorts[i];
        // The four audio ports come first, so "sync" (i = 0) is port 4 and "bypass" (i = 6) is
        // port 10.
        const uint32_t index = 4 + i;
        SCOPED_TRACE (expected.symbol);

        const auto* port = world.port (expected.symbol);
        ASSERT_NE (port, nullptr);
        EXPECT_EQ (lilv_port_get_index (world.plugin, port), index);
        EXPECT_TRUE (is (port, LV2_CORE__ControlPort));
        EXPECT_TRUE (is (port, LV2_CORE__InputPort));

        // lilv hands over the name as a new node, which Node takes charge of; the port symbol read
        // in the previous test is only borrowed and is not wrapped.
        const Node name (lilv_port_get_name (world.plugin, port));
        EXPECT_STREQ (lilv_node_as_string (name.get()), expected.name);
        EXPECT_EQ (minimum[index], expected.minimum);
        EXPECT_EQ (defaults[index], expected.defaultValue);
        EXPECT_EQ (maximum[index], expected.maximum);
        EXPECT_EQ (uriOf (port, LV2_UNITS__unit), expected.unit ? std::optional<std::string> (expected.unit) : std::nullopt);

        if (expected.property != nullptr)
            EXPECT_TRUE (has (port, expected.property)) << expected.property;

        // Mix and feedback are linear; the switches have exactly two positions.
        if (expected.property == nullptr)
            EXPECT_FALSE (has (port, LV2_PORT_PROPS__logarithmic));
    }

    // Checked apart from the loop because the table holds one property per port, and noteValue's
    // entry is already taken by the enumeration property.
    EXPECT_TRUE (has (world.port ("noteValue"), LV2_CORE__integer));

    // Every port says what it is, for hosts' tooltips.
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (world.plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (world.plugin, index);
        auto* comments = lilv_port_get_value (world.plugin, port, world.uri ("http://www.w3.org/2000/01/rdf-schema#comment").get());
        EXPECT_EQ (comments != nullptr ? lilv_nodes_size (comments) : 0u, 1u) << "port " << index << " has no rdfs:comment";

        // The count is tested again because the expectation above does not stop the test, and the
        // first node may only be read if there is one.
        if (comments != nullptr && lilv_nodes_size (comments) == 1)
            EXPECT_GT (std::strlen (lilv_node_as_string (lilv_nodes_get_first (comments))), 5u) << "port " << index;

        lilv_nodes_free (comments);
    }
}

TEST_F (LV2Metadata, NoteValueMenuLabelsCarryTheirIndex)
{
    // A host builds the "Note Value" menu from these points and sends the value of the one picked.
    auto* points = lilv_port_get_scale_points (world.plugin, world.port ("noteValue"));
    ASSERT_NE (points, nullptr);

    // Keyed by value, so two points sharing a value collapse into one entry: fifteen points with
    // one duplicate leave fourteen, and the size check fails.
    std::map<float, std::string> labelOfValue;

    LILV_FOREACH (scale_points, it, points)
    {
        const auto* point = lilv_scale_points_get (points, it);
        // Both strings and values are copied out here, since the points are freed before the
        // labels are compared.
        labelOfValue[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
    }

    lilv_scale_points_free (points);

    // Size alone does not prove the values run from 0 to 14. With points at 0 to 13 and 15 the
    // size is still fifteen, but looking up 14 inserts an empty label, which the loop reports as a
    // mismatch. Small whole numbers are exact as floats, so the lookup by (float) i is reliable.
    ASSERT_EQ (labelOfValue.size(), noteValueNames.size());
    for (size_t i = 0; i < noteValueNames.size(); ++i)
        EXPECT_EQ (labelOfValue[(float) i], noteValueNames[i]) << "value " << i;
}

TEST_F (LV2Metadata, HostBypassTempoInputAndTempoOutput)
{
    const auto* enabled = world.port ("enabled");
    ASSERT_NE (enabled, nullptr);
    EXPECT_EQ (uriOf (enabled, LV2_CORE__designation), std::string (LV2_CORE_PREFIX "enabled"));
    EXPECT_TRUE (is (enabled, LV2_CORE__ControlPort));
    EXPECT_TRUE (has (enabled, LV2_CORE__toggled));

    const auto* events = world.port ("events");
    ASSERT_NE (events, nullptr);
    EXPECT_TRUE (is (events, LV2_ATOM__AtomPort));
    EXPECT_TRUE (lilv_port_supports_event (world.plugin, events, world.uri (LV2_TIME__Position).get()));
    // Hosts without atom support (lv2apply) may leave it unconnected.
    EXPECT_TRUE (has (events, LV2_CORE__connectionOptional));

    const auto* tempo = world.port ("host_tempo");
    ASSERT_NE (tempo, nullptr);
    EXPECT_TRUE (is (tempo, LV2_CORE__OutputPort));
    EXPECT_EQ (uriOf (tempo, LV2_UNITS__unit), std::string (LV2_UNITS__bpm));
}

TEST_F (LV2Metadata, FiledAsADelayWithItsMakerLicenceAndEditor)
{
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (world.plugin))), LV2_CORE__DelayPlugin);

    const Node name (lilv_plugin_get_name (world.plugin));
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Halvortine");

    const Node email (lilv_plugin_get_author_email (world.plugin));
    ASSERT_NE (email, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (email.get()), "mailto:support@kelvix.audio");

    // The null last argument is the wildcard: lilv returns an object matching this subject and
    // predicate, or null when there is none. The result is the caller's, hence the Node.
    const Node licence (lilv_world_get (world.world, lilv_plugin_get_uri (world.plugin), world.uri ("http://usefulinc.com/ns/doap#license").get(), nullptr));
    ASSERT_NE (licence, nullptr) << "no doap:license";
    EXPECT_STREQ (lilv_node_as_uri (licence.get()), "https://spdx.org/licenses/GPL-3.0-or-later");

    // Nothing a host must provide; the plug-in runs in any host, lv2apply's featureless one included.
    auto* required = lilv_plugin_get_required_features (world.plugin);
    EXPECT_EQ (lilv_nodes_size (required), 0u);
    lilv_nodes_free (required);

    // What hosts and lv2lint read of a release: a short description, the project, and a stable
    // version (LV2's minor version even and non-zero).
    const auto valueOf = [this] (const LilvNode* subject, const char* predicate)
    { return Node (lilv_world_get (world.world, subject, world.uri (predicate).get(), nullptr)); };
    // Borrowed from the plug-in, so it stays a plain pointer; wrapping it in Node would free
    // something lilv still owns.
    const auto* pluginUri = lilv_plugin_get_uri (world.plugin);

    const auto shortDescription = valueOf (pluginUri, "http://usefulinc.com/ns/doap#shortdesc");
    ASSERT_NE (shortDescription, nullptr) << "no doap:shortdesc";
    EXPECT_STREQ (lilv_node_as_string (shortDescription.get()), "Stereo delay with a tone filter in the feedback loop");

    const auto project = valueOf (pluginUri, LV2_CORE__project);
    ASSERT_NE (project, nullptr) << "no lv2:project";
    // The name is looked up on the project node, not on the plug-in, so this takes two steps and
    // the project must exist first.
    const auto projectName = valueOf (project.get(), "http://usefulinc.com/ns/doap#name");
    ASSERT_NE (projectName, nullptr) << "the project has no name";
    EXPECT_STREQ (lilv_node_as_string (projectName.get()), "Halvortine");

    const auto minor = valueOf (pluginUri, LV2_CORE__minorVersion), micro = valueOf (pluginUri, LV2_CORE__microVersion);
    ASSERT_NE (minor, nullptr);
    ASSERT_NE (micro, nullptr);
    // Needed beside the parity check, because 0 is even and would pass that one: 2 passes both, 0
    // fails here and 3 fails below.
    EXPECT_GT (lilv_node_as_int (minor.get()), 0);
    EXPECT_EQ (lilv_node_as_int (minor.get()) % 2, 0) << "an odd minor version marks a development build";

    auto* uis = lilv_plugin_get_uis (world.plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    // The UI belongs to the collection, so its class is tested before the collection is freed.
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_TRUE (lilv_ui_is_a (ui, world.uri (LV2_UI__X11UI).get()));
    lilv_uis_free (uis);
}

TEST_F (LV2Metadata, PresetsSetExactlyWhatTheirProgramSets)
{
    std::map<std::string, std::map<std::string, float>> found;

    for (const auto& preset : presetsOf (world))
        found[preset.label] = preset.values;

    // Whole maps are compared, so a missing or additional preset fails, and so does a port set
    // beyond the program's own. "Slap Back", for instance, must not carry a noteValue, even at the
    // default 8. The order in which presets are found does not matter.
    EXPECT_EQ (found, presetValues);
}
