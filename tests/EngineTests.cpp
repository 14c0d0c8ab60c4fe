// The echo itself: where it lands, how it is filtered, fed back and mixed.

#include "ProcessorHarness.h"

#include <complex>

using namespace halvortine::test;

namespace
{
    // b0 of the 8 kHz tone filter at 44.1 kHz: the first sample of a once-filtered echo.
    constexpr float b0At8k = 0.177245f;

    /** |H| of a biquad {b0, b1, b2, a1, a2} at `hz`. */
    double magnitudeAt (const std::array<float, 5>& c, double hz, double sampleRate)
    {
        const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / sampleRate);
        const auto numerator = (double) c[0] + (double) c[1] * z + (double) c[2] * z * z;
        const auto denominator = 1.0 + (double) c[3] * z + (double) c[4] * z * z;
        return std::abs (numerator / denominator);
    }

    /** Echo only: no dry signal, one repeat. */
    void wetOnly (Harness& h, float timeMs)
    {
        h.set ("time", timeMs);
        h.set ("mix", 1.0f);
        h.set ("feedback", 0.0f);
    }
} // namespace

TEST (Engine, DelayInSamples)
{
    struct Case
    {
        float ms;
        float rate;
        float samples;
    };
    const Case cases[] = {
        { 450.0f, 44100.0f, 19845.0f },
        { 1.0f, 44100.0f, 44.1f },
        { 2000.0f, 44100.0f, 88200.0f },
        { 2000.0f, 48000.0f, 96000.0f },
        { 0.01f, 44100.0f, 1.0f },
        { 4000.0f, 44100.0f, 132301.0f },
        { -5.0f, 48000.0f, 1.0f },
        { std::numeric_limits<float>::infinity(), 44100.0f, 132301.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DelayEngine::delayInSamples (c.ms, c.rate, DelayEngine::capacityFor (c.rate)), c.samples)
            << c.ms << " ms at " << c.rate;

    EXPECT_EQ (DelayEngine::delayInSamples (std::numeric_limits<float>::quiet_NaN(), 44100.0f, 132301), 1.0f);
}

TEST (Engine, CapacityIsThreeSecondsPlusRounding)
{
    EXPECT_EQ (DelayEngine::capacityFor (44100.0f), 132301);
    EXPECT_EQ (DelayEngine::capacityFor (48000.0f), 144001);
    EXPECT_EQ (DelayEngine::capacityFor (96000.0f), 288001);

    HalvortineAudioProcessor p;
    EXPECT_EQ (p.getMaxDelaySamples(), 0);
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.getMaxDelaySamples(), 144001);
}

TEST (Engine, ToneCoefficientsAreAButterworthLowPass)
{
    const auto c = DelayEngine::toneCoefficients (8000.0f, 44100.0f);
    const float expected[] = { 0.177245f, 0.354490f, 0.177245f, -0.508718f, 0.217698f };

    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (c[i], expected[i], 2.0e-6f) << i;

    // -3.01 dB at the cutoff, unity at DC, for every rate where the cutoff is left alone.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float cutoff : { 1000.0f, 8000.0f, 18000.0f })
        {
            const auto k = DelayEngine::toneCoefficients (cutoff, (float) rate);
            EXPECT_NEAR (magnitudeAt (k, cutoff, rate), std::sqrt (0.5), 1.0e-3) << cutoff << " Hz at " << rate;
            EXPECT_NEAR (magnitudeAt (k, 0.0, rate), 1.0, 1.0e-4);
        }
}

TEST (Engine, CutoffStaysBelowHalfTheSampleRate)
{
    // At 32 kHz an 18 kHz cutoff lies above Nyquist; the filter must stay a stable low-pass.
    for (float rate : { 8000.0f, 22050.0f, 32000.0f, 35999.0f })
    {
        const auto c = DelayEngine::toneCoefficients (18000.0f, rate);
        const float a1 = c[3], a2 = c[4];
        EXPECT_LT (std::abs (a2), 1.0f) << rate;
        EXPECT_LT (std::abs (a1), 1.0f + a2) << rate;
        EXPECT_NEAR (magnitudeAt (c, 0.45 * rate, rate), std::sqrt (0.5), 1.0e-3) << rate;
    }
}

TEST (Engine, ImpulseComesBackAtTheExactSampleAndEachRepeatIsFilteredAgain)
{
    Harness h;
    h.set ("time", 450.0f);
    h.set ("mix", 1.0f);
    h.set ("feedback", 0.5f);

    const auto out = h.run (impulse (2 * 19845 + 100));

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (firstAbove (out, ch, 0.0f), 19845);
        EXPECT_NEAR (out.getSample (ch, 19845), b0At8k, 1.0e-6f);
        // The repeat went through the filter twice and the feedback once.
        EXPECT_NEAR (out.getSample (ch, 2 * 19845), 0.5f * b0At8k * b0At8k, 1.0e-6f);
    }
}

TEST (Engine, FractionalDelayInterpolates)
{
    Harness h;
    wetOnly (h, 1.0f); // 44.1 samples

    const auto out = h.run (impulse (200));
    EXPECT_EQ (firstAbove (out, 0, 0.0f), 44);
    EXPECT_NEAR (out.getSample (0, 44), 0.9f * b0At8k, 1.0e-5f);
}

