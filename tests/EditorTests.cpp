// The editor, rendered offscreen: layout, what the pixels show, the echo display and the bindings.

#include "editor/PluginEditor.h"
#include "ProcessorHarness.h"

using namespace halvortine::test;

namespace
{
    juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

    bool sameRgb (juce::Colour a, juce::Colour b, int tolerance = 0)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += sameRgb (pixel (image, x, y), colour, tolerance) ? 1 : 0;
        return count;
    }

    template <typename Type>
    Type& child (juce::Component& editor, int index)
    {
        auto* component = dynamic_cast<Type*> (editor.getChildComponent (index));
        EXPECT_NE (component, nullptr) << "child " << index;
        return *component;
    }

    // Children in the order the editor adds them.
    enum Child
    {
        header,
        visualizer,
        syncButton,
        syncLabel,
        noteValueBox,
        noteLabel,
        timeSlider,
        feedbackSlider,
        mixSlider,
        lpfSlider,
        timeLabel,
        feedbackLabel,
        mixLabel,
        lpfLabel,
        bypassButton,
        presetLabel,
        presetBox
    };
} // namespace

TEST (EditorLayout, ChildrenInOrderAtTheirBounds)
{
    HalvortineAudioProcessor p;
    HalvortineAudioProcessorEditor editor (p);
    EXPECT_EQ (editor.getWidth(), 700);
    EXPECT_EQ (editor.getHeight(), 505);
    EXPECT_FALSE (editor.isResizable());

    const juce::Rectangle<int> expected[] = {
        { 0, 0, 700, 55 },
        { 25, 80, 650, 90 },
        { 20, 215, 120, 15 },
        { 20, 195, 120, 20 },
        { 160, 215, 120, 15 },
        { 160, 195, 120, 20 },
        { 20, 275, 150, 150 },
        { 190, 275, 150, 150 },
        { 360, 275, 150, 150 },
        { 530, 275, 150, 150 },
        { 20, 250, 150, 25 },
        { 190, 250, 150, 25 },
        { 360, 250, 150, 25 },
        { 530, 250, 150, 25 },
        { 425, 445, 150, 40 },
        { 20, 445, 60, 40 },
        { 85, 445, 235, 40 },
    };

    ASSERT_EQ (editor.getNumChildComponents(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (editor.getChildComponent (i)->getBounds(), expected[i]) << "child " << i;

    for (int i = 0; i < 17; ++i)
        for (int j = i + 1; j < 17; ++j)
            EXPECT_FALSE (expected[i].intersects (expected[j])) << i << " overlaps " << j;

    EXPECT_NE (dynamic_cast<suite::PluginHeader*> (editor.getChildComponent (header)), nullptr);
    EXPECT_NE (dynamic_cast<DelayVisualizer*> (editor.getChildComponent (visualizer)), nullptr);
    EXPECT_EQ (child<juce::ToggleButton> (editor, syncButton).getButtonText(), "SYNC");
    EXPECT_EQ (child<juce::ToggleButton> (editor, bypassButton).getButtonText(), "BYPASS");
    EXPECT_EQ (child<juce::Label> (editor, lpfLabel).getText(), "Tone");
    EXPECT_EQ (child<juce::Label> (editor, presetLabel).getText(), "Preset:");

    // The knobs and the two selectors (for their menus' rows) take the kit's look-and-feel, the
    // switches do not; nothing is installed as the global default.
    EXPECT_EQ (&child<juce::Slider> (editor, mixSlider).getLookAndFeel(), &suite::kelvixLookAndFeel());
    EXPECT_EQ (&child<juce::ComboBox> (editor, presetBox).getLookAndFeel(), &suite::kelvixLookAndFeel());
    EXPECT_EQ (&child<juce::ComboBox> (editor, noteValueBox).getLookAndFeel(), &suite::kelvixLookAndFeel());
    EXPECT_NE (&child<juce::ToggleButton> (editor, bypassButton).getLookAndFeel(), &suite::kelvixLookAndFeel());
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &suite::kelvixLookAndFeel());
}

TEST (EditorPixels, BackgroundMarginsHeaderAndBrand)
{
    HalvortineAudioProcessor p;
    HalvortineAudioProcessorEditor editor (p);
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());

    const auto background = juce::Colour (0xff0a0a0a);
    EXPECT_EQ (countPixels (image, { 0, 485, 700, 20 }, background), 700 * 20) << "bottom margin";
    EXPECT_EQ (countPixels (image, { 0, 55, 20, 450 }, background), 20 * 450) << "left margin";
    EXPECT_EQ (countPixels (image, { 680, 55, 20, 450 }, background), 20 * 450) << "right margin";

    // Header gradient: panelLight at the top, panelDark towards the bottom; no text at x 5.
    EXPECT_TRUE (sameRgb (pixel (image, 5, 0), juce::Colour (0xff1a1a1a), 1));
    EXPECT_TRUE (sameRgb (pixel (image, 5, 54), juce::Colour (0xff151515), 1));

    // "Kelvix" in the accent colour inside its 120 px box at the right, the title in the text colour.
    EXPECT_GT (countPixels (image, { 580, 0, 120, 55 }, juce::Colour (0xff4a9eff), 12), 10);
    EXPECT_EQ (countPixels (image, { 560, 0, 20, 55 }, juce::Colour (0xff4a9eff), 40), 0);
    EXPECT_GT (countPixels (image, { 20, 4, 540, 28 }, juce::Colour (0xffe8e8e8), 8), 20);

    // The subtitle: drawn (many pixels well above the header's background) in the dim text colour
    // (its most covered pixels, the brightest, reach that grey, not the title's white), whichever
    // typeface the system's fonts make the default.
    int drawn = 0;
    float brightest = 0.0f;
    for (int y = 34; y < 50; ++y)
        for (int x = 20; x < 560; ++x)
        {
            const float brightness = pixel (image, x, y).getBrightness();
            brightest = std::max (brightest, brightness);
            drawn += brightness > 0.3f ? 1 : 0;
        }
    EXPECT_GT (drawn, 20) << "subtitle";
    EXPECT_NEAR (brightest, (float) 0x90 / 255.0f, 0.1f) << "subtitle colour";
}

