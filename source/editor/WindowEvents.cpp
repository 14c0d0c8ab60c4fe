// The window system's own types, for the X connection JUCE reads its window events from.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowEvents.h"

#include <atomic>

namespace
{
    std::atomic<int> hostIdleLoops { 0 };
} // namespace

void windowEventsHandedOnByHostIdle (bool starting)
{
    hostIdleLoops += starting ? 1 : -1;
}

bool areWindowEventsHandedOnByHostIdle()
{
    return hostIdleLoops.load() > 0;
}

#if JUCE_LINUX || JUCE_BSD
// How JUCE's plug-in clients hand a host's run loop the events of one of JUCE's file descriptors.
// Not public API; JUCE 8 renamed the header.
    #if __has_include(<juce_events/native/juce_EventLoopInternal_linux.h>)
        #include <juce_events/native/juce_EventLoopInternal_linux.h>
    #else
        #include <juce_events/native/juce_linux_EventLoopInternal.h>
    #endif

bool dispatchQueuedWindowEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr || XEventsQueued (display, QueuedAfterReading) <= 0)
        return false;

    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
    return true;
}

void flushWindowRequests()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr)
        XFlush (display);
}
#else
bool dispatchQueuedWindowEvents()
{
    return false;
}
void flushWindowRequests() {}
#endif
