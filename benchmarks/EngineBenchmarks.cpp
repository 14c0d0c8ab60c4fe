// Cost of the engine per stereo frame (alone and inside processBlock), side by side with a plain loop
// of the same arithmetic, and
// the cost of a long decaying tail against normal input. Ratios from one run hold on a noisy machine.

#include "plugin/PluginProcessor.h"
#include "TestFixtures.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    // 94 blocks of 512 are 48128 frames, 1.003 s at 48 kHz. Whole blocks matter: the loops below
    // step by blockSize without checking for a shorter last one.
    constexpr int blocksPerIteration = 94; // about one second of audio

    juce::AudioBuffer<float> makeNoise (int length) { return halvortine::test::noise (2, length, 0.25f, 42); }

    void processInBlocks (HalvortineAudioProcessor& processor, juce::AudioBuffer<float>& audio)
    {
        halvortine::test::processInBlocks (processor, audio, blockSize);
    }

    //==============================================================================
    /** The same arithmetic as the engine, written as a plain loop: circular buffer with linear
        interpolation, transposed direct form II biquad, feedback write and dry/wet mix. */
    struct ReferenceDelay
    {
        explicit ReferenceDelay (float rate)
            : fs (rate)
        {
            // The two extra samples let the interpolation reach capacity + 1 samples back without
            // landing on the slot about to be written.
            capacity = DelayEngine::capacityFor (fs);
            for (auto& line : lines)
                line.assign ((size_t) capacity + 2, 0.0f);
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            // Delay and filter coefficients are worked out once per call, so the reference pays
            // for them in every block.
            const float delay = DelayEngine::delayInSamples (timeMs, fs, capacity);
            const int delayInt = (int) delay;
            // A delay of 100.25 samples gives delayInt 100 and frac 0.25: three quarters of the
            // sample 100 back plus one quarter of the one 101 back.
            const float frac = delay - (float) delayInt;

            // Second-order Butterworth low-pass by the bilinear transform. At 8 kHz and 48 kHz, n
            // is 1.732 and c1 0.155, so a1 is -0.620 and a2 0.240; 4 * c1 equals 1 + a1 + a2,
            // which makes the gain at DC exactly one.
            const float n = 1.0f / std::tan (juce::MathConstants<float>::pi * cutoff / fs);
            const float c1 = 1.0f / (1.0f + juce::MathConstants<float>::sqrt2 * n + n * n);
            const float b0 = c1, b1 = 2.0f * c1, b2 = c1;
            const float a1 = 2.0f * c1 * (1.0f - n * n), a2 = c1 * (1.0f - juce::MathConstants<float>::sqrt2 * n + n * n);

            const int size = (int) lines[0].size();

            for (int ch = 0; ch < 2; ++ch)
            {
                auto* samples = buffer.getWritePointer (ch);
                auto* line = lines[(size_t) ch].data();
                auto& s = states[(size_t) ch];
                int write = writePositions[(size_t) ch];

                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    // The read precedes this frame's write, so delayInt must be at least 1 to
                    // fetch the newest samples. One wrap is enough while delayInt is below size:
                    // with size 10, write 2 and delayInt 5, near goes from -3 to 7 and far is 6.
                    int near = write - delayInt;
                    if (near < 0)
                        near += size;
                    const int far = near == 0 ? size - 1 : near - 1;
                    const float delayed = line[near] + frac * (line[far] - line[near]);

                    // The order matters: wet needs the old s[0], and s[0] must take the old s[1]
                    // before the next line replaces it.
                    const float wet = b0 * delayed + s[0];
                    s[0] = b1 * delayed - a1 * wet + s[1];
                    s[1] = b2 * delayed - a2 * wet;

                    const float x = samples[i];
                    // The filtered signal is what feeds back, so each repeat passes the low-pass
                    // again and gets darker as well as quieter.
                    line[write] = x + wet * feedback;
                    if (++write == size)
                        write = 0;
                    samples[i] = (1.0f - mix) * x + wet * mix;
                }

                // Stored back so that the next block carries on where this one stopped; the lines
                // and filter states persist in the same way.
                writePositions[(size_t) ch] = write;
            }
        }

        float fs;
        int capacity = 0;
        // These must equal the values in BM_DelayEngine_Default, or the ratio compares different
        // work.
        float timeMs = 450.0f, feedback = 0.35f, mix = 0.35f, cutoff = 8000.0f;
        std::array<std::vector<float>, 2> lines;
        std::array<std::array<float, 2>, 2> states {};
        std::array<int, 2> writePositions {};
    };

    //==============================================================================
    void setFrames (benchmark::State& state, int64_t framesPerIteration)
    {
        state.SetItemsProcessed (state.iterations() * framesPerIteration);
        // Inverted rate of frames counted in billions: seconds per frame times 1e9, i.e. ns per frame.
        state.counters["ns_per_frame"] = benchmark::Counter ((double) (state.iterations() * framesPerIteration) * 1.0e-9,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_Engine_Default (benchmark::State& state)
    {
        HalvortineAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        const auto noise = makeNoise (blockSize * blocksPerIteration);
        auto audio = noise;

        for (auto _ : state)
        {
            processInBlocks (processor, audio);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }

        setFrames (state, blockSize * blocksPerIteration);
    }

    /** The engine alone, without the processor around it: the same block settings every block. */
    void BM_DelayEngine_Default (benchmark::State& state)
    {
        DelayEngine engine;
        engine.prepare (sampleRate, 2);
        const float rate = engine.getSampleRate();

        DelayEngine::Settings settings;
        // Settings are computed once, outside the timed loop, so the result leaves out the cost of
        // deriving them from parameters.
        settings.delaySamples = DelayEngine::delayInSamples (450.0f, rate, engine.getCapacity());
        settings.tone = DelayEngine::toneCoefficients (8000.0f, rate);
        settings.feedback = 0.35f;
        settings.mix = 0.35f;

        auto audio = makeNoise (blockSize * blocksPerIteration);
        // The engine is called directly here, so the benchmark itself sets the CPU to flush
        // denormals to zero.
        juce::ScopedNoDenormals noDenormals;

        for (auto _ : state)
        {
            for (int start = 0; start < audio.getNumSamples(); start += blockSize)
            {
                float* channels[] { audio.getWritePointer (0, start), audio.getWritePointer (1, start) };
                engine.process (channels, 2, blockSize, settings);
            }
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }

        setFrames (state, blockSize * blocksPerIteration);
    }

    void BM_Reference_Default (benchmark::State& state)
    {
        ReferenceDelay reference ((float) sampleRate);
        // Processed in place and not refilled, so from the second iteration on the input is the
        // previous iteration's output.
        auto audio = makeNoise (blockSize * blocksPerIteration);

        for (auto _ : state)
        {
            for (int start = 0; start < audio.getNumSamples(); start += blockSize)
            {
                // This buffer only refers to audio's channels at the offset start; nothing is
                // copied, and the results land in audio.
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, blockSize);
                reference.process (block);
            }
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }

        setFrames (state, blockSize * blocksPerIteration);
    }

    // Silence after one impulse, for a minute of audio: the echoes fall through the denormal range
    // and on to zero. Every iteration starts the tail afresh.
    void BM_Engine_DecayingTail (benchmark::State& state)
    {
        // 2,880,000 frames, which is exactly 5625 blocks of 512.
        const int frames = (int) sampleRate * 60;
        juce::AudioBuffer<float> audio (2, frames);
        HalvortineAudioProcessor processor;

        for (auto _ : state)
        {
            // The setup is kept out of the timing. Clearing is needed because the last pass left
            // its echoes in the buffer, and they would otherwise be played as input.
            state.PauseTiming();
            processor.prepareToPlay (sampleRate, blockSize);
            audio.clear();
            audio.setSample (0, 0, 1.0f);
            audio.setSample (1, 0, 1.0f);
            state.ResumeTiming();

            processInBlocks (processor, audio);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }

        setFrames (state, frames);
    }

    // Same length, preparation and iteration count as BM_Engine_DecayingTail, so that the ratio of
    // the two reflects the input alone. The noise is copied in afresh each time because processing
    // overwrites the buffer.
    void BM_Engine_NormalInput (benchmark::State& state)
    {
        const int frames = (int) sampleRate * 60;
        const auto noise = makeNoise (frames);
        juce::AudioBuffer<float> audio (2, frames);
        HalvortineAudioProcessor processor;

        for (auto _ : state)
        {
            state.PauseTiming();
            processor.prepareToPlay (sampleRate, blockSize);
            audio.makeCopyOf (noise);
            state.ResumeTiming();

            processInBlocks (processor, audio);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }

        setFrames (state, frames);
    }

    /** Keeps every run's ns per frame so the ratios can be printed after the table. */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        // The base class prints the usual table first. By now the library has applied the rate and
        // inversion to the counter, so its value is already in ns. A later run of the same name
        // replaces the earlier one.
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
                if (const auto it = run.counters.find ("ns_per_frame"); it != run.counters.end())
                    nsPerFrame[run.benchmark_name()] = it->second.value;
        }

        std::map<std::string, double> nsPerFrame;
    };
} // namespace