TEST (KnobDrawing, PointerCoreOfTheWorkedExample)
{
    // A 100 x 80 area at sliderPos 0.5: r = 30, k = 18.6, the pointer core spans x 48.25 .. 51.75
    // and y 34.98 .. 42.141, straight up from the centre (50, 40).
    juce::Image image (juce::Image::ARGB, 100, 80, true);
    juce::Graphics g (image);
    juce::Slider slider;
    suite::kelvixLookAndFeel().drawRotarySlider (g, 0, 0, 100, 80, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                                                 2.8f * juce::MathConstants<float>::pi, slider);

    // Rows clear of the rounded corners (1.5 px at each end) are fully covered by the opaque core.
    const auto core = juce::Colour (0xff7ab8ff);
    for (int y = 37; y <= 40; ++y)
        for (int x = 49; x <= 50; ++x)
            EXPECT_EQ (pixel (image, x, y), core) << x << ", " << y;

    for (int y = 35; y <= 41; ++y)
    {
        EXPECT_NE (pixel (image, 47, y), core) << "only glow left of the core at y " << y;
        EXPECT_NE (pixel (image, 52, y), core) << "only glow right of the core at y " << y;
    }

    EXPECT_NE (pixel (image, 50, 44), core) << "the pointer stops about 2 px below the centre";

    // The track's top at twelve o'clock (50, 10) is covered by the value arc's bright core.
    EXPECT_TRUE (sameRgb (pixel (image, 50, 10), core, 30));
}

TEST (KnobDrawing, ZeroLengthArcAndNoRadiusDoNotCrash)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    juce::Slider slider;
    slider.setEnabled (false);

    struct Case
    {
        int w, h;
        float pos;
    };
    for (const auto& c : { Case { 40, 40, 0.0f }, Case { 40, 40, 1.0f }, Case { 20, 20, 0.5f }, Case { 8, 30, 0.5f }, Case { 0, 0, 0.5f } })
        suite::kelvixLookAndFeel().drawRotarySlider (g, 0, 0, c.w, c.h, c.pos, 1.2f * juce::MathConstants<float>::pi,
                                                     2.8f * juce::MathConstants<float>::pi, slider);

    // r = 0: no arc; sliderPos 0 leaves the pointer at the start angle (lower left), not at the top.
    juce::Image start (juce::Image::ARGB, 100, 80, true);
    juce::Graphics gs (start);
    suite::kelvixLookAndFeel().drawRotarySlider (gs, 0, 0, 100, 80, 0.0f, 1.2f * juce::MathConstants<float>::pi,
                                                 2.8f * juce::MathConstants<float>::pi, slider);
    EXPECT_NE (pixel (start, 50, 37), juce::Colour (0xff7ab8ff));
}

