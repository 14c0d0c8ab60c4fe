/*
 * Paints two left-aligned lines of text over a vertical gradient, with a strip at the right
 * reserved for the brand. Positions come from the current size on each paint, so resizing needs no
 * layout step; the strings are set only at construction.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Colors.h"
#include "Fonts.h"

namespace suite
{
    /** The title bar of a Kelvix editor: name, subtitle and the brand at the right. Paint only. */
    class PluginHeader : public juce::Component
    {
    public:
        PluginHeader (const juce::String& name, const juce::String& subtitleText)
            : pluginName (name),
              subtitle (subtitleText)
        {
        }

        ~PluginHeader() override = default;

        void paint (juce::Graphics& g) override
        {
            const int w = getWidth();
            const int h = getHeight();
            // Centres both lines as one block: at height 55, (55 - 46) / 2 truncates to 4, putting
            // the title at y 4 and the subtitle at 34.
            const int textTop = (h - textBlockHeight) / 2;
            // At width 700 this is 660 - 120 = 540, so text ends at x 560, 20 px before the brand;
            // at 160 or less it stays 0 rather than going negative.
            const int textWidth = juce::jmax (w - 40, brandWidth) - brandWidth; // never under the brand

            g.setGradientFill (juce::ColourGradient (Colors::panelLight, 0.0f, 0.0f, Colors::panelDark, 0.0f, (float) h, false));
            g.fillAll();

            g.setColour (Colors::text);
            g.setFont (Fonts::getHeaderTitle());
            g.drawText (pluginName, juce::Rectangle<int> (20, textTop, textWidth, 28).toFloat(), juce::Justification::topLeft, true);

            g.setColour (Colors::textDim);
            g.setFont (Fonts::getParamLabel());
            g.drawText (subtitle, juce::Rectangle<int> (20, textTop + 30, textWidth, 16).toFloat(), juce::Justification::topLeft, true);

            g.setColour (Colors::accent);
            g.setFont (Fonts::getHeaderBrand());
            g.drawText ("Kelvix", juce::Rectangle<int> (w - brandWidth, 0, brandWidth, h).toFloat(), juce::Justification::centred, true);
        }

    private:
        // Keep in step with the offsets and heights written out in paint(), or the block sits off
        // centre.
        static constexpr int textBlockHeight = 46; // title (28) + gap (2) + subtitle (16)
        static constexpr int brandWidth = 120;

        juce::String pluginName;
        juce::String subtitle;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHeader)
    };
} // namespace suite
