// The CLAP plug-in: the core's engine behind CLAP's entry point, factory and extensions, with
// nothing but the C and C++ runtime under it. The audio side is PluginInstance; this file only
// turns CLAP's C calls into its calls. An editor, when the binary has one, answers the extensions
// this file does not know (EditorLink.h).

#include "EditorLink.h"
#include "ParameterInfo.h"
#include "PluginInstance.h"
#include "TailExtension.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>
#include <clap/plugin-features.h>

#include <cstring>
#include <new>

namespace halvortine::clap
{
    namespace
    {
        const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DELAY, CLAP_PLUGIN_FEATURE_STEREO, nullptr };

        // One object for the whole binary: the factory lists it, each instance points to it, and
        // editorLinkOf recognises this plug-in's instances by its address.
        const clap_plugin_descriptor_t descriptor {
            CLAP_VERSION_INIT,
            HALVORTINE_CLAP_ID,
            "Halvortine",
            "Kelvix",
            "https://kelvix.audio",
            "",
            "",
            HALVORTINE_VERSION,
            "Stereo delay with a tone filter in the feedback loop",
            features
        };

        // Valid only for a plug-in made by createPlugin, as the instance's constructor puts its
        // own address into plugin_data; the cast itself checks nothing.
        PluginInstance& instanceOf (const clap_plugin_t* plugin) noexcept
        {
            return *static_cast<PluginInstance*> (plugin->plugin_data);
        }

        //==============================================================================
        namespace audioPorts
        {
            uint32_t count (const clap_plugin_t*, bool) { return 1; }

            bool get (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
            {
                if (index != 0 || info == nullptr)
                    return false;

                *info = {};
                info->id = 0;
                std::strcpy (info->name, isInput ? "In" : "Out");
                info->flags = CLAP_AUDIO_PORT_IS_MAIN;
                info->channel_count = 2;
                info->port_type = CLAP_PORT_STEREO;
                // The 0 is the id of the opposite port, which this function hands out for both
                // directions. Because of it, the instance must cope with outputs that are also its
                // inputs.
                info->in_place_pair = 0; // the input and the output may share buffers
                return true;
            }

            const clap_plugin_audio_ports_t extension { count, get };
        } // namespace audioPorts

        namespace params
        {
            uint32_t count (const clap_plugin_t*) { return (uint32_t) numParameters; }

            bool getInfo (const clap_plugin_t*, uint32_t index, clap_param_info_t* info)
            {
                if (index >= numParameters || info == nullptr)
                    return false;

                describe (index, *info);
                return true;
            }

            bool getValue (const clap_plugin_t* plugin, clap_id id, double* value)
            {
                return value != nullptr && instanceOf (plugin).getValue (id, *value);
            }

            bool valueToText (const clap_plugin_t*, clap_id id, double value, char* text, uint32_t size)
            {
                // Hosts name a parameter by its CLAP id, the table functions by index. The full
                // qualification is needed because this function's own name hides the one it calls.
                const auto index = indexOf (id);
                return index && halvortine::clap::valueToText (*index, value, text, size);
            }

            bool textToValue (const clap_plugin_t*, clap_id id, const char* text, double* value)
            {
                const auto index = indexOf (id);

                if (! index || value == nullptr)
                    return false;

                const auto parsed = halvortine::clap::textToValue (*index, text);

                // Written only on success, so text that cannot be read leaves the host's number as
                // it was.
                if (parsed)
                    *value = *parsed;

                return parsed.has_value();
            }

            // Lets the host exchange parameter events without a process() call: its changes come
            // in through one list, the editor's go out through the other.
            void flush (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out)
            {
                instanceOf (plugin).flush (in, out);
            }

            const clap_plugin_params_t extension { count, getInfo, getValue, valueToText, textToValue, flush };
        } // namespace params

        namespace state
        {
            bool save (const clap_plugin_t* plugin, const clap_ostream_t* stream)
            {
                // Writing the state builds a string, which may throw, and an exception must not
                // cross into the host's C code.
                try
                {
                    return stream != nullptr && instanceOf (plugin).save (*stream);
                }
                catch (...) // out of memory: no state, and the host hears of it
                {
                    return false;
                }
            }

            // The instance reads and parses everything before it stores a value, so running out of
            // memory on the way returns false with the parameters as they were.
            bool load (const clap_plugin_t* plugin, const clap_istream_t* stream)
            {
                try
                {
                    return stream != nullptr && instanceOf (plugin).load (*stream);
                }
                catch (...)
                {
                    return false;
                }
            }

            const clap_plugin_state_t extension { save, load };
        } // namespace state

