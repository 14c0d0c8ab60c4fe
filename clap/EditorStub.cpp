// The plug-in without an editor: hosts find no gui extension and show their own controls.

#include "EditorLink.h"

namespace halvortine::clap
{
    const void* editorExtension (const clap_plugin_t*, const char*) noexcept
    {
        return nullptr;
    }
} // namespace halvortine::clap
