// The editor inside a host's window, with the keyboard, as a musician meets it. The test is the
// host: it opens its own top-level X11 window on a display with a real window manager (openbox,
// click-to-focus, started here if none runs), embeds the editor through the call each format uses
// (an LV2 UI's ui:parent; a VST3 view's attached() with an X11 window id, the host running the
// plug-in's run loop), and moves the mouse and types through XTest, as a user does.
//
// Every value box must take typing whenever it is clicked, however many clicks came before; both
// menus must stay open until an item is chosen; keys the editor does not use, and every key once an
// edit or a menu is over, must reach the host's window. The host here is as strict as a GTK 3 one:
// it keeps its keyboard focus on a child window of its own and takes only real keys typed there.
// Other hosts' habits each have a test of their own: two editors open in one process (as in Ardour),
// a stale user time left on the plug-in's window (as MusE leaves it).

#include "LV2Host.h"
#include "VST3Host.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>

extern char** environ;

namespace
{
    using Clock = std::chrono::steady_clock;
    namespace vst3host = halvortine::vst3host;

    /** A parameter as each format names it: its VST3 title and its LV2 port symbol. */
    struct Parameter
    {
        const char* name;
        const char* symbol;
    };
    constexpr Parameter noteValue { "Note Value", "noteValue" }, tempoSync { "Tempo Sync", "sync" };

    /** Where things are in the 700 x 505 editor: the four knobs and their value boxes, the sync
        switch and the two menus. */
    struct Knob : Parameter
    {
        int centreX;
    };
    constexpr Knob timeKnob { { "Time (ms)", "time" }, 95 }, feedbackKnob { { "Feedback", "feedback" }, 265 },
        mixKnob { { "Mix", "mix" }, 435 }, toneKnob { { "Tone LPF (Hz)", "lpf" }, 605 };
    constexpr int knobCentreY = 350, valueBoxY = 415;
    constexpr int syncSwitchX = 30, syncSwitchY = 222;

    struct Menu
    {
        int centreX, centreY, items;
    };
    constexpr Menu noteMenu { 220, 222, 15 }, presetMenu { 200, 465, 5 };

