#pragma once

#include "core/EchoDecay.h"
#include "plugin/PluginProcessor.h"
#include "RenderOptions.h"

namespace halvortine::tools
{
    /** Runs IN (or the demo signal) through the processor block by block, as a host plays it, and
        writes OUT. After the input it renders `options.tailSeconds` exactly, or by default until the
        echoes have died away (see EchoTail). Throws BadInput or Failed. */
    void render (HalvortineAudioProcessor& processor, const RenderOptions& options, const juce::File& in, const juce::File& out);

    /** When a render's default tail may end: once the output has stayed below -96 dBFS (the floor of
        16-bit audio) for longer than the echo time in use, since anything still in the delay memory
        comes out within one echo time (the core's EchoDecay rule, which the CLAP plug-in sleeps by).
        A tail that never falls quiet ends at a limit. */
    class EchoTail
    {
    public:
        static constexpr float silenceThreshold = EchoDecay::silenceThreshold; // -96 dBFS
        static constexpr double limitSeconds = 600.0;
        static constexpr double marginSeconds = EchoDecay::marginSeconds; // for the tone filter to ring out

        /** `echoSamples`: the delay in use; 0 when no echo can be heard (mix 0, bypass on). */
        EchoTail (double sampleRate, double echoSamples);

        /** Takes the next `numSamples` frames of output, after the end of the input. */
        void add (const juce::AudioBuffer<float>& block, int numSamples) noexcept;

        /** Whether the echoes have died away. */
        bool isQuiet() const noexcept { return quietSamples >= quietSamplesNeeded; }

        /** Whether the tail has reached the limit without falling quiet. */
        bool hitLimit() const noexcept { return ! isQuiet() && renderedSamples >= limitSamples; }

        /** How many more frames the tail may need at most before it can end (for the block size). */
        juce::int64 samplesToDecision() const noexcept;

        /** The loudest sample of the latest echo period, in dBFS (for the progress display). */
        float recentPeakDecibels() const noexcept;

        juce::int64 getRenderedSamples() const noexcept { return renderedSamples; }

    private:
        juce::int64 quietSamplesNeeded, limitSamples;
        juce::int64 quietSamples = 0, renderedSamples = 0;
        juce::int64 periodLength, periodSamples = 0;
        float periodPeak = 0.0f, lastPeriodPeak = 1.0f;
    };
} // namespace halvortine::tools
