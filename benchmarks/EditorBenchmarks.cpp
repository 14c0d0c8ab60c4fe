// Cost of one paint of the echo display and of the whole editor in JUCE's software renderer.

#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    void paintInto (juce::Component& component, juce::Image& image, benchmark::State& state)
    {
        for (auto _ : state)
        {
            // A fresh context per pass keeps clip or colour state from one paint out of the next.
            // The image itself is not cleared, so later passes draw over the earlier pixels.
            juce::Graphics g (image);
            component.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelData());
        }
    }

    void BM_Paint_DelayDisplay (benchmark::State& state)
    {
        HalvortineAudioProcessor processor;
        HalvortineAudioProcessorEditor editor (processor);
        // The index follows the editor's child order, so adding or reordering children ahead of
        // the display changes what this benchmark measures.
        auto* display = editor.getChildComponent (1); // the echo display, 650 x 90
        // The software image type keeps the platform's native renderer out of the timing.
        juce::Image image (juce::Image::ARGB, display->getWidth(), display->getHeight(), true, juce::SoftwareImageType());
        paintInto (*display, image, state);
    }

    void BM_Paint_WholeEditor (benchmark::State& state)
    {
        HalvortineAudioProcessor processor;
        HalvortineAudioProcessorEditor editor (processor);
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        paintInto (editor, image, state);
    }
} // namespace

BENCHMARK (BM_Paint_DelayDisplay)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Paint_WholeEditor)->Unit (benchmark::kMicrosecond);
