// The built LV2 bundle as an LV2 host reads it: through lilv, the library hosts use, not by reading
// the Turtle text. This binary links neither the plug-in nor JUCE.

#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr const char* lv2Core = "http://lv2plug.in/ns/lv2core#";

    /** What a host's menu is built from: the order hosts store for "noteValue", written out here so
        the test does not read the names from the code it checks. */
    const std::vector<std::string> noteValueNames { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T",
                                                    "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1/1", "2/1" };

    struct NodeDeleter
    {
        void operator() (LilvNode* node) const { lilv_node_free (node); }
    };
    using Node = std::unique_ptr<LilvNode, NodeDeleter>;

    class LV2Metadata : public testing::Test
    {
    protected:
        void SetUp() override
        {
            world = lilv_world_new();

            // The core vocabulary, so classes resolve; then only the bundle under test, so a copy
            // installed on this machine cannot stand in for it.
            loadBundle ("/usr/lib/lv2/core.lv2/");
            lilv_world_load_specifications (world);
            lilv_world_load_plugin_classes (world);
            loadBundle (HALVORTINE_LV2_BUNDLE "/");

            const Node uri (lilv_new_uri (world, HALVORTINE_LV2_URI));
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
            ASSERT_NE (plugin, nullptr) << "lilv does not find " << HALVORTINE_LV2_URI;
            lilv_world_load_resource (world, lilv_plugin_get_uri (plugin));
        }

        void TearDown() override { lilv_world_free (world); }

        void loadBundle (const std::string& path)
        {
            const Node bundle (lilv_new_file_uri (world, nullptr, path.c_str()));
            lilv_world_load_bundle (world, bundle.get());
        }

        Node uri (const std::string& text) const { return Node (lilv_new_uri (world, text.c_str())); }

        /** The scale points of one of the plug-in's parameters, as label -> value. */
        std::vector<std::pair<std::string, float>> scalePoints (const std::string& parameterId) const
        {
            const auto subject = uri (std::string (HALVORTINE_LV2_URI) + ":" + parameterId);
            const auto scalePoint = uri (std::string (lv2Core) + "scalePoint");
            const auto label = uri ("http://www.w3.org/2000/01/rdf-schema#label");
            const auto value = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");

            std::vector<std::pair<std::string, float>> points;
            auto* nodes = lilv_world_find_nodes (world, subject.get(), scalePoint.get(), nullptr);

            LILV_FOREACH (nodes, it, nodes)
            {
                const auto* point = lilv_nodes_get (nodes, it);
                const Node text (lilv_world_get (world, point, label.get(), nullptr));
                const Node number (lilv_world_get (world, point, value.get(), nullptr));

                if (text != nullptr && number != nullptr)
                    points.emplace_back (lilv_node_as_string (text.get()), lilv_node_as_float (number.get()));
            }

            lilv_nodes_free (nodes);
            return points;
        }

        float numberOf (const std::string& parameterId, const char* property) const
        {
            const auto subject = uri (std::string (HALVORTINE_LV2_URI) + ":" + parameterId);
            const Node node (lilv_world_get (world, subject.get(), uri (std::string (lv2Core) + property).get(), nullptr));
            return node != nullptr ? lilv_node_as_float (node.get()) : -1.0f;
        }

        LilvWorld* world = nullptr;
        const LilvPlugin* plugin = nullptr;
    };
} // namespace

TEST_F (LV2Metadata, EveryNoteValueLabelCarriesItsIndex)
{
    // A host builds the "Note Value" menu from these points and sends the value of the one picked.
    // The parameter's range is the index, so each label's value must be its index, and back.
    EXPECT_EQ (numberOf ("noteValue", "minimum"), 0.0f);
    EXPECT_EQ (numberOf ("noteValue", "maximum"), 14.0f);

    const auto points = scalePoints ("noteValue");
    ASSERT_EQ (points.size(), noteValueNames.size());

    std::map<float, std::string> labelOfValue;

    for (const auto& [label, value] : points)
    {
        const auto index = std::find (noteValueNames.begin(), noteValueNames.end(), label) - noteValueNames.begin();
        ASSERT_LT (index, (long) noteValueNames.size()) << "unknown label " << label;
        EXPECT_EQ (value, (float) index) << label;
        labelOfValue[value] = label;
    }

    ASSERT_EQ (labelOfValue.size(), noteValueNames.size()) << "two labels share a value";
    for (size_t i = 0; i < noteValueNames.size(); ++i)
        EXPECT_EQ (labelOfValue[(float) i], noteValueNames[i]) << "value " << i;
}

TEST_F (LV2Metadata, SwitchesKeepOffAndOnAtZeroAndOne)
{
    for (const char* id : { "sync", "bypass" })
    {
        const auto points = scalePoints (id);
        ASSERT_EQ (points.size(), 2u) << id;

        for (const auto& [label, value] : points)
            EXPECT_EQ (value, label == "On" ? 1.0f : 0.0f) << id << " " << label;
    }
}

TEST_F (LV2Metadata, FiledAsADelayWithAMailtoContactAndALicence)
{
    const auto* pluginClass = lilv_plugin_get_class (plugin);
    ASSERT_NE (pluginClass, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), "http://lv2plug.in/ns/lv2core#DelayPlugin");
    EXPECT_STREQ (lilv_node_as_string (lilv_plugin_class_get_label (pluginClass)), "Delay Plugin");

    const Node email (lilv_plugin_get_author_email (plugin));
    ASSERT_NE (email, nullptr);
    EXPECT_TRUE (lilv_node_is_uri (email.get()));
    EXPECT_STREQ (lilv_node_as_uri (email.get()), "mailto:support@kelvix.audio");

    const Node licence (lilv_world_get (world, lilv_plugin_get_uri (plugin), uri ("http://usefulinc.com/ns/doap#license").get(), nullptr));
    ASSERT_NE (licence, nullptr) << "no doap:license";
    EXPECT_TRUE (lilv_node_is_uri (licence.get()));

    const Node name (lilv_plugin_get_name (plugin));
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Halvortine");
}
