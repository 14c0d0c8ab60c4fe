#pragma once

namespace halvortine::test
{
    /** A virtual display (Xvfb in CI) has no window manager, so the atoms one would create do not
        exist there, and JUCE 7's X11 code then reads a window property with atom 0 (when it asks
        whether a new window is minimised): Xlib ends the process on the BadAtom error. This
        creates those atoms on the display, as any desktop's window manager has, before the first
        window opens. Call it before JUCE opens its own display connection; it does nothing
        without a display. */
    void provideWindowManagerAtoms();
} // namespace halvortine::test
