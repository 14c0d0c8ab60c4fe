#pragma once

// A small LV2 host on lilv, the library LV2 hosts use: it loads the built bundle (and nothing
// installed on the machine), maps URIDs, announces a block length and connects ports by symbol,
// as jalv or Ardour would. It knows nothing of the plug-in's classes.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvortine::lv2host
{
    struct NodeDeleter
    {
        void operator() (LilvNode* node) const { lilv_node_free (node); }
    };
    using Node = std::unique_ptr<LilvNode, NodeDeleter>;

    /** URIs to numbers, as a host's urid:map feature gives them. */
    class UridMap
    {
    public:
        UridMap()
            : feature { this, &UridMap::map }
        {
        }

        LV2_URID operator() (const char* uri) { return map (this, uri); }

        LV2_URID_Map feature;

    private:
        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& ids = static_cast<UridMap*> (handle)->ids;
            const auto found = ids.find (uri);

            if (found != ids.end())
                return found->second;

            const auto id = (LV2_URID) ids.size() + 1;
            ids.emplace (uri, id);
            return id;
        }

        std::map<std::string, LV2_URID> ids;
    };

    /** A lilv world that knows the LV2 vocabulary and the bundle under test only. */
    class World
    {
    public:
        World()
        {
            world = lilv_world_new();
            loadBundle ("/usr/lib/lv2/core.lv2/");
            lilv_world_load_specifications (world);
            lilv_world_load_plugin_classes (world);
            loadBundle (HALVORTINE_LV2_BUNDLE "/");

            const Node uri (lilv_new_uri (world, HALVORTINE_LV2_URI));
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());

            if (plugin != nullptr)
                lilv_world_load_resource (world, lilv_plugin_get_uri (plugin));
        }

        ~World() { lilv_world_free (world); }

        Node uri (const std::string& text) const { return Node (lilv_new_uri (world, text.c_str())); }

        const LilvPort* port (const char* symbol) const
        {
            const Node node (lilv_new_string (world, symbol));
            return lilv_plugin_get_port_by_symbol (plugin, node.get());
        }

        uint32_t indexOf (const char* symbol) const
        {
            const auto* found = port (symbol);
            EXPECT_NE (found, nullptr) << symbol;
            return found != nullptr ? lilv_port_get_index (plugin, found) : 0;
        }

        LilvWorld* world = nullptr;
        const LilvPlugin* plugin = nullptr;

        World (const World&) = delete;
        World& operator= (const World&) = delete;

    private:
        void loadBundle (const std::string& path)
        {
            const Node bundle (lilv_new_file_uri (world, nullptr, path.c_str()));
            lilv_world_load_bundle (world, bundle.get());
        }
    };

    /** A preset as hosts apply it: its label and the value it gives each port, by symbol. */
    struct Preset
    {
        std::string uri, label;
        std::map<std::string, float> values;
    };

    /** Every preset of the plug-in, read through lilv's state API as hosts read them. */
    inline std::vector<Preset> presetsOf (World& world)
    {
        UridMap map;
        std::vector<Preset> found;
        const Node presetClass (lilv_new_uri (world.world, LV2_PRESETS__Preset));
        auto* presets = lilv_plugin_get_related (world.plugin, presetClass.get());

        LILV_FOREACH (nodes, it, presets)
        {
            const auto* node = lilv_nodes_get (presets, it);
            lilv_world_load_resource (world.world, node);
            auto* state = lilv_state_new_from_world (world.world, &map.feature, node);

            if (state == nullptr)
                continue;

            Preset preset { lilv_node_as_uri (node), lilv_state_get_label (state), {} };
            lilv_state_emit_port_values (
                state, [] (const char* symbol, void* values, const void* value, uint32_t size, uint32_t)
                {
                    if (size == sizeof (float))
                        (*static_cast<std::map<std::string, float>*> (values))[symbol] = *static_cast<const float*> (value); },
                &preset.values);

            found.push_back (std::move (preset));
            lilv_state_free (state);
        }

        lilv_nodes_free (presets);
        return found;
    }

    /** One running instance: stereo buffers, every control port at its default, an atom input the
        test can put a time:Position into, and the announced maximum block length. */
    class Instance
    {
    public:
        Instance (World& w, double sampleRate, int maxBlockLength)
            : world (w),
              maxBlock (maxBlockLength)
        {
            const uint32_t numPorts = lilv_plugin_get_num_ports (world.plugin);
            controls.resize (numPorts, 0.0f);
            lilv_plugin_get_port_ranges_float (world.plugin, nullptr, nullptr, controls.data());

            const LV2_URID intType = map (LV2_ATOM__Int);
            options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
                        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
                        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

            mapFeature = { LV2_URID__map, &map.feature };
            optionsFeature = { LV2_OPTIONS__options, options.data() };
            boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            features = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

            instance = lilv_plugin_instantiate (world.plugin, sampleRate, features.data());

            // Room for blocks longer than announced, which some hosts send.
            for (auto& channel : audio)
                channel.assign ((size_t) std::max (maxBlock, longestBlock), 0.0f);

            eventBuffer.assign (4096, 0);
            lv2_atom_forge_init (&forge, &map.feature);

            if (instance == nullptr)
                return;

            for (uint32_t i = 0; i < numPorts; ++i)
            {
                const auto* port = lilv_plugin_get_port_by_index (world.plugin, i);

                if (lilv_port_is_a (world.plugin, port, world.uri (LV2_CORE__ControlPort).get()))
                    lilv_instance_connect_port (instance, i, &controls[i]);
            }

            connectAudio (true);
            clearEvents();
            lilv_instance_connect_port (instance, world.indexOf ("events"), eventBuffer.data());
            lilv_instance_activate (instance);
        }

        ~Instance()
        {
            if (instance != nullptr)
            {
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
            }
        }

        bool loaded() const { return instance != nullptr; }

        float& control (const char* symbol) { return controls[world.indexOf (symbol)]; }

        /** In place (the outputs are the inputs' buffers) or in separate buffers. */
        void connectAudio (bool inPlace)
        {
            for (uint32_t ch = 0; ch < 2; ++ch)
            {
                lilv_instance_connect_port (instance, world.indexOf (ch == 0 ? "audio_in_1" : "audio_in_2"), audio[ch].data());
                lilv_instance_connect_port (instance, world.indexOf (ch == 0 ? "audio_out_1" : "audio_out_2"),
                                            inPlace ? audio[ch].data() : audio[ch + 2].data());
            }

            outputs = inPlace ? 0 : 2;
        }

        float* input (int ch) { return audio[(size_t) ch].data(); }
        float* output (int ch) { return audio[(size_t) (ch + outputs)].data(); }

        /** An empty event sequence, as a host sends for a block without events. */
        void clearEvents()
        {
            lv2_atom_forge_set_buffer (&forge, eventBuffer.data(), eventBuffer.size());
            lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
            lv2_atom_forge_pop (&forge, &sequenceFrame);
        }

        /** A sequence with one time:Position at frame 0 carrying the tempo, as hosts send it. */
        void sendTempo (float bpm)
        {
            lv2_atom_forge_set_buffer (&forge, eventBuffer.data(), eventBuffer.size());
            lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_object (&forge, &objectFrame, 0, map (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, bpm);
            lv2_atom_forge_key (&forge, map (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_pop (&forge, &objectFrame);
            lv2_atom_forge_pop (&forge, &sequenceFrame);
        }

        /** Runs `frames` frames of `left` / `right` through the plug-in in blocks of `block`, in
            place of the samples given. */
        void process (std::vector<float>& left, std::vector<float>& right, int block)
        {
            for (size_t done = 0; done < left.size(); done += (size_t) block)
            {
                const auto length = std::min ((size_t) block, left.size() - done);
                std::memcpy (input (0), left.data() + done, length * sizeof (float));
                std::memcpy (input (1), right.data() + done, length * sizeof (float));
                lilv_instance_run (instance, (uint32_t) length);
                std::memcpy (left.data() + done, output (0), length * sizeof (float));
                std::memcpy (right.data() + done, output (1), length * sizeof (float));
                clearEvents();
            }
        }

        static constexpr int longestBlock = 1 << 16;

        LilvInstance* instance = nullptr;
        std::vector<float> controls;

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

    private:
        World& world;
        UridMap map;
        int32_t maxBlock, minBlock = 1;
        std::vector<LV2_Options_Option> options;
        LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
        std::vector<const LV2_Feature*> features;

        std::vector<float> audio[4];
        size_t outputs = 0;

        std::vector<uint8_t> eventBuffer;
        LV2_Atom_Forge forge {};
        LV2_Atom_Forge_Frame sequenceFrame {};
    };
} // namespace halvortine::lv2host
