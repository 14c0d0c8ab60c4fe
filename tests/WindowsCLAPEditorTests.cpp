// The CLAP plug-in's editor as a Windows CLAP host (Bitwig, Reaper) opens it: Halvortine.clap loaded
// with LoadLibrary through the raw CLAP host of CLAPHost.h, its gui extension asked for a Win32
// window and given a window of the host's own by its HWND at the host's scale, its loop turned by
// the host's timers from the thread's message loop. A value the host moves repaints it; closed, it
// leaves no window behind and the library unloads. No JUCE and no plug-in code here.

#include "CLAPHost.h"
#include "WindowPixels.h"

#include <clap/ext/gui.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

namespace
{
    using namespace halvortine::claphost;

    /** Every window message waiting for the thread, dispatched. */
    void dispatchMessages()
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
    }

    /** The host's UI thread for a while: its window messages, and the plug-in's timers fired from
        the same loop, as a Windows host fires them from its own WM_TIMER. */
    void pump (Instance& instance, const clap_plugin_timer_support_t& timers, DWORD milliseconds)
    {
        for (const auto start = GetTickCount(); GetTickCount() - start < milliseconds; Sleep (10))
        {
            dispatchMessages();

            for (const auto id : std::vector<clap_id> (instance.host.timers))
                timers.on_timer (instance.plugin, id);
        }
    }

    /** The host's window, larger than the editor at any scale here and not in its proportions. */
    HWND makeHostWindow()
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"HalvortineCLAPTestHost";
        RegisterClassW (&windowClass);

        return CreateWindowExW (0, L"HalvortineCLAPTestHost", L"Halvortine CLAP test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                1500, 1100, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    }

    using halvortine::test::editorWindowIn;
    using halvortine::test::pixelsOf;

    SIZE clientSizeOf (HWND window)
    {
        RECT area {};
        GetClientRect (window, &area);
        return { area.right - area.left, area.bottom - area.top };
    }

    size_t pixelsThatDiffer (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
    {
        size_t count = 0;

        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            count += a[i] != b[i] ? 1 : 0;

        return count;
    }

    /** The editor a host opened, destroyed before its plug-in as hosts do: also when a check stops
        a row early, which would otherwise leave the plug-in destroyed with its editor open. */
    class OpenedGui
    {
    public:
        OpenedGui (const clap_plugin_gui_t& guiToUse, const clap_plugin_t* pluginToUse)
            : gui (guiToUse),
              plugin (pluginToUse)
        {
            created = gui.create (plugin, CLAP_WINDOW_API_WIN32, false);
        }

        ~OpenedGui() { destroy(); }

        void destroy()
        {
            if (created)
                gui.destroy (plugin);

            created = false;
        }

        bool created = false;

    private:
        const clap_plugin_gui_t& gui;
        const clap_plugin_t* plugin;
    };

    /** The plug-in's module, loaded now. */
    bool isLoaded() { return GetModuleHandleW (L"Halvortine.clap") != nullptr; }
} // namespace

TEST (WindowsCLAPEditor, OpensInTheHostsWindowShowsTheHostsValuesAndLeavesNothingBehind)
{
    const HWND host = makeHostWindow();
    ASSERT_NE (host, nullptr);

    // Twice in one process, as a host closes a project and opens it again: the library is loaded
    // anew, with the editor's loop and windows of the first round gone.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);

        {
            Module module (HALVORTINE_CLAP_BINARY);
            Instance instance (module, 48000.0, 512);
            ASSERT_TRUE (instance.loaded());
            ASSERT_TRUE (isLoaded());
            auto* plugin = instance.plugin;
            const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
            const auto* timers = instance.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
            ASSERT_NE (gui, nullptr) << "no gui extension";
            ASSERT_NE (timers, nullptr) << "no timer-support extension";

            EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_WIN32, false));
            EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_WIN32, true)) << "a floating window is not offered";
            EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
            const char* api = nullptr;
            bool floating = true;
            ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
            EXPECT_STREQ (api, CLAP_WINDOW_API_WIN32);
            EXPECT_FALSE (floating);

            OpenedGui opened (*gui, plugin);
            ASSERT_TRUE (opened.created);
            EXPECT_EQ (instance.host.timers.size(), 1u) << "the editor's loop is the host's timer";
            ASSERT_TRUE (gui->set_scale (plugin, 1.0));

            clap_window_t window {};
            window.api = CLAP_WINDOW_API_WIN32;
            window.win32 = host;
            ASSERT_TRUE (gui->set_parent (plugin, &window));
            ASSERT_TRUE (gui->show (plugin));
            pump (instance, *timers, 1500);

            const HWND editor = editorWindowIn (host);
            ASSERT_NE (editor, nullptr) << "the editor put no window into the host's";
            EXPECT_TRUE (IsWindowVisible (editor));
            const auto size = clientSizeOf (editor);
            EXPECT_EQ (size.cx, 700);
            EXPECT_EQ (size.cy, 505);

            // The host automates Time from its default to 2 s: the knob's arc and its value box
            // (centred at 95, 350, below it) change; the echo display, which moves on its own, is
            // outside this area.
            const RECT knob { 35, 290, 155, 430 };
            const auto time = instance.idOf ("Time (ms)");
            const double defaultTime = instance.value (time);
            const auto atDefault = pixelsOf (editor, knob);
            ASSERT_EQ (atDefault.size(), 120u * 140u);
            instance.set (time, 2000.0);
            instance.flush();
            pump (instance, *timers, 300);
            const auto atTwoSeconds = pixelsOf (editor, knob);
            EXPECT_GT (pixelsThatDiffer (atDefault, atTwoSeconds), 200u) << "the window still shows the knob from before the change";

            ASSERT_TRUE (gui->hide (plugin));
            pump (instance, *timers, 100);
            EXPECT_FALSE (IsWindowVisible (editor)) << "hidden, the editor's window still shows";

            // Shown again after the host moved the value back meanwhile: the knob shows it.
            instance.set (time, defaultTime);
            instance.flush();
            pump (instance, *timers, 300);
            ASSERT_TRUE (gui->show (plugin));
            pump (instance, *timers, 300);
            EXPECT_TRUE (IsWindowVisible (editor)) << "shown again, the editor's window stays hidden";
            EXPECT_GT (pixelsThatDiffer (atTwoSeconds, pixelsOf (editor, knob)), 200u) << "the knob shows the value from before it was hidden";

            opened.destroy();
            pump (instance, *timers, 300);
            EXPECT_TRUE (instance.host.timers.empty()) << "the editor's timer outlived it";
            EXPECT_EQ (editorWindowIn (host), nullptr) << "the editor's window outlived it";
            EXPECT_FALSE (IsWindow (editor)) << "the editor's window lives on outside the host's";
        }

        // Unloaded, nothing of the library may run any more: a thread or a window procedure of
        // its left behind would take the process down with the next message.
        for (const auto start = GetTickCount(); GetTickCount() - start < 300; Sleep (10))
            dispatchMessages();

        EXPECT_FALSE (isLoaded()) << "the library stayed loaded after FreeLibrary";
    }

    DestroyWindow (host);
}

