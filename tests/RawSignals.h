#pragma once

// Stereo test signals as plain sample vectors, and an echo finder, for the tests that drive the
// plug-in through a raw host of their own (LV2, CLAP). Free of JUCE: the CLAP tests also run as a
// Windows program that links nothing but the plug-in's binary and GoogleTest.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace halvortine::test
{
    /** Two channels of samples, as a raw host hands them to a plug-in. */
    struct Stereo
    {
        std::vector<float> left, right;
    };

    inline Stereo silence (size_t length) { return { std::vector<float> (length, 0.0f), std::vector<float> (length, 0.0f) }; }

    /** A unit impulse on both sides at sample 0. */
    inline Stereo impulse (size_t length)
    {
        auto audio = silence (length);
        audio.left[0] = audio.right[0] = 1.0f;
        return audio;
    }

    /** Deterministic white noise in [-0.5, 0.5]; `seed` picks the sequence. */
    inline Stereo noise (size_t length, unsigned seed)
    {
        std::minstd_rand random (seed);
        std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
        Stereo audio { std::vector<float> (length), std::vector<float> (length) };

        for (size_t i = 0; i < length; ++i)
        {
            audio.left[i] = sample (random);
            audio.right[i] = sample (random);
        }

        return audio;
    }

    /** The first sample from `from` on whose magnitude is above `threshold`, or -1. */
    inline long firstAbove (const std::vector<float>& channel, float threshold, size_t from = 0)
    {
        for (size_t i = from; i < channel.size(); ++i)
            if (std::abs (channel[i]) > threshold)
                return (long) i;

        return -1;
    }
} // namespace halvortine::test
