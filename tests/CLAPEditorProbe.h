#pragma once

// A stand-in editor for the CLAP plug-in's tests: built into a test copy of the plug-in in place of
// the editor stub, it answers one extension of its own, through which the tests do what an editor
// does through EditorLink (clap/EditorLink.h), from the host's side of the binary.

#include <clap/plugin.h>

#include <cstdint>

namespace halvortine::claptest
{
    inline constexpr char editorProbeId[] = "audio.kelvix.halvortine.test.editor-probe";

    struct EditorProbe
    {
        bool (*linked) (const clap_plugin_t* plugin);
        void (*beginGesture) (const clap_plugin_t* plugin, uint32_t parameterIndex);
        void (*setValue) (const clap_plugin_t* plugin, uint32_t parameterIndex, float plain);
        void (*endGesture) (const clap_plugin_t* plugin, uint32_t parameterIndex);
        float (*value) (const clap_plugin_t* plugin, uint32_t parameterIndex);
        double (*hostTempo) (const clap_plugin_t* plugin); // 0 without one
    };
} // namespace halvortine::claptest
