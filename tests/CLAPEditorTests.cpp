// The CLAP plug-in's editor as a CLAP host embeds it: CLAP's gui extension puts it into an X11 window
// of the test's own, the host's timer-support turns its loop, and the host's scale sizes it. A value
// the host moves shows; a click the user makes reaches the host as a gesture.

#include "CLAPHost.h"
#include "VirtualDisplay.h"

#include <clap/ext/gui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <optional>

namespace
{
    using namespace halvortine::claphost;
    using Clock = std::chrono::steady_clock;

    class CLAPEditor : public testing::Test
    {
    protected:
        void SetUp() override
        {
            halvortine::test::provideWindowManagerAtoms();
            ASSERT_TRUE (instance.loaded());
            gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
            timers = instance.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
            ASSERT_NE (gui, nullptr) << "no gui extension";
            ASSERT_NE (timers, nullptr) << "no timer-support extension";

            display = XOpenDisplay (nullptr);
            ASSERT_NE (display, nullptr) << "no X display";

            // The host's window at the screen's corner, so screen and editor coordinates agree.
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1500, 1100, 0, 0, 0);
            XMapWindow (display, parent);
            XSync (display, False);
        }

        void TearDown() override
        {
            if (display != nullptr)
            {
                XDestroyWindow (display, parent);
                XCloseDisplay (display);
            }
        }

        /** The host's loop: its timers, and the X server's round trips. */
        void pump (int milliseconds)
        {
            const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

            while (Clock::now() < end)
            {
                for (const auto id : std::vector<clap_id> (instance.host.timers))
                    timers->on_timer (instance.plugin, id);

                XSync (display, False);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        /** The editor's window: the one the plug-in made inside the host's. */
        ::Window editorWindow()
        {
            ::Window root, parentOfParent, *children = nullptr;
            unsigned count = 0;
            ::Window found = 0;

            if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) && count > 0)
                found = children[count - 1];

            if (children != nullptr)
                XFree (children);

            return found;
        }

        std::vector<unsigned long> pixels (int x, int y, int width, int height)
        {
            std::vector<unsigned long> found;

            if (auto* image = XGetImage (display, editorWindow(), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
            {
                for (int row = 0; row < height; ++row)
                    for (int column = 0; column < width; ++column)
                        found.push_back (XGetPixel (image, column, row));

                XDestroyImage (image);
            }

            return found;
        }

        void click (int x, int y)
        {
            XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
            XSync (display, False);
            pump (80);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XSync (display, False);
            pump (80);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
            pump (400);
        }

        Module module { HALVORTINE_CLAP_BINARY };
        Instance instance { module, 48000.0, 512 };
        const clap_plugin_gui_t* gui = nullptr;
        const clap_plugin_timer_support_t* timers = nullptr;
        ::Display* display = nullptr;
        ::Window parent = 0;
    };
} // namespace

TEST_F (CLAPEditor, OpensInTheHostsWindowAtItsScaleFollowsTheHostAndTellsItOfClicks)
{
    auto* plugin = instance.plugin;
    EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true)) << "a floating window is not offered";
    EXPECT_FALSE (gui->can_resize (plugin));

    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_EQ (instance.host.timers.size(), 1u) << "the editor's loop is the host's timer";

    // At the host's scale (2, as Qtractor or Bitwig on a 2x desktop give it): 1400 x 1010.
    ASSERT_TRUE (gui->set_scale (plugin, 2.0));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    EXPECT_EQ (width, 1400u);
    EXPECT_EQ (height, 1010u);

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (plugin, &window));
    ASSERT_TRUE (gui->show (plugin));
    pump (800);
    ASSERT_NE (editorWindow(), 0u) << "no editor window in the host's";

    XWindowAttributes attributes {};
    XGetWindowAttributes (display, editorWindow(), &attributes);
    EXPECT_EQ (attributes.width, 1400);
    EXPECT_EQ (attributes.height, 1010);

    // Host automation turns the Time knob (drawn at 40, 550, 300 x 300 at twice the size).
    const auto knobBefore = pixels (40, 550, 300, 300);
    instance.set (instance.idOf ("Time (ms)"), 2000.0);
    instance.flush();
    pump (300);
    EXPECT_NE (pixels (40, 550, 300, 300), knobBefore) << "the Time knob did not follow the host";

    // A click on the sync switch, at twice its place: the host hears a gesture and the new value.
    instance.sent.records.clear();
    click (60, 444);
    instance.flush();
    const auto syncId = instance.idOf ("Tempo Sync");
    const std::vector<OutputEvents::Record> expected { { CLAP_EVENT_PARAM_GESTURE_BEGIN, syncId, 0.0 },
                                                       { CLAP_EVENT_PARAM_VALUE, syncId, 1.0 },
                                                       { CLAP_EVENT_PARAM_GESTURE_END, syncId, 0.0 } };
    EXPECT_EQ (instance.sent.records, expected);
    EXPECT_EQ (instance.value (syncId), 1.0);

    ASSERT_TRUE (gui->hide (plugin));
    gui->destroy (plugin);
    EXPECT_TRUE (instance.host.timers.empty()) << "the editor's timer outlived it";
    EXPECT_EQ (editorWindow(), 0u) << "the editor's window outlived it";
}

TEST_F (CLAPEditor, AnInstanceDestroyedWithItsEditorOpenTakesTheEditorWithIt)
{
    // A host may destroy a plug-in without closing its editor first (a crash handler, a host
    // tearing a project down): the editor goes with the instance, and the window with it.
    std::optional<Instance> doomed { std::in_place, module, 48000.0, 512 };
    auto* plugin = doomed->plugin;
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (plugin, &window));
    ASSERT_TRUE (gui->show (plugin));

    for (int turn = 0; turn < 100; ++turn)
    {
        for (const auto id : std::vector<clap_id> (doomed->host.timers))
            timers->on_timer (plugin, id);

        pump (5);
    }

    ASSERT_NE (editorWindow(), 0u) << "no editor window in the host's";

    doomed.reset();
    pump (300);
    EXPECT_EQ (editorWindow(), 0u) << "the editor's window outlived its instance";
}