    //==============================================================================
    /** A window manager on the display: the one running, or openbox started for the test. */
    class WindowManager
    {
    public:
        explicit WindowManager (::Display* display)
        {
            if (isRunning (display))
                return;

            const char* argv[] = { "openbox", "--sm-disable", "--replace", nullptr };
            if (posix_spawnp (&pid, "openbox", nullptr, nullptr, const_cast<char**> (argv), environ) != 0)
            {
                pid = 0;
                return;
            }

            for (int i = 0; i < 200 && ! isRunning (display); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        ~WindowManager()
        {
            if (pid == 0)
                return;

            // Openbox 3.6 only notes a SIGTERM in its handler and looks at the note before it waits
            // for its next event: a signal that lands in between is seen only when an event comes,
            // and none comes once the tests' windows are gone. So the signal is repeated (one that
            // finds it waiting wakes it), and a window manager still there after five seconds is
            // killed outright.
            for (int attempt = 0; attempt < 50; ++attempt)
            {
                kill (pid, SIGTERM);

                for (int i = 0; i < 10; ++i)
                {
                    if (waitpid (pid, nullptr, WNOHANG) == pid)
                        return;
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }
            }

            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }

        static bool isRunning (::Display* display)
        {
            // As the window-manager spec has it: the root names a window that names itself. The
            // root's note outlives a window manager that was killed; the window it names does not.
            const auto root = DefaultRootWindow (display);
            const auto checkWindow = supportingWindow (display, root);
            return checkWindow != 0 && supportingWindow (display, checkWindow) == checkWindow;
        }

    private:
        static ::Window supportingWindow (::Display* display, ::Window window)
        {
            const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            ::Window named = 0;

            // A window that has gone is an X error; the handler in force would end the process.
            const auto previousHandler = XSetErrorHandler ([] (::Display*, XErrorEvent*)
                                                           { return 0; });
            if (XGetWindowProperty (display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining, &data) == Success
                && count == 1 && format == 32)
                named = *reinterpret_cast<::Window*> (data); // format 32 comes as longs, as Window is
            XSync (display, False);
            XSetErrorHandler (previousHandler);

            if (data != nullptr)
                XFree (data);
            return named;
        }

        pid_t pid = 0;
    };

    //==============================================================================
    /** The host's own top-level window: the window manager frames and focuses it, and it notes the
        keys that reach it, as a host's shortcuts would. Like GTK 3 it keeps the keyboard focus on
        an input-only child window, and, like GTK 3 reading keys through XInput 2, it ignores keys
        another program sends it: only keys typed while that window has the focus count. */
    class HostWindow
    {
    public:
        /** A host window at (x, y) on the screen, where the window manager puts it as asked, with
            room for the editor at `scale`. */
        HostWindow (::Display* d, int x, int y, double scale = 1.0)
            : display (d)
        {
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, (unsigned) (700 * scale + 60),
                                          (unsigned) (505 * scale + 55), 0, 0, 0x202020);
            XStoreName (display, window, "Halvortine test host");

            XSizeHints placement {};
            placement.flags = USPosition;
            placement.x = x;
            placement.y = y;
            XSetWMNormalHints (display, window, &placement);

            XWMHints hints {};
            hints.flags = InputHint;
            hints.input = True;
            XSetWMHints (display, window, &hints);

            // As GTK and Qt hosts do: the window manager offers the focus, the host takes it itself.
            wmProtocols = XInternAtom (display, "WM_PROTOCOLS", False);
            takeFocus = XInternAtom (display, "WM_TAKE_FOCUS", False);
            XSetWMProtocols (display, window, &takeFocus, 1);

            XSelectInput (display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);

            XSetWindowAttributes attributes {};
            focusWindow = XCreateWindow (display, window, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
            XSelectInput (display, focusWindow, KeyPressMask | KeyReleaseMask | FocusChangeMask);
            XMapWindow (display, focusWindow);

            XMapWindow (display, window);
            XSync (display, False);
        }

        ~HostWindow() { XDestroyWindow (display, window); }

        /** Takes an X event that came to the host's connection, if it is for this window. */
        void handle (XEvent& event)
        {
            if (event.type == KeyPress && event.xkey.window == focusWindow && ! event.xkey.send_event)
                keysReceived.push_back (XLookupKeysym (&event.xkey, 0));

            if (event.type == ClientMessage && event.xclient.window == window && event.xclient.message_type == wmProtocols
                && (Atom) event.xclient.data.l[0] == takeFocus)
                XSetInputFocus (display, focusWindow, RevertToParent, (Time) event.xclient.data.l[1]);

            if (event.type == FocusOut && event.xfocus.window == focusWindow && event.xfocus.mode == NotifyNormal && takesFocusBack)
            {
                takesFocusBack = false;
                focusTakenBackAt = Clock::now() + std::chrono::milliseconds (100);
            }
        }

        /** The host's own work between events. */
        void idle()
        {
            if (focusTakenBackAt && Clock::now() >= *focusTakenBackAt)
            {
                focusTakenBackAt.reset();
                XSetInputFocus (display, focusWindow, RevertToParent, CurrentTime);
            }
        }

        ::Window window = 0, focusWindow = 0;
        std::vector<KeySym> keysReceived;

        /** Whether the host takes the keyboard back the next time the editor takes it, as a host
            whose toolkit answers the window manager's focus change for the click a moment late. */
        bool takesFocusBack = false;

    private:
        ::Display* display;
        Atom wmProtocols = 0, takeFocus = 0;
        std::optional<Clock::time_point> focusTakenBackAt;
    };

    //==============================================================================
    /** One plug-in format's way of putting the editor into the host's window. */
    class Embedding
    {
    public:
        virtual ~Embedding() = default;

        /** The editor's X window, or 0 if it did not open. */
        virtual ::Window editorWindow() const = 0;

        /** The host's loop: what the format asks a host to run for the editor. */
        virtual void idle() = 0;

        /** The value of a parameter as the host last heard it, in its own words ("123.00"). */
        virtual std::string valueText (const Parameter& parameter) = 0;

        /** The host gives the editor's window a size of its own choosing, the format's way. */
        virtual void resize (::Display* display, int width, int height) = 0;
    };

    //==============================================================================
    class LV2Embedding : public Embedding
    {
    public:
        LV2Embedding (::Window parent, double scale)
        {
            auto* uis = lilv_plugin_get_uis (world.plugin);
            const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
            auto* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
            library = dlopen (binaryPath, RTLD_NOW | RTLD_LOCAL);
            lilv_free (binaryPath);

            if (auto* entry = library != nullptr ? reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor")) : nullptr)
                for (uint32_t i = 0; descriptor == nullptr && entry (i) != nullptr; ++i)
                    if (std::strcmp (entry (i)->URI, lilv_node_as_uri (lilv_ui_get_uri (ui))) == 0)
                        descriptor = entry (i);

            lilv_uis_free (uis);

            if (descriptor == nullptr)
                return;

            parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
            idleFeature = { LV2_UI__idleInterface, nullptr };
            mapFeature = { LV2_URID__map, &map.feature };

            // As jalv and Ardour give it: the host's scale among the options.
            scaleFactor = (float) scale;
            options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_UI__scaleFactor), sizeof (float), map (LV2_ATOM__Float), &scaleFactor };
            options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
            optionsFeature = { LV2_OPTIONS__options, options };
            const LV2_Feature* features[] = { &parentFeature, &idleFeature, &mapFeature, &optionsFeature, nullptr };

            handle = descriptor->instantiate (descriptor, HALVORTINE_LV2_URI, HALVORTINE_LV2_BUNDLE, &LV2Embedding::write, this, &widget, features);
            idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
            resizeInterface = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
        }

        ~LV2Embedding() override
        {
            if (handle != nullptr)
                descriptor->cleanup (handle);

            if (library != nullptr)
                dlclose (library);
        }

        ::Window editorWindow() const override { return handle != nullptr ? (::Window) widget : 0; }

        void idle() override
        {
            if (handle != nullptr && idleInterface != nullptr)
                idleInterface->idle (handle);
        }

        std::string valueText (const Parameter& parameter) override
        {
            const auto found = ports.find (world.indexOf (parameter.symbol));
            return found != ports.end() ? std::to_string (found->second) : std::string ("(not written)");
        }

        void resize (::Display* display, int width, int height) override
        {
            // As suil's GTK and Qt wrappers do: the window is sized, and the UI told.
            XResizeWindow (display, editorWindow(), (unsigned) width, (unsigned) height);
            XFlush (display);

            if (resizeInterface != nullptr)
                resizeInterface->ui_resize (handle, width, height);
        }

    private:
        static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
        {
            if (protocol == 0 && size == sizeof (float))
                static_cast<LV2Embedding*> (controller)->ports[port] = *static_cast<const float*> (buffer);
        }

        halvortine::lv2host::World world;
        halvortine::lv2host::UridMap map;
        void* library = nullptr;
        const LV2UI_Descriptor* descriptor = nullptr;
        LV2UI_Handle handle = nullptr;
        LV2UI_Widget widget = nullptr;
        const LV2UI_Idle_Interface* idleInterface = nullptr;
        const LV2UI_Resize* resizeInterface = nullptr;
        float scaleFactor = 1.0f;
        LV2_Options_Option options[2] {};
        LV2_Feature parentFeature {}, idleFeature {}, mapFeature {}, optionsFeature {};
        std::map<uint32_t, float> ports;
    };