BENCHMARK (BM_Engine_Default)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayEngine_Default)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Reference_Default)->Unit (benchmark::kMillisecond);
// A fixed iteration count adds "/iterations:3" to the reported name. The lookups in main spell
// that suffix out, so change both together.
BENCHMARK (BM_Engine_DecayingTail)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_Engine_NormalInput)->Unit (benchmark::kMillisecond)->Iterations (3);

int main (int argc, char** argv)
{
    // JUCE must be up before a benchmark creates a processor, and must outlive them all.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    auto& ns = reporter.nsPerFrame;
    auto ratio = [&ns] (const char* label, const std::string& a, const std::string& b, double target)
    {
        // A benchmark left out by a command-line filter has no entry, so its ratio is skipped.
        // Checking with count also keeps operator[] from inserting an empty one.
        if (ns.count (a) == 0 || ns.count (b) == 0 || ns[b] <= 0.0)
            return;

        const double value = ns[a] / ns[b];
        // 11 ns against 10 ns prints 1.10: over a target of 1.0, ok for 1.2. The verdict is only
        // text; the exit code stays 0.
        std::printf ("%-34s %.2f (target <= %.1f) %s\n", label, value, target, value <= target ? "ok" : "OVER TARGET");
    };

    std::printf ("\n");
    ratio ("processBlock / reference loop:", "BM_Engine_Default", "BM_Reference_Default", 1.0);
    ratio ("engine / reference loop:", "BM_DelayEngine_Default", "BM_Reference_Default", 1.0);
    ratio ("decaying tail / normal input:", "BM_Engine_DecayingTail/iterations:3", "BM_Engine_NormalInput/iterations:3", 1.2);
    benchmark::Shutdown();
    return 0;
}
