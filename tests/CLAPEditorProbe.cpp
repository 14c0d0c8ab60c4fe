// The editor side of the CLAP plug-in's seam, as the tests drive it (CLAPEditorProbe.h).

#include "CLAPEditorProbe.h"

#include "EditorLink.h"

#include <cstring>

namespace halvortine::clap
{
    namespace
    {
        // Dereferences without a check, so a caller must first see `linked` return true for the
        // same plug-in.
        EditorLink& linkOf (const clap_plugin_t* plugin) { return *editorLinkOf (plugin); }

        // Filled by position, in EditorProbe's field order: beginGesture and endGesture share one
        // signature, so swapping them would still compile.
        const claptest::EditorProbe probe {
            [] (const clap_plugin_t* plugin)
            { return editorLinkOf (plugin) != nullptr; },
            [] (const clap_plugin_t* plugin, uint32_t index)
            { linkOf (plugin).beginGesture (index); },
            [] (const clap_plugin_t* plugin, uint32_t index, float plain)
            { linkOf (plugin).setValue (index, plain); },
            [] (const clap_plugin_t* plugin, uint32_t index)
            { linkOf (plugin).endGesture (index); },
            [] (const clap_plugin_t* plugin, uint32_t index)
            { return linkOf (plugin).value (index); },
            [] (const clap_plugin_t* plugin)
            { return linkOf (plugin).hostTempo().value_or (0.0); }
        };
    } // namespace

    // The plug-in goes unused because one static table serves every instance; each call through it
    // names its plug-in again.
    const void* editorExtension (const clap_plugin_t*, const char* id) noexcept
    {
        // Compares the characters, not the pointers, since the caller's copy of the ID may live in
        // another binary.
        return std::strcmp (id, claptest::editorProbeId) == 0 ? &probe : nullptr;
    }
} // namespace halvortine::clap
