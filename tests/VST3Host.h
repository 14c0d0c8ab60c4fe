#pragma once

// A small VST3 host: it loads the built module as Linux and Windows hosts do, creates the component
// and its edit controller, connects them, and (on Linux) gives a view a frame with a run loop, which
// it turns. Only the VST3 interface headers (from the SDK copy JUCE carries); no JUCE, no plug-in code.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#ifdef _WIN32
    #include <windows.h>
#else
    #include <dlfcn.h>
    #include <poll.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace halvortine::vst3host
{
    using namespace Steinberg;
    using Clock = std::chrono::steady_clock;

    inline bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

#ifndef _WIN32
    /** A host's run loop on Linux, into which plug-ins put their window system's file descriptors
        and their timers. One serves every plug-in view in the process, as Ardour's does: a plug-in
        must not lose the others' registrations when one view goes. */
    class RunLoop : public Linux::IRunLoop
    {
    public:
        static RunLoop& shared()
        {
            static RunLoop loop;
            return loop;
        }

        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (sameIid (iid, Linux::IRunLoop_iid) || sameIid (iid, FUnknown_iid))
                return (*obj = static_cast<Linux::IRunLoop*> (this), kResultOk);

            return (*obj = nullptr, kNoInterface);
        }

        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
        {
            handlers.emplace_back (handler, fd);
            return kResultOk;
        }

        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
        {
            handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (auto& h)
                                            { return h.first == handler; }),
                            handlers.end());
            return kResultOk;
        }

        tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
        {
            timers.push_back ({ handler, std::chrono::milliseconds (milliseconds), Clock::now() });
            return kResultOk;
        }

        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
        {
            timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (auto& t)
                                          { return t.handler == handler; }),
                          timers.end());
            return kResultOk;
        }

        /** One turn: every handler whose descriptor is ready, every timer that is due. */
        void run()
        {
            for (size_t i = 0; i < handlers.size(); ++i)
            {
                pollfd descriptor { handlers[i].second, POLLIN, 0 };

                if (poll (&descriptor, 1, 0) > 0)
                    handlers[i].first->onFDIsSet (handlers[i].second);
            }

            for (size_t i = 0; i < timers.size(); ++i)
                if (Clock::now() - timers[i].last >= timers[i].interval)
                {
                    timers[i].last = Clock::now();
                    timers[i].handler->onTimer();
                }
        }

        /** How many descriptors are registered: none means no plug-in window gets its events. */
        size_t numHandlers() const { return handlers.size(); }

    private:
        RunLoop() = default;

        struct Timer
        {
            Linux::ITimerHandler* handler;
            std::chrono::milliseconds interval;
            Clock::time_point last;
        };

        std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
        std::vector<Timer> timers;
    };

    /** What a VST3 host gives a plug-in view on Linux: its own frame, and the process's run loop. */
    class Frame : public IPlugFrame
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (sameIid (iid, IPlugFrame_iid) || sameIid (iid, FUnknown_iid))
                return (*obj = static_cast<IPlugFrame*> (this), kResultOk);

            if (sameIid (iid, Linux::IRunLoop_iid))
                return (*obj = static_cast<Linux::IRunLoop*> (&RunLoop::shared()), kResultOk);

            return (*obj = nullptr, kNoInterface);
        }

        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override { return view->onSize (rect); }

        void run() { RunLoop::shared().run(); }
    };

