#pragma once

#include <juce_events/juce_events.h>

//==============================================================================
/** Hands JUCE's handler for the window system's connection every event Xlib has already read off
    it. Any round trip JUCE makes outside that handler (a menu asking where the pointer is, twenty
    times a second) reads what came in meanwhile into Xlib's queue, and a host loop that wakes the
    handler only when the connection's socket is readable then leaves those events waiting until
    the next one arrives: a menu would act on a pointer position or button state from the past.
    Does nothing where JUCE has no such connection. Call it on the message thread. Returns
    whether there were any. */
bool dispatchQueuedWindowEvents();

/** Whether a host's idle call turns JUCE's loop, handing on queued window events itself each time
    (our own formats' editors), so nothing else need. Counted: one per loop the host turns. */
void windowEventsHandedOnByHostIdle (bool starting);
bool areWindowEventsHandedOnByHostIdle();

/** Sends the window system every request JUCE has made on its connection and not sent yet (a
    window hidden, say), for when no loop may turn again soon. */
void flushWindowRequests();