        namespace latency
        {
            uint32_t get (const clap_plugin_t*) { return 0; }

            const clap_plugin_latency_t extension { get };
        } // namespace latency

        namespace tail
        {
            uint32_t get (const clap_plugin_t* plugin) { return instanceOf (plugin).tailFrames(); }

            const PluginTail extension { get };
        } // namespace tail

        //==============================================================================
        bool init (const clap_plugin_t* plugin) { return instanceOf (plugin).init(); }

        // The clap_plugin_t is part of the instance, so the host's pointer is dead after this. The
        // editor's attachment is destroyed along with it.
        void destroy (const clap_plugin_t* plugin) { delete &instanceOf (plugin); }

        // The smallest block size is ignored; the largest sets the piece length. False tells the
        // host not to start processing, whether the sample rate was refused or memory ran out.
        bool activate (const clap_plugin_t* plugin, double sampleRate, uint32_t, uint32_t maxFrames)
        {
            try
            {
                return instanceOf (plugin).activate (sampleRate, maxFrames);
            }
            catch (...) // the memory for the delay lines was not there
            {
                return false;
            }
        }

        void deactivate (const clap_plugin_t* plugin) { instanceOf (plugin).deactivate(); }

        // Nothing is left to prepare, as activate() has done it; process() checks the active flag
        // for itself.
        bool startProcessing (const clap_plugin_t*) { return true; }

        void stopProcessing (const clap_plugin_t*) {}

        void reset (const clap_plugin_t* plugin) { instanceOf (plugin).reset(); }

        clap_process_status process (const clap_plugin_t* plugin, const clap_process_t* process)
        {
            return process != nullptr ? instanceOf (plugin).process (*process) : CLAP_PROCESS_ERROR;
        }

        // Ids are compared as text, since a host may pass its own copy of the string. The tables
        // returned here are static, so the host may keep the pointers.
        const void* getExtension (const clap_plugin_t* plugin, const char* id)
        {
            if (id == nullptr)
                return nullptr;
            if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
                return &audioPorts::extension;
            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                return &params::extension;
            if (std::strcmp (id, CLAP_EXT_STATE) == 0)
                return &state::extension;
            if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
                return &latency::extension;
            if (std::strcmp (id, tailExtensionId) == 0)
                return &tail::extension;

            // Asked last, so the editor cannot replace an extension answered above. Its nullptr
            // tells the host that the extension is not supported.
            return editorExtension (plugin, id);
        }

        void onMainThread (const clap_plugin_t*) {}

        // Copied into each new instance, whose constructor replaces the null plugin_data. The
        // functions are listed by position, so their order must follow the fields of
        // clap_plugin_t.
        const clap_plugin_t pluginTemplate {
            &descriptor,
            nullptr,
            init,
            destroy,
            activate,
            deactivate,
            startProcessing,
            stopProcessing,
            reset,
            process,
            getExtension,
            onMainThread
        };

        //==============================================================================
        uint32_t pluginCount (const clap_plugin_factory_t*) { return 1; }

        const clap_plugin_descriptor_t* pluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
        {
            return index == 0 ? &descriptor : nullptr;
        }

        // Gives nullptr when the host is missing, has an incompatible CLAP version or asks for
        // another id. The host owns the result and ends it with destroy().
        const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
        {
            if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0 || ! clap_version_is_compatible (host->clap_version))
                return nullptr;

            // With std::nothrow a failed allocation of the object becomes nullptr, the factory's
            // way of reporting failure, rather than an exception.
            auto* instance = new (std::nothrow) PluginInstance (pluginTemplate, host);
            return instance != nullptr ? &instance->plugin : nullptr;
        }

        const clap_plugin_factory_t factory { pluginCount, pluginDescriptor, createPlugin };

        //==============================================================================
        bool entryInit (const char*) { return true; }

        void entryDeinit() {}

        const void* entryFactory (const char* id)
        {
            return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
        }
    } // namespace

    EditorLink* editorLinkOf (const clap_plugin_t* plugin) noexcept
    {
        // The descriptor's address is compared, not its id text: only an instance made by this
        // binary has a plugin_data that may be cast to PluginInstance.
        return plugin != nullptr && plugin->desc == &descriptor ? &instanceOf (plugin) : nullptr;
    }
} // namespace halvortine::clap

// Hosts look this symbol up by name once the binary is loaded, so it needs C linkage and must be
// exported. The rest is reached from here in turn: factory, plug-in, extensions.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    halvortine::clap::entryInit,
    halvortine::clap::entryDeinit,
    halvortine::clap::entryFactory
};