    //==============================================================================
    class VST3Embedding : public Embedding
    {
    public:
        VST3Embedding (::Window parent, double scale)
        {
            using namespace Steinberg;

            if (! plugin.loaded())
                return;

            view = plugin.controller->createView (Vst::ViewType::kEditor);

            if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
                return;

            view->setFrame (&frame);

            // As Ardour does at its GUI scale.
            IPlugViewContentScaleSupport* scaling = nullptr;

            if (scale != 1.0 && view->queryInterface (IPlugViewContentScaleSupport_iid, reinterpret_cast<void**> (&scaling)) == kResultOk)
            {
                scaling->setContentScaleFactor ((IPlugViewContentScaleSupport::ScaleFactor) scale);
                scaling->release();
            }

            if (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID) == kResultOk)
                parentWindow = parent;
        }

        ~VST3Embedding() override
        {
            if (view != nullptr)
            {
                if (parentWindow != 0)
                    view->removed();

                view->setFrame (nullptr);
                view->release();
            }
        }

        ::Window editorWindow() const override
        {
            // The plug-in's window is the one it made inside ours.
            if (parentWindow == 0)
                return 0;

            ::Window root, parent, *children = nullptr;
            unsigned count = 0;
            ::Window found = 0;
            auto* display = XOpenDisplay (nullptr);

            if (XQueryTree (display, parentWindow, &root, &parent, &children, &count) && count > 0)
                found = children[count - 1];

            if (children != nullptr)
                XFree (children);

            XCloseDisplay (display);
            return found;
        }

        void idle() override { frame.run(); }

        void resize (::Display*, int width, int height) override
        {
            Steinberg::ViewRect rect { 0, 0, width, height };
            view->onSize (&rect);
        }

        std::string valueText (const Parameter& parameter) override
        {
            using namespace Steinberg;
            auto* controller = plugin.controller;

            for (int32 i = 0; controller != nullptr && i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info;
                controller->getParameterInfo (i, info);

                if (vst3host::toUtf8 (info.title) != parameter.name)
                    continue;

                Vst::String128 text {};
                controller->getParamStringByValue (info.id, controller->getParamNormalized (info.id), text);
                return vst3host::toUtf8 (text);
            }

            return "(no such parameter)";
        }

    private:
        vst3host::Plugin plugin { HALVORTINE_VST3_BINARY };
        vst3host::Frame frame;
        Steinberg::IPlugView* view = nullptr;
        ::Window parentWindow = 0;
    };

    //==============================================================================
    enum class Format
    {
        lv2,
        vst3
    };

    class EmbeddedEditor : public testing::TestWithParam<Format>
    {
    protected:
        void SetUp() override
        {
            display = XOpenDisplay (nullptr);
            ASSERT_NE (display, nullptr) << "no X display";
            // One window manager for the whole process, as on a desktop: started once, ended at exit.
            static WindowManager windowManager (display);
            ASSERT_TRUE (WindowManager::isRunning (display)) << "no window manager on the display (openbox did not start)";

            openEditor (20, 20);
        }

        /** Opens a host window at (x, y) with the editor in it at the host's `scale`, and gives the
            host the keyboard. The host's window has room for the editor at `room` (at `scale` if 0). */
        void openEditor (int x, int y, double scale = 1.0, double room = 0.0)
        {
            if (room == 0.0)
                room = scale;

            host = std::make_unique<HostWindow> (display, x, y, room);
            pump (500);

            if (GetParam() == Format::lv2)
                editor = std::make_unique<LV2Embedding> (host->window, scale);
            else
                editor = std::make_unique<VST3Embedding> (host->window, scale);

            pump (800);
            ASSERT_NE (editor->editorWindow(), 0u) << "the editor did not open in the host's window";

            // The user starts in the host: a click on its own part of the window gives it the
            // keyboard (again, while a window manager just started is still settling in).
            ::Window focus = 0;

            for (int attempt = 0; attempt < 10 && focus != host->focusWindow; ++attempt)
            {
                int x = 0, y = 0, revert = 0;
                ::Window child;
                XTranslateCoordinates (display, host->window, DefaultRootWindow (display), hostOwnX (room), hostOwnY (room), &x, &y,
                                       &child);
                XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
                XTestFakeButtonEvent (display, 1, True, CurrentTime);
                XTestFakeButtonEvent (display, 1, False, CurrentTime);
                XFlush (display);
                pump (300);
                XGetInputFocus (display, &focus, &revert);
            }

            ASSERT_EQ (focus, host->focusWindow) << "the window manager did not give the host the keyboard";
        }

