#include "PluginEditor.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr int repaintIntervalMs = 33;       // about 30 frames a second
    constexpr float fastestAnimatedMs = 100.0f; // shorter delays animate at this speed, or taps would blur
    constexpr float phaseStepScale = 0.016f;    // one frame's share of the delay's rate
    // Between 3 and 8 taps are drawn, depending on the feedback.
    constexpr int minTaps = 3, maxExtraTaps = 5;
    constexpr float tallestTap = 50.0f;
    constexpr float tapWidth = 8.0f;

    // The layout uses these sizes up exactly. Below the 55 px header and inside the 20 px margins,
    // 410 px of height remain: 100 + 20 + 35 + 20 + 175 + 20 + 40. The width left is 660, the knob
    // group's. Making a strip taller means raising the window height too, or the bottom row gets
    // squeezed.
    constexpr int editorWidth = 700, editorHeight = 505;
    constexpr int knobGroupWidth = 660, knobRowHeight = 175;

    /** The very same value, bit for bit: a setting the user has not touched reads back unchanged. */
    bool unchanged (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    int tapCountFor (float feedback)
    {
        return minTaps + juce::jlimit (0, maxExtraTaps, (int) (feedback * 10.0f));
    }

    /** The phase one frame on from `phase` for a delay of `timeMs`. */
    float advancedPhase (float phase, float timeMs)
    {
        phase += (1000.0f / juce::jmax (timeMs, fastestAnimatedMs)) * phaseStepScale;
        return phase >= 1.0f ? phase - 1.0f : phase;
    }

    struct Tap
    {
        int x, height;
        float strength;
    };

    /** Tap `index` of `numTaps` at `phase`, across a display `width` wide. */
    Tap tapAt (float phase, int index, int numTaps, float feedback, int width)
    {
        float position = phase + (float) index * (1.0f / (float) numTaps);
        if (position > 1.0f)
            position -= 1.0f;

        // Each tap is sqrt (feedback) times the one before it.
        const float strength = std::pow (feedback, (float) index / 2.0f);
        return { (int) (position * (float) width), (int) (strength * tallestTap), strength };
    }

    /** The oval a tap is drawn as, on a display `height` high. */
    juce::Rectangle<float> ovalOf (const Tap& tap, int height)
    {
        return { (float) (tap.x - (int) tapWidth / 2), (float) (height / 2 - tap.height / 2), tapWidth, (float) tap.height };
    }

    /** What to repaint where a tap is or goes; empty for a tap too faint to have a height. The
        oval's smoothed edge stays inside its box, and a scaled window rounds an area to repaint
        out to whole pixels, so the box alone is enough. */
    juce::Rectangle<int> areaOf (const Tap& tap, int height)
    {
        return tap.height > 0 ? ovalOf (tap, height).getSmallestIntegerContainer() : juce::Rectangle<int>();
    }
} // namespace

//==============================================================================
DelayVisualizer::DelayVisualizer (HalvortineAudioProcessor& p)
    : audioProcessor (p)
{
    // It fills every pixel of its own: nothing behind it needs painting first.
    setOpaque (true);
    startTimer (repaintIntervalMs);
}

DelayVisualizer::~DelayVisualizer() = default;

