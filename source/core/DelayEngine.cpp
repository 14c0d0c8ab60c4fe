// Built with -ffp-contract=off, as everything is (cmake/HalvortineJuce.cmake): a fused multiply-add
// rounds once where the plain expressions round twice, and the echoes must be the same numbers on
// every compiler and CPU.

#include "DelayEngine.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #include <emmintrin.h>
    #define HALVORTINE_ENGINE_SSE2 1
#elif defined(__ARM_NEON) || defined(__ARM_NEON__) || defined(_M_ARM64)
    #include <arm_neon.h>
    #define HALVORTINE_ENGINE_NEON 1
#endif

namespace
{
    // Three seconds of audio; 3000 * 0.001 rounds to this float, and the capacity keeps that excess.
    constexpr float capacitySeconds = 3000.0f * 0.001f;

    // The tone filter's design is only stable below half the sample rate; 0.45 of the rate keeps
    // every cutoff of the "lpf" range untouched at 44.1 kHz and above.
    constexpr float maxCutoffRatio = 0.45f;

    constexpr float sqrt2 = 1.41421356237309504880f;
    constexpr float pi = 3.14159265358979323846f;

    /** tan (x) for 0 <= x <= 0.45 pi (the tone filter's whole range), rounded once to float.

        Not the C library's: its tanf rounds differently from one library and CPU to the next
        (glibc on x86-64 and on arm64, MinGW-w64), and every coefficient, and so every echo,
        would follow. This uses only +, -, * and / in double precision, in a fixed order: IEEE 754
        rounds each of those exactly, so every platform gets the same bits. sin and cos are their
        Taylor series, nested (Horner) with the smallest terms first; at 0.45 pi the first term
        left out is below 1e-21, so the double result is within a few units of the last place of
        the true tangent, far inside the float it is rounded to. */
    float portableTan (float angle) noexcept
    {
        const double x = angle;
        const double y = x * x;
        constexpr int terms = 13; // sin to x^25, cos to x^24

        double sinSeries = 1.0;
        double cosSeries = 1.0;

        for (int k = terms; k >= 1; --k)
        {
            sinSeries = 1.0 - y / static_cast<double> ((2 * k) * (2 * k + 1)) * sinSeries;
            cosSeries = 1.0 - y / static_cast<double> ((2 * k - 1) * (2 * k)) * cosSeries;
        }

        return static_cast<float> (x * sinSeries / cosSeries);
    }

    //==============================================================================
    /** One lane: a channel on its own, in the order of operations every lane keeps. */
    struct ScalarLane
    {
        using Value = float;

        static Value broadcast (float x) noexcept { return x; }
        static Value load (const float* p) noexcept { return *p; }
        static void store (float* p, Value v) noexcept { *p = v; }
        static Value loadInput (float* const* io, int i) noexcept { return io[0][i]; }
        static void storeOutput (float* const* io, int i, Value v) noexcept { io[0][i] = v; }
        static bool isFinite (Value v) noexcept { return std::isfinite (v); }

        /** The tone filter's output, or silence with a cleared filter if it is not a finite number. */
        static Value dropNonFinite (Value y, Value& s1, Value& s2) noexcept
        {
            if (isFinite (y))
                return y;

            s1 = s2 = 0.0f;
            return 0.0f;
        }

        static Value finiteOrZero (Value v) noexcept { return isFinite (v) ? v : 0.0f; }
    };

#if HALVORTINE_ENGINE_SSE2
    /** A stereo pair in the two low lanes of an SSE register. Packed single-precision operations give
        each lane exactly the scalar result. */
    struct Pair
    {
        __m128 v;

        friend Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
        friend Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    };

    struct PairLanes
    {
        using Value = Pair;

        static Value broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }

