#pragma once

#include "EditorLink.h"
#include "EditorQueue.h"
#include "ParameterInfo.h"

#include "core/BlockSettings.h"
#include "core/DelayEngine.h"

#include <clap/events.h>
#include <clap/ext/params.h>
#include <clap/plugin.h>
#include <clap/process.h>
#include <clap/stream.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace halvortine::clap
{
    /** One instance of the CLAP plug-in: the core's engine behind CLAP's calls. Plugin.cpp turns
        the C entry points into these calls; the host keeps to CLAP's threads (process, reset and an
        active instance's flush on the audio thread, the rest on the main thread).

        The parameters live twice: `shared` is what the host and the editor read on the main thread,
        and `values` is what the audio plays. The audio thread writes the host's events into both;
        the main thread (a state load, the editor) writes `shared` and marks the parameter, and the
        audio thread takes the marked values at the start of its next call. */
    class PluginInstance final : public EditorLink
    {
    public:
        PluginInstance (const clap_plugin_t& pluginTemplate, const clap_host_t* host);

        /** An editor the host left open is closed first, while this instance can still answer it
            (its timer is unregistered through the host this instance holds). */
        ~PluginInstance() override { attachment.reset(); }

        PluginInstance (const PluginInstance&) = delete;
        PluginInstance& operator= (const PluginInstance&) = delete;

        /** The plug-in struct handed to the host; its plugin_data is this instance. */
        clap_plugin_t plugin;

        bool init() noexcept;
        bool activate (double sampleRate, uint32_t maxFrames);
        void deactivate() noexcept;
        void reset() noexcept;
        clap_process_status process (const clap_process_t& process) noexcept;

        // params
        bool getValue (clap_id id, double& value) const noexcept;
        void flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept;

        // state
        bool save (const clap_ostream_t& stream) const;
        bool load (const clap_istream_t& stream);

        /** The tail hosts may wait for after the input ends, in frames (the processor's two seconds). */
        uint32_t tailFrames() const noexcept;

        // EditorLink
        float value (size_t parameterIndex) const noexcept override;
        void beginGesture (size_t parameterIndex) noexcept override;
        void setValue (size_t parameterIndex, float plain) noexcept override;
        void endGesture (size_t parameterIndex) noexcept override;
        std::optional<double> hostTempo() const noexcept override;
        const clap_host_t* host() const noexcept override { return clapHost; }

    private:
        static constexpr int numChannels = 2;

        ParameterValues sharedValues() const noexcept;
        void takeMarkedValues() noexcept;
        void applyEvent (const clap_event_header_t& event) noexcept;
        void applyEvents (const clap_input_events_t* in) noexcept;
        void sendEditorNews (const clap_output_events_t* out) noexcept;
        void tellHost (EditorQueue::Kind kind, size_t parameterIndex, float value) noexcept;

        struct Buffers
        {
            std::array<const float*, numChannels> inputs {};
            std::array<float*, numChannels> outputs {};
            int numInputs = 0, numOutputs = 0;
            float* const* extraOutputs = nullptr; // channels beyond the stereo pair, left silent
            uint32_t numExtraOutputs = 0;
        };

        static Buffers buffersOf (const clap_process_t& process) noexcept;
        void processPiece (const Buffers& buffers, uint32_t offset, uint32_t length) noexcept;
        void copyInputsToOutputs (const Buffers& buffers, uint32_t offset, uint32_t length) noexcept;
        clap_process_status statusAfter (const Buffers& buffers, uint32_t frames, long lastLoudInput) noexcept;

        const clap_host_t* clapHost;
        const clap_host_params_t* hostParams = nullptr;

        // Main thread.
        std::array<std::atomic<float>, numParameters> shared;
        std::atomic<uint32_t> markedParameters { 0 };
        EditorQueue editorNews;
        std::atomic<double> publishedTempo;
        bool active = false;

        // Audio thread (or the main thread while inactive).
        double rate = 0.0;
        int maxBlock = 0;
        DelayEngine engine;
        ParameterValues values;
        std::optional<double> tempo;
        std::array<std::vector<float>, numChannels> scratch;
        float delayInUse = 0.0f;
        int64_t quietFrames = 0;
    };
} // namespace halvortine::clap
