#pragma once

namespace halvortine::test
{
    /** Counts the heap allocations (and lock acquisitions) the calling thread makes while the window is open: every malloc,
        calloc, realloc, aligned allocation and operator new of the process, including those made
        inside a plug-in binary the process has loaded. Linking AllocationCounter.cpp installs the
        counting allocator for the whole test binary. */
    class AllocationWindow
    {
    public:
        AllocationWindow() noexcept;
        ~AllocationWindow();

        long count() const noexcept;

        /** Mutex and read-write lock acquisitions (pthread's, which JUCE's CriticalSection and
            std::mutex use) in the window; always 0 where lockCountingWorks() is false. */
        long lockCount() const noexcept;

        /** False under the sanitizers, whose runtimes own pthread's lock functions. */
        static bool lockCountingWorks() noexcept;

        AllocationWindow (const AllocationWindow&) = delete;
        AllocationWindow& operator= (const AllocationWindow&) = delete;
    };
} // namespace halvortine::test
