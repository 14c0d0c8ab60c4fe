/*
 * Embeds the plug-in's editor in a plain X11 window and drives it from the test's own thread. The
 * constructor does the whole opening, and a step that fails leaves pointers null, so a test checks
 * opened() before it sends port events or reads the window. After that the UI advances when pump()
 * calls its idle function. What the UI reports back through its callbacks collects in writes,
 * touches and requestedSize, which tests read between pumps.
 */
#pragma once

// Opens the bundle's UI as an LV2 host does (jalv, Ardour through suil): the host makes a window,
// hands its X11 id to the UI as ui:parent, calls idle from its own loop, passes port events in and
// receives the UI's port writes and touch notifications. The mouse moves through XTest, as a user's.

#include "LV2Host.h"

#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace halvortine::lv2host
{
    class EditorHost
    {
    public:
        struct Write
        {
            uint32_t port;
            float value;
        };

        explicit EditorHost (World& world)
        {
            // A null name means the display in the DISPLAY environment variable. Without one the
            // constructor stops here, and opened() stays false.
            display = XOpenDisplay (nullptr);

            if (display == nullptr)
                return;

            // The host's own window, at the screen's corner, so screen and editor coordinates agree.
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
            XMapWindow (display, parent);
            // Waits until the server has handled the requests, so the window exists before its id
            // reaches the UI, which may use an X connection of its own.
            XSync (display, False);

            auto* uis = lilv_plugin_get_uis (world.plugin);
            const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
            // The bundle describes its files by URI, while dlopen and instantiate take paths. Both
            // strings are allocated by lilv and freed below, once instantiate has used the bundle
            // path.
            auto* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
            auto* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
            // RTLD_NOW makes an unresolved function symbol fail here and not at its first call;
            // RTLD_LOCAL keeps the UI's symbols from serving libraries loaded later.
            library = dlopen (binaryPath, RTLD_NOW | RTLD_LOCAL);

            // As suil does: the descriptor whose URI is the UI's in the Turtle.
            if (library != nullptr)
                if (auto* entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor")))
                    for (uint32_t i = 0; descriptor == nullptr && entry (i) != nullptr; ++i)
                        if (std::strcmp (entry (i)->URI, lilv_node_as_uri (lilv_ui_get_uri (ui))) == 0)
                            descriptor = entry (i);

            // A lambda without captures can serve as the C callback; the object comes back through
            // the handle.
            touchFeatureData = { this, [] (LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
                                 { static_cast<EditorHost*> (handle)->touches.emplace_back (port, grabbed); } };
            resizeFeatureData = { this, [] (LV2UI_Feature_Handle handle, int width, int height)
                                  {
                                      // The request is only recorded. The window keeps its size,
                                      // and 0 tells the UI that the request succeeded.
                                      static_cast<EditorHost*> (handle)->requestedSize = { width, height };
                                      return 0;
                                  } };

            // The data field holds the window id itself, not a pointer to it.
            parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
            idleFeature = { LV2_UI__idleInterface, nullptr };
            touchFeature = { LV2_UI__touch, &touchFeatureData };
            resizeFeature = { LV2_UI__resize, &resizeFeatureData };
            mapFeature = { LV2_URID__map, &map.feature };
            // The null entry ends the list. The array is needed only during instantiate, but the
            // features it points to are members, so the UI can go on using them while it lives.
            const LV2_Feature* features[] = { &parentFeature, &idleFeature, &touchFeature, &resizeFeature, &mapFeature, nullptr };

            if (descriptor != nullptr)
            {
                handle = descriptor->instantiate (descriptor, HALVORTINE_LV2_URI, bundlePath, &EditorHost::writePort, this, &widget, features);
                idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
            }

            lilv_free (binaryPath);
            lilv_free (bundlePath);
            lilv_uis_free (uis);
            // Gives the UI time to lay out and draw before a test looks at it.
            pump (300);
        }

        // The order matters: the UI's cleanup runs while its code is still loaded and its parent
        // window still exists, then the library goes, then the window and the connection.
        ~EditorHost()
        {
            close();

            if (library != nullptr)
                dlclose (library);

            if (display != nullptr)
            {
                XDestroyWindow (display, parent);
                XCloseDisplay (display);
            }
        }

        // A test may close the editor early; clearing the handle keeps the destructor from
        // cleaning up twice.
        void close()
        {
            if (handle != nullptr)
                descriptor->cleanup (handle);

            handle = nullptr;
        }

        bool opened() const { return handle != nullptr && widget != nullptr && idle != nullptr; }

        /** Runs the host's loop for a while: the UI's idle call and the X server's round trips. */
        void pump (int milliseconds)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

            while (std::chrono::steady_clock::now() < end)
            {
                if (handle != nullptr && idle != nullptr)
                    idle->idle (handle);

                XSync (display, False);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        void portEvent (uint32_t port, float value)
        {
            // Protocol 0 is a plain float. The value lives on this call's stack, so the pointer
            // holds only until port_event returns.
            descriptor->port_event (handle, port, sizeof (float), 0, &value);
        }

        /** The editor window's size as the X server has it. */
        std::pair<int, int> editorSize() const
        {
            ::Window root;
            int x, y;
            unsigned width = 0, height = 0, border, depth;
            XGetGeometry (display, (::Window) widget, &root, &x, &y, &width, &height, &border, &depth);
            return { (int) width, (int) height };
        }

        /** The editor's pixels in a rectangle, as the X server shows them. */
        std::vector<unsigned long> pixels (int x, int y, int width, int height) const
        {
            // Row by row from the top left, so two captures of one rectangle can be compared
            // directly as vectors.
            std::vector<unsigned long> result;
            // X requires the window to be viewable and the rectangle to lie inside it.
            auto* image = XGetImage (display, (::Window) widget, x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

            if (image == nullptr)
                return result;

            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                    result.push_back (XGetPixel (image, column, row));

            XDestroyImage (image);
            return result;
        }

        void doubleClick (int x, int y)
        {
            // Screen coordinates, equal to the editor's because the parent sits at 0, 0. The -1
            // keeps the pointer's current screen, and CurrentTime, which is 0, here means no
            // delay.
            XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
            pump (50);

            for (int click = 0; click < 2; ++click)
            {
                XTestFakeButtonEvent (display, 1, True, CurrentTime);
                XTestFakeButtonEvent (display, 1, False, CurrentTime);
                XFlush (display);
                // Lets the UI handle this click before the next one, yet keeps the two close
                // enough to count as a double-click.
                pump (30);
            }

            pump (200);
        }

        std::vector<Write> writes;
        std::vector<std::pair<uint32_t, bool>> touches;
        std::pair<int, int> requestedSize {};

        // The features hold pointers to this object, so a copy would report to the original and
        // clean up the same handle.
        EditorHost (const EditorHost&) = delete;
        EditorHost& operator= (const EditorHost&) = delete;

    private:
        static void writePort (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
        {
            // Only plain float writes are kept; a message in another protocol is dropped.
            if (protocol == 0 && size == sizeof (float))
                static_cast<EditorHost*> (controller)->writes.push_back ({ port, *static_cast<const float*> (buffer) });
        }

        ::Display* display = nullptr;
        ::Window parent = 0;
        void* library = nullptr;
        const LV2UI_Descriptor* descriptor = nullptr;
        LV2UI_Handle handle = nullptr;
        LV2UI_Widget widget = nullptr;
        const LV2UI_Idle_Interface* idle = nullptr;

        UridMap map;
        LV2UI_Touch touchFeatureData {};
        LV2UI_Resize resizeFeatureData {};
        LV2_Feature parentFeature {}, idleFeature {}, touchFeature {}, resizeFeature {}, mapFeature {};
    };
} // namespace halvortine::lv2host