void DelayVisualizer::timerCallback()
{
    // Each frame only the taps move: they are repainted where they are and where the next paint
    // puts them, and the rest of the display stays as it is. An open editor at rest should cost
    // its host next to nothing, and its painting is mostly filling pixels.
    const float timeMs = getDisplayedTimeMs();
    const float feedback = audioProcessor.apvts.getRawParameterValue (ParameterIDs::feedback)->load();
    const bool settingsMoved = ! unchanged (timeMs, frameTimeMs) || ! unchanged (feedback, frameFeedback);
    const bool paintedUnasked = paintsSinceFrame > 1;

    frameTimeMs = timeMs;
    frameFeedback = feedback;
    paintsSinceFrame = 0;

    if (settingsMoved)
    {
        if (auto caption = captionFor (timeMs); caption != shownCaption)
        {
            shownCaption = std::move (caption);
            repaint();
            return;
        }
    }

    const juce::Rectangle<int> band (0, getHeight() / 2 - (int) tallestTap / 2 - 1, getWidth(), (int) tallestTap + 2);

    if (getHeight() < band.getHeight())
    {
        repaint();
        return;
    }

    // A new time or feedback changes the step, the count and the size of the taps.
    if (settingsMoved || paintedUnasked)
    {
        repaint (band);
        return;
    }

    const int numTaps = tapCountFor (feedback);
    const float nextPhase = advancedPhase (phase, timeMs);
    const auto area = [] (juce::Rectangle<int> r)
    { return r.getWidth() * r.getHeight(); };
    juce::RectangleList<int> moved;

    for (int i = 0; i < numTaps; ++i)
    {
        const auto from = areaOf (tapAt (phase, i, numTaps, feedback, getWidth()), getHeight());
        const auto to = areaOf (tapAt (nextPhase, i, numTaps, feedback, getWidth()), getHeight());
        const auto both = from.getUnion (to);

        // Each area is one more image the window system is handed and one more event back, worth
        // about as much as painting a few hundred pixels: a tap that moves a little is repainted
        // as one area from where it is to where it goes.
        if (area (both) <= 2 * (area (from) + area (to)))
        {
            moved.add (both);
        }
        else
        {
            moved.add (from);
            moved.add (to);
        }
    }

    // Many taps moving far (short delays) cover most of the band anyway: one area is cheaper
    // to hand the window system than a dozen.
    int movedArea = 0;

    for (const auto& r : moved)
        movedArea += area (r);

    if (movedArea * 2 > area (band))
    {
        repaint (band);
        return;
    }

    for (const auto& r : moved)
        repaint (r);
}

// Raw parameter values are atomic floats, so they can be read here while another thread writes
// them. The switch counts as on above 0.5, and the note choice is cast back to its index. With
// sync on but no tempo published, control falls through to the last return.
float DelayVisualizer::getDisplayedTimeMs() const
{
    auto& apvts = audioProcessor.apvts;

    // The play head belongs to the audio callback; the tempo comes from what the audio thread published.
    if (apvts.getRawParameterValue (ParameterIDs::sync)->load() > 0.5f)
        if (const auto bpm = audioProcessor.getPublishedTempo())
            return noteValueToMilliseconds (*bpm, (int) apvts.getRawParameterValue (ParameterIDs::noteValue)->load());

    return apvts.getRawParameterValue (ParameterIDs::time)->load();
}

juce::String DelayVisualizer::captionFor (float timeMs)
{
    return "DELAY TAPS - " + juce::String (timeMs, 1) + "ms";
}

void DelayVisualizer::paint (juce::Graphics& g)
{
    ++paintsSinceFrame;

    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (suite::Colors::panelDark);

    const float timeMs = getDisplayedTimeMs();
    const float feedback = audioProcessor.apvts.getRawParameterValue (ParameterIDs::feedback)->load();

    if (w >= 1)
    {
        g.setColour (suite::Colors::border);
        g.fillRect (0, h / 2, w, 1);
    }

    // Counted in frames, not wall-clock time: the taps move one step per paint.
    phase = advancedPhase (phase, timeMs);

    const int numTaps = tapCountFor (feedback);

    for (int i = 0; i < numTaps; ++i)
    {
        const auto tap = tapAt (phase, i, numTaps, feedback, w);
        const auto oval = ovalOf (tap, h);
        const auto around = oval.getSmallestIntegerContainer().expanded (1);

        if (! g.clipRegionIntersects (around))
            continue;

        // Each oval is filled within a box of its own: clipped to a frame's scattered areas as a
        // whole, the renderer would first cut the oval to every gap between them.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (around);
        g.setColour (suite::Colors::waveform.withAlpha (tap.strength * 0.8f));
        g.fillEllipse (oval);
    }

    // The frame as four runs of whole pixels: as one outline, the renderer would trace it against
    // every area of a frame's scattered clip.
    g.setColour (suite::Colors::border);
    auto frame = getLocalBounds();
    g.fillRect (frame.removeFromTop (1));
    g.fillRect (frame.removeFromBottom (1));
    g.fillRect (frame.removeFromLeft (1));
    g.fillRect (frame.removeFromRight (1));

    // Laying the caption out costs more than the rest of a frame; a frame that only moves the
    // taps leaves the caption's line untouched.
    const auto font = suite::Fonts::getParamLabel();

    if (! g.clipRegionIntersects ({ 9, 4, w - 18, (int) std::ceil (font.getHeight()) + 2 }))
        return;

    g.setColour (suite::Colors::textDim);
    g.setFont (font);
    g.drawText (captionFor (timeMs),
                juce::Rectangle<int> (10, 5, juce::jmax (w - 20, 0), juce::jmax (h - 10, 0)).toFloat(),
                juce::Justification::topLeft, true);
}

