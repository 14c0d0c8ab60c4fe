#pragma once

#include "MessageLoop.h"
#include "editor/HostWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvortine::embedding
{
    //==============================================================================
    /** Halvortine's editor inside a host's window, for the formats whose glue is our own (LV2,
        CLAP): what every such host gives an editor, in one piece. The host's window is the parent,
        the host's idle or timer call turns JUCE's loop, and the host's scale sets the size.

        The editor is always laid out at its own size and drawn through a scaling transform, so at
        any scale it is painted sharp (not a stretched picture) and clicks land where it is drawn.
        Whatever size the host gives the window, the editor is scaled to fit it and centred, its
        proportions kept; the margins show the editor's background. */
    class EmbeddedEditor
    {
    public:
        /** Opens `processor`'s editor in the window system's window `parentWindow` at `scale`; with
            no parent yet, the editor waits for attachTo(). */
        EmbeddedEditor (juce::AudioProcessor& processor, void* parentWindow, double scale);
        ~EmbeddedEditor();

        /** Puts the editor into the host's window `parentWindow`. */
        void attachTo (void* parentWindow);

        /** The editor's own window, a child of the host's. */
        void* nativeWindow() const;

        /** The window's size in the window system's pixels. */
        int getWidth() const;
        int getHeight() const;

        /** The size the editor asks for at `scale`, in the window system's pixels. */
        juce::Rectangle<int> sizeAtScale (double scale) const;

        /** The host's scale changed: the window takes the editor's size at it. The caller tells
            the host the new size. */
        void setScale (double newScale);

        /** The host gave the window a size of its own choosing. */
        void setWindowSize (int width, int height);

        void setVisible (bool shouldBeVisible);

        /** The host's idle or timer call: everything waiting in JUCE's loop runs, then it returns. */
        void idle();

        /** The scale the editor is drawn at now. */
        float drawnScale() const;

    private:
        class Holder;

        /** A host that scales its own window (GTK at GDK_SCALE=2, a Qt host at QT_SCALE_FACTOR=2)
            may give its window around the editor the editor's proportions at another size without
            telling the editor: the editor fills it. A window of other proportions is left alone. */
        void followHostWindow();

        // First: JUCE's loop moves to the host's UI thread before any window exists.
        juce::SharedResourcePointer<HostDrivenLoop> loop;
        juce::SharedResourcePointer<HostWindow> hostWindow;
        std::unique_ptr<Holder> holder;
        int hostWidth = 0, hostHeight = 0;
        juce::uint32 hostWindowCheckedAt = 0;

        JUCE_DECLARE_NON_COPYABLE (EmbeddedEditor)
    };
} // namespace halvortine::embedding
