// Three threads at once, as a host runs them: an audio thread processing blocks, the message thread
// opening, painting and closing editors, picking programs and saving and restoring the project, and
// an automation thread moving every parameter through the host interface. Built under
// ThreadSanitizer too, where any unsynchronised access between them is a failure.

#include "ProcessorHarness.h"
#include "VirtualDisplay.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

using namespace halvortine::test;

namespace
{
    // The run lasts at least this long and until every thread has done its share of work; a slow
    // machine or ThreadSanitizer's pace stretches it, up to the limit, where missing work is a
    // failure (a starved or stuck thread).
    constexpr auto minimumRunTime = std::chrono::seconds (6);
    constexpr auto maximumRunTime = std::chrono::seconds (120);
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    juce::ComboBox* findPresetSelector (juce::Component& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                for (int i = 0; i < box->getNumItems(); ++i)
                    if (box->getItemText (i) == "Dub Echo")
                        return box;

        return nullptr;
    }

    /** The message thread's side: a timer script running inside the real dispatch loop, so the
        editor's own timers and the attachments' asynchronous updates run between its steps. */
    class MessageThreadScript final : public juce::Timer
    {
    public:
        MessageThreadScript (HalvortineAudioProcessor& p, std::function<bool()> othersDone)
            : processor (p),
              otherThreadsDone (std::move (othersDone))
        {
            startTimer (2);
        }

        ~MessageThreadScript() override { closeEditor(); }

        void timerCallback() override
        {
            const auto elapsed = std::chrono::steady_clock::now() - start;

            if ((elapsed >= minimumRunTime && enoughWorkDone()) || elapsed >= maximumRunTime)
            {
                stopTimer();
                closeEditor();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }

            ++step;

            if (editor == nullptr)
            {
                openEditor();
                return;
            }

            // Paint the whole window now, as the host's next repaint would.
            juce::ignoreUnused (editor->createComponentSnapshot (editor->getLocalBounds()));
            ++paints;

            if (step % 3 == 0)
                if (auto* selector = findPresetSelector (*editor))
                {
                    selector->setSelectedId (1 + (step / 3) % selector->getNumItems(), juce::sendNotificationSync);
                    ++programsPicked;
                }

            if (step % 7 == 0)
            {
                // A host saving the project and loading it again while audio runs.
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (state.getData(), (int) state.getSize());
                ++stateRoundTrips;
            }

            if (step % 11 == 0)
                closeEditor();
        }

        int editorsOpened = 0, paints = 0, programsPicked = 0, stateRoundTrips = 0;

        bool enoughWorkDone() const
        {
            return editorsOpened >= 10 && paints >= 50 && programsPicked >= 10 && stateRoundTrips >= 5
                   && otherThreadsDone();
        }

    private:
        void openEditor()
        {
            editor.reset (processor.createEditorIfNeeded());

            if (editor == nullptr)
                return;

            ++editorsOpened;

            // On a display the window is real, as in a host; without one it still lays out and
            // paints. Plain, as a host embeds an editor into a window of its own.
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
                editor->addToDesktop (0);

            editor->setVisible (true);
        }

        void closeEditor()
        {
            if (editor == nullptr)
                return;

            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        HalvortineAudioProcessor& processor;
        const std::function<bool()> otherThreadsDone;
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        int step = 0;
    };
} // namespace

TEST (Concurrency, AudioEditorsProgramsAndAutomationRunTogether)
{
    provideWindowManagerAtoms();

    HalvortineAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    TempoPlayHead playHead (132.0);
    processor.setPlayHead (&playHead);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, nonFiniteBlocks { 0 }, automationMoves { 0 };

    std::thread audio ([&]
                       {
        auto input = noise (2, blockSize, 0.5f, 7);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            buffer.makeCopyOf (input, true);
            processor.processBlock (buffer, midi);

            if (! allFinite (buffer))
                ++nonFiniteBlocks;

            ++blocks;
        } });

    std::thread automation ([&]
                            {
        juce::Random random (42);
        const auto& params = processor.getParameters();

        while (! stop.load())
        {
            // Every parameter, with gestures and host notification, as a host's automation lane
            // writes it; then read back as a host's generic view does.
            for (auto* param : params)
            {
                param->beginChangeGesture();
                param->setValueNotifyingHost (random.nextFloat());
                param->endChangeGesture();
                juce::ignoreUnused (param->getCurrentValueAsText());
                ++automationMoves;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        } });

    {
        const auto started = std::chrono::steady_clock::now();
        MessageThreadScript script (processor, [&]
                                    { return blocks.load() >= 100 && automationMoves.load() >= 700; });
        juce::MessageManager::getInstance()->runDispatchLoop();

        stop = true;
        audio.join();
        automation.join();

        std::printf ("ran %.1f s: %ld blocks, %ld automation moves, %d editors opened, %d paints, %d programs picked, "
                     "%d state round trips\n",
                     std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(), blocks.load(),
                     automationMoves.load(), script.editorsOpened, script.paints, script.programsPicked,
                     script.stateRoundTrips);

        EXPECT_TRUE (script.enoughWorkDone()) << "editors " << script.editorsOpened << ", paints " << script.paints
                                              << ", programs " << script.programsPicked << ", state round trips "
                                              << script.stateRoundTrips << ", blocks " << blocks.load()
                                              << ", automation moves " << automationMoves.load();
    }

    processor.setPlayHead (nullptr);
    processor.releaseResources();

    EXPECT_EQ (nonFiniteBlocks.load(), 0);

    // The state it ends in is a working delay: a fresh impulse comes back as an echo.
    Harness after;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    after.processor.setStateInformation (state.getData(), (int) state.getSize());
    after.set ("bypass", 0.0f);
    after.set ("sync", 0.0f);
    after.set ("time", 10.0f);
    after.set ("mix", 1.0f);
    const auto out = after.run (impulse (1024));
    EXPECT_EQ (firstAbove (out, 0, 1.0e-6f), 441);
}