//==============================================================================
HalvortineAudioProcessorEditor::HalvortineAudioProcessorEditor (HalvortineAudioProcessor& p)
    : AudioProcessorEditor (p),
      visualizer (p),
      audioProcessor (p)
{
    auto& apvts = audioProcessor.apvts;

    addAndMakeVisible (header);
    addAndMakeVisible (visualizer);

    auto styleSwitch = [] (juce::ToggleButton& button, const juce::String& text)
    {
        button.setButtonText (text);
        button.setColour (juce::ToggleButton::textColourId, suite::Colors::text);
        button.setColour (juce::ToggleButton::tickColourId, suite::Colors::accent);
    };

    // The look-and-feel is passed by pointer and not owned by the box, so it has to outlive it.
    auto styleSelector = [] (juce::ComboBox& box, juce::Colour background)
    {
        box.setColour (juce::ComboBox::backgroundColourId, background);
        box.setColour (juce::ComboBox::textColourId, suite::Colors::text);
        box.setColour (juce::ComboBox::outlineColourId, suite::Colors::border);
        box.setColour (juce::ComboBox::arrowColourId, suite::Colors::accent);
        box.setLookAndFeel (&suite::kelvixLookAndFeel());
    };

    styleSwitch (syncButton, "SYNC");
    addAndMakeVisible (syncButton);
    addAndMakeVisible (syncLabel);
    // Creating an attachment also sets the control to the parameter's current value.
    syncAttachment = std::make_unique<ButtonAttachment> (apvts, ParameterIDs::sync, syncButton);

    // The items exist before the attachment, which maps choice index i to item ID i + 1.
    noteValueBox.addItemList (noteValueChoices, 1);
    styleSelector (noteValueBox, suite::Colors::panelDark);
    addAndMakeVisible (noteValueBox);
    addAndMakeVisible (noteLabel);
    noteValueAttachment = std::make_unique<ComboBoxAttachment> (apvts, ParameterIDs::noteValue, noteValueBox);

    for (auto* slider : { &timeSlider, &feedbackSlider, &mixSlider, &lpfSlider })
    {
        slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
        slider->setLookAndFeel (&suite::kelvixLookAndFeel());
        slider->setColour (juce::Slider::textBoxTextColourId, suite::Colors::text);
        addAndMakeVisible (*slider);
    }

    // Ranges, steps, skews, texts and double-click defaults all come from the parameters.
    timeAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIDs::time, timeSlider);
    feedbackAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIDs::feedback, feedbackSlider);
    mixAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIDs::mix, mixSlider);
    lpfAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIDs::lpf, lpfSlider);

    for (auto* label : { &timeLabel, &feedbackLabel, &mixLabel, &lpfLabel })
        addAndMakeVisible (*label);

    styleSwitch (bypassButton, "BYPASS");
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (apvts, ParameterIDs::bypass, bypassButton);

    presetLabel.setText ("Preset:", juce::dontSendNotification);
    presetLabel.setJustificationType (juce::Justification::centredRight);
    presetLabel.setColour (juce::Label::textColourId, suite::Colors::text);
    presetLabel.setFont (suite::Fonts::getParamLabel());
    addAndMakeVisible (presetLabel);

    // Item IDs are program index + 1, because a ComboBox reserves ID 0 for "nothing selected".
    for (int i = 0; i < audioProcessor.getNumPrograms(); ++i)
        presetBox.addItem (audioProcessor.getProgramName (i), i + 1);

    // Opening the window must never change the program: select without notification.
    presetBox.setSelectedId (audioProcessor.getCurrentProgram() + 1, juce::dontSendNotification);
    styleSelector (presetBox, suite::Colors::panelLight);
    presetBox.onChange = [this]
    {
        const int id = presetBox.getSelectedId();
        const int index = id - 1;

        // With nothing selected the ID is 0 and the index -1, so no program is set.
        if (index < 0 || id > audioProcessor.getNumPrograms())
            return;

        audioProcessor.setCurrentProgram (index);
    };
    addAndMakeVisible (presetBox);

    setResizable (false, false);
    // Calls resized() at once, so it comes after the controls are set up.
    setSize (editorWidth, editorHeight);

    hostKeyboard = std::make_unique<HostKeyboard> (*this);
}

