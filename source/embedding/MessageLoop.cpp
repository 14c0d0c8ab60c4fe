#include "MessageLoop.h"

#include "editor/WindowEvents.h"

// JUCE's own plug-in clients turn the Linux loop one message at a time through this function; the
// public API only offers loops that never return or need modal loops. JUCE 8 moved it into `detail`.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
    [[maybe_unused]] bool dispatchNextMessage (bool returnIfNoPendingMessages) { return juce::detail::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages); }
} // namespace
#else
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
    [[maybe_unused]] bool dispatchNextMessage (bool returnIfNoPendingMessages) { return juce::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages); }
} // namespace
#endif

namespace halvortine::embedding
{
    class MessageThread::Runner : public juce::Thread
    {
    public:
        Runner()
            : juce::Thread ("Halvortine message loop")
        {
        }

        void run() override
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            started.signal();

            // Sleeps inside until a message or an event arrives; stop() posts one to wake it.
            while (! threadShouldExit())
                dispatchNextMessage (false);
        }

        juce::WaitableEvent started;
    };

    MessageThread::MessageThread()
    {
        start();
    }

    MessageThread::~MessageThread()
    {
        stop();
    }

    void MessageThread::start()
    {
        if (runner != nullptr)
            return;

        runner = std::make_unique<Runner>();
        runner->startThread();

        // Callers rely on the thread being JUCE's message thread once this returns.
        runner->started.wait (-1);
    }

    void MessageThread::stop()
    {
        if (runner == nullptr)
            return;

        runner->signalThreadShouldExit();
        juce::MessageManager::callAsync ([] {});
        runner->stopThread (-1);
        runner.reset();
    }

    //==============================================================================
    HostDrivenLoop::HostDrivenLoop()
    {
        thread->stop();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        windowEventsHandedOnByHostIdle (true);
    }

    HostDrivenLoop::~HostDrivenLoop()
    {
        windowEventsHandedOnByHostIdle (false);
        thread->start();
    }

    void HostDrivenLoop::dispatchPending()
    {
        // A host may call idle from another thread than the one that opened the editor.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        // Windows delivers JUCE's messages and window events to the thread's windows through the
        // host's own message loop; taking them here would take the host's too.
#if ! JUCE_WINDOWS
        while (dispatchNextMessage (true))
        {
        }

        // Those events may post messages of their own (repaints, a menu's result).
        if (dispatchQueuedWindowEvents())
            while (dispatchNextMessage (true))
            {
            }
#endif
    }
} // namespace halvortine::embedding