#endif

    /** The host as the plug-in sees it: a name, and the receiver of parameter edits. */
    class HostContext : public Vst::IHostApplication, public Vst::IComponentHandler
    {
    public:
        // The same object is given to initialize() as the application and to setComponentHandler()
        // as the handler. As in Frame, the cast picks the base whose address the caller expects.
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (sameIid (iid, Vst::IHostApplication_iid) || sameIid (iid, FUnknown_iid))
                *obj = static_cast<Vst::IHostApplication*> (this);
            else if (sameIid (iid, Vst::IComponentHandler_iid))
                *obj = static_cast<Vst::IComponentHandler*> (this);
            else
                return (*obj = nullptr, kNoInterface);

            return kResultOk;
        }

        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char16_t text[] = u"Halvortine test host";
            // The size includes the terminating zero: 20 characters and the zero are 21 units, or
            // 42 bytes, well within the 128 units of a String128.
            std::memcpy (name, text, sizeof (text));
            return kResultOk;
        }

        // Plug-ins ask the host for message objects through this call; here they get none and a
        // null pointer.
        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override { return (*obj = nullptr, kNotImplemented); }

        // Edits made in the controller are accepted but go no further. The processor gets its
        // values from this host only through AudioPlayer::changes.
        tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
        tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
    };

    // Returns null for a null object or an interface it lacks. On success the caller holds a
    // reference and must release it. The cast from void* is unchecked, so Interface and iid must
    // name the same interface.
    template <typename Interface>
    Interface* queryFrom (FUnknown* object, const TUID iid)
    {
        void* result = nullptr;
        return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
    }

    /** VST3 strings are UTF-16; the names and numbers here are ASCII. */
    inline std::string toUtf8 (const Vst::TChar* text)
    {
        std::string result;
        for (; *text != 0; ++text)
            result += (char) *text;
        return result;
    }

    /** The module's binary as a host loads it, entered and left the platform's way: ModuleEntry and
        ModuleExit on Linux, InitDll and ExitDll on Windows. */
    class Module
    {
    public:
        // Never reports failure itself: a library that did not load stays null, and `entered`
        // turns true only if the entry function exists and returns true. factory() then gives null
        // in either case.
        explicit Module (const char* binaryPath)
        {
#ifdef _WIN32
            // LoadLibrary wants the platform's own separators.
            std::string path (binaryPath);
            std::replace (path.begin(), path.end(), '/', '\\');
            library = LoadLibraryA (path.c_str());
            entered = library != nullptr && call<bool (*)()> ("InitDll", [] (auto f)
                                                              { return f(); });
#else
            // RTLD_NOW resolves the functions the binary needs right here, so a missing one fails
            // the load and not a later call. RTLD_LOCAL keeps its symbols out of the lookups of
            // libraries loaded afterwards.
            library = dlopen (binaryPath, RTLD_NOW | RTLD_LOCAL);
            // The entry function receives the handle dlopen returned, which is why this lambda
            // captures `this` while the others capture nothing.
            entered = library != nullptr && call<bool (*) (void*)> ("ModuleEntry", [this] (auto f)
                                                                    { return f (library); });
#endif
        }

        // The exit function runs only to match a successful entry, and before the library is
        // unloaded. By then each object from the factory must have been released, because its code
        // disappears with the library.
        ~Module()
        {
            if (library == nullptr)
                return;

#ifdef _WIN32
            if (entered)
                call<bool (*)()> ("ExitDll", [] (auto f)
                                  { return f(); });
            FreeLibrary (library);
#else
            if (entered)
                call<bool (*)()> ("ModuleExit", [] (auto f)
                                  { return f(); });
            dlclose (library);
#endif
        }

        // Asks the binary anew on each call, and only once the module was entered. The caller
        // takes over the reference, which Plugin releases in its destructor.
        IPluginFactory* factory() const
        {
            auto* getFactory = entered ? find<IPluginFactory* (*) ()> ("GetPluginFactory") : nullptr;
            return getFactory != nullptr ? getFactory() : nullptr;
        }

        // A copy would run the exit function and unload the library a second time.
        Module (const Module&) = delete;
        Module& operator= (const Module&) = delete;

    private:
        // Null if the binary exports no such name. The type is taken on trust, so Function must
        // match the exported signature exactly.
        template <typename Function>
        Function find (const char* name) const
        {
#ifdef _WIN32
            return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (library, name)));
#else
            return reinterpret_cast<Function> (dlsym (library, name));
#endif
        }

        // False both for a missing function and for one that reports failure. The lambda supplies
        // the arguments, so one helper serves entry and exit functions of different signatures.
        template <typename Function, typename Call>
        bool call (const char* name, Call&& caller) const
        {
            auto function = find<Function> (name);
            return function != nullptr && caller (function);
        }

#ifdef _WIN32
        HMODULE library = nullptr;
#else
        void* library = nullptr;
