#pragma once

#include <juce_graphics/juce_graphics.h>

namespace suite
{
    /** Kelvix's palette: dark panels, one blue accent. Every colour the kit paints is one of these
        or a shade of one. Each file that includes the kit has its own copy, set up before anything
        defined after it in that file (the shared look-and-feel reads two of them). */
    namespace Colors
    {
        const juce::Colour background { 0xff0a0a0a };
        const juce::Colour panelDark { 0xff151515 };
        const juce::Colour panelLight { 0xff1a1a1a };
        const juce::Colour border { 0xff2a2a2a };
        const juce::Colour text { 0xffe8e8e8 };
        const juce::Colour textDim { 0xff909090 };
        const juce::Colour accent { 0xff4a9eff };
        const juce::Colour accentBright { 0xff7ab8ff };
        const juce::Colour accentGlow { 0xff2080ff };
        const juce::Colour meterGreen { 0xff00ff88 };
        const juce::Colour meterYellow { 0xffffcc00 };
        const juce::Colour meterRed { 0xffff3344 };
        const juce::Colour waveform { 0xff4a9eff };
    } // namespace Colors
} // namespace suite
