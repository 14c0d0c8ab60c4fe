#pragma once

#include "HostKeyboard.h"
#include "plugin/PluginProcessor.h"
#include "RepaintsWithoutVBlank.h"

#include "suite/Fonts.h"
#include "suite/KelvixLookAndFeel.h"
#include "suite/PluginHeader.h"

//==============================================================================
/** The animated echo: taps drifting right at a speed set by the delay time, fading and shrinking
    with the feedback, over a centre line, with the current time as a caption. Only reads. */
class DelayVisualizer : public juce::Component,
                        public juce::Timer
{
public:
    explicit DelayVisualizer (HalvortineAudioProcessor& p);
    ~DelayVisualizer() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The delay time the display shows, in ms: the synced time when sync is on and the audio
        thread has published a host tempo, else the "time" parameter. */
    float getDisplayedTimeMs() const;

    /** The caption for a delay time: "DELAY TAPS - 450.0ms". */
    static juce::String captionFor (float timeMs);

    /** Animation phase in [0, 1); every paint moves it on by one frame. */
    float getPhase() const noexcept { return phase; }

private:
    HalvortineAudioProcessor& audioProcessor;
    float phase = 0.0f;
    juce::String shownCaption;

    // What the last frame was asked for with, and the paints made since: a paint nobody asked a
    // frame for (the window uncovered) also moves the taps on, so the next frame cannot know
    // where they are and repaints the whole band.
    float frameTimeMs = -1.0f, frameFeedback = -1.0f;
    int paintsSinceFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayVisualizer)
};

//==============================================================================
/** Halvortine's fixed 700 x 505 window: header, echo display, sync and note value, four knobs,
    the preset selector and the bypass switch. */
class HalvortineAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit HalvortineAudioProcessorEditor (HalvortineAudioProcessor& p);
    ~HalvortineAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // Declaration order matters: each attachment comes after the control it binds, so it is
    // destroyed first.
    suite::PluginHeader header { "Halvortine", "Stereo Delay" };
    DelayVisualizer visualizer;
    juce::ToggleButton syncButton;
    juce::ComboBox noteValueBox { {} };
    juce::Slider timeSlider, feedbackSlider, mixSlider, lpfSlider;
    suite::ParamLabel syncLabel { "Sync" }, noteLabel { "Note" }, timeLabel { "Time" },
        feedbackLabel { "Feedback" }, mixLabel { "Mix" }, lpfLabel { "Tone" };
    juce::ToggleButton bypassButton;

    std::unique_ptr<ButtonAttachment> syncAttachment, bypassAttachment;
    std::unique_ptr<ComboBoxAttachment> noteValueAttachment;
    std::unique_ptr<SliderAttachment> timeAttachment, feedbackAttachment, mixAttachment, lpfAttachment;

    juce::ComboBox presetBox { {} };
    juce::Label presetLabel { {}, {} };

    HalvortineAudioProcessor& audioProcessor;

    // The last size a host gave the window other than the editor's own.
    juce::Rectangle<int> sizeAskedBackFrom;

    // Made last, once every control exists; gone first.
    std::unique_ptr<HostKeyboard> hostKeyboard;
    RepaintsWithoutVBlank repaints { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvortineAudioProcessorEditor)
};