        /** A second host window with a second editor of the same plug-in in this process, below
            and to the right of the first, clear of the first's controls. From then on the helpers
            act on the second; otherEditor() switches between the two. */
        void openSecondEditor()
        {
            otherHost = std::move (host);
            otherEditor = std::move (editor);
            openEditor (510, 430);
        }

        void switchEditors()
        {
            std::swap (host, otherHost);
            std::swap (editor, otherEditor);
        }

        /** Closes the window of the editor the helpers act on and removes its instance, as a host
            does when the user deletes the plug-in; the helpers act on the other one from then on. */
        void removeInstance()
        {
            editor.reset();
            host.reset();
            pump (300);
            std::swap (host, otherHost);
            std::swap (editor, otherEditor);
        }

        /** A point of the host's window clear of the editor at `scale`: the host's own part. */
        static int hostOwnX (double scale) { return (int) (700 * scale + 30); }
        static int hostOwnY (double scale) { return (int) (505 * scale + 25); }

        /** Clicks the host's own part of its window, outside the editor. */
        void clickHost()
        {
            int x = 0, y = 0;
            ::Window child;
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, editor->editorWindow(), &attributes);
            XTranslateCoordinates (display, host->window, DefaultRootWindow (display), attributes.width + 30, attributes.height + 25, &x, &y,
                                   &child);
            moveToScreen (x, y);
            button (true);
            button (false);
        }