HalvortineAudioProcessorEditor::~HalvortineAudioProcessorEditor() = default;

void HalvortineAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (suite::Colors::background);
}

void HalvortineAudioProcessorEditor::resized()
{
    // The layout is for the editor's own size only. A host that sizes the window itself (JUCE's
    // VST3 wrapper passes its size on) gets that size asked back, once for each size it gives, so a
    // host that insists is not fought; meanwhile the controls keep their places at the top left.
    if (getWidth() != editorWidth || getHeight() != editorHeight)
    {
        if (const auto given = getLocalBounds(); given != sizeAskedBackFrom)
        {
            sizeAskedBackFrom = given;
            juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<HalvortineAudioProcessorEditor> (this)]
                                             {
                                                 if (editor != nullptr)
                                                     editor->setSize (editorWidth, editorHeight); });
        }
    }

    auto bounds = juce::Rectangle<int> (editorWidth, editorHeight);

    header.setBounds (bounds.removeFromTop (55));
    bounds.reduce (20, 20);
    visualizer.setBounds (bounds.removeFromTop (100).reduced (5));
    bounds.removeFromTop (20);

    auto row = bounds.removeFromTop (35);
    auto column = row.removeFromLeft (120);
    syncLabel.setBounds (column.removeFromTop (20));
    syncButton.setBounds (column);
    row.removeFromLeft (20);
    column = row.removeFromLeft (120);
    noteLabel.setBounds (column.removeFromTop (20));
    noteValueBox.setBounds (column);

    bounds.removeFromTop (20);

    auto knobs = bounds.removeFromTop (knobRowHeight).withSizeKeepingCentre (knobGroupWidth, knobRowHeight);
    const std::pair<juce::Label*, juce::Slider*> knobColumns[] = {
        { &timeLabel, &timeSlider },
        { &feedbackLabel, &feedbackSlider },
        { &mixLabel, &mixSlider },
        { &lpfLabel, &lpfSlider }
    };

    for (const auto& [label, slider] : knobColumns)
    {
        column = knobs.removeFromLeft (150);
        label->setBounds (column.removeFromTop (25));
        slider->setBounds (column);
        knobs.removeFromLeft (20);
    }

    bounds.removeFromTop (20);

    auto bottom = bounds.removeFromTop (40);
    auto presetArea = bottom.removeFromLeft (300);
    presetLabel.setBounds (presetArea.removeFromLeft (60));
    presetArea.removeFromLeft (5);
    presetBox.setBounds (presetArea.removeFromLeft (235));
    bypassButton.setBounds (bottom.withSizeKeepingCentre (150, 40));
}
