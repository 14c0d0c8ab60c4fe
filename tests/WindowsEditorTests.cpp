// The editor as a Windows host opens it: the VST3 bundle loaded through the raw host of VST3Host.h,
// its view attached to a window of the host's own by its HWND, shown, resized to what it asks
// for, repainted when a value moves, then removed and the module unloaded. No JUCE and no plug-in
// code here.

#include "VST3Host.h"
#include "WindowPixels.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

namespace vst3host = halvortine::vst3host;
using namespace Steinberg;

namespace
{
    /** The host's frame: takes the size the view asks for. */
    class Frame : public IPlugFrame
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (vst3host::sameIid (iid, IPlugFrame_iid) || vst3host::sameIid (iid, FUnknown_iid))
                return (*obj = static_cast<IPlugFrame*> (this), kResultOk);

            return (*obj = nullptr, kNoInterface);
        }

        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override
        {
            ++resizes;
            return view->onSize (rect);
        }

        int resizes = 0;
    };

    /** Turns the thread's window messages for a while, as a host's UI thread does. */
    void pumpMessages (DWORD milliseconds)
    {
        const auto end = GetTickCount() + milliseconds;

        while (GetTickCount() < end)
        {
            MSG message;
            while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageW (&message);
            }

            Sleep (10);
        }
    }

    HWND makeHostWindow()
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"HalvortineTestHost";
        RegisterClassW (&windowClass);

        return CreateWindowExW (0, L"HalvortineTestHost", L"Halvortine test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                CW_USEDEFAULT, CW_USEDEFAULT, 900, 700, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    }

    using halvortine::test::editorWindowIn;
    using halvortine::test::pixelsOf;

    /** How many pixels of the editor's area left..right x top..bottom differ between two pictures. */
    size_t pixelsThatDiffer (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int left, int top,
                             int right, int bottom)
    {
        constexpr int width = 700;
        size_t count = 0;

        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += (a[(size_t) (y * width + x)] & 0xffffffu) != (b[(size_t) (y * width + x)] & 0xffffffu) ? 1 : 0;

        return count;
    }
} // namespace

TEST (WindowsEditor, OpensInTheHostsWindowByItsHandleAndClosesCleanly)
{
    const HWND host = makeHostWindow();
    ASSERT_NE (host, nullptr);

    // Twice in one process, as a user closes the editor and opens it again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        vst3host::Plugin plugin (HALVORTINE_VST3_BINARY);
        ASSERT_TRUE (plugin.loaded());

        IPlugView* view = plugin.controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);

        Frame frame;
        view->setFrame (&frame);

        ViewRect size {};
        ASSERT_EQ (view->getSize (&size), kResultOk);
        EXPECT_EQ (size.getWidth(), 700);
        EXPECT_EQ (size.getHeight(), 505);

        ASSERT_EQ (view->attached (host, kPlatformTypeHWND), kResultOk);
        pumpMessages (1500);

        const HWND editor = editorWindowIn (host);
        ASSERT_NE (editor, nullptr) << "the editor put no window into the host's";
        EXPECT_TRUE (IsWindowVisible (editor));

        RECT area {};
        GetClientRect (editor, &area);
        EXPECT_EQ (area.right - area.left, 700);
        EXPECT_EQ (area.bottom - area.top, 505);

        EXPECT_EQ (view->removed(), kResultOk);
        pumpMessages (300);
        EXPECT_EQ (editorWindowIn (host), nullptr) << "the editor's window outlived the view";

        view->setFrame (nullptr);
        view->release();
    }

    DestroyWindow (host);
}

TEST (WindowsEditor, ShowsAValueTheHostMovesWithinATenthOfASecond)
{
    // Windows windows are painted when the display's vertical blank comes round, which Wine never
    // signals: the editor must show a moved value there too, not only its first picture.
    const HWND host = makeHostWindow();
    ASSERT_NE (host, nullptr);
    vst3host::Plugin plugin (HALVORTINE_VST3_BINARY);
    ASSERT_TRUE (plugin.loaded());

    IPlugView* view = plugin.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    Frame frame;
    view->setFrame (&frame);
    ASSERT_EQ (view->attached (host, kPlatformTypeHWND), kResultOk);
    pumpMessages (1500);

    const HWND editor = editorWindowIn (host);
    ASSERT_NE (editor, nullptr);
    const auto before = pixelsOf (editor);
    ASSERT_EQ (before.size(), 700u * 505u);

    // The host automates Time from its default to the top of its range: the knob's arc and its
    // value box change.
    const auto time = vst3host::parameterId (*plugin.controller, "Time (ms)");
    ASSERT_EQ (plugin.controller->setParamNormalized (time, 1.0), kResultOk);
    pumpMessages (100);
    const auto after = pixelsOf (editor);

    // The Time knob (centred at 95, 350) and its value box below it; the echo display, which
    // moves on its own, is outside this area.
    ASSERT_EQ (after.size(), before.size());
    EXPECT_GT (pixelsThatDiffer (before, after, 35, 290, 155, 430), 200u) << "the window still shows the knob from before the change";

    EXPECT_EQ (view->removed(), kResultOk);
    view->setFrame (nullptr);
    view->release();
    DestroyWindow (host);
}
