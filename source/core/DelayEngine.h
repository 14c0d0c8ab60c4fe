#pragma once

#include <array>
#include <vector>

/** The echo itself: one delay memory and one tone filter per channel. Each sample is read from the
    memory with linear interpolation, low-passed, written back as input + feedback × echo, and mixed
    with the dry input. Knows nothing of hosts or parameters: it is handed plain buffers and one
    block's settings, so it can be tested and measured on its own.

    Everything is single precision, in a fixed order of operations with no fused multiply-adds, so
    the output is the same number on every build. */
class DelayEngine
{
public:
    /** Butterworth low-pass coefficients {b0, b1, b2, a1, a2}, a0 normalised to 1. */
    using ToneCoefficients = std::array<float, 5>;

    /** What one block plays with; it stays fixed for the whole block. */
    struct Settings
    {
        float delaySamples = 1.0f; // 1 … capacity (see delayInSamples)
        ToneCoefficients tone { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        float feedback = 0.0f;
        float mix = 0.0f;
    };

    /** Sizes and clears the memory for `numChannels` channels of three seconds at `sampleRate`.
        Allocates and writes every page of it, so call it from prepareToPlay, never while playing. */
    void prepare (double sampleRate, int numChannels);

    /** Silences the memory and the filters; the echoes in flight are gone. */
    void reset() noexcept;

    /** Processes up to the prepared number of channels in place; further channels are left alone.
        Never allocates, locks or fails. */
    void process (float* const* channels, int numChannels, int numSamples, const Settings& settings) noexcept;

    /** The sample rate of the last prepare, in single precision. */
    float getSampleRate() const noexcept { return sampleRate; }

    /** The longest delay in samples (0 before the first prepare). */
    int getCapacity() const noexcept { return capacity; }

    /** Three seconds at `sampleRate`, plus the rounding of 3000 ms × 0.001 in single precision. */
    static int capacityFor (float sampleRate) noexcept;

    /** The delay the memory plays for `timeMs`, bounded to 1 … `capacity` samples (a NaN gives 1). */
    static float delayInSamples (float timeMs, float sampleRate, int capacity) noexcept;

    /** The tone filter for `cutoffHz`, kept below half the sample rate where the design is stable. */
    static ToneCoefficients toneCoefficients (float cutoffHz, float sampleRate) noexcept;

private:
    float sampleRate = 44100.0f;
    int capacity = 0;
    int numLines = 0;
    int memorySize = 0; // slots per channel: the capacity and the one sample beyond it

    // Channels are stored in pairs, interleaved (L0 R0 L1 R1 …), so a stereo pair moves as one
    // two-lane vector; an odd last channel has a memory of its own.
    std::vector<float> memory;
    std::vector<float> filterState;  // s1, s2 per channel, laid out like the memory's first frame
    std::vector<int> writePositions; // per channel: channels skipped by a short buffer keep their own
};