TEST (WindowsCLAPEditor, TakesTheSizeOfTheHostsScale)
{
    // Windows hosts give the monitor's scale (100 %, 150 %, 200 %); the editor's window is that
    // many times its own 700 x 505, in the window system's pixels, as get_size tells the host.
    struct Case
    {
        double scale;
        LONG width, height;
    };

    const Case cases[] { { 1.0, 700, 505 }, { 1.5, 1050, 758 }, { 2.0, 1400, 1010 } };

    const HWND host = makeHostWindow();
    ASSERT_NE (host, nullptr);
    Module module (HALVORTINE_CLAP_BINARY);
    Instance instance (module, 48000.0, 512);
    ASSERT_TRUE (instance.loaded());
    auto* plugin = instance.plugin;
    const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    const auto* timers = instance.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    ASSERT_NE (gui, nullptr);
    ASSERT_NE (timers, nullptr);

    // One editor after another in the same instance, as a user drags the host to another monitor
    // and the host opens the editor again there.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        OpenedGui opened (*gui, plugin);
        ASSERT_TRUE (opened.created);
        ASSERT_TRUE (gui->set_scale (plugin, c.scale));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        EXPECT_EQ (width, (uint32_t) c.width);
        EXPECT_EQ (height, (uint32_t) c.height);

        clap_window_t window {};
        window.api = CLAP_WINDOW_API_WIN32;
        window.win32 = host;
        ASSERT_TRUE (gui->set_parent (plugin, &window));
        ASSERT_TRUE (gui->show (plugin));
        pump (instance, *timers, 500);

        const HWND editor = editorWindowIn (host);
        ASSERT_NE (editor, nullptr);
        const auto size = clientSizeOf (editor);
        EXPECT_EQ (size.cx, c.width);
        EXPECT_EQ (size.cy, c.height);

        opened.destroy();
        pump (instance, *timers, 100);
        EXPECT_EQ (editorWindowIn (host), nullptr);
    }

    DestroyWindow (host);
}