        /** The editor's window's size. */
        std::pair<int, int> editorSize()
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, editor->editorWindow(), &attributes);
            return { attributes.width, attributes.height };
        }

        /** The pixels of an area of the editor's window, as the screen shows them. */
        std::vector<unsigned long> picture (int x, int y, int width, int height)
        {
            std::vector<unsigned long> pixels;

            if (auto* image = XGetImage (display, editor->editorWindow(), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
            {
                for (int row = 0; row < height; ++row)
                    for (int column = 0; column < width; ++column)
                        pixels.push_back (XGetPixel (image, column, row));

                XDestroyImage (image);
            }

            return pixels;
        }

        void TearDown() override
        {
            otherEditor.reset();
            otherHost.reset();
            editor.reset();
            host.reset();

            if (display != nullptr)
                XCloseDisplay (display);
        }

        /** The host's loop: reads the X events that came to its windows and runs each editor's idle. */
        void pump (int milliseconds)
        {
            const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

            while (Clock::now() < end)
            {
                while (XPending (display) > 0)
                {
                    XEvent event;
                    XNextEvent (display, &event);

                    for (auto* window : { host.get(), otherHost.get() })
                        if (window != nullptr)
                            window->handle (event);
                }

                for (auto* window : { host.get(), otherHost.get() })
                    if (window != nullptr)
                        window->idle();

                for (auto* embedding : { editor.get(), otherEditor.get() })
                    if (embedding != nullptr)
                        embedding->idle();

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        /** Moves the mouse to a point of the editor, wherever the window manager has put the host. */
        void moveTo (int x, int y)
        {
            int originX = 0, originY = 0;
            ::Window child;
            XTranslateCoordinates (display, editor->editorWindow(), DefaultRootWindow (display), 0, 0, &originX, &originY, &child);
            XTestFakeMotionEvent (display, -1, originX + x, originY + y, CurrentTime);
            XFlush (display);
            pump (60);
        }

        void click (int x, int y)
        {
            moveTo (x, y);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XFlush (display);
            pump (60);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XFlush (display);
            pump (400);
        }

        void drag (const Knob& knob)
        {
            moveTo (knob.centreX, knobCentreY);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XFlush (display);
            pump (60);

            for (int step = 0; step < 4; ++step)
                moveTo (knob.centreX, knobCentreY - 5 * (step + 1));

            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XFlush (display);
            pump (300);
        }

        void press (KeySym key)
        {
            const auto code = XKeysymToKeycode (display, key);
            XTestFakeKeyEvent (display, code, True, CurrentTime);
            XTestFakeKeyEvent (display, code, False, CurrentTime);
            XFlush (display);
            pump (80);
        }

        void type (const std::string& text)
        {
            for (const char c : text)
                press (c == '.' ? XK_period : (KeySym) c);
        }

        /** Clicks a knob's value box and types a value and Return into it. */
        void enter (const Knob& knob, const std::string& text) { enter (knob, knob.centreX, valueBoxY, text); }

        /** Clicks at (x, y), where a value box is drawn, and types a value and Return into it. */
        void enter (const Parameter&, int x, int y, const std::string& text)
        {
            click (x, y);
            type (text);
            press (XK_Return);
            pump (300);
        }

        /** Whether a key pressed now, with the mouse over the editor, reaches the host's window
            within `milliseconds` (a slow machine or a sanitizer build may take its time). */
        bool hostHears (KeySym key, int milliseconds = 3000)
        {
            host->keysReceived.clear();
            press (key);

            const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
            auto heard = [&]
            { return std::find (host->keysReceived.begin(), host->keysReceived.end(), key) != host->keysReceived.end(); };

            while (! heard() && Clock::now() < end)
                pump (20);

            return heard();
        }

        /** Whether the window that held the keyboard before the editor was used (the host's focus
            window) holds it again, within `milliseconds`. */
        bool hostHasFocus (int milliseconds = 2000)
        {
            const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
            ::Window focus = 0;
            int revert = 0;

            for (;;)
            {
                XGetInputFocus (display, &focus, &revert);

                if (focus == host->focusWindow || Clock::now() >= end)
                    return focus == host->focusWindow;

                pump (20);
            }
        }

        struct Area
        {
            int x = 0, y = 0, width = 0, height = 0;
        };

        /** The open menu's window on the screen: a window of its own above all others, outside the
            host's window, as menus are. Empty if no menu is open. */
        Area openMenu()
        {
            ::Window root, parent, *children = nullptr;
            unsigned count = 0;
            Area found;

            if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
                return found;

            for (unsigned i = count; i-- > 0 && found.width == 0;)
            {
                XWindowAttributes attributes {};

                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.override_redirect
                    && attributes.map_state == IsViewable && attributes.width > 20 && attributes.height > 20)
                    found = { attributes.x, attributes.y, attributes.width, attributes.height };
            }

            if (children != nullptr)
                XFree (children);

            return found;
        }

        /** Where item `index` of an open menu of `items` equal rows is on the screen. */
        static std::pair<int, int> itemPosition (const Area& menu, int items, int index)
        {
            return { menu.x + menu.width / 2, menu.y + (menu.height * (2 * index + 1)) / (2 * items) };
        }

        void moveToScreen (int x, int y)
        {
            XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
            XFlush (display);
            pump (60);
        }

        void button (bool down)
        {
            XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
            XFlush (display);
            pump (down ? 60 : 400);
        }

        /** Opens a menu with a click, leaves it open for a second as a user reading it would, then
            clicks item `index`. False if the menu did not stay open. `seen` gets the open menu. */
        bool chooseByClicking (const Menu& menu, int index, Area* seen = nullptr)
        {
            click (menu.centreX, menu.centreY);
            pump (1000);
            const auto area = openMenu();

            if (seen != nullptr)
                *seen = area;

            if (area.width == 0)
                return false;

            // At a person's pace: the pointer settles on the item, the button stays down a moment.
            const auto [x, y] = itemPosition (area, menu.items, index);
            moveToScreen (x, y);
            pump (250);
            button (true);
            pump (150);
            button (false);
            return true;
        }

        /** Presses on a menu's box, drags to item `index` through the menu and holds there for a
            second, then lets go. False if the menu did not stay open. */
        bool chooseByDragging (const Menu& menu, int index)
        {
            moveTo (menu.centreX, menu.centreY);
            button (true);
            pump (300);
            const auto area = openMenu();

            if (area.width == 0)
            {
                button (false);
                return false;
            }

            const auto [x, y] = itemPosition (area, menu.items, index);
            int originX = 0, originY = 0;
            ::Window child;
            XTranslateCoordinates (display, editor->editorWindow(), DefaultRootWindow (display), menu.centreX, menu.centreY,
                                   &originX, &originY, &child);

            for (int step = 1; step <= 8; ++step)
                moveToScreen (originX + (x - originX) * step / 8, originY + (y - originY) * step / 8);

            pump (1000);
            const bool stillOpen = openMenu().width != 0;
            button (false);
            return stillOpen;
        }

        /** What a parameter reads in the format's own words for a plain value. */
        std::string expected (float lv2Value, const char* vst3Text) const
        {
            return GetParam() == Format::lv2 ? std::to_string (lv2Value) : std::string (vst3Text);
        }

        ::Display* display = nullptr;
        std::unique_ptr<HostWindow> host, otherHost;
        std::unique_ptr<Embedding> editor, otherEditor;
    };
} // namespace

TEST_P (EmbeddedEditor, EveryValueBoxTakesTypingWhateverWasClickedBefore)
{
    drag (mixKnob);
    enter (timeKnob, "123");
    EXPECT_EQ (editor->valueText (timeKnob), GetParam() == Format::vst3 ? "123.00" : std::to_string (123.0f));

    // More clicks elsewhere, then another box, and the first again.
    drag (toneKnob);
    click (syncSwitchX, syncSwitchY);
    click (syncSwitchX, syncSwitchY);
    enter (feedbackKnob, "0.5");
    EXPECT_EQ (editor->valueText (feedbackKnob), GetParam() == Format::vst3 ? "0.500" : std::to_string (0.5f));

    enter (mixKnob, "0.25");
    enter (timeKnob, "640");
    EXPECT_EQ (editor->valueText (mixKnob), GetParam() == Format::vst3 ? "0.250" : std::to_string (0.25f));
    EXPECT_EQ (editor->valueText (timeKnob), GetParam() == Format::vst3 ? "640.00" : std::to_string (640.0f));
}

TEST_P (EmbeddedEditor, TheHostKeepsItsKeyboardExceptWhileAValueIsTyped)
{
    // Space is the transport's key in every host; the mouse stays over the editor throughout.
    drag (timeKnob);
    EXPECT_TRUE (hostHasFocus()) << "after a knob drag";
    EXPECT_TRUE (hostHears (XK_space)) << "after a knob drag";

    click (syncSwitchX, syncSwitchY);
    EXPECT_TRUE (hostHasFocus()) << "after a switch click";
    EXPECT_TRUE (hostHears (XK_space)) << "after a switch click";

    enter (feedbackKnob, "0.4");
    EXPECT_TRUE (hostHasFocus()) << "after an edit ended with Return";
    EXPECT_TRUE (hostHears (XK_space)) << "after an edit ended with Return";

    ASSERT_TRUE (chooseByClicking (noteMenu, 4)) << "the note value menu closed before anything was chosen";
    EXPECT_TRUE (hostHasFocus()) << "after a menu choice";
    EXPECT_TRUE (hostHears (XK_space)) << "after a menu choice";

    // While a value is typed its keys are the box's, and Escape ends it.
    click (mixKnob.centreX, valueBoxY);
    EXPECT_FALSE (hostHears (XK_1, 600)) << "a digit typed into a value box went to the host";
    press (XK_Escape);
    EXPECT_TRUE (hostHasFocus()) << "after an edit ended with Escape";
    EXPECT_TRUE (hostHears (XK_space)) << "after an edit ended with Escape";

    // A click elsewhere ends an edit too.
    click (toneKnob.centreX, valueBoxY);
    click (350, 110);
    EXPECT_TRUE (hostHasFocus()) << "after an edit ended by a click elsewhere";
    EXPECT_TRUE (hostHears (XK_space)) << "after an edit ended by a click elsewhere";
}

TEST_P (EmbeddedEditor, BothMenusStayOpenAndChooseByClickOrByDrag)
{
    // The note value menu lists 1/32 ... 2/1; item 3 is 1/16D, item 10 is 1/2T.
    const bool lv2 = GetParam() == Format::lv2;

    Area noteArea, presetArea;
    ASSERT_TRUE (chooseByClicking (noteMenu, 3, &noteArea)) << "the note value menu closed before anything was chosen";
    EXPECT_EQ (editor->valueText (noteValue), lv2 ? std::to_string (3.0f) : "1/16D");
    EXPECT_EQ (openMenu().width, 0) << "the menu stayed open after the choice";

    ASSERT_TRUE (chooseByDragging (noteMenu, 10)) << "the note value menu closed during press-drag-release";
    EXPECT_EQ (editor->valueText (noteValue), lv2 ? std::to_string (10.0f) : "1/2T");

    // Presets: Init, Slap Back (120 ms), Dub Echo (750 ms), Ping Pong, Ambient Trail (1.2 s).
    ASSERT_TRUE (chooseByClicking (presetMenu, 2, &presetArea)) << "the preset menu closed before anything was chosen";
    EXPECT_EQ (editor->valueText (timeKnob), lv2 ? std::to_string (750.0f) : "750.00");

    // Both menus are read at the same size: the note values' rows as tall as the presets'.
    EXPECT_NEAR (noteArea.height / noteMenu.items, presetArea.height / presetMenu.items, 2)
        << "note menu " << noteArea.height << " px for " << noteMenu.items << " items, preset menu " << presetArea.height
        << " px for " << presetMenu.items;

    ASSERT_TRUE (chooseByDragging (presetMenu, 1)) << "the preset menu closed during press-drag-release";
    EXPECT_EQ (editor->valueText (timeKnob), lv2 ? std::to_string (120.0f) : "120.00");

    EXPECT_TRUE (hostHasFocus()) << "after the last menu choice";
}

TEST_P (EmbeddedEditor, TheHostKeepsItsKeyboardAfterAMenuChoiceAndAKnobDrag)
{
    // A GTK 3 host acts only on keys at its own focus window: the window to go back to must not be
    // one the focus passed through while the menu closed.
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (chooseByClicking (noteMenu, 2 + round)) << "the note value menu closed before anything was chosen";
        drag (timeKnob);
        EXPECT_TRUE (hostHasFocus()) << "after a menu choice and a knob drag, round " << round;
        EXPECT_TRUE (hostHears (XK_space)) << "after a menu choice and a knob drag, round " << round;
    }
}

