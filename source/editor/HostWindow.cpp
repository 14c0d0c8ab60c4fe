#include "HostWindow.h"

#if defined(__linux__) || defined(__FreeBSD__)

    #include <X11/Xatom.h>
    #include <X11/Xlib.h>

    #include <initializer_list>

namespace
{
    ::Window parentOf (::Display* d, ::Window window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;

        if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
            return 0;

        if (children != nullptr)
            XFree (children);

        return parent == root ? 0 : parent;
    }

    /** A top-level window of a program: the window manager marks them with WM_STATE. */
    bool isClientWindow (::Display* d, ::Window window)
    {
        const auto wmState = XInternAtom (d, "WM_STATE", True);

        if (wmState == 0)
            return false;

        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty (d, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                               &remaining, &data)
                               == Success
                           && type != 0;

        if (data != nullptr)
            XFree (data);

        return found;
    }

    /** The host's top-level window around `window`: the nearest ancestor the window manager
            manages, or, without a window manager, the ancestor just below the root. */
    ::Window hostTopLevel (::Display* d, ::Window window)
    {
        ::Window topLevel = 0;

        for (auto w = parentOf (d, window); w != 0; w = parentOf (d, w))
        {
            topLevel = w;

            if (isClientWindow (d, w))
                break;
        }

        return topLevel;
    }

    bool isInside (::Display* d, ::Window window, ::Window ancestor)
    {
        for (auto w = window; w != 0; w = parentOf (d, w))
            if (w == ancestor)
                return true;

        return false;
    }

    /** Whether `window` can take the focus: still there, still inside `topLevel` and shown (a
        window destroyed meanwhile has no parent to walk up to; a hidden one takes no focus). */
    bool isUsable (::Display* d, ::Window window, ::Window topLevel)
    {
        XWindowAttributes attributes {};
        return window != 0 && isInside (d, window, topLevel) && XGetWindowAttributes (d, window, &attributes) != 0
               && attributes.map_state == IsViewable;
    }

    ::Window windowOf (void* editorWindow) { return (::Window) editorWindow; }
} // namespace

HostWindow::HostWindow()
    : connection (XOpenDisplay (nullptr))
{
}

HostWindow::~HostWindow()
{
    if (connection != nullptr)
        XCloseDisplay (static_cast<::Display*> (connection));
}

void HostWindow::parentSize (void* editorWindow, int& width, int& height) const
{
    width = height = 0;
    auto* d = static_cast<::Display*> (connection);
    const auto window = windowOf (editorWindow);
    const auto parent = d != nullptr && window != 0 ? parentOf (d, window) : 0;
    XWindowAttributes attributes {};

    if (parent != 0 && XGetWindowAttributes (d, parent, &attributes) != 0)
    {
        width = attributes.width;
        height = attributes.height;
    }
}

bool HostWindow::isEmbedded (void* editorWindow) const
{
    auto* d = static_cast<::Display*> (connection);
    const auto window = windowOf (editorWindow);
    return d != nullptr && window != 0 && ! isClientWindow (d, window) && parentOf (d, window) != 0;
}

bool HostWindow::isViewable (void* editorWindow) const
{
    auto* d = static_cast<::Display*> (connection);
    const auto window = windowOf (editorWindow);
    XWindowAttributes attributes {};

    if (d == nullptr || window == 0 || XGetWindowAttributes (d, window, &attributes) == 0)
        return true;

    return attributes.map_state == IsViewable;
}

bool HostWindow::isPointerOver (void* editorWindow, int width, int height) const
{
    auto* d = static_cast<::Display*> (connection);
    const auto window = windowOf (editorWindow);
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;

    // One round trip says whether the pointer is inside the window's rectangle, as it is most of
    // the time it is not.
    if (d == nullptr || window == 0 || XQueryPointer (d, window, &root, &child, &rootX, &rootY, &x, &y, &mask) == 0 || x < 0
        || y < 0 || x >= width || y >= height)
        return false;

    // Another window may lie over it there (another editor's host window, the host's own): the
    // window the pointer is in is found from the root down.
    auto under = root;

    for (int depth = 0; depth < 32 && under != window; ++depth)
        if (XQueryPointer (d, under, &root, &child, &rootX, &rootY, &x, &y, &mask) == 0 || child == 0)
            return false;
        else
            under = child;

    return under == window;
}