        // Two floats at once; __m64 may alias any type, and the upper lanes stay zero.
        static Value load (const float* p) noexcept { return { _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)) }; }
        static void store (float* p, Value x) noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), x.v); }

        static Value loadInput (float* const* io, int i) noexcept
        {
            return { _mm_unpacklo_ps (_mm_load_ss (io[0] + i), _mm_load_ss (io[1] + i)) };
        }

        static void storeOutput (float* const* io, int i, Value x) noexcept
        {
            _mm_store_ss (io[0] + i, x.v);
            _mm_store_ss (io[1] + i, _mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        /** All ones where the lane is finite: x - x is zero only for a finite x. */
        static __m128 finiteMask (Value x) noexcept { return _mm_cmpeq_ps (_mm_sub_ps (x.v, x.v), _mm_setzero_ps()); }

        static Value dropNonFinite (Value y, Value& s1, Value& s2) noexcept
        {
            const auto finite = finiteMask (y);
            s1.v = _mm_and_ps (s1.v, finite);
            s2.v = _mm_and_ps (s2.v, finite);
            return { _mm_and_ps (y.v, finite) };
        }

        static Value finiteOrZero (Value x) noexcept { return { _mm_and_ps (x.v, finiteMask (x)) }; }
    };
#elif HALVORTINE_ENGINE_NEON
    /** A stereo pair in a 64-bit NEON register. */
    struct Pair
    {
        float32x2_t v;

        friend Pair operator+ (Pair a, Pair b) noexcept { return { vadd_f32 (a.v, b.v) }; }
        friend Pair operator- (Pair a, Pair b) noexcept { return { vsub_f32 (a.v, b.v) }; }
        friend Pair operator* (Pair a, Pair b) noexcept { return { vmul_f32 (a.v, b.v) }; }
    };

    struct PairLanes
    {
        using Value = Pair;

        static Value broadcast (float x) noexcept { return { vdup_n_f32 (x) }; }
        static Value load (const float* p) noexcept { return { vld1_f32 (p) }; }
        static void store (float* p, Value x) noexcept { vst1_f32 (p, x.v); }

        static Value loadInput (float* const* io, int i) noexcept
        {
            return { vset_lane_f32 (io[1][i], vdup_n_f32 (io[0][i]), 1) };
        }

        static void storeOutput (float* const* io, int i, Value x) noexcept
        {
            io[0][i] = vget_lane_f32 (x.v, 0);
            io[1][i] = vget_lane_f32 (x.v, 1);
        }

        /** All ones where the lane is finite: x - x is zero only for a finite x. */
        static uint32x2_t finiteMask (Value x) noexcept { return vceq_f32 (vsub_f32 (x.v, x.v), vdup_n_f32 (0.0f)); }

        static Value keep (Value x, uint32x2_t mask) noexcept
        {
            return { vreinterpret_f32_u32 (vand_u32 (vreinterpret_u32_f32 (x.v), mask)) };
        }

        static Value dropNonFinite (Value y, Value& s1, Value& s2) noexcept
        {
            const auto finite = finiteMask (y);
            s1 = keep (s1, finite);
            s2 = keep (s2, finite);
            return keep (y, finite);
        }

        static Value finiteOrZero (Value x) noexcept { return keep (x, finiteMask (x)); }
    };
#endif

    //==============================================================================
    /** Runs `numSamples` frames of the lanes in `io` through their memory and filters.

        The memory is a ring of `size` frames, `stride` floats apart; the lanes' values of one frame
        sit side by side. The write position moves forward one frame per sample. The sample written
        D frames ago (the near one) and the one before it (the far one) give the echo, so the ring is
        walked in runs that end where one of the three positions wraps: the loop itself does no
        division and no bounds test. Each frame reads before it writes, so a delay of the whole
        capacity reads the slot it is about to overwrite. */
    template <typename Lanes>
    void runLanes (float* const* io, float* memory, int stride, int size, int& writePosition, float* state, int numSamples,
                   const DelayEngine::Settings& settings) noexcept
    {
        using Value = typename Lanes::Value;

        const int delayInt = static_cast<int> (std::floor (settings.delaySamples));
        const Value frac = Lanes::broadcast (settings.delaySamples - static_cast<float> (delayInt));
        const Value b0 = Lanes::broadcast (settings.tone[0]), b1 = Lanes::broadcast (settings.tone[1]),
                    b2 = Lanes::broadcast (settings.tone[2]), a1 = Lanes::broadcast (settings.tone[3]),
                    a2 = Lanes::broadcast (settings.tone[4]);
        const Value feedback = Lanes::broadcast (settings.feedback);
        const Value mix = Lanes::broadcast (settings.mix), dry = Lanes::broadcast (1.0f - settings.mix);

        // The filter's state lives in registers for the block: nothing it reads can alias the audio.
        Value s1 = Lanes::load (state);
        Value s2 = Lanes::load (state + stride);

        int write = writePosition;
        int near = write - delayInt;
        near += near < 0 ? size : 0;
        int far = near == 0 ? size - 1 : near - 1;

        for (int i = 0; i < numSamples;)
        {
            const int run = std::min ({ numSamples - i, size - write, size - near, size - far });
            float* writeSlot = memory + (size_t) write * (size_t) stride;
            const float* nearSlot = memory + (size_t) near * (size_t) stride;
            const float* farSlot = memory + (size_t) far * (size_t) stride;

            for (const int end = i + run; i < end; ++i)
            {
                const Value x = Lanes::loadInput (io, i);

                // Linear interpolation between the near and the far sample.
                const Value nearValue = Lanes::load (nearSlot);
                const Value delayed = nearValue + frac * (Lanes::load (farSlot) - nearValue);

                // Tone filter, transposed direct form II.
                const Value y = b0 * delayed + s1;
                s1 = (b1 * delayed - a1 * y) + s2;
                s2 = b2 * delayed - a2 * y;

                // A non-finite echo kept in the loop would silence it for good: drop it here, so the
                // memory recovers as soon as the input is finite again.
                const Value wet = Lanes::dropNonFinite (y, s1, s2);
                Lanes::store (writeSlot, Lanes::finiteOrZero (x + wet * feedback));
                Lanes::storeOutput (io, i, dry * x + wet * mix);

                writeSlot += stride;
                nearSlot += stride;
                farSlot += stride;
            }

            write += run;
            near += run;
            far += run;
            write = write == size ? 0 : write;
            near = near == size ? 0 : near;
            far = far == size ? 0 : far;
        }

        Lanes::store (state, s1);
        Lanes::store (state + stride, s2);
        writePosition = write;
    }
} // namespace