TEST (KitDefaults, SharedLookAndFeelColoursAndFonts)
{
    EXPECT_EQ (suite::kelvixLookAndFeel().findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffe8e8e8));
    EXPECT_EQ (suite::kelvixLookAndFeel().findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (suite::kelvixLookAndFeel().findColour (juce::Label::textColourId), juce::Colour (0xff909090));

    EXPECT_EQ (suite::Fonts::getParamLabel(), suite::Fonts::getParamLabel());
    EXPECT_FLOAT_EQ (suite::Fonts::getParamLabel().getHeight(), 12.0f);
    EXPECT_EQ (suite::Fonts::getHeaderTitle().getTypefaceStyle(), "Bold");

    // Derived shades the knob paints with.
    EXPECT_EQ (juce::Colour (0xff2a2a2a).darker (0.3f), juce::Colour (0xff202020));
    EXPECT_EQ (juce::Colour (0xff2a2a2a).brighter (0.3f), juce::Colour (0xff5b5b5b));
    EXPECT_EQ (juce::Colour (0xff151515).brighter (0.25f), juce::Colour (0xff434343));
    EXPECT_EQ (juce::Colour (0xff151515).darker (0.2f), juce::Colour (0xff111111));
}

//==============================================================================
namespace
{
    /** Alphas (0-255) of the taps seen along the centre line, left to right. */
    std::vector<int> tapAlphas (DelayVisualizer& display)
    {
        const auto image = display.createComponentSnapshot (display.getLocalBounds());
        const int row = display.getHeight() / 2;
        const auto line = juce::Colour (0xff2a2a2a);
        std::vector<int> alphas;
        int peakBlue = -1;

        for (int x = 1; x < display.getWidth() - 1; ++x)
        {
            const int blue = pixel (image, x, row).getBlue();

            if (blue > line.getBlue())
                peakBlue = juce::jmax (peakBlue, blue);
            else if (peakBlue >= 0)
            {
                // Over the line: blue = 42 + alpha * (255 - 42) / 255.
                alphas.push_back (juce::roundToInt ((float) (peakBlue - line.getBlue()) * 255.0f / (255.0f - (float) line.getBlue())));
                peakBlue = -1;
            }
        }

        return alphas;
    }
} // namespace

TEST (DelayDisplay, TapCountAndStrengthFollowFeedback)
{
    struct Case
    {
        float feedback;
        std::vector<int> alphas;
    };
    const Case cases[] = {
        { 0.0f, { 204 } },                                     // two more taps of height 0 stay invisible
        { 0.35f, { 204, 121, 71, 42, 25, 15 } },               // six taps, each sqrt (0.35) of the last
        { 0.95f, { 204, 199, 194, 189, 184, 179, 175, 170 } }, // eight; the last is 0.95^3.5
    };

    for (const auto& c : cases)
    {
        Harness h;
        h.set ("feedback", c.feedback);
        DelayVisualizer display (h.processor);
        display.setBounds (0, 0, 650, 90);

        const auto alphas = tapAlphas (display);
        ASSERT_EQ (alphas.size(), c.alphas.size()) << "feedback " << c.feedback;
        for (size_t i = 0; i < alphas.size(); ++i)
            EXPECT_NEAR (alphas[i], c.alphas[i], 3) << "feedback " << c.feedback << ", tap " << i;
    }
}

TEST (DelayDisplay, PhaseAdvancesPerFrameWithAFloor)
{
    Harness h;
    DelayVisualizer display (h.processor);
    display.setBounds (0, 0, 650, 90);
    juce::Image image (juce::Image::ARGB, 650, 90, true);

    // 450 ms: 16/450 per frame, so the phase wraps on the 29th frame (28.1 frames per cycle).
    int wrappedAt = 0;
    for (int frame = 1; frame <= 40 && wrappedAt == 0; ++frame)
    {
        const float before = display.getPhase();
        juce::Graphics g (image);
        display.paint (g);
        if (display.getPhase() < before)
            wrappedAt = frame;
    }
    EXPECT_EQ (wrappedAt, 29);

    // 50 ms moves as fast as 100 ms: 0.16 per frame.
    Harness fast;
    fast.set ("time", 50.0f);
    DelayVisualizer quick (fast.processor);
    quick.setBounds (0, 0, 650, 90);
    juce::Graphics g (image);
    quick.paint (g);
    EXPECT_NEAR (quick.getPhase(), 0.16f, 1.0e-6f);
}

namespace
{
    /** Collects the areas a component asks to have repainted, as its window would. */
    struct RepaintRequests : juce::CachedComponentImage
    {
        explicit RepaintRequests (juce::Component& c)
            : component (c)
        {
        }

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
        void releaseResources() override {}

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.add (area);
            return false;
        }

