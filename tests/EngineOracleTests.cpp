// The delay engine against the engine it replaced, side by side: every output bit must agree.
//
// ReferenceEngine below is that earlier engine, kept as it was: JUCE's DelayLine with linear
// interpolation and JUCE's IIR filter, channel after channel, with the earlier delay, capacity and
// coefficient formulas. It deliberately shares no code with the plug-in's engine (its tables and
// formulas are its own copies), so the comparison cannot agree by construction.

#include "ProcessorHarness.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace halvortine::test;

namespace
{
    /** The parameter values one block is played with, as the processor's parameter state holds them. */
    struct RawValues
    {
        // The switches arrive as floats and count as on above 0.5. The note value is an index that
        // gets truncated to int, time is in milliseconds and lpf in Hz.
        float sync, noteValue, time, feedback, mix, lpf, bypass;
    };

    // Takes one snapshot of the plain, unnormalised values. It has to be read after a block's
    // automation and before either engine plays, so that both work from the same numbers.
    RawValues rawValuesOf (HalvortineAudioProcessor& processor)
    {
        auto raw = [&processor] (const char* id)
        { return processor.apvts.getRawParameterValue (id)->load(); };
        return { raw ("sync"), raw ("noteValue"), raw ("time"), raw ("feedback"), raw ("mix"), raw ("lpf"), raw ("bypass") };
    }

    //==============================================================================
    class ReferenceEngine
    {
    public:
        // Rebuilds every line and filter, so no echo survives a second call. Delay and filter
        // memory start at zero, whatever the previous rate was.
        void prepare (double sampleRate, int numLines)
        {
            currentSampleRate = (float) sampleRate;
            // The product is kept in single precision on purpose: 3000.0f * 0.001f lands just
            // above 3, so 44100 Hz gives slightly more than 132300 and the ceiling makes it
            // 132301. Double arithmetic could round to a different capacity, and the longest
            // delays would no longer match.
            maxDelaySamples = (int) std::ceil (currentSampleRate * (3000.0f * 0.001f));

            delayLines.clear();
            toneFilters.clear();

            for (int channel = 0; channel < numLines; ++channel)
            {
                auto& line = delayLines.emplace_back();
                line.setMaximumDelayInSamples (maxDelaySamples);
                line.prepare ({ sampleRate, 1, 1 });
                // A pass-through biquad, built with six arguments so that the filter is second
                // order from the start. JUCE divides by a0 and stores the other five values, which
                // is exactly the room process() needs when it overwrites them. Each filter gets
                // its own coefficient object.
                toneFilters.emplace_back (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f));
            }

            for (auto& line : delayLines)
                line.reset();

            for (auto& filter : toneFilters)
                filter.reset();
        }

