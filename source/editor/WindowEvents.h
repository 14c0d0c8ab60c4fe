#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Hands JUCE's handler for the window system's connection every event Xlib has already read off
    it. Any round trip JUCE makes outside that handler (a menu asking where the pointer is, twenty
    times a second) reads what came in meanwhile into Xlib's queue, and a host loop that wakes the
    handler only when the connection's socket is readable then leaves those events waiting until
    the next one arrives: a menu would act on a pointer position or button state from the past.
    Does nothing where JUCE has no such connection. Call it on the message thread. */
void dispatchQueuedWindowEvents();

/** Sends the window system every request JUCE has made on its connection and not sent yet (a
    window hidden, say), for when no loop may turn again soon. */
void flushWindowRequests();

#if JUCE_LINUX || JUCE_BSD
/** Runs dispatchQueuedWindowEvents() at every vertical blank of the editor's window, for as long as
    the editor is shown: a click or a key stuck in Xlib's queue waits one frame at most. For editors
    in hosts whose loops watch only the socket (VST3 hosts on Linux). JUCE's window already wakes
    the loop at every vertical blank to paint, so this adds no wake-up of its own: an editor at rest
    costs its host nothing more. */
class QueuedWindowEvents
{
public:
    explicit QueuedWindowEvents (juce::Component& editor)
        : vBlank (&editor, []
                  { dispatchQueuedWindowEvents(); })
    {
    }

private:
    juce::VBlankAttachment vBlank;
};
#else
/** Windows and macOS deliver window events through their own queues, which JUCE empties itself. */
class QueuedWindowEvents
{
public:
    explicit QueuedWindowEvents (juce::Component&) {}
};
#endif
