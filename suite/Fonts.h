#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Colors.h"

namespace suite
{
    namespace Fonts
    {
        /** A font in the default typeface; `styleName` (e.g. "Bold") picks the weight.
            The kit's only JUCE-version difference lives here: JUCE 8 builds fonts from
            juce::FontOptions, JUCE 7 from a height, style flags and a typeface style name. */
        inline juce::Font make (float height, const juce::String& styleName = {})
        {
#if JUCE_MAJOR_VERSION >= 8
            auto options = juce::FontOptions (height, juce::Font::plain);

            if (styleName.isNotEmpty())
                options = options.withStyle (styleName);

            return juce::Font (options);
#else
            juce::Font font (height, juce::Font::plain);

            if (styleName.isNotEmpty())
                font.setTypefaceStyle (styleName);

            return font;
#endif
        }

        /** The caption font: 12 px, plain. Parameter captions, subtitles and small display text. */
        inline juce::Font getParamLabel() { return make (12.0f); }

        /** The header's title and brand fonts. */
        inline juce::Font getHeaderTitle() { return make (24.0f, "Bold"); }
        inline juce::Font getHeaderBrand() { return make (13.0f, "Bold"); }
    } // namespace Fonts

    //==============================================================================
    /** A parameter caption: centred, dim, in the caption font. */
    class ParamLabel : public juce::Label
    {
    public:
        explicit ParamLabel (const juce::String& text)
            : juce::Label ({}, {})
        {
            setText (text, juce::dontSendNotification);
            setJustificationType (juce::Justification::centred);
            setColour (juce::Label::textColourId, Colors::textDim);
            setFont (Fonts::getParamLabel());
        }

        ~ParamLabel() override = default;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamLabel)
    };
} // namespace suite