        // Works out delay and tone once per block, then runs each channel through its own line and
        // filter. The order of the float operations matters as much as the formulas, because a
        // regrouped expression can round differently in the last bit.
        void process (juce::AudioBuffer<float>& buffer, const RawValues& values, std::optional<double> hostTempo)
        {
            // Returns before the buffer or any line is touched: the input passes through bit for
            // bit, and the echoes wait in the lines until bypass is lifted.
            if (values.bypass > 0.5f)
                return;

            const bool sync = values.sync > 0.5f;
            // The clamp matches the 15 entries in beatsOf(), which indexes its table without a
            // check of its own.
            const int noteIndex = juce::jlimit (0, 14, (int) values.noteValue);
            // Without a host tempo, sync falls back to the time parameter. At 120 BPM and index 8
            // (one beat) this gives 500 ms, or 22050 samples at 44.1 kHz. A tempo of zero divides
            // to infinity and a negative one gives a negative time; the clamp below takes care of
            // both.
            const float timeMs = (sync && hostTempo.has_value()) ? (60000.0f / (float) *hostTempo) * beatsOf (noteIndex) : values.time;

            float delay = (timeMs * 0.001f) * currentSampleRate;
            // The comparison is negated so that NaN, which fails every comparison, also ends up at
            // one sample. 0.01 ms at 44.1 kHz is 0.441 samples and becomes 1, while infinity
            // becomes the capacity.
            delay = ! (delay >= 1.0f) ? 1.0f : (delay > (float) maxDelaySamples ? (float) maxDelaySamples : delay);

            // Capping at 0.45 of the rate keeps the angle below a quarter turn, where the tangent
            // would change sign. At 32 kHz, a cutoff of 18000 Hz becomes 14400 Hz.
            const float cutoff = juce::jmin (values.lpf, 0.45f * currentSampleRate);
            // The tangent the engine promises on every platform: the C library's double-precision
            // one (glibc's is within an ulp of a double), rounded once to float.
            const float angle = juce::MathConstants<float>::pi * cutoff / currentSampleRate;
            const float n = 1.0f / (float) std::tan ((double) angle);
            const float c1 = 1.0f / (1.0f + juce::MathConstants<float>::sqrt2 * n + n * n);
            // The order is b0, b1, b2, a1, a2, already divided by a0. For 8 kHz at 44.1 kHz, n is
            // about 1.5605 and c1 about 0.177245, which makes a1 about -0.5087.
            const float coefficients[] { c1, 2.0f * c1, c1, 2.0f * c1 * (1.0f - n * n),
                                         c1 * (1.0f - juce::MathConstants<float>::sqrt2 * n + n * n) };

            // Lines without a channel in this buffer do not advance and keep their contents;
            // channels beyond the last line are left unchanged.
            const auto numChannels = juce::jmin ((size_t) buffer.getNumChannels(), delayLines.size());

            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                auto* samples = buffer.getWritePointer ((int) channel);
                auto& line = delayLines[channel];
                auto& filter = toneFilters[channel];

                // Overwrites the values in place, so the filter's memory carries over from the
                // previous block while the new tone takes effect at the first sample.
                std::copy (std::begin (coefficients), std::end (coefficients), filter.coefficients->getRawCoefficients());
                // JUCE splits the delay into a whole and a fractional part. With 44.1 samples, the
                // output is 0.9 of the sample 44 back plus 0.1 of the one 45 back.
                line.setDelay (delay);

                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float x = samples[i];
                    // The read comes before this sample's push, so a delay of one returns the
                    // previous input. That is why the delay may not fall below one.
                    float wet = filter.processSample (line.popSample (0));

                    // The filter is recursive, so a single NaN or infinity in its memory would
                    // spoil every later output. Clearing the memory limits the damage to this
                    // sample.
                    if (! std::isfinite (wet))
                    {
                        filter.reset();
                        wet = 0.0f;
                    }

                    const float fedBack = x + wet * values.feedback;
                    // Only finite values enter the line, or a bad input would return with every
                    // repeat. The dry part below still uses x as it came, so a non-finite input
                    // does show in the output.
                    line.pushSample (0, std::isfinite (fedBack) ? fedBack : 0.0f);
                    samples[i] = (1.0f - values.mix) * x + wet * values.mix;
                }
            }
        }

    private:
        // Note length in quarter-note beats: index 8 is one beat, index 14 is eight. The caller
        // must keep the index within 0 to 14.
        static float beatsOf (int index)
        {
            // The thirds as the seven-digit constants the note-value table has always used.
            static constexpr float table[] { 0.125f, 0.1666667f, 0.25f, 0.375f, 0.3333333f, 0.5f, 0.75f, 0.6666667f,
                                             1.0f, 1.5f, 1.3333333f, 2.0f, 3.0f, 4.0f, 8.0f };
            return table[index];
        }

        std::vector<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>> delayLines;
        std::vector<juce::dsp::IIR::Filter<float>> toneFilters;
        float currentSampleRate = 44100.0f;
        int maxDelaySamples = 0;
    };

    //==============================================================================
    enum class Signal
    {
        noise,
        impulses,
        noiseWithNonFiniteBursts
    };

    /** What one case varies; the rest is random per block, from the case's seed. */
    struct Case
    {
        // Also seeds the random generator, so renaming a case changes the sequence it plays.
        std::string name;
        double sampleRate;
        // Zero is allowed as a size, but at least one entry must be positive or the playing loop
        // would never advance.
        std::vector<int> blockSizes; // cycled
        Signal signal = Signal::noise;
        bool automate = true;         // every parameter moved at random before each block
        bool tempoChanges = false;    // sync with a host tempo that changes (and sometimes vanishes)
        std::vector<double> tempi {}; // fixed tempi cycled per block instead (sync on)
        float fixedTimeMs = 0.0f;     // > 0: sync off at this time, no automation of it
        bool prepareAndResetMidway = false;
        int seconds100 = 60; // length in hundredths of a second
    };

    // The index matters only for impulses, and the random generator is drawn on only for the noise
    // signals.
    float nextInput (Signal signal, juce::Random& random, int index)
    {
        switch (signal)
        {
            case Signal::impulses:
                return index % 9973 == 0 ? 1.0f : 0.0f;

            case Signal::noiseWithNonFiniteBursts:
                if (random.nextInt (997) == 0)
                {
                    // The largest float is finite and so passes the check on the way into the
                    // line; it is there to provoke overflow further along.
                    const float specials[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() };
                    return specials[random.nextInt (4)];
                }
                return random.nextFloat() - 0.5f;

            case Signal::noise:
            default:
                return random.nextFloat() - 0.5f;
        }
    }

    /** Plays the case through the processor and the reference; returns "" or where they part. */
    std::string compare (const Case& c)
    {
        HalvortineAudioProcessor processor;
        ReferenceEngine reference;
        TempoPlayHead playHead;
        // The mask keeps the seed a non-negative int. std::hash differs between standard
        // libraries, so the sequence may differ between toolchains.
        juce::Random random (std::hash<std::string> {}(c.name) & 0x7fffffff);

        double rate = c.sampleRate;
        // Announces 512 samples although some cases play blocks of up to 4097, so larger blocks
        // than promised are covered too.
        processor.prepareToPlay (rate, 512);
        reference.prepare (rate, 2);
        processor.setPlayHead (&playHead);

        auto setPlain = [&processor] (const char* id, float plain)
        {
            auto* param = processor.apvts.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (plain));
        };

        if (! c.tempi.empty() || c.tempoChanges)
            setPlain ("sync", 1.0f);

        if (c.fixedTimeMs > 0.0f)
            setPlain ("time", c.fixedTimeMs);

        // Counted at the starting rate, and not recomputed if the rate changes midway.
        const int total = (int) (rate * c.seconds100 / 100.0);
        juce::MidiBuffer midi;
        int sampleIndex = 0;

        for (size_t block = 0; sampleIndex < total; ++block)
        {
            const int length = juce::jmin (c.blockSizes[block % c.blockSizes.size()], total - sampleIndex);

            if (c.automate)
            {
                for (auto* param : processor.getParameters())
                {
                    // Assumes that each processor parameter is a RangedAudioParameter; any other
                    // kind would make the cast null.
                    const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();

                    // Skips what the case has pinned: random values here would undo the time or
                    // sync set before the loop.
                    if ((id == "time" && c.fixedTimeMs > 0.0f) || (id == "sync" && (c.tempoChanges || ! c.tempi.empty())))
                        continue;

                    // Bypass now and then, so the lines freeze and resume as well.
                    param->setValueNotifyingHost (id == "bypass" ? (random.nextInt (10) == 0 ? 1.0f : 0.0f) : random.nextFloat());
                }
            }

            if (! c.tempi.empty())
                playHead.bpm = c.tempi[block % c.tempi.size()];
            else if (c.tempoChanges)
                playHead.bpm = random.nextInt (8) == 0 ? std::nullopt : std::optional<double> (20.0 + 280.0 * random.nextDouble());

            // Hits blocks 50, 147, 244 and so on. These alternate between even and odd, so the
            // rate switches between the case's own and 48000 Hz. Both engines must be prepared
            // together.
            if (c.prepareAndResetMidway && block % 97 == 50)
            {
                rate = block % 2 == 0 ? c.sampleRate : 48000.0;
                processor.prepareToPlay (rate, 512);
                reference.prepare (rate, 2);
            }

            if (c.prepareAndResetMidway && block % 97 == 20)
                processor.reset(); // a host's reset leaves the echoes sounding, in both

            juce::AudioBuffer<float> audio (2, length);
            for (int i = 0; i < length; ++i)
            {
                audio.setSample (0, i, nextInput (c.signal, random, sampleIndex + i));
                // One index ahead of the left channel, so the impulses fall a sample earlier here
                // and swapped channels would show.
                audio.setSample (1, i, nextInput (c.signal, random, sampleIndex + i + 1));
            }

            auto expected = audio;
            const auto values = rawValuesOf (processor);
            {
                // As processBlock always played it: subnormal numbers flushed to zero.
                juce::ScopedNoDenormals noDenormals;
                reference.process (expected, values, playHead.bpm);
            }
            processor.processBlock (audio, midi);

            // Compares bytes rather than values: equal NaN patterns match, while 0.0 and -0.0 do
            // not. The whole channel is checked first, and single samples only to locate the first
            // difference.
            for (int ch = 0; ch < 2; ++ch)
                if (std::memcmp (audio.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) length) != 0)
                    for (int i = 0; i < length; ++i)
                        if (std::memcmp (audio.getReadPointer (ch) + i, expected.getReadPointer (ch) + i, sizeof (float)) != 0)
                            return "channel " + std::to_string (ch) + ", sample " + std::to_string (sampleIndex + i) + " (block "
                                   + std::to_string (block) + "): " + std::to_string (audio.getSample (ch, i)) + " instead of "
                                   + std::to_string (expected.getSample (ch, i));

            sampleIndex += length;
        }

        processor.setPlayHead (nullptr);
        return {};
    }
} // namespace

