// The LV2 plug-in: the core's engine behind plain LV2 ports, with nothing but the C and C++ runtime
// under it, so a headless host (an effect box, a render server) loads it without any GUI library.
// Control ports carry the seven parameters (so every host can show, automate, save and script
// them), an lv2:enabled port the host's bypass, an atom port the host's tempo, and one output port
// the tempo back to the editor.

#include "Ports.h"

#include "core/BlockSettings.h"
#include "core/DelayEngine.h"
#include "core/FlushDenormalsToZero.h"
#include "core/Parameters.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace halvortine::lv2
{
    namespace
    {
        /** The piece length when the host announces no maximum, and the longest piece ever:
            longer blocks are cut into pieces, so the engine never gets more than it was
            prepared for and a huge announced maximum costs no memory. */
        constexpr int unannouncedMaxBlock = 4096;
        constexpr int longestPiece = 8192;

        constexpr int numChannels = 2;

        //==============================================================================
        /** One parameter's control port and what the plug-in last heard from it. */
        struct ParameterPort
        {
            const float* port = nullptr;
            uint32_t lastBits = 0;
            bool heard = false;
        };

        uint32_t bitsOf (float value) noexcept
        {
            uint32_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            return bits;
        }

        //==============================================================================
        class PluginInstance
        {
        public:
            PluginInstance (double sampleRate, const LV2_Feature* const* features)
                : rate (sampleRate)
            {
                const LV2_Options_Option* options = nullptr;

                // Nothing is required: without a URID map the plug-in just hears no tempo (lv2apply
                // gives no features at all), without options it cuts blocks into its own pieces.
                lv2_features_query (features,
                                    LV2_URID__map, &map, false,
                                    LV2_OPTIONS__options, &options, false,
                                    nullptr);

                if (map != nullptr)
                {
                    uris.atomBlank = map->map (map->handle, LV2_ATOM__Blank);
                    uris.atomObject = map->map (map->handle, LV2_ATOM__Object);
                    uris.atomFloat = map->map (map->handle, LV2_ATOM__Float);
                    uris.atomDouble = map->map (map->handle, LV2_ATOM__Double);
                    uris.atomInt = map->map (map->handle, LV2_ATOM__Int);
                    uris.atomLong = map->map (map->handle, LV2_ATOM__Long);
                    uris.timePosition = map->map (map->handle, LV2_TIME__Position);
                    uris.timeBeatsPerMinute = map->map (map->handle, LV2_TIME__beatsPerMinute);
                    readBlockLength (options);
                }
            }

            void connect (uint32_t port, void* data) noexcept
            {
                if (Port::isParameter (port))
                    parameterPorts[Port::parameterIndexOf (port)].port = static_cast<const float*> (data);
                else if (port == Port::audioInLeft || port == Port::audioInRight)
                    inputs[port - Port::audioInLeft] = static_cast<const float*> (data);
                else if (port == Port::audioOutLeft || port == Port::audioOutRight)
                    outputs[port - Port::audioOutLeft] = static_cast<float*> (data);
                else if (port == Port::enabled)
                    enabledPort = static_cast<const float*> (data);
                else if (port == Port::events)
                    eventsPort = static_cast<const LV2_Atom_Sequence*> (data);
                else if (port == Port::hostTempo)
                    hostTempoPort = static_cast<float*> (data);
            }

            void activate()
            {
                // Everything that allocates or touches new memory happens here, never in run().
                engine.prepare (rate, numChannels);

                for (auto& channel : crossedChannels)
                    channel.assign ((size_t) maxBlock, 0.0f);

                hostBpm = 0.0;

                for (auto& p : parameterPorts)
                    p.heard = false;
            }

            void run (uint32_t numFrames) noexcept
            {
                readEvents();
                readParameterPorts();
                readEnabledPort();

                if (hostTempoPort != nullptr)
                    *hostTempoPort = (float) hostBpm;

                for (auto* channel : inputs)
                    if (channel == nullptr)
                        return;

                for (auto* channel : outputs)
                    if (channel == nullptr)
                        return;

                for (uint32_t done = 0; done < numFrames;)
                {
                    const auto length = std::min ((uint32_t) maxBlock, numFrames - done);
                    processPiece (done, (int) length);
                    done += length;
                }
            }

        private:
            struct Uris
            {
                LV2_URID atomBlank = 0, atomObject = 0, atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0;
                LV2_URID timePosition = 0, timeBeatsPerMinute = 0;
            };

            void readBlockLength (const LV2_Options_Option* options)
            {
                if (options == nullptr)
                    return;

                const auto maxLength = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
                const auto intType = map->map (map->handle, LV2_ATOM__Int);

                for (auto* option = options; option->key != 0; ++option)
                    if (option->key == maxLength && option->type == intType && option->size == sizeof (int32_t))
                        if (const auto length = *static_cast<const int32_t*> (option->value); length > 0)
                            maxBlock = std::min ((int) length, longestPiece);
            }

            /** A number atom of any of the types hosts use for time:beatsPerMinute. */
            std::optional<double> numberIn (const LV2_Atom* atom) const noexcept
            {
                if (atom == nullptr)
                    return std::nullopt;
                if (atom->type == uris.atomFloat)
                    return ((const LV2_Atom_Float*) atom)->body;
                if (atom->type == uris.atomDouble)
                    return ((const LV2_Atom_Double*) atom)->body;
                if (atom->type == uris.atomInt)
                    return ((const LV2_Atom_Int*) atom)->body;
                if (atom->type == uris.atomLong)
                    return (double) ((const LV2_Atom_Long*) atom)->body;
                return std::nullopt;
            }

            void readEvents() noexcept
            {
                if (eventsPort == nullptr || map == nullptr)
                    return;

                // The block plays at the tempo of the last position the host sent in it.
                LV2_ATOM_SEQUENCE_FOREACH (eventsPort, event)
                {
                    if (event->body.type != uris.atomObject && event->body.type != uris.atomBlank)
                        continue;

                    const auto* object = (const LV2_Atom_Object*) &event->body;

                    if (object->body.otype != uris.timePosition)
                        continue;

                    const LV2_Atom* bpm = nullptr;
                    lv2_atom_object_get (object, uris.timeBeatsPerMinute, &bpm, 0);

                    if (const auto tempo = numberIn (bpm); tempo && std::isfinite (*tempo) && *tempo > 0.0)
                        hostBpm = *tempo;
                }
            }

            void readParameterPorts() noexcept
            {
                // Only a port that moved since the last block reaches the parameter, so nothing the
                // host did not change is ever written over. NaN is no value: the last one stays.
                for (size_t i = 0; i < parameterPorts.size(); ++i)
                {
                    auto& p = parameterPorts[i];

                    if (p.port == nullptr)
                        continue;

                    const float value = *p.port;
                    const auto bits = bitsOf (value);

                    if (p.heard && bits == p.lastBits)
                        continue;

                    p.heard = true;
                    p.lastBits = bits;

                    if (! std::isnan (value))
                        values[i] = legalValue (parameterSpecs[i], value);
                }
            }

            void readEnabledPort() noexcept
            {
                if (enabledPort == nullptr)
                    return;

                if (const float value = *enabledPort; ! std::isnan (value))
                    enabled = value > 0.5f;
            }

            void processPiece (uint32_t offset, int length) noexcept
            {
                std::array<float*, numChannels> channels {};

                for (size_t ch = 0; ch < channels.size(); ++ch)
                    channels[ch] = outputs[ch] + offset;

                copyInputToOutput (offset, length);

                // The host's bypass and ours alike: the input passes unchanged, the lines stay frozen.
                if (! enabled || values.isBypassed())
                    return;

                const FlushDenormalsToZero flushDenormals;
                const auto tempo = hostBpm > 0.0 ? std::optional<double> (hostBpm) : std::nullopt;
                engine.process (channels.data(), numChannels, length, blockSettings (values, tempo, engine));
            }

            /** The engine works in place, in the output buffers. An input that is the other side's
                output (a host may connect them crossed) goes through a buffer of its own first. */
            void copyInputToOutput (uint32_t offset, int length) noexcept
            {
                const auto bytes = sizeof (float) * (size_t) length;
                const bool crossed = inputs[0] == outputs[1] || inputs[1] == outputs[0];

                if (crossed)
                {
                    for (int ch = 0; ch < numChannels; ++ch)
                        std::memcpy (crossedChannels[(size_t) ch].data(), inputs[(size_t) ch] + offset, bytes);

                    for (int ch = 0; ch < numChannels; ++ch)
                        std::memcpy (outputs[(size_t) ch] + offset, crossedChannels[(size_t) ch].data(), bytes);

                    return;
                }

                for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
                    if (outputs[ch] != inputs[ch])
                        std::memcpy (outputs[ch] + offset, inputs[ch] + offset, bytes);
            }

            const double rate;
            int maxBlock = unannouncedMaxBlock;

            LV2_URID_Map* map = nullptr;
            Uris uris;

            DelayEngine engine;
            ParameterValues values;
            double hostBpm = 0.0;
            std::array<std::vector<float>, numChannels> crossedChannels;

            std::array<ParameterPort, Port::numParameters> parameterPorts;
            std::array<const float*, numChannels> inputs {};
            std::array<float*, numChannels> outputs {};
            const float* enabledPort = nullptr;
            const LV2_Atom_Sequence* eventsPort = nullptr;
            float* hostTempoPort = nullptr;
            bool enabled = true;
        };

        //==============================================================================
        LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
        {
            return new (std::nothrow) PluginInstance (sampleRate, features);
        }

        void connectPort (LV2_Handle instance, uint32_t port, void* data)
        {
            static_cast<PluginInstance*> (instance)->connect (port, data);
        }

        void activate (LV2_Handle instance)
        {
            static_cast<PluginInstance*> (instance)->activate();
        }

        void run (LV2_Handle instance, uint32_t numFrames)
        {
            static_cast<PluginInstance*> (instance)->run (numFrames);
        }

        void deactivate (LV2_Handle) {}

        void cleanup (LV2_Handle instance)
        {
            delete static_cast<PluginInstance*> (instance);
        }

        const void* extensionData (const char*) { return nullptr; }
    } // namespace
} // namespace halvortine::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    using namespace halvortine::lv2;

    static const LV2_Descriptor descriptor {
        HALVORTINE_LV2_URI,
        instantiate,
        connectPort,
        activate,
        run,
        deactivate,
        cleanup,
        extensionData
    };

    return index == 0 ? &descriptor : nullptr;
}
