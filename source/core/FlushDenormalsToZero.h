#pragma once

#if defined(__SSE__) || defined(_M_X64)
    #include <xmmintrin.h>
#endif

#include <cstdint>

//==============================================================================
/** Flushes denormal numbers to zero while it lives: a long decaying tail sinks into denormals,
    which multiply the cost of every sample. The same bits every format sets around the engine
    (MXCSR's flush-to-zero and denormals-are-zero on x86, FPCR's flush-to-zero on 64-bit ARM), so
    each format computes the same output to the bit. */
class FlushDenormalsToZero
{
public:
    FlushDenormalsToZero() noexcept
    {
#if defined(__SSE__) || defined(_M_X64)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u);
#elif defined(__aarch64__)
        saved = readControl();
        writeControl (saved | (uint64_t { 1 } << 24));
#endif
    }

    ~FlushDenormalsToZero()
    {
#if defined(__SSE__) || defined(_M_X64)
        _mm_setcsr (saved);
#elif defined(__aarch64__)
        writeControl (saved);
#endif
    }

    FlushDenormalsToZero (const FlushDenormalsToZero&) = delete;
    FlushDenormalsToZero& operator= (const FlushDenormalsToZero&) = delete;

private:
#if defined(__aarch64__)
    // Kept out of the formatter: its versions lay out inline assembly each their own way.
    // clang-format off
    static uint64_t readControl() noexcept { uint64_t value; asm volatile ("mrs %0, fpcr" : "=r" (value)); return value; }
    static void writeControl (uint64_t value) noexcept { asm volatile ("msr fpcr, %0" : : "r" (value)); }
    // clang-format on

    uint64_t saved = 0;
#else
    unsigned saved = 0;
#endif
};