TEST (EngineOracle, EveryRateAndBlockSizeWithRandomAutomationIsBitIdentical)
{
    // The last list mixes empty blocks, single samples and sizes just beside powers of two, so
    // block boundaries keep shifting against the line's wrap-around.
    const std::vector<std::vector<int>> blockSizes { { 1 }, { 64 }, { 511 }, { 4096 }, { 0, 1, 3, 127, 2048, 0, 511, 4097, 2 } };

    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& sizes : blockSizes)
        {
            Case c;
            c.name = "rate " + std::to_string ((int) rate) + ", blocks " + std::to_string (sizes.front()) + (sizes.size() > 1 ? " ragged" : "");
            c.sampleRate = rate;
            c.blockSizes = sizes;
            c.seconds100 = sizes.front() == 1 ? 40 : 350; // past the longest delay, except one sample at a time
            EXPECT_EQ (compare (c), "") << c.name;
        }
    }
}

TEST (EngineOracle, TempoSyncDelaysAndSignalsAreBitIdentical)
{
    // Fields follow the order in Case. At 10 BPM a quarter lasts 6000 ms and zero tempo gives
    // infinity, so both clamp to the capacity; 8 seconds then leave room for the three-second echo
    // to return twice.
    const Case cases[] {
        { "tempo changing and vanishing", 44100.0, { 256 }, Signal::noise, true, true },
        { "sync without a tempo from the host", 48000.0, { 300 }, Signal::noise, true },
        { "one sample (a tempo so fast it rounds below one)", 44100.0, { 64 }, Signal::impulses, false, false, { 1.0e7 } },
        { "the whole capacity (a quarter at 10 BPM, and zero tempo)", 96000.0, { 512 }, Signal::impulses, false, false, { 10.0, 0.0 }, 0.0f, false, 800 },
        { "negative tempo lands on one sample", 48000.0, { 128 }, Signal::noise, false, false, { -120.0 } },
        { "fractional delay, 1.01 ms", 44100.0, { 100 }, Signal::impulses, false, false, {}, 1.01f },
        { "fractional delay, 999.99 ms", 22050.0, { 333 }, Signal::noise, false, false, {}, 999.99f },
        { "impulses with automation", 48000.0, { 480 }, Signal::impulses, true },
        { "non-finite bursts", 44100.0, { 256, 17 }, Signal::noiseWithNonFiniteBursts, true },
        { "prepare and reset midway", 44100.0, { 512, 300 }, Signal::noise, true, true, {}, 0.0f, true, 900 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (compare (c), "") << c.name;
}

TEST (EngineOracle, OddChannelCountsAndShortBuffersTakeTheScalarPathIdentically)
{
    // One, three and four lines, and a buffer that sometimes brings fewer channels than lines, so the
    // lines fall out of step with each other.
    for (const int lines : { 1, 3, 4 })
    {
        // Drives the engine directly rather than through the processor, so the number of lines can
        // be chosen freely.
        DelayEngine engine;
        ReferenceEngine reference;
        engine.prepare (44100.0, lines);
        reference.prepare (44100.0, lines);

        juce::Random random (lines);
        // Time and feedback are replaced before each block; the other values hold throughout, with
        // sync and bypass off.
        RawValues values { 0.0f, 8.0f, 12.5f, 0.9f, 0.6f, 5000.0f, 0.0f };

        for (int block = 0; block < 300; ++block)
        {
            const int channels = block % 7 == 3 ? 1 : lines;
            const int length = 1 + random.nextInt (300);
            // From 1 to 41 ms, at most about 1808 samples, so an echo often returns several blocks
            // after its input.
            values.time = 1.0f + 40.0f * random.nextFloat();
            values.feedback = 0.95f * random.nextFloat();

            juce::AudioBuffer<float> audio (channels, length);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    audio.setSample (ch, i, random.nextFloat() - 0.5f);

            // Stays in force to the end of this pass, so both engines run with subnormals flushed.
            juce::ScopedNoDenormals noDenormals;
            auto expected = audio;
            reference.process (expected, values, std::nullopt);

            DelayEngine::Settings settings;
            // DelayEngine takes a finished delay and finished coefficients, whereas the reference
            // derives its own from the raw values. This therefore compares the static formulas as
            // well as the sample loop.
            settings.delaySamples = DelayEngine::delayInSamples (values.time, 44100.0f, engine.getCapacity());
            settings.tone = DelayEngine::toneCoefficients (values.lpf, 44100.0f);
            settings.feedback = values.feedback;
            settings.mix = values.mix;
            engine.process (audio.getArrayOfWritePointers(), channels, length, settings);

            // ASSERT ends the test at the first mismatch; the engines' states have parted by then,
            // and later blocks would only repeat the failure.
            for (int ch = 0; ch < channels; ++ch)
                ASSERT_TRUE (bitIdentical (audio, expected, ch)) << lines << " lines, block " << block << ", channel " << ch;
        }
    }
}
