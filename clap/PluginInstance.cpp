/*
 * Runs one plug-in instance: it feeds the host's audio, parameter events and tempo to the delay
 * engine, and passes the editor's changes to both engine and host. Parameters are held twice:
 * shared has atomics for either thread, values is the audio side's copy that the engine plays
 * with. A main-thread change is stored in shared and marked by a bit; the next process() or
 * flush() copies marked entries into values, sends the queued editor news and applies the host's
 * events. activate() must succeed before process(), since it sizes the engine and the buffers.
 */
#include "PluginInstance.h"

#include "StateFormat.h"

#include "core/EchoDecay.h"
#include "core/FlushDenormalsToZero.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace halvortine::clap
{
    namespace
    {
        /** The piece length when the host announces no maximum, and the longest piece ever: longer
            blocks are cut into pieces, so the engine never gets more than it was prepared for and a
            huge announced maximum costs no memory. */
        constexpr uint32_t unannouncedMaxBlock = 4096;
        constexpr uint32_t longestPiece = 8192;

        /** What the processor reports to every other format's host. */
        constexpr double tailSeconds = 2.0;

        // NaN stands for no tempo, so one atomic double can carry both cases. tempoOf lets only
        // finite positive tempos through, so the two cannot be confused.
        constexpr double noTempo = std::numeric_limits<double>::quiet_NaN();

        std::optional<double> tempoOf (const clap_event_transport_t* transport) noexcept
        {
            if (transport == nullptr || (transport->flags & CLAP_TRANSPORT_HAS_TEMPO) == 0)
                return std::nullopt;

            if (! std::isfinite (transport->tempo) || transport->tempo <= 0.0)
                return std::nullopt;

            return transport->tempo;
        }

        /** The last frame of `numSamples` at which any of the channels is loud (or not a number),
            searched from the end, so in sounding audio it stops at once; -1 when all are quiet. */
        long lastLoudFrame (const float* const* channels, int numChannels, uint32_t numSamples) noexcept
        {
            long lastLoud = -1;

            // Each channel is searched only down to the latest loud frame found so far: with 100
            // frames and channel 0 loud at 90, channel 1 is checked from 99 to 91. The negated
            // comparison makes NaN count as loud, as it fails every comparison.
            for (int ch = 0; ch < numChannels; ++ch)
                for (long i = (long) numSamples - 1; i > lastLoud; --i)
                    if (! (std::abs (channels[ch][i]) < EchoDecay::silenceThreshold))
                    {
                        lastLoud = i;
                        break;
                    }

            return lastLoud;
        }

        template <typename Event>
        Event eventFor (uint16_t type) noexcept
        {
            Event event {};
            event.header.size = sizeof (Event);
            event.header.time = 0;
            event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            event.header.type = type;
            event.header.flags = 0;
            return event;
        }
    } // namespace

    //==============================================================================
    PluginInstance::PluginInstance (const clap_plugin_t& pluginTemplate, const clap_host_t* host)
        : plugin (pluginTemplate),
          clapHost (host),
          publishedTempo (noTempo)
    {
        // The C callbacks find the object through this pointer, so the instance must stay at its
        // address for life.
        plugin.plugin_data = this;

        // The default as a parameter holds it, by way of its normalised value as in every format
        // (0.35 is held as the float next to it): the golden renders' defaults are these.
        for (size_t i = 0; i < shared.size(); ++i)
            shared[i].store (legalValue (parameterSpecs[i], parameterSpecs[i].defaultValue), std::memory_order_relaxed);
    }

    bool PluginInstance::init() noexcept
    {
        // Host extensions may be asked for from init on, not in the constructor.
        if (clapHost != nullptr && clapHost->get_extension != nullptr)
            hostParams = static_cast<const clap_host_params_t*> (clapHost->get_extension (clapHost, CLAP_EXT_PARAMS));

        return true;
    }

    bool PluginInstance::activate (double sampleRate, uint32_t maxFrames)
    {
        // Written as a negation so that NaN is refused as well.
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return false;

        // Everything that allocates or touches new memory happens here, never in process().
        rate = sampleRate;
        // An announced 512 gives 512, 100000 gives 8192 and 0 gives 4096. The result is at least
        // 1, without which the loop in process() could not advance.
        maxBlock = (int) (maxFrames > 0 ? std::min (maxFrames, longestPiece) : unannouncedMaxBlock);
        engine.prepare (rate, numChannels);

        for (auto& channel : scratch)
            channel.assign ((size_t) maxBlock, 0.0f);

        // Marks are cleared before the values are read: an edit landing in between is then copied
        // twice, while the reverse order could erase its mark and leave values stale.
        markedParameters.store (0);
        values = sharedValues();
        tempo.reset();
        // No piece has set a delay yet, so the sleep decision starts from the engine's full
        // capacity rather than from zero.
        delayInUse = (float) engine.getCapacity();
        quietFrames = 0;
        active = true;
        return true;
    }

    void PluginInstance::deactivate() noexcept
    {
        active = false;
    }

    // Parameters and tempo are kept. The quiet count restarts with the engine, so silence from
    // before the reset does not count towards sleep.
    void PluginInstance::reset() noexcept
    {
        engine.reset();
        quietFrames = 0;
    }

    //==============================================================================
    clap_process_status PluginInstance::process (const clap_process_t& process) noexcept
    {
        if (! active)
            return CLAP_PROCESS_ERROR;

        // The editor's changes come in first, so a host event in this block overrides them. The
        // transport's tempo holds from frame 0 until a transport event replaces it, and is taken
        // anew for each block.
        takeMarkedValues();
        sendEditorNews (process.out_events);
        tempo = tempoOf (process.transport);

        const auto buffers = buffersOf (process);
        const auto frames = process.frames_count;
        const auto* in = process.in_events;
        const uint32_t numEvents = in != nullptr ? in->size (in) : 0;
        uint32_t nextEvent = 0;

        // Measured before the engine writes over an input it shares memory with.
        const long lastLoudInput = lastLoudFrame (buffers.inputs.data(), buffers.numInputs, frames);

        const FlushDenormalsToZero flushDenormals;

        // Each event takes effect at its own frame: the block is cut where one is due, and each piece
        // plays with the values of its start, as a block does in every format.
        for (uint32_t done = 0; done < frames;)
        {
            // With 512 frames, a maxBlock of 256 and events at 100 and 400, the pieces run from 0
            // to 100, 100 to 356, 356 to 400 and 400 to 512.
            uint32_t until = frames;

            for (; nextEvent < numEvents; ++nextEvent)
            {
                const auto* event = in->get (in, nextEvent);

                if (event == nullptr)
                    continue;

                // Events due now or earlier are applied at once, so one that is late or out of
                // order is not lost. Only a later one ends the scan, which keeps until greater
                // than done and each piece at least one frame long.
                if (event->time > done)
                {
                    until = std::min (until, event->time);
                    break;
                }

                applyEvent (*event);
            }

            const auto length = std::min (until - done, (uint32_t) maxBlock);

            // Without usable outputs there is nothing to play, but the loop still walks the block
            // so that its events are applied.
            if (buffers.numOutputs > 0)
                processPiece (buffers, done, length);

            done += length;
        }

        // Events at or beyond the block's end still count, for the next block.
        for (; nextEvent < numEvents; ++nextEvent)
            if (const auto* event = in->get (in, nextEvent))
                applyEvent (*event);

        publishedTempo.store (tempo.value_or (noTempo), std::memory_order_relaxed);

        // A set bit tells the host that a channel holds one constant value and need not be read in
        // full, so stale bits could hide the audio just written.
        if (process.audio_outputs != nullptr)
            for (uint32_t port = 0; port < process.audio_outputs_count; ++port)
                process.audio_outputs[port].constant_mask = 0;

        return statusAfter (buffers, frames, lastLoudInput);
    }

    // Looks at the first port of each direction only. Inputs are counted up to the first null
    // channel, so the counted ones need no further check; outputs past the second are kept apart
    // to be silenced.
    PluginInstance::Buffers PluginInstance::buffersOf (const clap_process_t& process) noexcept
    {
        Buffers buffers;

        if (process.audio_inputs_count > 0 && process.audio_inputs != nullptr && process.audio_inputs[0].data32 != nullptr)
        {
            const auto& port = process.audio_inputs[0];

            while (buffers.numInputs < numChannels && (uint32_t) buffers.numInputs < port.channel_count
                   && port.data32[buffers.numInputs] != nullptr)
            {
                buffers.inputs[(size_t) buffers.numInputs] = port.data32[buffers.numInputs];
                ++buffers.numInputs;
            }
        }

        if (process.audio_outputs_count > 0 && process.audio_outputs != nullptr && process.audio_outputs[0].data32 != nullptr)
        {
            const auto& port = process.audio_outputs[0];

            // One missing output among the first two empties the whole set, inputs included;
            // process() then applies events but plays nothing.
            for (int ch = 0; ch < numChannels && (uint32_t) ch < port.channel_count; ++ch)
                if (port.data32[ch] == nullptr)
                    return {};

            buffers.numOutputs = (int) std::min (port.channel_count, (uint32_t) numChannels);

            for (int ch = 0; ch < buffers.numOutputs; ++ch)
                buffers.outputs[(size_t) ch] = port.data32[ch];

            if (port.channel_count > (uint32_t) numChannels)
            {
                buffers.extraOutputs = port.data32 + numChannels;
                buffers.numExtraOutputs = port.channel_count - (uint32_t) numChannels;
            }
        }

        return buffers;
    }

    void PluginInstance::processPiece (const Buffers& buffers, uint32_t offset, uint32_t length) noexcept
    {
        std::array<float*, numChannels> channels {};

        for (size_t ch = 0; ch < (size_t) buffers.numOutputs; ++ch)
            channels[ch] = buffers.outputs[ch] + offset;

        // Comes before the extra outputs are cleared, because an input may share its memory with
        // one of them.
        copyInputsToOutputs (buffers, offset, length);

        // A mono input feeds both lines, as in every format; no input at all is silence.
        fillChannelsWithoutInput (channels.data(), buffers.numInputs, buffers.numOutputs, (int) length);

        for (uint32_t ch = 0; ch < buffers.numExtraOutputs; ++ch)
            if (buffers.extraOutputs[ch] != nullptr)
                std::memset (buffers.extraOutputs[ch] + offset, 0, sizeof (float) * length);

        // Bypass is the host's bypass too: the input passes unchanged, the lines stay frozen.
        if (values.isBypassed())
            return;

        // Worked out anew for each piece, since an event may have changed the values or the tempo.
        // The delay is remembered for statusAfter(); under bypass the previous one stays.
        const auto settings = blockSettings (values, tempo, engine);
        delayInUse = settings.delaySamples;
        engine.process (channels.data(), buffers.numOutputs, (int) length, settings);
    }

    void PluginInstance::copyInputsToOutputs (const Buffers& buffers, uint32_t offset, uint32_t length) noexcept
    {
        const auto bytes = sizeof (float) * (size_t) length;
        const int numCopied = std::min (buffers.numInputs, buffers.numOutputs);
        bool crossed = false;

        // If input 0 is output 1 and input 1 is output 0, copying channel 0 directly would
        // overwrite input 1 before it is read.
        for (int i = 0; i < numCopied; ++i)
            for (int o = 0; o < buffers.numOutputs; ++o)
                crossed |= i != o && buffers.inputs[(size_t) i] == buffers.outputs[(size_t) o];

        // The engine works in place, in the outputs. An input that is another channel's output (a
        // host may hand them crossed) goes through a buffer of its own first.
        if (crossed)
        {
            // All inputs are saved before the first output is written, hence two loops. A piece is
            // at most maxBlock long, which is the size of each scratch channel.
            for (size_t ch = 0; ch < (size_t) numCopied; ++ch)
                std::memcpy (scratch[ch].data(), buffers.inputs[ch] + offset, bytes);

            for (size_t ch = 0; ch < (size_t) numCopied; ++ch)
                std::memcpy (buffers.outputs[ch] + offset, scratch[ch].data(), bytes);

            return;
        }

        // A channel already in place is skipped, as std::memcpy must not be given overlapping
        // memory.
        for (size_t ch = 0; ch < (size_t) numCopied; ++ch)
            if (buffers.outputs[ch] != buffers.inputs[ch])
                std::memcpy (buffers.outputs[ch] + offset, buffers.inputs[ch] + offset, bytes);
    }

    clap_process_status PluginInstance::statusAfter (const Buffers& buffers, uint32_t frames, long lastLoudInput) noexcept
    {
        // Asleep, the host stops calling until input or events arrive; the lines wait meanwhile, as
        // under bypass. So sleep only once the input is quiet and the echoes have died away.
        std::array<const float*, numChannels> outputs { buffers.outputs[0], buffers.outputs[1] };
        const long lastLoud = std::max (lastLoudInput, lastLoudFrame (outputs.data(), buffers.numOutputs, frames));
        // A loud sample restarts the count behind it: loud at frame 500 of 512 leaves 11 quiet
        // frames, and a fully quiet block of 512 after that makes 523.
        quietFrames = lastLoud < 0 ? quietFrames + frames : (int64_t) frames - 1 - lastLoud;

        // Under bypass or with mix at zero the echoes are not heard, so the wait is worked out for
        // a delay of 0.
        const bool echoAudible = ! values.isBypassed() && values.mix > 0.0f;
        const auto needed = EchoDecay::quietFramesNeeded (echoAudible ? (double) delayInUse : 0.0, rate);

        // The block must also be quiet from its first frame: the quiet end behind a loud sample
        // could otherwise reach the needed count by itself.
        return quietFrames >= needed && lastLoud < 0 ? CLAP_PROCESS_SLEEP : CLAP_PROCESS_CONTINUE;
    }

    //==============================================================================
    void PluginInstance::applyEvent (const clap_event_header_t& event) noexcept
    {
        // Type numbers have CLAP's meaning only in the core space; another space may use the same
        // ones for its own events.
        if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
            return;

        // The size is checked before the cast, so a shorter event is not read past its end.
        if (event.type == CLAP_EVENT_PARAM_VALUE && event.size >= sizeof (clap_event_param_value_t))
        {
            const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);

            if (const auto index = indexOf (change.param_id))
                if (const auto held = valueFromHost (*index, change.value))
                {
                    // The audio copy takes the value directly, so no mark is needed; shared gets
                    // it for getValue(), save() and the editor. Unknown ids and NaN have dropped
                    // out above.
                    values[*index] = *held;
                    shared[*index].store (*held, std::memory_order_relaxed);
                }
        }
        else if (event.type == CLAP_EVENT_TRANSPORT && event.size >= sizeof (clap_event_transport_t))
        {
            tempo = tempoOf (&reinterpret_cast<const clap_event_transport_t&> (event));
        }
    }

    void PluginInstance::applyEvents (const clap_input_events_t* in) noexcept
    {
        if (in == nullptr)
            return;

        const auto count = in->size (in);

        for (uint32_t i = 0; i < count; ++i)
            if (const auto* event = in->get (in, i))
                applyEvent (*event);
    }

    void PluginInstance::flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
    {
        takeMarkedValues();
        sendEditorNews (out);
        applyEvents (in);
    }

    void PluginInstance::takeMarkedValues() noexcept
    {
        if (markedParameters.load (std::memory_order_relaxed) == 0)
            return;

        // Reading and clearing in one step keeps a mark set just afterwards for the next call.
        // Acquire pairs with the release in setValue() and load(), so values stored before a mark
        // are visible here.
        const auto marked = markedParameters.exchange (0, std::memory_order_acquire);

        // Bit i stands for index i: marks of 20, binary 10100, copy parameters 2 and 4.
        for (size_t i = 0; i < shared.size(); ++i)
            if ((marked & (1u << i)) != 0)
                values[i] = shared[i].load (std::memory_order_relaxed);
    }

    void PluginInstance::sendEditorNews (const clap_output_events_t* out) noexcept
    {
        EditorQueue::Item item {};

        while (editorNews.pop (item))
        {
            // News is taken off the queue even with no list to send it to; otherwise it would pile
            // up until pushes fail, and reach the host late.
            if (out == nullptr || out->try_push == nullptr)
                continue;

            const auto id = clapIdOf (item.parameterIndex);

            if (item.kind == EditorQueue::Kind::value)
            {
                auto event = eventFor<clap_event_param_value_t> (CLAP_EVENT_PARAM_VALUE);
                event.param_id = id;
                // In CLAP -1 is the wildcard: the change is meant for the whole plug-in, not for
                // one note, port, channel or key.
                event.note_id = -1;
                event.port_index = event.channel = event.key = -1;
                event.value = item.value;
                out->try_push (out, &event.header);
            }
            else
            {
                auto event = eventFor<clap_event_param_gesture_t> (item.kind == EditorQueue::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                                                                : CLAP_EVENT_PARAM_GESTURE_END);
                event.param_id = id;
                out->try_push (out, &event.header);
            }
        }
    }

    //==============================================================================
    ParameterValues PluginInstance::sharedValues() const noexcept
    {
        ParameterValues current;

        for (size_t i = 0; i < shared.size(); ++i)
            current[i] = shared[i].load (std::memory_order_relaxed);

        return current;
    }

    bool PluginInstance::getValue (clap_id id, double& result) const noexcept
    {
        const auto index = indexOf (id);

        if (! index)
            return false;

        result = shared[*index].load (std::memory_order_relaxed);
        return true;
    }

    bool PluginInstance::save (const clap_ostream_t& stream) const
    {
        const auto text = StateFormat::write (sharedValues());

        for (size_t done = 0; done < text.size();)
        {
            // A host may take only part of the text: if it accepts 256 of 300 bytes, the next
            // round offers the other 44. A result of 0 counts as failure, or the loop might never
            // end.
            const auto written = stream.write (&stream, text.data() + done, text.size() - done);

            if (written <= 0)
                return false;

            done += (size_t) written;
        }

        return true;
    }

    bool PluginInstance::load (const clap_istream_t& stream)
    {
        // All of it first: a stream that fails halfway changes nothing.
        std::string text;
        char chunk[4096];

        for (;;)
        {
            const auto read = stream.read (&stream, chunk, sizeof (chunk));

            if (read < 0)
                return false;

            if (read == 0)
                break;

            text.append (chunk, (size_t) std::min<int64_t> (read, (int64_t) sizeof (chunk)));

            // Checked after each chunk, so an endless stream is given up at most one chunk beyond
            // the limit.
            if (text.size() > StateFormat::maxSize)
                return false;
        }

        const auto loaded = StateFormat::read (text, sharedValues());

        if (! loaded)
            return false;

        auto newValues = *loaded;

        for (size_t i = 0; i < shared.size(); ++i)
            shared[i].store (newValues[i], std::memory_order_relaxed);

        // Marks every parameter: with seven this is 128 - 1 = 127, bits 0 to 6. It follows the
        // stores, so a thread that takes the marks also sees the new values.
        markedParameters.fetch_or ((1u << numParameters) - 1, std::memory_order_release);

        // The host answers this by reading the values again through getValue(), so shared has to
        // be up to date by now.
        if (hostParams != nullptr && hostParams->rescan != nullptr)
            hostParams->rescan (clapHost, CLAP_PARAM_RESCAN_VALUES);

        return true;
    }

    uint32_t PluginInstance::tailFrames() const noexcept
    {
        // At 44100 Hz this gives 88200 frames; a fraction is rounded up so that the tail is not
        // cut short.
        return (uint32_t) std::ceil (tailSeconds * rate);
    }

    //==============================================================================
    float PluginInstance::value (size_t parameterIndex) const noexcept
    {
        return parameterIndex < shared.size() ? shared[parameterIndex].load (std::memory_order_relaxed) : 0.0f;
    }

    void PluginInstance::beginGesture (size_t parameterIndex) noexcept
    {
        if (parameterIndex < numParameters)
            tellHost (EditorQueue::Kind::gestureBegin, parameterIndex, 0.0f);
    }

    void PluginInstance::setValue (size_t parameterIndex, float plain) noexcept
    {
        if (parameterIndex >= numParameters)
            return;

        // The same limits apply as for a host's value, and the held result is what both the audio
        // and the host receive. NaN is dropped without a word to either.
        const auto held = valueFromHost (parameterIndex, plain);

        if (! held)
            return;

        // Value first, then its mark, then the request to the host: whichever flush or block
        // follows finds the value ready.
        shared[parameterIndex].store (*held, std::memory_order_relaxed);
        markedParameters.fetch_or (1u << parameterIndex, std::memory_order_release);
        tellHost (EditorQueue::Kind::value, parameterIndex, *held);
    }

    void PluginInstance::endGesture (size_t parameterIndex) noexcept
    {
        if (parameterIndex < numParameters)
            tellHost (EditorQueue::Kind::gestureEnd, parameterIndex, 0.0f);
    }

    void PluginInstance::tellHost (EditorQueue::Kind kind, size_t parameterIndex, float newValue) noexcept
    {
        // The index fits in a byte because the callers have checked it against numParameters. The
        // result of push is not needed: shared already holds the value, so a full queue costs only
        // the host's news.
        editorNews.push ({ kind, (uint8_t) parameterIndex, newValue });

        // Always asked for, processing or not: a host that put the plug-in to sleep calls process()
        // again only when asked, and a gesture must not wait for the next sound.
        if (hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (clapHost);
        else if (clapHost != nullptr && clapHost->request_process != nullptr)
            clapHost->request_process (clapHost);
    }

    std::optional<double> PluginInstance::hostTempo() const noexcept
    {
        // Turns the NaN back into an empty result, which is also the answer before the first
        // block.
        const auto bpm = publishedTempo.load (std::memory_order_relaxed);
        return std::isnan (bpm) ? std::nullopt : std::optional<double> (bpm);
    }
} // namespace halvortine::clap