        juce::Component& component;
        juce::RectangleList<int> areas;
    };

    /** The display as a window at `scale` shows it, where it sits in the editor: only what its
        window was asked to repaint is painted anew, in whole physical pixels rounded out. */
    class DisplayOnScreen
    {
    public:
        DisplayOnScreen (HalvortineAudioProcessor& p, float scaleToUse)
            : display (p),
              scale (scaleToUse)
        {
            display.setBounds (placeInEditor);
            display.setVisible (true);
            display.setCachedComponentImage (requests);
        }

        ~DisplayOnScreen() { display.setCachedComponentImage (nullptr); }

        /** Paints what was asked for since the last call; returns its area, in the display's pixels. */
        int paintAsked()
        {
            auto asked = requests->areas;
            requests->areas.clear();
            int area = 0;

            for (auto r : asked)
                area += r.getWidth() * r.getHeight();

            if (area > 0)
                paintWithin (asked);

            return area;
        }

        /** A paint nobody asked the display for: part of the window uncovered. */
        void paintUncovered (juce::Rectangle<int> area) { paintWithin (area); }

        void paintWhole() { paintWithin (display.getLocalBounds()); }

        juce::Image image { juce::Image::ARGB, 1400, 1010, true, juce::SoftwareImageType() };
        DelayVisualizer display;

    private:
        void paintWithin (const juce::RectangleList<int>& areas)
        {
            juce::RectangleList<int> physical;
            for (auto r : areas)
                physical.add (((r + placeInEditor.getPosition()).toFloat() * scale).getSmallestIntegerContainer());

            juce::Graphics g (image);
            g.reduceClipRegion (physical);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setOrigin (placeInEditor.getPosition());
            display.paint (g);
        }

        static inline const juce::Rectangle<int> placeInEditor { 25, 80, 650, 90 };
        float scale;
        RepaintRequests* requests = new RepaintRequests (display);
    };

    /** Every pixel of the two displays' places that differs. */
    int differingPixels (const DisplayOnScreen& a, const DisplayOnScreen& b, float scale)
    {
        const auto area = (juce::Rectangle<float> (25.0f, 80.0f, 650.0f, 90.0f) * scale).getSmallestIntegerContainer();
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += a.image.getPixelAt (x, y) != b.image.getPixelAt (x, y) ? 1 : 0;
        return count;
    }
} // namespace

TEST (DelayDisplay, EachFrameRepaintsWhereTheTapsMoveAndShowsWhatAWholePaintWould)
{
    struct Case
    {
        float scale, feedback, timeMs;
    };
    const Case cases[] = {
        { 1.0f, 0.35f, 450.0f }, // the defaults: six taps, 23 pixels a frame
        { 1.0f, 0.0f, 2000.0f }, // one visible tap creeping
        { 1.0f, 0.95f, 50.0f },  // eight taps leaping a sixth of the width a frame
        { 1.5f, 0.35f, 450.0f }, // taps on half pixels
        { 1.5f, 0.7f, 1200.0f },
        { 1.25f, 0.95f, 700.0f }, // and on quarter pixels
        { 2.0f, 0.95f, 300.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("scale ") + juce::String (c.scale) + ", feedback " + juce::String (c.feedback) + ", " + juce::String (c.timeMs) + " ms");
        Harness h;
        h.set ("feedback", c.feedback);
        h.set ("time", c.timeMs);

        // The window as frames paint it, against a reference painted whole every frame.
        DisplayOnScreen framed (h.processor, c.scale), whole (h.processor, c.scale);
        framed.paintWhole();
        whole.paintWhole();
        int largestSteadyFrame = 0;

        for (int frame = 1; frame <= 70; ++frame)
        {
            if (frame == 20) // part of the window uncovered between frames: that paint moves the taps on too
            {
                framed.paintUncovered ({ 0, 0, 300, 90 });
                whole.paintWhole();
                framed.display.timerCallback();
                framed.paintAsked();
                whole.paintWhole();
                ASSERT_EQ (differingPixels (framed, whole, c.scale), 0) << "the frame after a paint nobody asked for";
                continue;
            }

            if (frame == 40) // the user turns the feedback: other taps, another count
                h.set ("feedback", c.feedback > 0.5f ? 0.2f : 0.8f);

            if (frame == 55) // and the time: a new caption
                h.set ("time", c.timeMs + 100.0f);

            framed.display.timerCallback();
            const int painted = framed.paintAsked();
            ASSERT_GT (painted, 0) << "frame " << frame;
            whole.paintWhole();

            ASSERT_FLOAT_EQ (framed.display.getPhase(), whole.display.getPhase()) << "frame " << frame;
            ASSERT_EQ (differingPixels (framed, whole, c.scale), 0) << "frame " << frame;

            if (frame > 1 && frame < 40 && frame != 21)
                largestSteadyFrame = juce::jmax (largestSteadyFrame, painted);
        }

        // At rest a frame repaints the taps, not the band they move in (650 x 52), unless they
        // are so many and move so far that they cover most of it.
        if (c.timeMs >= 300.0f)
        {
            EXPECT_LT (largestSteadyFrame, 650 * 52 / 2);
        }
    }
}

