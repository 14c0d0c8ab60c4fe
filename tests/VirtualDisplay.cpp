#include "VirtualDisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

namespace halvortine::test
{
    namespace
    {
        // Kept open for the life of the process: Xvfb resets, and forgets its atoms, when its last
        // client disconnects. Linking Xlib here (JUCE only loads it at run time) also keeps it
        // loaded to the end, so the leak checker sees its caches as reachable.
        ::Display* keptOpen = nullptr;
    } // namespace

    void provideWindowManagerAtoms()
    {
        if (keptOpen != nullptr || std::getenv ("DISPLAY") == nullptr)
            return;

        keptOpen = XOpenDisplay (nullptr);

        if (keptOpen == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (keptOpen, name, False);

        XSync (keptOpen, False);
    }
} // namespace halvortine::test
