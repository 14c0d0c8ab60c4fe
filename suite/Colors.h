#pragma once

#include <juce_graphics/juce_graphics.h>

namespace suite
{
    /** Kelvix's palette: dark panels, one blue accent. Every colour the kit paints is one of these
        or a shade of one. Each file that includes the kit has its own copy. */
    namespace Colors
    {
        /** The palette as 0xAARRGGBB numbers: compile-time constants, safe to read during static
            initialisation (the shared look-and-feel is built then, before any Colour object may be). */
        namespace argb
        {
            constexpr juce::uint32 background = 0xff0a0a0a;
            constexpr juce::uint32 panelDark = 0xff151515;
            constexpr juce::uint32 panelLight = 0xff1a1a1a;
            constexpr juce::uint32 border = 0xff2a2a2a;
            constexpr juce::uint32 text = 0xffe8e8e8;
            constexpr juce::uint32 textDim = 0xff909090;
            constexpr juce::uint32 accent = 0xff4a9eff;
            constexpr juce::uint32 accentBright = 0xff7ab8ff;
            constexpr juce::uint32 accentGlow = 0xff2080ff;
            constexpr juce::uint32 meterGreen = 0xff00ff88;
            constexpr juce::uint32 meterYellow = 0xffffcc00;
            constexpr juce::uint32 meterRed = 0xffff3344;
            constexpr juce::uint32 waveform = accent;
        } // namespace argb

        const juce::Colour background { argb::background };
        const juce::Colour panelDark { argb::panelDark };
        const juce::Colour panelLight { argb::panelLight };
        const juce::Colour border { argb::border };
        const juce::Colour text { argb::text };
        const juce::Colour textDim { argb::textDim };
        const juce::Colour accent { argb::accent };
        const juce::Colour accentBright { argb::accentBright };
        const juce::Colour accentGlow { argb::accentGlow };
        const juce::Colour meterGreen { argb::meterGreen };
        const juce::Colour meterYellow { argb::meterYellow };
        const juce::Colour meterRed { argb::meterRed };
        const juce::Colour waveform { argb::waveform };
    } // namespace Colors
} // namespace suite
