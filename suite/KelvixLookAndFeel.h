#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Colors.h"

namespace suite
{
    /** Kelvix's look for rotary knobs: a glowing value arc around a shaded knob with a glowing
        pointer, and one row height for the menus of its selectors. Everything else is
        LookAndFeel_V4's. Components opt in one by one. */
    class KelvixLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        KelvixLookAndFeel()
        {
            // The palette's numbers, not its Colour objects: those are set up per file during
            // static initialisation, and this may run before that in a file that is not ours.
            setColour (juce::Slider::textBoxTextColourId, juce::Colour (Colors::argb::text));
            setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u));
            setColour (juce::Label::textColourId, juce::Colour (Colors::argb::textDim));
        }

        ~KelvixLookAndFeel() override = default;

        /** Draws the knob from the numbers alone: the slider's own state and colours are not read,
            so a disabled or dragged knob looks the same. */
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override
        {
            // The arc sits 10 px inside the smaller half (halves truncate first); the knob fills 62 % of it.
            const float radius = (float) juce::jmin (width / 2, height / 2) - 10.0f;
            const float cx = (float) x + (float) width * 0.5f;
            const float cy = (float) y + (float) height * 0.5f;
            const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
            const float knob = radius * 0.62f;

            juce::Path track;
            track.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
            g.setColour (Colors::border.darker (0.3f));
            g.strokePath (track, juce::PathStrokeType (4.0f));

            // Widest, faintest glow first; the bright core last.
            juce::Path value;
            value.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, angle, true);

            const std::pair<juce::Colour, float> arcPasses[] = {
                { Colors::accentGlow.withAlpha (0.15f), 12.0f },
                { Colors::accentGlow.withAlpha (0.3f), 8.0f },
                { Colors::accent.withAlpha (0.6f), 5.0f },
                { Colors::accentBright, 3.5f },
            };

            for (const auto& [colour, strokeWidth] : arcPasses)
            {
                g.setColour (colour);
                g.strokePath (value, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }

            const auto knobBounds = juce::Rectangle<float> (cx - knob, cy - knob, 2.0f * knob, 2.0f * knob);

            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.fillEllipse (knobBounds.translated (2.0f, 3.0f));

            g.setGradientFill (juce::ColourGradient (Colors::panelDark.brighter (0.25f), cx, cy - knob,
                                                     Colors::panelDark.darker (0.2f), cx, cy + knob, false));
            g.fillEllipse (knobBounds);

            g.setColour (Colors::border.brighter (0.3f));
            g.drawEllipse (knobBounds, 1.5f);

            // The pointer in knob coordinates (negative y is twelve o'clock), then two enlarged glows
            // scaled about the centre so they reach beyond the core on every side.
            juce::Path pointer;
            pointer.addRoundedRectangle (-1.75f, 8.0f - 0.7f * knob, 3.5f, 0.7f * knob * 0.55f, 1.5f);
            const auto placement = juce::AffineTransform::rotation (angle).translated (cx, cy);

            const std::pair<juce::Colour, juce::AffineTransform> pointerPasses[] = {
                { Colors::accentGlow.withAlpha (0.5f), placement.scaled (1.4f, 1.4f, cx, cy) },
                { Colors::accent.withAlpha (0.8f), placement.scaled (1.2f, 1.2f, cx, cy) },
                { Colors::accentBright, placement },
            };

            for (const auto& [colour, transform] : pointerPasses)
            {
                g.setColour (colour);
                g.fillPath (pointer, transform);
            }
        }

        /** A selector's menu rows, whatever the height of the box it drops from: JUCE takes the
            box's height, which makes a slim box's menu unreadably small. Tall enough for the menu
            font at its full size. */
        static constexpr int menuRowHeight = 24;

        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override
        {
            return LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label).withStandardItemHeight (menuRowHeight);
        }

    private:
        JUCE_DECLARE_NON_COPYABLE (KelvixLookAndFeel)
    };

    /** The one shared instance per module, built on first use under the language's once-only guard
        and destroyed at unload, after every editor. Never installed as the global default.

        Not a namespace-scope object: that would be built during static initialisation, when its
        JUCE base class reads JUCE's own colour constants, which belong to another file and may not
        be set up yet (AddressSanitizer reports the read as an initialisation-order fault). */
    inline KelvixLookAndFeel& kelvixLookAndFeel()
    {
        static KelvixLookAndFeel instance;
        return instance;
    }
} // namespace suite