#endif
        bool entered = false;
    };

    /** The plug-in as a host holds it: the module, the component and its connected controller. */
    class Plugin
    {
        // First, so that it outlives everything made from it.
        Module module;

    public:
        // Goes from factory to component to controller, then connects the two. It stops at the
        // first step that fails, and the pointers not reached stay null, which the destructor
        // allows for.
        explicit Plugin (const char* binaryPath)
            : module (binaryPath)
        {
            factory = module.factory();

            if (factory == nullptr)
                return;

            // A factory may list other classes too, such as the controller's, so the category
            // decides. The loop ends with the first component that could be created, and only then
            // is its ID kept.
            for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
            {
                PClassInfo info;
                if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                    if (factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component)) == kResultOk)
                        std::memcpy (classId, info.cid, sizeof (TUID));
            }

            // HostContext inherits FUnknown twice, so the conversion would be ambiguous without
            // naming one of its bases.
            if (component == nullptr || component->initialize (static_cast<Vst::IHostApplication*> (&host)) != kResultOk)
                return;

            // The controller is a class of its own; the component tells which one belongs to it,
            // and the same factory makes it.
            TUID controllerId;
            if (component->getControllerClassId (controllerId) != kResultOk
                || factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)) != kResultOk
                || controller->initialize (static_cast<Vst::IHostApplication*> (&host)) != kResultOk)
                return;

            // Each successful query adds a reference, released separately in the destructor. An
            // object without a connection point is accepted, and the pair then stays unconnected.
            componentPoint = queryFrom<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
            controllerPoint = queryFrom<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);

            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                // Each side is told of the other, since a connection point sends only to the peer
                // it was given.
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }

            controller->setComponentHandler (&host);
        }

        // Undoes the constructor in reverse: disconnect, drop the connection points, terminate and
        // release the controller, then the component, then the factory. The members go after this
        // body, so `host` is still there during terminate(), and the module is unloaded last.
        ~Plugin()
        {
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }

            for (auto* point : { componentPoint, controllerPoint })
                if (point != nullptr)
                    point->release();

            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }

            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }

            if (factory != nullptr)
                factory->release();
        }

        // The controller is asked for only after the component was initialised, so having one
        // implies a factory and a component as well.
        bool loaded() const { return controller != nullptr; }

        /** The component's class ID, as hosts store it in sessions. */
        TUID classId {};

        // Owned here and released by the destructor; callers use these pointers but must not
        // release them.
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        HostContext host;

        // Two copies would release the same objects twice, and the plug-in holds the address of
        // this object's `host`.
        Plugin (const Plugin&) = delete;
        Plugin& operator= (const Plugin&) = delete;

    private:
        IPluginFactory* factory = nullptr;
        Vst::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
    };
    /** A parameter's ID as the controller lists it, by its title ("Time (ms)"), or by the flag the
        program list's parameter carries (title empty, kIsProgramChange). kNoParamId if none. */
    inline Vst::ParamID parameterId (Vst::IEditController& controller, const std::string& title, int32 flags = 0)
    {
        // The first match in the controller's order wins. Non-zero flags replace the title test
        // entirely, and one shared bit is enough to match.
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller.getParameterInfo (i, info);

            if (flags != 0 ? (info.flags & flags) != 0 : toUtf8 (info.title) == title)
                return info.id;
        }

        return Vst::kNoParamId;
    }

    /** One parameter's changes for one block, as a host's automation hands them over: a fixed
        number of points, so passing them on never allocates. */
    class ParameterQueue : public Vst::IParamValueQueue
    {
    public:
        // With a single base, the object's address is also the interface's, so `this` needs no
        // cast.
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (sameIid (iid, Vst::IParamValueQueue_iid) || sameIid (iid, FUnknown_iid))
                return (*obj = this, kResultOk);

            return (*obj = nullptr, kNoInterface);
        }

        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return count; }

        // Points come back in the order they were added. An index out of range leaves both outputs
        // untouched.
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
        {
            if (index < 0 || index >= count)
                return kInvalidArgument;

            sampleOffset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return kResultOk;
        }

        // Appends without sorting or merging, so callers must add points by rising offset. A fifth
        // point is refused, and `index` is then left as it was.
        tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
        {
            if (count >= (int32) points.size())
                return kResultFalse;

            points[(size_t) count] = { sampleOffset, value };
            index = count++;
            return kResultOk;
        }

        // `id` is filled in by ParameterChanges when it hands out the queue. `count` says how many
        // points are valid; entries past it are meaningless.
        Vst::ParamID id = Vst::kNoParamId;
        int32 count = 0;

    private:
        std::array<std::pair<int32, Vst::ParamValue>, 4> points {};
    };

    /** All the parameter changes of one block. */
    class ParameterChanges : public Vst::IParameterChanges
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (sameIid (iid, Vst::IParameterChanges_iid) || sameIid (iid, FUnknown_iid))
                return (*obj = this, kResultOk);

            return (*obj = nullptr, kNoInterface);
        }

        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        int32 PLUGIN_API getParameterCount() override { return count; }

        // The pointer leads into the fixed array, so the queue still belongs to this object and is
        // reused for later blocks.
        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
        }

        // Gives the existing queue if the parameter already has one in this block, so an ID never
        // appears twice. A seventeenth different ID gets null.
        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
        {
            for (int32 i = 0; i < count; ++i)
                if (queues[(size_t) i].id == id)
                    return (index = i, &queues[(size_t) i]);

            if (count >= (int32) queues.size())
                return nullptr;

            // clear() leaves old queues in place, so a reused slot must be emptied first.
            // Otherwise a slot that held one point in the last block would pass that point on
            // again, under the new ID.
            queues[(size_t) count] = {};
            queues[(size_t) count].id = id;
            index = count;
            return &queues[(size_t) count++];
        }

        /** A value that holds from the start of the next block. */
        void set (Vst::ParamID id, Vst::ParamValue normalised)
        {
            int32 index = 0, point = 0;

            // Setting 0.2 and then 0.7 for one parameter before a block queues two points at
            // offset 0, in that order. What exceeds four points or sixteen parameters is dropped
            // without notice.
            if (auto* queue = addParameterData (id, index))
                queue->addPoint (0, normalised, point);
        }

        // Only resets the count, so it costs the same however much was queued.
        void clear() { count = 0; }

    private:
        std::array<ParameterQueue, 16> queues {};
        int32 count = 0;
    };

    /** The component playing audio, as a host drives it: stereo out, a stereo or mono input,
        32-bit float, real-time, blocks of any length up to the prepared one. */
    class AudioPlayer
    {
    public:
        // The order follows the VST3 life cycle: arrangements, buses and setup are settled while
        // the component is inactive, then it is activated, and only then does processing start.
        // The plug-in must outlive this player.
        AudioPlayer (Plugin& pluginToPlay, double sampleRate, int maxBlock, bool monoInput = false)
            : plugin (pluginToPlay),
              audio (queryFrom<Vst::IAudioProcessor> (plugin.component, Vst::IAudioProcessor_iid)),
              inputChannels (monoInput ? 1 : 2)
        {
            if (audio == nullptr)
                return;

            Vst::SpeakerArrangement in = monoInput ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
            Vst::SpeakerArrangement out = Vst::SpeakerArr::kStereo;
            audio->setBusArrangements (&in, 1, &out, 1);
            plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
            plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate };
            // The component is activated only if it accepted the setup, so `ready` also tells the
            // destructor whether there is anything to stop.
            ready = audio->setupProcessing (setup) == kResultOk && plugin.component->setActive (true) == kResultOk;

            if (ready)
                audio->setProcessing (true);

            // The context carries the rate as well, and it must agree with the setup.
            context.sampleRate = sampleRate;
        }

        // Stops processing before deactivating, the reverse of the start. The interface is
        // released even if setup failed, as the query alone took a reference.
        ~AudioPlayer()
        {
            if (ready)
            {
                audio->setProcessing (false);
                plugin.component->setActive (false);
            }

            if (audio != nullptr)
                audio->release();
        }

        // Must be true before process() is called, which uses the audio interface without checking
        // it.
        bool isReady() const { return ready; }

        /** The host's tempo from the next block on; 0 reports none. */
        void setTempo (double bpm)
        {
            context.tempo = bpm;
            // The flag, not the number, tells the plug-in whether there is a tempo to read.
            context.state = bpm > 0.0 ? Vst::ProcessContext::kTempoValid : 0;
        }

        /** Plays one block: `inputs` holds one or two channels (as prepared), `outputs` two. */
        bool process (float* const* inputs, float* const* outputs, int numSamples)
        {
            // `numSamples` must not exceed the prepared maximum. The buffers are passed by
            // pointer, and these structures live on the stack for the length of the call. Fields
            // not set below stay zero or null, so the plug-in sees no events and no place for
            // output parameter changes.
            Vst::AudioBusBuffers in {}, out {};
            in.numChannels = inputChannels;
            // VST3 wants a plain float**; the cast only removes const from the pointer array, as
            // the samples were writable already.
            in.channelBuffers32 = const_cast<float**> (inputs);
            out.numChannels = 2;
            out.channelBuffers32 = const_cast<float**> (outputs);

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = numSamples;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.inputParameterChanges = &changes;
            data.processContext = &context;

            const bool done = audio->process (data) == kResultOk;
            // Each change is delivered once, even if the block failed. A parameter not set again
            // for the next block simply has no queue there.
            changes.clear();
            // Keeps the song position continuous: blocks of 512 samples start at 0, 512, 1024 and
            // so on.
            context.projectTimeSamples += numSamples;
            return done;
        }

        /** Parameter values for the next block, normalised as VST3 carries them. */
        ParameterChanges changes;

    private:
        // Borrowed, whereas `audio` below is a reference of the player's own.
        Plugin& plugin;
        Vst::IAudioProcessor* audio = nullptr;
        int32 inputChannels;
        // Kept between blocks so that tempo and position carry over.
        Vst::ProcessContext context {};
        bool ready = false;
    };

    /** A plain value as the normalised value VST3 carries: a switch or a menu by its step, as
        the SDK defines it for discrete parameters; a knob through the plug-in's own conversion
        of the number as a user would type it. */
    inline Vst::ParamValue normalisedFor (Vst::IEditController& controller, Vst::ParamID id, float plain)
    {
        // Searches the list by ID because the parameter's index, which getParameterInfo needs, is
        // not known here.
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller.getParameterInfo (i, info);

            if (info.id != id)
                continue;

            // stepCount is one less than the number of choices: in a menu of five it is 4, so
            // entry 2 becomes 2 / 4 = 0.5. A switch has one step, so on is 1.0.
            if (info.stepCount > 0)
                return (Vst::ParamValue) plain / (Vst::ParamValue) info.stepCount;

            char text[64];
            // Nine significant digits are enough to identify any float: 0.1f is written as
            // 0.100000001 and reads back as the same float.
            std::snprintf (text, sizeof (text), "%.9g", (double) plain);
            Vst::String128 utf16 {};
            // The digits are ASCII, so widening each one is enough. The zeroed array supplies the
            // terminator, and 64 characters fit easily into its 128.
            for (size_t c = 0; text[c] != 0; ++c)
                utf16[c] = (Vst::TChar) text[c];

            // Starts outside the valid range of 0 to 1, so a conversion that writes nothing cannot
            // pass for a real value. EXPECT_EQ records the failure but carries on, and the value
            // is still returned.
            Vst::ParamValue normalised = -1.0;
            EXPECT_EQ (controller.getParamValueByString (id, utf16, normalised), kResultOk) << text;
            return normalised;
        }

        // Reached when no parameter has this ID, including kNoParamId from a failed lookup. The
        // test is marked as failed, and the 0.0 only lets it run on.
        ADD_FAILURE() << "no parameter " << id;
        return 0.0;
    }

    /** The parameter IDs a host saves, by the plug-in's parameter IDs ("time"), from their titles. */
    inline Vst::ParamID idOf (Vst::IEditController& controller, const std::string& parameter)
    {
        // Titles are compared exactly, so a title changed in the plug-in must change here too.
        static const std::map<std::string, std::string> titles {
            { "sync", "Tempo Sync" },
            { "noteValue", "Note Value" },
            { "time", "Time (ms)" },
            { "feedback", "Feedback" },
            { "mix", "Mix" },
            { "lpf", "Tone LPF (Hz)" },
            { "bypass", "Bypass" }
        };

        // A name missing from the table throws std::out_of_range; a title the controller does not
        // list gives kNoParamId.
        return parameterId (controller, titles.at (parameter));
    }
} // namespace halvortine::vst3host