TEST (DelayDisplay, CaptionShowsTheTimeTheEngineUses)
{
    EXPECT_EQ (DelayVisualizer::captionFor (450.0f), "DELAY TAPS - 450.0ms");
    EXPECT_EQ (DelayVisualizer::captionFor (50.0f), "DELAY TAPS - 50.0ms");

    Harness h;
    DelayVisualizer display (h.processor);
    h.set ("sync", 1.0f);
    EXPECT_FLOAT_EQ (display.getDisplayedTimeMs(), 450.0f) << "no tempo published yet";

    // The audio thread publishes the host tempo; the display never asks the play head itself.
    TempoPlayHead playHead (120.0);
    h.processor.setPlayHead (&playHead);
    h.run (impulse (64, 0, false, false));
    h.processor.setPlayHead (nullptr);

    EXPECT_EQ (DelayVisualizer::captionFor (display.getDisplayedTimeMs()), "DELAY TAPS - 500.0ms");
    h.set ("noteValue", 4.0f); // 1/8T
    EXPECT_EQ (DelayVisualizer::captionFor (display.getDisplayedTimeMs()), "DELAY TAPS - 166.7ms");
    h.set ("noteValue", 14.0f); // 2/1 at 120 BPM: shown unclamped
    EXPECT_FLOAT_EQ (display.getDisplayedTimeMs(), 4000.0f);
}

//==============================================================================
TEST (EditorBindings, OpeningTheWindowChangesNothing)
{
    Harness h;
    h.processor.setCurrentProgram (2);
    h.set ("mix", 0.9f);

    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int changes = 0;
    } counter;

    h.processor.addListener (&counter);
    {
        HalvortineAudioProcessorEditor editor (h.processor);
        EXPECT_EQ (child<juce::ComboBox> (editor, presetBox).getSelectedId(), 3);
        EXPECT_EQ (child<juce::ComboBox> (editor, presetBox).getNumItems(), 5);
        EXPECT_EQ (child<juce::ComboBox> (editor, presetBox).getItemText (4), "Ambient Trail");
    }
    h.processor.removeListener (&counter);

    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (h.processor.getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ (h.raw ("mix"), 0.9f);
}

TEST (EditorBindings, ControlsFollowTheParametersAndTheSelectorLoadsPrograms)
{
    Harness h;
    HalvortineAudioProcessorEditor editor (h.processor);
    auto& notes = child<juce::ComboBox> (editor, noteValueBox);
    auto& presets = child<juce::ComboBox> (editor, presetBox);

    ASSERT_EQ (notes.getNumItems(), 15);
    for (int i = 0; i < 15; ++i)
    {
        EXPECT_EQ (notes.getItemText (i), noteValueChoices[i]);
        EXPECT_EQ (notes.getItemId (i), i + 1);
    }
    EXPECT_EQ (notes.getSelectedId(), 9) << "opens on 1/4";
    EXPECT_DOUBLE_EQ (child<juce::Slider> (editor, timeSlider).getValue(), 450.0);

    // A program change from the host moves the controls; the preset selector keeps its entry.
    h.processor.setCurrentProgram (3);
    EXPECT_TRUE (child<juce::ToggleButton> (editor, syncButton).getToggleState());
    EXPECT_EQ (notes.getSelectedId(), 6);
    EXPECT_NEAR (child<juce::Slider> (editor, feedbackSlider).getValue(), 0.5, 1.0e-6);
    EXPECT_NEAR (child<juce::Slider> (editor, lpfSlider).getValue(), 6000.0, 1.0e-3);
    EXPECT_EQ (presets.getSelectedId(), 1);

    // Turning a knob writes the parameter.
    child<juce::Slider> (editor, mixSlider).setValue (0.8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (h.raw ("mix"), 0.8f);

    // Picking an entry loads that program; picking the one already shown does nothing.
    presets.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (h.processor.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (h.raw ("time"), 120.0f);

    h.set ("time", 333.0f);
    presets.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (h.raw ("time"), 333.0f);
}
