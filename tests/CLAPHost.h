/*
 * Loads a plug-in binary, creates instances of it and drives them on the calling thread, with no
 * audio device. A Module must open the binary first; an Instance then asks its factory for a
 * plug-in, hands it the address of its own Host and fetches the extensions the tests call.
 * Parameter changes wait in InputEvents until the next process() or flush() delivers and clears
 * them, while what the plug-in sends back gathers in OutputEvents until a test clears it.
 * Callbacks are plain C functions, so each object stores its own address in the C struct it offers
 * and must not be copied or moved. An Instance has to be destroyed before the Module whose code it
 * runs.
 */
#pragma once

// A small CLAP host of the tests' own, on nothing but CLAP's C headers: it opens the built .clap as
// hosts do (dlopen, clap_entry, the plug-in factory), offers the host extensions hosts offer
// (params, state, latency, log, thread-check), activates the plug-in and runs process() with
// parameter events and a transport. It knows nothing of the plug-in's classes.

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>
#include <clap/process.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#ifdef _WIN32
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>
#else
    #include <dlfcn.h>
#endif
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace halvortine::claphost
{
    // Two extensions newer than the CLAP 1.1 header set Debian ships, declared as CLAP defines them.
    struct HostLog
    {
        void (CLAP_ABI* log) (const clap_host_t* host, int32_t severity, const char* message);
    };

    struct PluginTail
    {
        // The answer is a count of frames, so a tail of two seconds at 48 kHz reads as 96000.
        uint32_t (CLAP_ABI* get) (const clap_plugin_t* plugin);
    };

    //==============================================================================
    /** The opened .clap: its entry, initialised, and its plug-in factory. */
    class Module
    {
    public:
        // Stops at the first step that fails and leaves the later pointers null, so loaded() need
        // only look at the last one. The destructor then undoes just the steps that succeeded.
        explicit Module (const char* path)
        {
#ifdef _WIN32
            handle = LoadLibraryA (path);

            if (handle == nullptr)
                return;

            entry = reinterpret_cast<const clap_plugin_entry_t*> (GetProcAddress (static_cast<HMODULE> (handle), "clap_entry"));
#else
            // RTLD_NOW resolves the functions while opening, so an undefined one makes dlopen fail
            // here instead of stopping a test at its first call. RTLD_LOCAL keeps the binary's
            // symbols from resolving references in libraries opened later.
            handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            // clap_entry is exported as a struct, not a function, so the symbol's address is
            // itself the pointer to the entry.
            entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
#endif

            // CLAP requires init() before any other call through the entry, get_factory()
            // included.
            if (entry == nullptr || ! entry->init (path))
            {
                // Clearing the entry keeps the destructor from calling deinit() after an init()
                // that failed. The handle stays set, so the library is still closed.
                entry = nullptr;
                return;
            }

            factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        }

        // deinit() is code inside the library, so it has to run before the library is closed. For
        // the same reason the test fixtures declare their Module ahead of their Instance: members
        // are destroyed in reverse order.
        ~Module()
        {
            if (entry != nullptr)
                entry->deinit();

#ifdef _WIN32
            if (handle != nullptr)
                FreeLibrary (static_cast<HMODULE> (handle));
#else
            if (handle != nullptr)
                dlclose (handle);
#endif
        }

        // The factory is fetched last, so a non-null one means that opening, finding the entry and
        // init() all worked.
        bool loaded() const { return factory != nullptr; }

        // Call only when loaded() is true, since the factory is used unchecked. Index 0 is the
        // first plug-in the factory lists.
        const clap_plugin_descriptor_t* descriptor() const { return factory->get_plugin_descriptor (factory, 0); }

        void* handle = nullptr;
        const clap_plugin_entry_t* entry = nullptr;
        const clap_plugin_factory_t* factory = nullptr;

        Module (const Module&) = delete;
        Module& operator= (const Module&) = delete;
    };

    //==============================================================================
    /** The host side: what the plug-in may ask of its host, and a record of what it asked. */
    class Host
    {
    public:
        Host()
        {
            // The plug-in can read this version when it is created; one test sets it to 0.9.0 and
            // expects the factory to refuse.
            host.clap_version = CLAP_VERSION;
            // The way back from a C callback to this object: self() casts this pointer to Host
            // again.
            host.host_data = this;
            host.name = "Halvortine test host";
            host.vendor = "Kelvix";
            host.url = "https://kelvix.audio";
            host.version = "1";
            host.get_extension = getExtension;
            // The three requests are only counted. Nothing restarts, processes or calls back by
            // itself, so a test that wants the effect has to make the call.
            host.request_restart = [] (const clap_host_t* h)
            { ++self (h).restartRequests; };
            host.request_process = [] (const clap_host_t* h)
            { ++self (h).processRequests; };
            host.request_callback = [] (const clap_host_t* h)
            { ++self (h).callbackRequests; };
        }

        clap_host_t host {};
        // The counters run for the life of the Host, so a test compares with a value taken
        // beforehand or expects more than zero.
        int restartRequests = 0, processRequests = 0, callbackRequests = 0;
        int rescans = 0, flushRequests = 0, dirtyMarks = 0, latencyChanges = 0;
        std::vector<clap_id> timers; // registered with timer-support, the host's loop for editors
        clap_id nextTimer = 1;
        std::vector<std::string> logLines;
        // The thread that constructs the Host counts as the main thread, so an Instance should be
        // made on the thread that will make its main-thread calls.
        std::thread::id mainThread = std::this_thread::get_id();

        /** Set while the host runs process() or an active instance's flush(), as thread-check tells. */
        static inline thread_local bool inAudioThread = false;

        // A copy would carry a host_data that still points at the original, and its callbacks
        // would count there.
        Host (const Host&) = delete;
        Host& operator= (const Host&) = delete;

    private:
        static Host& self (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

        // The tables are static because the plug-in receives bare pointers to them and may keep
        // these after the call. One set serves every Host, which is why each callback that touches
        // a Host finds it through self().
        static const void* getExtension (const clap_host_t*, const char* id)
        {
            static const clap_host_params_t params {
                [] (const clap_host_t* h, clap_param_rescan_flags)
                { ++self (h).rescans; },
                [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
                [] (const clap_host_t* h)
                { ++self (h).flushRequests; }
            };
            static const clap_host_state_t state { [] (const clap_host_t* h)
                                                   { ++self (h).dirtyMarks; } };
            static const clap_host_latency_t latency { [] (const clap_host_t* h)
                                                       { ++self (h).latencyChanges; } };
            // The severity is dropped and a null message is kept as an empty line, because
            // building a std::string from null is undefined.
            static const HostLog log { [] (const clap_host_t* h, int32_t, const char* message)
                                       { self (h).logLines.emplace_back (message != nullptr ? message : ""); } };
            // The two answers are independent: one compares thread ids, the other reads the flag
            // that process() and flush() set. As the tests call process() on their own thread,
            // both can be true at once.
            static const clap_host_thread_check_t threadCheck {
                [] (const clap_host_t* h)
                { return std::this_thread::get_id() == self (h).mainThread; },
                [] (const clap_host_t*)
                { return inAudioThread; }
            };

            // Ids count up from 1 and are not handed out again after a timer is removed. The
            // period is ignored and this class fires no timer; it only keeps the list of those
            // registered.
            static const clap_host_timer_support_t timerSupport {
                [] (const clap_host_t* h, uint32_t, clap_id* timerId)
                {
                    *timerId = self (h).nextTimer++;
                    self (h).timers.push_back (*timerId);
                    return true;
                },
                [] (const clap_host_t* h, clap_id timerId)
                {
                    auto& timers = self (h).timers;
                    const auto found = std::find (timers.begin(), timers.end(), timerId);

                    // An id that was never registered, or is already removed, is answered with
                    // false and leaves the list as it was.
                    if (found == timers.end())
                        return false;

                    timers.erase (found);
                    return true;
                }
            };

            // A null id becomes the empty string, which matches no name below and so ends in the
            // null answer.
            const std::string name (id != nullptr ? id : "");

            if (name == CLAP_EXT_TIMER_SUPPORT)
                return &timerSupport;

            if (name == CLAP_EXT_PARAMS)
                return &params;
            if (name == CLAP_EXT_STATE)
                return &state;
            if (name == CLAP_EXT_LATENCY)
                return &latency;
            if (name == "clap.log")
                return &log;
            if (name == CLAP_EXT_THREAD_CHECK)
                return &threadCheck;

            // Null is how CLAP says that a host lacks an extension.
            return nullptr;
        }
    };

    //==============================================================================
    /** Events for one call, in time order, as a host's input list offers them. */
    class InputEvents
    {
    public:
        InputEvents()
        {
            // The callbacks reach the queue through this address, so the object must stay where it
            // was built. Instance keeps it as a member and cannot be copied.
            list.ctx = this;
            list.size = [] (const clap_input_events_t* l)
            { return (uint32_t) static_cast<InputEvents*> (l->ctx)->events.size(); };
            list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
            {
                auto& events = static_cast<InputEvents*> (l->ctx)->events;
                // Hands out a pointer into the vector, valid only until the next insert or clear.
                // That holds because the queue is changed between calls into the plug-in, not
                // during them.
                return index < events.size() ? &events[index].header : nullptr;
            };
        }

        /** A parameter change at frame `time`; kept in time order. */
        void setParameter (clap_id id, double value, uint32_t time = 0)
        {
            Event event {};
            event.value = {};
            event.value.header = { sizeof (clap_event_param_value_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.value.param_id = id;
            // In CLAP -1 is the wildcard for note, port, channel and key, so the change applies to
            // the parameter as a whole and not to one voice.
            event.value.note_id = -1;
            event.value.port_index = event.value.channel = event.value.key = -1;
            event.value.value = value;
            insert (event);
        }

        void clear() { events.clear(); }
        bool empty() const { return events.empty(); }

        clap_input_events_t list {};

    private:
        // The header is the first member of the value event, so both views start with the same
        // bytes. Sorting and the plug-in can read the header before knowing the type.
        union Event
        {
            clap_event_header_t header;
            clap_event_param_value_t value;
        };

        void insert (const Event& event)
        {
            // upper_bound finds the first event that is strictly later, so events of equal time
            // keep the order they were queued in and the last one set wins. With events queued at
            // frames 0, 0 and 200, another for frame 0 goes in third, before the one at 200.
            const auto at = std::upper_bound (events.begin(), events.end(), event.header.time, [] (uint32_t time, const Event& e)
                                              { return time < e.header.time; });
            events.insert (at, event);
        }

        std::vector<Event> events;
    };

    /** What the plug-in sends the host, recorded without allocating (room is reserved). */
    class OutputEvents
    {
    public:
        struct Record
        {
            // The frame of an event is not recorded, so records show what was sent and in which
            // order, but not when within the block.
            uint16_t type;
            clap_id id;
            double value;

            friend bool operator== (const Record& a, const Record& b)
            {
                // Values are compared exactly, without a tolerance, so an expected record has to
                // hold the very double the plug-in sent.
                return a.type == b.type && a.id == b.id && std::equal_to<double>() (a.value, b.value);
            }

            friend std::ostream& operator<< (std::ostream& out, const Record& r)
            {
                return out << "{type " << r.type << ", id " << r.id << ", value " << r.value << "}";
            }
        };

        OutputEvents()
        {
            // The room is taken once, here. Clearing the vector between checks keeps its capacity,
            // so later blocks do not allocate either.
            records.reserve (4096);
            list.ctx = this;
            list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* event)
            {
                auto& self = *static_cast<OutputEvents*> (l->ctx);

                // A full list is refused before push_back could reallocate on the audio thread.
                // Events of other spaces are refused because a type number has a meaning only
                // within its own space.
                if (self.records.size() == self.records.capacity() || event->space_id != CLAP_CORE_EVENT_SPACE_ID)
                    return false;

                if (event->type == CLAP_EVENT_PARAM_VALUE)
                {
                    const auto* change = reinterpret_cast<const clap_event_param_value_t*> (event);
                    self.records.push_back ({ event->type, change->param_id, change->value });
                }
                else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
                {
                    // A gesture event carries no value, so 0.0 fills the field and expected
                    // records must say 0.0 too.
                    self.records.push_back ({ event->type, reinterpret_cast<const clap_event_param_gesture_t*> (event)->param_id, 0.0 });
                }
                else
                {
                    // Other core events are still recorded, with an invalid id, so that an
                    // unexpected one shows up when a test compares the whole list.
                    self.records.push_back ({ event->type, CLAP_INVALID_ID, 0.0 });
                }

                return true;
            };
        }

        std::vector<Record> records;
        clap_output_events_t list {};
    };

    //==============================================================================
    /** One instance, created, initialised, activated and processing, with stereo buffers. */
    class Instance
    {
    public:
        // 65536 frames, the least length of each buffer. It lets a test send more than it
        // announced, such as 20000 frames to an instance activated for at most 512.
        static constexpr uint32_t longestBlock = 1 << 16;

        // With activateNow false the instance stays inactive after init(), so a test can flush
        // changes on the main thread and call activate() later.
        Instance (Module& module, double sampleRate, uint32_t maxBlockLength, bool activateNow = true)
            : rate (sampleRate),
              maxBlock (maxBlockLength)
        {
            plugin = module.factory->create_plugin (module.factory, &host.host, module.descriptor()->id);

            if (plugin == nullptr || ! plugin->init (plugin))
            {
                plugin = nullptr;
                return;
            }

            // CLAP allows get_extension() only after init() has succeeded, so the extensions are
            // fetched here and not with the creation above.
            params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
            state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);

            for (auto& channel : audio)
                channel.assign (std::max (maxBlock, longestBlock), 0.0f);

            if (activateNow)
                activate();
        }

        // Runs before the members are destroyed, so the plug-in can still call its Host during
        // destroy().
        ~Instance()
        {
            if (plugin == nullptr)
                return;

            deactivate();
            plugin->destroy (plugin);
        }

        // An instance that was never asked to activate counts as loaded, but one whose activation
        // failed does not. After deactivate() this is false as well, since the attempt stays
        // remembered.
        bool loaded() const { return plugin != nullptr && params != nullptr && state != nullptr && (active || ! activated); }

        void activate()
        {
            activated = true;
            // The plug-in is promised blocks of 1 to maxBlock frames. The result decides whether
            // processing starts and whether deactivate() has anything to undo.
            active = plugin->activate (plugin, rate, 1, maxBlock);

            if (active)
                plugin->start_processing (plugin);
        }

        void deactivate()
        {
            // Makes a second call harmless: a test may deactivate by hand and the destructor will
            // call again.
            if (! active)
                return;

            // The reverse of activate(): CLAP wants processing stopped before the plug-in is
            // deactivated, and deactivated before it is destroyed.
            plugin->stop_processing (plugin);
            plugin->deactivate (plugin);
            active = false;
        }

        template <typename Extension>
        const Extension* extension (const char* id) const
        {
            // The cast is unchecked, so the template type must be the struct that belongs to the
            // id. A null answer stays null for the caller to test.
            return static_cast<const Extension*> (plugin->get_extension (plugin, id));
        }

        //==============================================================================
        /** The parameter's id by its name, as a host's list shows it. */
        clap_id idOf (const std::string& name) const
        {
            for (uint32_t i = 0; i < params->count (plugin); ++i)
            {
                clap_param_info_t info {};
                params->get_info (plugin, i, &info);

                if (name == info.name)
                    return info.id;
            }

            // Reports the failure without ending the test. The invalid id then goes on to the
            // caller, so later failures in the same test may stem from this one.
            ADD_FAILURE() << "no parameter named " << name;
            return CLAP_INVALID_ID;
        }

        double value (clap_id id) const
        {
            // A value of -1 in a failure message points to a get_value() that refused and wrote
            // nothing.
            double v = -1.0;
            EXPECT_TRUE (params->get_value (plugin, id, &v));
            return v;
        }

        /** Queues a change for the next process() (or flush()). */
        void set (clap_id id, double value, uint32_t time = 0) { events.setParameter (id, value, time); }

        /** Sends the queued changes through params.flush() (on the audio thread while active). */
        void flush()
        {
            // The flag follows the active state because CLAP places flush() on the audio thread
            // while the plug-in is active and on the main thread otherwise. It is reset afterwards
            // so that later calls are not taken for audio-thread ones.
            Host::inAudioThread = active;
            params->flush (plugin, &events.list, &sent.list);
            Host::inAudioThread = false;
            events.clear();
        }

        /** The transport of the blocks from now on: none (free running), or one with or without a tempo. */
        void setTransport (std::optional<double> tempo, bool hasTempoFlag = true)
        {
            // Starts from an empty struct, so nothing of an earlier transport remains. Passing no
            // tempo still creates a transport, with a tempo of 0; only removeTransport() makes
            // process() pass a null one.
            transport = clap_event_transport_t {};
            transport->header = { sizeof (clap_event_transport_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
            // The flag and the number are set apart, so a test can offer 120 BPM without the flag
            // and check that the plug-in ignores the number.
            transport->flags = CLAP_TRANSPORT_IS_PLAYING | (hasTempoFlag ? CLAP_TRANSPORT_HAS_TEMPO : 0u);
            transport->tempo = tempo.value_or (0.0);
            transport->tsig_num = transport->tsig_denom = 4;
        }

        void removeTransport() { transport.reset(); }

        //==============================================================================
        float* input (int ch) { return audio[(size_t) ch].data(); }
        // In place, channels 0 and 1 serve as input and output alike. Otherwise output goes to
        // buffers 2 and 3, and the input is left apart from it.
        float* output (int ch) { return audio[(size_t) (ch + (inPlace ? 0 : 2))].data(); }

        /** One process() call on the host's buffers (`frames` long, already filled), with the queued
            events; `inputChannels` 1 is a mono input. */
        clap_process_status processBuffers (uint32_t frames, uint32_t inputChannels = 2)
        {
            float* inputs[2] = { input (0), input (1) };
            float* outputs[2] = { output (0), output (1) };
            // Only 32-bit buffers are offered; the 64-bit pointer is null. Both input pointers
            // exist even for a mono run, and the channel count alone tells the plug-in to read
            // one.
            clap_audio_buffer_t in { inputs, nullptr, inputChannels, 0, 0 };
            clap_audio_buffer_t out { outputs, nullptr, 2, 0, 0 };

            clap_process_t process {};
            process.steady_time = steadyTime;
            process.frames_count = frames;
            process.transport = transport ? &*transport : nullptr;
            process.audio_inputs = &in;
            process.audio_outputs = &out;
            process.audio_inputs_count = 1;
            process.audio_outputs_count = 1;
            process.in_events = &events.list;
            process.out_events = &sent.list;

            Host::inAudioThread = true;
            const auto status = plugin->process (plugin, &process);
            Host::inAudioThread = false;

            // Counts frames over all blocks, so the plug-in sees a steady clock: blocks of 512
            // start at 0, 512, 1024.
            steadyTime += frames;
            // Event times count from the start of one block, so they must not be delivered again
            // with the next. A change meant for a later block has to be queued after this call.
            events.clear();
            return status;
        }

        /** Runs `left` / `right` through the plug-in in blocks of `block`, in place of the samples
            given; the statuses of the blocks, in order. A mono run feeds `left` alone. */
        std::vector<clap_process_status> process (std::vector<float>& left, std::vector<float>& right, uint32_t block, bool mono = false)
        {
            std::vector<clap_process_status> statuses;

            // Needs a block above 0, no longer than the buffers, and a right side at least as long
            // as the left. Queued events go out with the first block only. 20000 frames in blocks
            // of 512 make 39 full blocks and a last one of 32, so 40 statuses.
            for (size_t done = 0; done < left.size(); done += block)
            {
                const auto length = (uint32_t) std::min ((size_t) block, left.size() - done);
                std::memcpy (input (0), left.data() + done, length * sizeof (float));
                std::memcpy (input (1), right.data() + done, length * sizeof (float));
                statuses.push_back (processBuffers (length, mono ? 1 : 2));
                // The output is copied back before the next block's input overwrites the buffers,
                // which in place are the same ones.
                std::memcpy (left.data() + done, output (0), length * sizeof (float));
                std::memcpy (right.data() + done, output (1), length * sizeof (float));
            }

            return statuses;
        }

        //==============================================================================
        std::vector<uint8_t> save() const
        {
            std::vector<uint8_t> bytes;
            clap_ostream_t stream { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                                    {
                                        auto& out = *static_cast<std::vector<uint8_t>*> (s->ctx);
                                        out.insert (out.end(), (const uint8_t*) data, (const uint8_t*) data + size);
                                        // Returning the full size tells the plug-in that
                                        // everything was taken, so it need not write a remainder.
                                        return (int64_t) size;
                                    } };
            EXPECT_TRUE (state->save (plugin, &stream));
            return bytes;
        }

        /** Loads `bytes` as a host reads a project, a few bytes at a time; `failAfter` makes the
            stream report a read error once that many bytes are read. */
        bool load (const std::vector<uint8_t>& bytes, std::optional<size_t> failAfter = std::nullopt) const
        {
            struct Reader
            {
                const std::vector<uint8_t>& bytes;
                size_t position;
                std::optional<size_t> failAfter;
            } reader { bytes, 0, failAfter };

            clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
                                    {
                                        auto& r = *static_cast<Reader*> (s->ctx);

                                        // Checked before each read, so the read that crosses the
                                        // limit still succeeds. With a limit of 30, reads of 7
                                        // bytes reach 28 and then 35, and the call after that
                                        // returns -1.
                                        if (r.failAfter && r.position >= *r.failAfter)
                                            return -1;

                                        // The least of the room offered, the bytes left and 7, so
                                        // the plug-in has to loop to get a whole state. A state of
                                        // 16 bytes arrives as 7, 7 and 2, and then 0, which marks
                                        // the end of the stream.
                                        const auto n = std::min ({ (size_t) size, r.bytes.size() - r.position, (size_t) 7 });
                                        // An empty state has no bytes to point at, and memcpy's pointers may never be null.
                                        if (n > 0)
                                            std::memcpy (buffer, r.bytes.data() + r.position, n);

                                        r.position += n;
                                        return (int64_t) n;
                                    } };
            return state->load (plugin, &stream);
        }

        // Must exist before the constructor asks the factory for a plug-in, since that call passes
        // its address.
        Host host;
        const clap_plugin_t* plugin = nullptr;
        const clap_plugin_params_t* params = nullptr;
        const clap_plugin_state_t* state = nullptr;
        InputEvents events;
        // Gathers over all calls and is not cleared by them; a test clears the records before the
        // part it wants to check.
        OutputEvents sent;
        std::optional<clap_event_transport_t> transport;
        // Set it before processing; output() reads it anew for each block.
        bool inPlace = true;
        bool active = false;

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

    private:
        double rate;
        uint32_t maxBlock;
        // Remembers that activation was attempted, while `active` holds whether it succeeded and
        // still lasts. loaded() needs both to tell a failure from an instance left inactive on
        // purpose.
        bool activated = false;
        int64_t steadyTime = 0;
        // Channels 0 and 1 are the input, 2 and 3 the separate output.
        std::vector<float> audio[4];
    };
} // namespace halvortine::claphost