void HostWindow::forwardKey (void* editorWindow, unsigned long keySym, unsigned modifiers) const
{
    auto* d = static_cast<::Display*> (connection);
    const auto window = windowOf (editorWindow);
    // The host's top-level window, where toolkits look up their shortcuts (GTK, Qt): a window
    // in between may belong to an embedding widget that does nothing with keys.
    const auto target = d != nullptr && window != 0 ? hostTopLevel (d, window) : 0;

    if (target == 0)
        return;

    const auto keyCode = XKeysymToKeycode (d, (KeySym) keySym);

    if (keyCode == 0)
        return;

    XKeyEvent key {};
    key.display = d;
    key.window = target;
    key.root = DefaultRootWindow (d);
    key.subwindow = 0;
    key.time = CurrentTime;
    key.x = key.y = key.x_root = key.y_root = 1;
    key.same_screen = True;
    key.keycode = keyCode;
    key.state = ((modifiers & shift) != 0 ? ShiftMask : 0u) | ((modifiers & control) != 0 ? ControlMask : 0u)
                | ((modifiers & alt) != 0 ? Mod1Mask : 0u);

    // Sent where the host listens, like a key typed into its window.
    for (const int type : { KeyPress, KeyRelease })
    {
        key.type = type;
        XEvent event {};
        event.xkey = key;
        XSendEvent (d, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }

    XFlush (d);
}

unsigned long HostWindow::hostFocus (void* editorWindow, unsigned long noted) const
{
    auto* d = static_cast<::Display*> (connection);
    const auto window = windowOf (editorWindow);

    if (d == nullptr || window == 0)
        return 0;

    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (d, &focus, &revertTo);

    if (focus == 0 || focus == PointerRoot || isInside (d, focus, window))
        return 0;

    const auto topLevel = hostTopLevel (d, window);

    if (topLevel == 0 || ! isInside (d, focus, topLevel))
        return 0;

    const auto previous = (::Window) noted;
    return previous != focus && isUsable (d, previous, topLevel) && isInside (d, previous, focus) ? previous : focus;
}

void HostWindow::forgetUserTime (void* editorWindow) const
{
    auto* d = static_cast<::Display*> (connection);
    const auto window = windowOf (editorWindow);

    if (d == nullptr || window == 0)
        return;

    const auto userTime = XInternAtom (d, "_NET_WM_USER_TIME", True);

    if (userTime == 0)
        return;

    XDeleteProperty (d, window, userTime);
    // Done before JUCE, on its own connection, reads the property to ask for the focus.
    XSync (d, False);
}

void HostWindow::returnKeyboard (void* editorWindow, unsigned long previousFocus) const
{
    auto* d = static_cast<::Display*> (connection);
    const auto window = windowOf (editorWindow);

    if (d == nullptr || window == 0)
        return;

    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (d, &focus, &revertTo);

    // A closed menu's window takes the focus with it: then nobody has it, and the host should.
    const bool nobodyHasIt = focus == 0 || focus == PointerRoot || focus == DefaultRootWindow (d);

    if (! nobodyHasIt && ! isInside (d, focus, window))
        return;

    const auto topLevel = hostTopLevel (d, window);

    if (topLevel == 0)
        return;

    // The window the host's toolkit keeps its focus on, if it is still usable.
    const auto previous = (::Window) previousFocus;
    const auto target = isUsable (d, previous, topLevel) ? previous : topLevel;
    XSetInputFocus (d, target, RevertToParent, CurrentTime);
    XFlush (d);
}

#else

HostWindow::HostWindow() = default;
HostWindow::~HostWindow() = default;
bool HostWindow::isEmbedded (void*) const { return false; }
bool HostWindow::isViewable (void*) const { return true; }
bool HostWindow::isPointerOver (void*, int, int) const { return false; }
void HostWindow::parentSize (void*, int& width, int& height) const { width = height = 0; }
void HostWindow::forwardKey (void*, unsigned long, unsigned) const {}
unsigned long HostWindow::hostFocus (void*, unsigned long) const { return 0; }
void HostWindow::forgetUserTime (void*) const {}
void HostWindow::returnKeyboard (void*, unsigned long) const {}

#endif