TEST (Engine, LongestTimeAndDelayAtOtherRates)
{
    struct Case
    {
        double rate;
        float ms;
        int expected;
    };
    for (const auto& c : { Case { 44100.0, 2000.0f, 88200 }, Case { 48000.0, 2000.0f, 96000 }, Case { 96000.0, 1000.0f, 96000 } })
    {
        Harness h (c.rate);
        wetOnly (h, c.ms);
        EXPECT_EQ (firstAbove (h.run (impulse (c.expected + 10)), 1, 0.0f), c.expected) << c.rate;
    }
}

TEST (Engine, SingleEchoWithoutFeedbackAndDryOnlyAtMixZero)
{
    Harness h;
    wetOnly (h, 10.0f); // 441 samples
    const auto out = h.run (impulse (441 * 4));
    EXPECT_EQ (firstAbove (out, 0, 0.0f), 441);
    EXPECT_EQ (firstAbove (out, 0, 1.0e-6f, 2 * 441 - 20), -1) << "a second echo without feedback";

    // Mix 0 passes the input unchanged while the line keeps running: the echo appears when mix rises.
    Harness dry;
    dry.set ("time", 10.0f);
    dry.set ("mix", 0.0f);
    dry.set ("feedback", 0.0f);
    const auto input = noise (2, 300);
    EXPECT_TRUE (bitIdentical (dry.run (input), input, 0));

    dry.set ("mix", 1.0f);
    const auto revealed = dry.run (impulse (441, 0, false, false));
    EXPECT_GT (revealed.getMagnitude (0, 0, 441), 0.01f);
}

TEST (Engine, BypassIsBitExactAndFreezesTheLines)
{
    Harness h;
    h.set ("feedback", 0.0f);
    h.set ("mix", 1.0f); // 450 ms: 19845 samples

    h.run (impulse (1000)); // the impulse is in the line; 18845 samples of its delay remain

    h.set ("bypass", 1.0f);
    const auto input = noise (2, 30000);
    const auto bypassed = h.run (input);
    EXPECT_TRUE (bitIdentical (bypassed, input, 0));
    EXPECT_TRUE (bitIdentical (bypassed, input, 1));

    h.set ("bypass", 0.0f);
    const auto after = h.run (impulse (20000, 0, false, false));
    EXPECT_EQ (firstAbove (after, 0, 0.0f), 18845);
}

TEST (Engine, SyncFollowsTheHostTempo)
{
    struct Case
    {
        std::optional<double> bpm;
        bool attach;
        float noteValue;
        int expected;
    };
    const Case cases[] = {
        { 120.0, true, 8.0f, 22050 },        // 1/4 at 120: 500 ms
        { 120.0, true, 14.0f, 132301 },      // 2/1 at 120: 4000 ms, clamped to the capacity
        { std::nullopt, true, 8.0f, 19845 }, // no tempo in the position: the "time" parameter
        { 120.0, false, 8.0f, 19845 },       // no play head at all
    };

    for (const auto& c : cases)
    {
        Harness h;
        TempoPlayHead playHead (c.bpm);
        if (c.attach)
            h.processor.setPlayHead (&playHead);

        h.set ("sync", 1.0f);
        h.set ("noteValue", c.noteValue);
        h.set ("mix", 1.0f);
        h.set ("feedback", 0.0f);

        EXPECT_EQ (firstAbove (h.run (impulse (c.expected + 10)), 0, 0.0f), c.expected);
        EXPECT_EQ (h.processor.getPublishedTempo(), c.attach ? c.bpm : std::nullopt);
        h.processor.setPlayHead (nullptr);
    }
}

TEST (Engine, NewPrepareClearsButResetDoesNot)
{
    Harness h;
    wetOnly (h, 100.0f); // 4410 samples at 44.1 kHz
    h.run (impulse (1000));

    h.processor.reset(); // a host reset leaves the tail sounding
    EXPECT_EQ (firstAbove (h.run (impulse (4000, 0, false, false)), 0, 0.0f), 3410);

    h.run (impulse (1000));
    h.processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (h.processor.getMaxDelaySamples(), 144001);
    const auto afterPrepare = h.run (impulse (4800 + 10, 0, false, false));
    EXPECT_EQ (afterPrepare.getMagnitude (0, afterPrepare.getNumSamples()), 0.0f);

    h.processor.releaseResources(); // keeps the lines and their contents
    const auto echo = h.run (impulse (4810));
    EXPECT_EQ (firstAbove (echo, 0, 0.0f), 4800);
}

TEST (Engine, ChannelsNeverCrossFeed)
{
    for (float feedback : { 0.0f, 0.5f, 0.95f })
    {
        Harness h;
        h.set ("time", 5.0f);
        h.set ("feedback", feedback);
        h.set ("mix", 1.0f);

        const auto out = h.run (impulse (5000, 0, true, false));
        EXPECT_EQ (out.getMagnitude (1, 0, out.getNumSamples()), 0.0f) << feedback;
        EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
    }
}

TEST (Engine, ParameterChangesApplyFromTheNextBlock)
{
    Harness h;
    wetOnly (h, 1.0f);
    const auto before = h.run (impulse (100));
    EXPECT_EQ (firstAbove (before, 0, 0.0f), 44);

    h.set ("time", 2.0f); // 88.2 samples: the read point moves at once
    const auto after = h.run (impulse (200));
    EXPECT_EQ (firstAbove (after, 0, 1.0e-6f), 88); // above the first echo's decaying ring
}
