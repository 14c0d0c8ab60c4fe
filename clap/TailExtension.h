#pragma once

#include <clap/plugin.h>

#include <cstdint>

// CLAP's tail extension ("clap.tail"). The CLAP 1.1 header set Debian ships has none, so its one
// call is declared here, as CLAP 1.1.x defines it.
namespace halvortine::clap
{
    inline constexpr char tailExtensionId[] = "clap.tail";

    struct PluginTail
    {
        /** The tail in frames; INT32_MAX for an infinite one. [main-thread, audio-thread] */
        uint32_t (CLAP_ABI* get) (const clap_plugin_t* plugin);
    };
} // namespace halvortine::clap
