#include "MessageLoop.h"

namespace juce
{
    // JUCE's own plug-in clients turn the Linux loop one message at a time through this function;
    // the public API only offers loops that never return or need modal loops.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace halvortine::lv2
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
                juce::dispatchNextMessageOnSystemQueue (false);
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
    }

    HostDrivenLoop::~HostDrivenLoop()
    {
        thread->start();
    }

    void HostDrivenLoop::dispatchPending()
    {
        // A host may call idle from another thread than the one that opened the editor.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }
} // namespace halvortine::lv2
