#include "DemoSignal.h"

#include <cmath>
#include <cstdint>

namespace halvortine::tools
{
    namespace
    {
        constexpr double pi = 3.141592653589793;
        constexpr double ln2 = 0.6931471805599453;

        /** sin (2 pi turns), from a Taylor series on the quarter turn around zero. */
        double sineOfTurns (double turns)
        {
            // Exact steps: a whole number of turns off, then the half turn folded onto the quarter.
            double x = turns - std::floor (turns + 0.5);

            if (x > 0.25)
                x = 0.5 - x;
            else if (x < -0.25)
                x = -0.5 - x;

            const double t = 2.0 * pi * x, t2 = t * t;
            double term = t, sum = t;

            // Up to t^17 / 17!: below 1e-10 on the quarter turn, far under a 24-bit step.
            for (int k = 1; k <= 8; ++k)
            {
                term *= -t2 / ((2.0 * k) * (2.0 * k + 1.0));
                sum += term;
            }

            return sum;
        }

        /** exp (-y) for y >= 0: powers of two split off exactly, a Taylor series for the rest. */
        double decay (double y)
        {
            const double halvings = std::floor (y / ln2);

            if (halvings > 1000.0)
                return 0.0;

            const double r = y - halvings * ln2;
            double term = 1.0, sum = 1.0;

            for (int k = 1; k <= 18; ++k)
            {
                term *= -r / k;
                sum += term;
            }

            return std::ldexp (sum, -(int) halvings);
        }

        /** A noise value in [-0.5, 0.5) for each sample: an integer hash, so every run and every
            platform renders the same file. */
        double noise (juce::int64 n)
        {
            auto h = (std::uint32_t) (std::uint64_t) n;
            h ^= h >> 16;
            h *= 0x7feb352du;
            h ^= h >> 15;
            h *= 0x846ca68bu;
            h ^= h >> 16;
            return h / 4294967296.0 - 0.5;
        }
    } // namespace

    void DemoSignal::fill (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples)
    {
        constexpr double beat = sampleRate / 2.0; // 120 BPM
        const double notes[] = { 220.0, 330.0, 440.0, 293.66 };

        for (int i = 0; i < numSamples; ++i)
        {
            const auto n = start + i;
            const auto beatIndex = (int) ((double) n / beat);
            const double sinceBeat = ((double) n - beatIndex * beat) / sampleRate;
            const double sinceOffbeat = ((double) n - (beatIndex + 0.5) * beat) / sampleRate;

            const double pluck = 0.5 * decay (sinceBeat * 18.0) * sineOfTurns (notes[beatIndex % 4] * sinceBeat);
            const double tick = sinceOffbeat >= 0.0 ? 0.15 * decay (sinceOffbeat * 300.0) * noise (n) : 0.0;

            block.setSample (0, i, (float) (pluck + tick));
            block.setSample (1, i, (float) (0.8 * pluck + 1.2 * tick));
        }
    }
} // namespace halvortine::tools