TEST_P (EmbeddedEditor, ValueBoxesTakeTypingWhateverUserTimeTheHostLeftOnTheEditorsWindow)
{
    // Some hosts (MusE) leave a _NET_WM_USER_TIME on the plug-in's window from long before: a focus
    // request carrying it is older than the last focus change, and the X server ignores it.
    const auto userTime = XInternAtom (display, "_NET_WM_USER_TIME", False);
    const long stale = 1;
    XChangeProperty (display, editor->editorWindow(), userTime, XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&stale), 1);
    XFlush (display);
    pump (100);

    enter (timeKnob, "333");
    EXPECT_EQ (editor->valueText (timeKnob), expected (333.0f, "333.00"));
    enter (feedbackKnob, "0.45");
    EXPECT_EQ (editor->valueText (feedbackKnob), expected (0.45f, "0.450"));
    EXPECT_TRUE (hostHasFocus()) << "after the edits";
}

TEST_P (EmbeddedEditor, ValueBoxesTakeTypingWhenTheHostTakesTheFocusBackJustAfterTheClick)
{
    // Ardour's plug-in window (with a VST3 editor) takes the keyboard back now and then, just after
    // the click that opened a value box has given it to the editor.
    const std::pair<Knob, std::string> edits[] = { { timeKnob, "250" }, { feedbackKnob, "0.45" }, { mixKnob, "0.6" }, { toneKnob, "2000" } };

    for (const auto& [knob, text] : edits)
    {
        host->takesFocusBack = true;
        enter (knob, text);
    }

    EXPECT_EQ (editor->valueText (timeKnob), expected (250.0f, "250.00"));
    EXPECT_EQ (editor->valueText (feedbackKnob), expected (0.45f, "0.450"));
    EXPECT_EQ (editor->valueText (mixKnob), expected (0.6f, "0.600"));
    EXPECT_EQ (editor->valueText (toneKnob), expected (2000.0f, "2000"));
    EXPECT_TRUE (hostHasFocus()) << "after the edits";
}

