#pragma once

#include <juce_events/juce_events.h>

namespace halvortine::embedding
{
    //==============================================================================
    /** JUCE's message loop on a thread of our own. The processor's timers and asynchronous updates
        need a turning loop, and a host of our own formats (LV2, CLAP) gives a plug-in none. Shared by every instance in the
        process (held through juce::SharedResourcePointer): a loop has exactly one thread. */
    class MessageThread
    {
    public:
        MessageThread();
        ~MessageThread();

        void start();
        void stop();

    private:
        class Runner;
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        std::unique_ptr<Runner> runner;

        JUCE_DECLARE_NON_COPYABLE (MessageThread)
    };

    //==============================================================================
    /** While an editor is open the host's UI thread turns JUCE's loop, from its idle or timer call,
        so the editor's windows live on the thread the host paints and embeds them on. Our own
        thread rests meanwhile and takes over again when the last editor closes. */
    class HostDrivenLoop
    {
    public:
        HostDrivenLoop();
        ~HostDrivenLoop();

        /** Dispatches every message and window event waiting, then returns. */
        void dispatchPending();

    private:
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        juce::SharedResourcePointer<MessageThread> thread;

        JUCE_DECLARE_NON_COPYABLE (HostDrivenLoop)
    };
} // namespace halvortine::embedding