//==============================================================================
int DelayEngine::capacityFor (float rate) noexcept
{
    return static_cast<int> (std::ceil (rate * capacitySeconds));
}

float DelayEngine::delayInSamples (float timeMs, float rate, int maxDelay) noexcept
{
    const float delay = (timeMs * 0.001f) * rate;

    // Written so that a NaN (a host reporting a NaN tempo) lands on the shortest delay too.
    if (! (delay >= 1.0f))
        return 1.0f;

    return delay > static_cast<float> (maxDelay) ? static_cast<float> (maxDelay) : delay;
}

DelayEngine::ToneCoefficients DelayEngine::toneCoefficients (float cutoffHz, float rate) noexcept
{
    const float cutoff = std::min (cutoffHz, maxCutoffRatio * rate);

    // Bilinear-transform Butterworth low-pass (Q = 1/sqrt 2); pi * f is formed first.
    const float n = 1.0f / portableTan (pi * cutoff / rate);
    const float nSquared = n * n;
    const float c1 = 1.0f / (1.0f + sqrt2 * n + nSquared);

    return { c1, 2.0f * c1, c1, 2.0f * c1 * (1.0f - nSquared), c1 * (1.0f - sqrt2 * n + nSquared) };
}

//==============================================================================
void DelayEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = static_cast<float> (newSampleRate);
    capacity = capacityFor (sampleRate);
    numLines = std::max (0, numChannels);
    memorySize = capacity + 1;

    // Fresh memory is only backed by the system where it is first written: assign writes every
    // page here, so the audio thread never takes a megabyte of page faults in its first seconds.
    memory.assign ((size_t) numLines * (size_t) memorySize, 0.0f);
    filterState.assign ((size_t) numLines * 2, 0.0f);
    writePositions.assign ((size_t) numLines, 0);
}

void DelayEngine::reset() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
    std::fill (filterState.begin(), filterState.end(), 0.0f);
    std::fill (writePositions.begin(), writePositions.end(), 0);
}

void DelayEngine::process (float* const* channels, int numChannels, int numSamples, const Settings& blockSettings) noexcept
{
    const int count = std::min (numChannels, numLines);

    if (count <= 0 || numSamples <= 0)
        return;

    // The caller bounds the delay already; a value outside the memory must still never index past it.
    Settings settings = blockSettings;
    settings.delaySamples = settings.delaySamples >= 1.0f ? std::min (settings.delaySamples, static_cast<float> (capacity)) : 1.0f;

    for (int first = 0; first < count; first += 2)
    {
        // Channels first and first + 1 share one interleaved memory; a last odd channel has its own.
        const int stride = first + 1 < numLines ? 2 : 1;
        float* pairMemory = memory.data() + (size_t) first * (size_t) memorySize;
        float* pairState = filterState.data() + (size_t) first * 2;

#if HALVORTINE_ENGINE_SSE2 || HALVORTINE_ENGINE_NEON
        if (stride == 2 && first + 1 < count && writePositions[(size_t) first] == writePositions[(size_t) first + 1])
        {
            runLanes<PairLanes> (channels + first, pairMemory, 2, memorySize, writePositions[(size_t) first], pairState, numSamples, settings);
            writePositions[(size_t) first + 1] = writePositions[(size_t) first];
            continue;
        }
#endif

        for (int lane = 0; lane < stride && first + lane < count; ++lane)
            runLanes<ScalarLane> (channels + first + lane, pairMemory + lane, stride, memorySize,
                                  writePositions[(size_t) (first + lane)], pairState + lane, numSamples, settings);
    }
}