TEST_P (EmbeddedEditor, TwoEditorsInOneProcessEachMenuChangesItsOwnInstance)
{
    // Editor A (opened first) and editor B in two host windows of one process, as one host shows
    // two instances; each menu, used by click and by press-drag-release, must change its own.
    openSecondEditor();
    switchEditors(); // A

    // Note values: item 2 is 1/16, item 10 is 1/2T. Presets: 2 Dub Echo (750 ms), 4 Ambient Trail (1200 ms).
    ASSERT_TRUE (chooseByClicking (noteMenu, 2)) << "A's note menu closed before anything was chosen";
    EXPECT_EQ (editor->valueText (noteValue), expected (2.0f, "1/16"));
    const auto aTime = editor->valueText (timeKnob);

    switchEditors(); // B
    const auto bNote = editor->valueText (noteValue);
    ASSERT_TRUE (chooseByDragging (presetMenu, 4)) << "B's preset menu closed during press-drag-release";
    EXPECT_EQ (editor->valueText (timeKnob), expected (1200.0f, "1200.00")) << "B's preset menu did not set B";
    EXPECT_EQ (editor->valueText (noteValue), bNote) << "B's note value moved";
    EXPECT_EQ (otherEditor->valueText (timeKnob), aTime) << "B's preset menu changed A";

    ASSERT_TRUE (chooseByClicking (noteMenu, 10)) << "B's note menu closed before anything was chosen";
    EXPECT_EQ (editor->valueText (noteValue), expected (10.0f, "1/2T"));
    EXPECT_EQ (otherEditor->valueText (noteValue), expected (2.0f, "1/16")) << "B's note menu changed A";

    switchEditors(); // A
    ASSERT_TRUE (chooseByDragging (presetMenu, 2)) << "A's preset menu closed during press-drag-release";
    EXPECT_EQ (editor->valueText (timeKnob), expected (750.0f, "750.00")) << "A's preset menu did not set A";
    EXPECT_EQ (otherEditor->valueText (timeKnob), expected (1200.0f, "1200.00")) << "A's preset menu changed B";

    ASSERT_TRUE (chooseByDragging (noteMenu, 5)) << "A's note menu closed during press-drag-release";
    EXPECT_EQ (editor->valueText (noteValue), expected (5.0f, "1/8"));
    EXPECT_EQ (otherEditor->valueText (noteValue), expected (10.0f, "1/2T")) << "A's note menu changed B";
}

TEST_P (EmbeddedEditor, AClickOnOneEditorWhileTheOtherIsTypedIntoGoesToTheOneClicked)
{
    // A's value box is open, three digits typed, when the user clicks B's sync switch: A keeps
    // what was typed, and the click is B's.
    openSecondEditor();
    switchEditors(); // A
    const auto aSync = editor->valueText (tempoSync);
    click (timeKnob.centreX, valueBoxY);
    type ("444");

    switchEditors(); // B
    const auto bSync = editor->valueText (tempoSync);
    click (syncSwitchX, syncSwitchY);
    EXPECT_NE (editor->valueText (tempoSync), bSync) << "the click on B's sync switch did not reach B";
    EXPECT_EQ (otherEditor->valueText (tempoSync), aSync) << "the click on B's sync switch toggled A's";
    EXPECT_EQ (otherEditor->valueText (timeKnob), expected (444.0f, "444.00")) << "A's edit was not kept";

    // And the other way round, B's box open when A's switch is clicked.
    click (feedbackKnob.centreX, valueBoxY);
    type ("0.6");
    switchEditors(); // A
    click (syncSwitchX, syncSwitchY);
    EXPECT_NE (editor->valueText (tempoSync), aSync) << "the click on A's sync switch did not reach A";
    EXPECT_NE (otherEditor->valueText (tempoSync), bSync) << "the click on A's sync switch toggled B's back";
    EXPECT_EQ (otherEditor->valueText (feedbackKnob), expected (0.6f, "0.600")) << "B's edit was not kept";
}

TEST_P (EmbeddedEditor, AnInstanceRemovedLeavesTheOtherEditorsWorking)
{
    // As in Ardour: two instances with their editors open, and one is deleted. The host gives every
    // plug-in window the same run loop.
    openSecondEditor();
    switchEditors();  // A
    removeInstance(); // the helpers act on B now

    const auto syncBefore = editor->valueText (tempoSync);
    click (syncSwitchX, syncSwitchY);
    EXPECT_NE (editor->valueText (tempoSync), syncBefore) << "a click on the survivor's sync switch did nothing";

    const auto knobBefore = picture (timeKnob.centreX - 60, knobCentreY - 60, 120, 120);
    enter (timeKnob, "777");
    EXPECT_EQ (editor->valueText (timeKnob), expected (777.0f, "777.00")) << "typing into the survivor did nothing";
    EXPECT_NE (picture (timeKnob.centreX - 60, knobCentreY - 60, 120, 120), knobBefore) << "the survivor's knob was not repainted";

    // The echo display animates.
    const auto displayBefore = picture (25, 80, 650, 90);
    pump (300);
    EXPECT_NE (picture (25, 80, 650, 90), displayBefore) << "the survivor's display stopped";

    EXPECT_TRUE (chooseByClicking (noteMenu, 6)) << "the survivor's menu did not open or stay open";
    EXPECT_EQ (editor->valueText (noteValue), expected (6.0f, "1/8D"));
    EXPECT_TRUE (hostHears (XK_space)) << "the host's keys after the survivor's menu";

    // An editor opened afterwards works too.
    openSecondEditor();
    enter (mixKnob, "0.75");
    EXPECT_EQ (editor->valueText (mixKnob), expected (0.75f, "0.750")) << "typing into an editor opened after the removal";
}

