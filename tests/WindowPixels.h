#pragma once

// A Windows host's view of an editor in a window of its own: the editor's child window, and what it
// shows. For the tests that open the plug-in's editors as Windows hosts do (VST3, CLAP).

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvortine::test
{
    /** The window the plug-in made inside the host's, or nullptr. */
    inline HWND editorWindowIn (HWND host) { return FindWindowExW (host, nullptr, nullptr, nullptr); }

    /** What `area` of a window shows now, pixel by pixel (colour only), as copied from its device context. */
    inline std::vector<std::uint32_t> pixelsOf (HWND window, RECT area)
    {
        const int width = area.right - area.left, height = area.bottom - area.top;

        BITMAPINFO format {};
        format.bmiHeader.biSize = sizeof (format.bmiHeader);
        format.bmiHeader.biWidth = width;
        format.bmiHeader.biHeight = -height; // top row first
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;

        const HDC windowContext = GetDC (window);
        const HDC copyContext = CreateCompatibleDC (windowContext);
        void* bits = nullptr;
        const HBITMAP copy = CreateDIBSection (windowContext, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        std::vector<std::uint32_t> pixels;

        if (copy != nullptr && bits != nullptr)
        {
            const auto previous = SelectObject (copyContext, copy);
            BitBlt (copyContext, 0, 0, width, height, windowContext, area.left, area.top, SRCCOPY);
            GdiFlush();
            const auto* first = static_cast<const std::uint32_t*> (bits);

            for (size_t i = 0; i < (size_t) width * (size_t) height; ++i)
                pixels.push_back (first[i] & 0xffffffu);

            SelectObject (copyContext, previous);
            DeleteObject (copy);
        }

        DeleteDC (copyContext);
        ReleaseDC (window, windowContext);
        return pixels;
    }

    /** What the whole of a window shows now. */
    inline std::vector<std::uint32_t> pixelsOf (HWND window)
    {
        RECT area {};
        GetClientRect (window, &area);
        return pixelsOf (window, area);
    }
} // namespace halvortine::test
