// The editor as a Windows host opens it: the VST3 bundle loaded through the raw host of VST3Host.h,
// its view attached to a window of the host's own by its HWND, shown, resized to what it asks
// for, then removed and the module unloaded. No JUCE and no plug-in code here.

#include "VST3Host.h"

#include <gtest/gtest.h>

#include <windows.h>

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

    /** The editor's window: the one child the view put into the host's window. */
    HWND editorWindowIn (HWND host)
    {
        return FindWindowExW (host, nullptr, nullptr, nullptr);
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