TEST_P (EmbeddedEditor, AClickInTheHostClosesAnOpenMenuAndLeavesItTheKeyboard)
{
    const auto noteBefore = editor->valueText (noteValue);
    click (noteMenu.centreX, noteMenu.centreY);
    pump (1000);
    ASSERT_NE (openMenu().width, 0) << "the note value menu did not open";

    clickHost();
    pump (300);
    EXPECT_EQ (openMenu().width, 0) << "the menu stayed open after a click in the host's window";
    EXPECT_TRUE (hostHasFocus()) << "after a click in the host's window closed the menu";
    EXPECT_TRUE (hostHears (XK_space)) << "after a click in the host's window closed the menu";
    EXPECT_EQ (editor->valueText (noteValue), noteBefore) << "closing the menu chose something";

    // A host that hides the editor's window with a menu open (Ardour, when the window manager
    // closes a VST3 editor's window) takes the menu with it, though the plug-in is not told.
    click (noteMenu.centreX, noteMenu.centreY);
    pump (1000);
    ASSERT_NE (openMenu().width, 0) << "the note value menu did not open";
    XUnmapWindow (display, host->window);
    XFlush (display);
    pump (300);
    EXPECT_EQ (openMenu().width, 0) << "the menu outlived its hidden window";
    EXPECT_EQ (editor->valueText (noteValue), noteBefore) << "hiding the window chose something";
    XMapWindow (display, host->window);
    XFlush (display);
    pump (800);

    // Closing the editor's window with a menu open takes the menu with it.
    click (presetMenu.centreX, presetMenu.centreY);
    pump (1000);
    ASSERT_NE (openMenu().width, 0) << "the preset menu did not open";
    editor.reset();
    pump (300);
    EXPECT_EQ (openMenu().width, 0) << "the menu outlived its editor";
}

TEST_P (EmbeddedEditor, TheEditorFollowsTheHostsScale)
{
    // The host's scale: LV2's ui:scaleFactor option, VST3's content scale, as Ardour at 200 % gives them.
    editor.reset();
    host.reset();
    openEditor (20, 20, 2.0);

    const auto [width, height] = editorSize();
    EXPECT_EQ (width, 1400);
    EXPECT_EQ (height, 1010);

    // Clicks land where the controls are drawn: the sync switch at twice its place.
    const auto syncBefore = editor->valueText (tempoSync);
    click (2 * syncSwitchX, 2 * syncSwitchY);
    EXPECT_NE (editor->valueText (tempoSync), syncBefore) << "a click on the sync switch drawn at 2x did nothing";
    enter ({ timeKnob.name, timeKnob.symbol }, 2 * timeKnob.centreX, 2 * valueBoxY, "640");
    EXPECT_EQ (editor->valueText (timeKnob), expected (640.0f, "640.00"));
}

TEST_P (EmbeddedEditor, AHostThatSizesTheWindowItselfKeepsTheEditorsProportions)
{
    // A host that gives the editor's window a size of its own choosing (a Qt host at
    // QT_SCALE_FACTOR=2 doubles it): the LV2 editor scales to fit and centres; the VST3 one, which
    // hosts must not resize, asks for its own size back. Either way the controls are where the
    // editor, scaled to fit the window and centred, has them.
    editor.reset();
    host.reset();
    openEditor (20, 20, 1.0, 2.0);

    const std::pair<int, int> sizes[] = { { 1400, 1010 }, { 1000, 505 } };

    for (const auto& [givenWidth, givenHeight] : sizes)
    {
        editor->resize (display, givenWidth, givenHeight);
        pump (600);

        const auto [width, height] = editorSize();
        EXPECT_EQ (std::make_pair (width, height), GetParam() == Format::lv2 ? std::make_pair (givenWidth, givenHeight) : std::make_pair (700, 505))
            << "given " << givenWidth << " x " << givenHeight;

        const double fit = std::min (width / 700.0, height / 505.0);
        const int left = (int) ((width - 700 * fit) / 2), top = (int) ((height - 505 * fit) / 2);
        const auto syncBefore = editor->valueText (tempoSync);
        click (left + (int) (fit * syncSwitchX), top + (int) (fit * syncSwitchY));
        EXPECT_NE (editor->valueText (tempoSync), syncBefore) << "given " << givenWidth << " x " << givenHeight
                                                              << ", the sync switch is not where the editor fitted to the window has it";
    }

    // A host that scales its own window around the editor and tells the editor nothing (jalv.gtk3
    // at GDK_SCALE=2 on Debian 12): the LV2 editor fills it, as it has the editor's proportions.
    if (GetParam() == Format::lv2)
    {
        XResizeWindow (display, host->window, 1400, 1010);
        XFlush (display);
        pump (1000);
        EXPECT_EQ (editorSize(), std::make_pair (1400, 1010)) << "the editor did not fill the host's scaled window";
        const auto syncBefore = editor->valueText (tempoSync);
        click (2 * syncSwitchX, 2 * syncSwitchY);
        EXPECT_NE (editor->valueText (tempoSync), syncBefore) << "in the host's scaled window, the sync switch is not at twice its place";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, EmbeddedEditor, testing::Values (Format::lv2, Format::vst3),
                          [] (const testing::TestParamInfo<Format>& p)
                          { return std::string (p.param == Format::lv2 ? "LV2" : "VST3"); });
