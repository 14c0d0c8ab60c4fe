// Replaces the process's allocator and pthread lock entry points with counting ones. Under a sanitizer, whose runtime
// owns malloc, the sanitizer's own allocation hook counts instead.

#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <atomic>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

namespace
{
    // Plain zero-initialised thread_locals: reading them needs no allocation, so the allocator may
    // touch them from the first malloc of every thread on.
    thread_local bool counting = false;
    thread_local long allocations = 0;
    thread_local long locks = 0;

    inline void noteAllocation() noexcept
    {
        if (counting)
            ++allocations;
    }

    [[maybe_unused]] inline void noteLock() noexcept
    {
        if (counting)
            ++locks;
    }
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
    void onMalloc (const volatile void*, std::size_t) { noteAllocation(); }
    void onFree (const volatile void*) {}

    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

#else

namespace
{
    // pthread's real entry points, found past this binary's own definitions. The loader's own locks
    // do not come through here, so looking them up cannot recurse.
    template <typename Function>
    Function realFunction (std::atomic<Function>& cache, const char* name) noexcept
    {
        auto function = cache.load (std::memory_order_relaxed);

        if (function == nullptr)
        {
            function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
            cache.store (function, std::memory_order_relaxed);
        }

        return function;
    }

    using MutexFunction = int (*) (pthread_mutex_t*);
    using RwLockFunction = int (*) (pthread_rwlock_t*);
    std::atomic<MutexFunction> realMutexLock { nullptr }, realMutexTryLock { nullptr };
    std::atomic<RwLockFunction> realReadLock { nullptr }, realWriteLock { nullptr };
} // namespace

// glibc's own allocator and locks stay underneath, so memory from either side may be freed by the other.
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        noteLock();
        return realFunction (realMutexLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        noteLock();
        return realFunction (realMutexTryLock, "pthread_mutex_trylock") (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        noteLock();
        return realFunction (realReadLock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        noteLock();
        return realFunction (realWriteLock, "pthread_rwlock_wrlock") (lock);
    }

    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept { __libc_free (p); }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        noteAllocation();

        if (auto* p = __libc_memalign (alignment, size))
        {
            *result = p;
            return 0;
        }

        return ENOMEM;
    }
}

#endif

namespace halvortine::test
{
    AllocationWindow::AllocationWindow() noexcept
    {
        allocations = 0;
        locks = 0;
        counting = true;
    }

    AllocationWindow::~AllocationWindow() { counting = false; }

    long AllocationWindow::count() const noexcept { return allocations; }

    long AllocationWindow::lockCount() const noexcept { return locks; }

    bool AllocationWindow::lockCountingWorks() noexcept
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return false;
#else
        return true;
#endif
    }
} // namespace halvortine::test
