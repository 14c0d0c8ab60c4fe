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

    /** The host's window that holds the keyboard focus now, or 0 if the focus is elsewhere (in
        the editor's window, in another program, nowhere). A window of the host is one inside the
        top-level window the editor is embedded in: toolkits such as GTK keep the focus on a child
        window of their own there, and only keys that arrive at that window reach their shortcuts.

        `noted` is the window noted before. While it is still there and shown, it is kept when the
        focus now sits on one of its ancestors: the focus falls back up the tree in passing (the
        window manager hands the host's top-level the focus when a menu closes), and a toolkit
        that keeps its own focus child ignores keys that arrive at the top-level. */
    unsigned long hostFocus (void* editorWindow, unsigned long noted) const;

    /** Removes a user time the host left on the editor's window. JUCE asks for the keyboard focus
        with the time it finds there, and the window system ignores a request older than its last
        focus change: a stale time (MusE leaves one) would leave a value box without the keys
        typed into it. Without one, JUCE asks with the server's current time, which always counts. */
    void forgetUserTime (void* editorWindow) const;

    /** If the keyboard focus is in the editor's window (or went nowhere when one of the editor's
        menus closed), gives it back to `previousFocus`, the host's window that held it before
        the editor took it, or to the host's top-level window if that one is gone. */
    void returnKeyboard (void* editorWindow, unsigned long previousFocus) const;

    /** Whether the editor's window is on the screen: it and every window around it mapped. A host
        may hide its plug-in window without telling the plug-in (Ardour, when the window manager
        closes a VST3 editor's window). True where there is no window system to ask. */
    bool isViewable (void* editorWindow) const;

    /** Whether the pointer is over the editor's window now, `width` x `height` window-system
        pixels, and no other window lies over it there. */
    bool isPointerOver (void* editorWindow, int width, int height) const;

    /** The size of the host's window the editor's window sits in, in the window system's pixels;
        0 x 0 where there is none. */
    void parentSize (void* editorWindow, int& width, int& height) const;

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

private:
    void* connection = nullptr;
};
