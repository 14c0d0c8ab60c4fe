#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS
//==============================================================================
/** JUCE's Windows windows paint only when the display's vertical blank comes round: a thread of
    JUCE's waits for it and hands the window its pending repaints. Wine never signals it (its
    WaitForVBlank is a stub), so under Wine the editor would keep showing its first picture while
    its values move. When no vertical blank has come for a while, this hands the window its
    pending repaints itself, about 60 times a second; while they come, it does nothing. */
class RepaintsWithoutVBlank : private juce::Timer
{
public:
    explicit RepaintsWithoutVBlank (juce::Component& componentToPaint)
        : component (componentToPaint)
    {
        startTimer (intervalMs);
    }

    ~RepaintsWithoutVBlank() override { stopTimer(); }

private:
    static constexpr int intervalMs = 16;

    /** Two display frames at 30 Hz without a vertical blank: the window system gives none. */
    static constexpr juce::uint32 missingAfterMs = 70;

    void timerCallback() override
    {
        if (juce::Time::getMillisecondCounter() - lastVBlankMs < missingAfterMs)
            return;

        if (auto* peer = component.getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    juce::Component& component;
    juce::uint32 lastVBlankMs = 0;
    juce::VBlankAttachment vBlank { &component, [this]
                                    { lastVBlankMs = juce::Time::getMillisecondCounter(); } };
};
#else
/** Elsewhere JUCE's windows paint on their own timer or the window system's request. */
class RepaintsWithoutVBlank
{
public:
    explicit RepaintsWithoutVBlank (juce::Component&) {}
};
#endif
