#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace halvortine::clap
{
    /** What the editor did, on its way to the host: the main thread pushes, the thread that runs
        process() or flush() pops. One writer and one reader, no lock and no allocation; a full
        queue drops the news, never the value, which reaches the audio by its own path. */
    class EditorQueue
    {
    public:
        enum class Kind : uint8_t
        {
            gestureBegin,
            value,
            gestureEnd
        };

        struct Item
        {
            Kind kind;
            uint8_t parameterIndex;
            float value;
        };

        bool push (const Item& item) noexcept
        {
            const auto tail = writeIndex.load (std::memory_order_relaxed);
            const auto next = (tail + 1) % items.size();

            if (next == readIndex.load (std::memory_order_acquire))
                return false;

            items[tail] = item;
            writeIndex.store (next, std::memory_order_release);
            return true;
        }

        bool pop (Item& item) noexcept
        {
            const auto head = readIndex.load (std::memory_order_relaxed);

            if (head == writeIndex.load (std::memory_order_acquire))
                return false;

            item = items[head];
            readIndex.store ((head + 1) % items.size(), std::memory_order_release);
            return true;
        }

    private:
        // A drag sends a few dozen values a second; hosts flush many times a second.
        std::array<Item, 1024> items {};
        std::atomic<size_t> writeIndex { 0 }, readIndex { 0 };
    };
} // namespace halvortine::clap
