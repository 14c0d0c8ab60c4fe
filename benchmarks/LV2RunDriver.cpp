// Plays noise through the LV2 bundle at its defaults, 48 kHz, in blocks of 512, as an LV2 host does
// (lilv, URID map, announced block length, every port connected): the subject of
// benchmarks/callgrind_processblock.sh, which compares what one run() costs with what the
// processBlock inside it costs, so the difference is what the LV2 glue adds. Any LV2 build of the
// plug-in will do, whatever its ports, so glues can be compared.
//
// Usage: halvortine_lv2_run_driver BUNDLE_DIR PLUGIN_URI [BLOCKS [in-place]]
//   in-place: each audio output shares its input's buffer, as some hosts connect them

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int32_t blockSize = 512;

    std::map<std::string, LV2_URID> ids;

    LV2_URID map (LV2_URID_Map_Handle, const char* uri)
    {
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }

    /** One block: what callgrind counts, from the host's call into the plug-in to its return. */
    [[gnu::noinline]] void runOneBlock (LilvInstance* instance)
    {
        lilv_instance_run (instance, blockSize);
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: halvortine_lv2_run_driver BUNDLE_DIR PLUGIN_URI [BLOCKS [in-place]]\n");
        return 2;
    }

    const int blocks = argc > 3 ? std::atoi (argv[3]) : 400;
    const bool inPlace = argc > 4 && std::string (argv[4]) == "in-place";
    auto* world = lilv_world_new();
    auto* bundle = lilv_new_file_uri (world, nullptr, (std::string (argv[1]) + "/").c_str());
    lilv_world_load_bundle (world, bundle);
    auto* uri = lilv_new_uri (world, argv[2]);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no plug-in %s in %s\n", argv[2], argv[1]);
        return 1;
    }

    LV2_URID_Map uridMap { nullptr, map };
    int32_t maxBlock = blockSize, minBlock = 1;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (nullptr, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), map (nullptr, LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };
    const LV2_Feature mapFeature { LV2_URID__map, &uridMap }, optionsFeature { LV2_OPTIONS__options, (void*) options },
        boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (instance == nullptr)
        return 1;

    // Every port connected, as hosts do: audio to noise and its output, controls at their defaults,
    // atom inputs to an empty sequence, atom outputs to room for the plug-in's messages.
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> controls (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());

    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    std::vector<std::vector<float>> audio;
    audio.reserve (numPorts); // the buffers never move once connected
    std::vector<std::vector<uint64_t>> atoms;
    std::vector<float*> audioInputs;
    size_t audioOutputs = 0;
    std::vector<LV2_Atom_Sequence*> atomOutputs;
    constexpr uint32_t atomRoom = 8192 * sizeof (uint64_t) - sizeof (LV2_Atom);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            if (input || ! inPlace || audioOutputs >= audioInputs.size())
                audio.emplace_back (blockSize, 0.0f);

            // Inputs come first in every bundle of ours; in place, output n takes input n's buffer.
            auto* buffer = (inPlace && ! input && audioOutputs < audioInputs.size()) ? audioInputs[audioOutputs] : audio.back().data();
            lilv_instance_connect_port (instance, i, buffer);

            if (input)
                audioInputs.push_back (buffer);
            else
                ++audioOutputs;
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atoms.emplace_back (8192, 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms.back().data());
            sequence->atom.type = map (nullptr, LV2_ATOM__Sequence);
            sequence->atom.size = input ? sizeof (LV2_Atom_Sequence_Body) : atomRoom;
            lilv_instance_connect_port (instance, i, sequence);

            if (! input)
                atomOutputs.push_back (sequence);
        }
    }

    lilv_instance_activate (instance);
    std::minstd_rand random (42);
    std::uniform_real_distribution<float> sample (-0.25f, 0.25f);

    for (int b = 0; b < blocks; ++b)
    {
        for (auto* channel : audioInputs)
            for (int i = 0; i < blockSize; ++i)
                channel[i] = sample (random);

        // An output sequence's size is its room again before every block.
        for (auto* sequence : atomOutputs)
            sequence->atom.size = atomRoom;

        runOneBlock (instance);
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    std::printf ("%d blocks of %d frames\n", blocks, blockSize);

    for (auto* node : { bundle, uri, audioClass, controlClass, atomClass, inputClass })
        lilv_node_free (node);

    lilv_world_free (world);
    return 0;
}
