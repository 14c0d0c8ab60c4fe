#pragma once

//==============================================================================
/** The host's window around an embedded editor, as the window system knows it. The editor calls
    these with its own native window; they do nothing where the editor is a window of its own (the
    Standalone app) or the platform has no such need.

    It keeps a connection of its own to the window system: requests made on it (focus, sent events)
    act on the same windows as JUCE's and never disturb JUCE's event queue. One is shared by all the
    editors open in a process and closed with the last, so a host that unloads the plug-in keeps
    nothing of it.

    Kept free of JUCE types: the window system's headers define names (KeyPress, None, Bool) that
    clash with JUCE's, so they stay inside HostWindow.cpp. */
class HostWindow
{
public:
    /** Opens a connection to the window system, for as long as an embedded editor lives. */
    HostWindow();
    ~HostWindow();

    /** Modifier keys held with a forwarded key. */
    enum Modifier : unsigned
    {
        shift = 1u << 0,
        control = 1u << 1,
        alt = 1u << 2
    };

    /** Whether `editorWindow` sits inside another program's window (a host's), not on its own. */
    bool isEmbedded (void* editorWindow) const;

    /** Passes a key the editor does not use to the host's top-level window, pressed and released,
        as if it had been typed there. `keySym` is the window system's key symbol. */
    void forwardKey (void* editorWindow, unsigned long keySym, unsigned modifiers) const;

    /** If the keyboard focus is in the editor's window, gives it back to the host's top-level window. */
    void returnKeyboard (void* editorWindow) const;

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

private:
    void* connection = nullptr;
};
