// The LV2 UI: Halvortine's editor embedded in the host's window. It talks to the plug-in only
// through the host, as LV2 asks: the editor works on a processor of its own that never plays,
// whose parameters mirror the control ports. A knob turned writes its port (with touch around a
// drag, so hosts record automation); a port the host moves moves the knob.

#include "Ports.h"

#include "embedding/EmbeddedEditor.h"
#include "plugin/PluginProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/logger.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace halvortine::lv2
{
    namespace
    {
        // Protocol 0 is LV2's plain-float port protocol: the buffer holds exactly one float. Both
        // directions use it, the check on incoming events and the writes to the host.
        constexpr uint32_t floatProtocol = 0;

        /** The host's ui:scaleFactor among its options (jalv and Ardour give it), as a float. */
        struct ScaleOption
        {
            LV2_URID scaleFactor = 0, atomFloat = 0;

            explicit ScaleOption (LV2_URID_Map* map)
            {
                if (map != nullptr)
                {
                    scaleFactor = map->map (map->handle, LV2_UI__scaleFactor);
                    atomFloat = map->map (map->handle, LV2_ATOM__Float);
                }
            }

            /** The scale `option` sets, if it is the scale factor. */
            std::optional<double> read (const LV2_Options_Option& option) const
            {
                if (scaleFactor == 0 || option.key != scaleFactor || option.type != atomFloat || option.size != sizeof (float)
                    || option.value == nullptr)
                    return std::nullopt;

                return *static_cast<const float*> (option.value);
            }
        };

        class EditorUI : private juce::AudioProcessorListener
        {
        public:
            EditorUI (LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget parent,
                      const LV2UI_Touch* touchFeature, const LV2UI_Resize* resizeFeature, const ScaleOption& scaleOptionToRead,
                      double scale)
                : write (writeFunction),
                  hostController (controller),
                  touch (touchFeature),
                  resize (resizeFeature),
                  scaleOption (scaleOptionToRead)
            {
                mirror.addListener (this);
                editor = std::make_unique<embedding::EmbeddedEditor> (mirror, parent, scale);
                tellHostTheSize();
            }

            ~EditorUI() override
            {
                // The editor goes while the listener is still attached, so a gesture its controls
                // end on closing can still reach the host.
                editor.reset();
                mirror.removeListener (this);
            }

            LV2UI_Widget widget() const { return editor->nativeWindow(); }

            /** The host changed an option while the editor is open: a new scale resizes it. */
            uint32_t setOptions (const LV2_Options_Option* options)
            {
                for (auto* option = options; option != nullptr && option->key != 0; ++option)
                    if (const auto scale = scaleOption.read (*option))
                    {
                        editor->setScale (*scale);
                        tellHostTheSize();
                    }

                return LV2_OPTIONS_SUCCESS;
            }

            /** The host gave the editor's window a size of its own choosing. */
            void setWindowSize (int width, int height) { editor->setWindowSize (width, height); }

            /** A port the host moved (automation, a preset, its own controls, or our own write coming
                back). The knob follows, unless the user is dragging it right now. */
            void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
            {
                if (format != floatProtocol || size != sizeof (float) || buffer == nullptr)
                    return;

                const float value = *static_cast<const float*> (buffer);

                if (std::isnan (value))
                    return;

                // The tempo port is no parameter, so it must be handled before the parameter check
                // below, which would drop it.
                if (port == Port::hostTempo)
                {
                    // The plug-in sends 0 until it has heard a tempo: 120 is published as 120,
                    // while 0 becomes "no tempo".
                    mirror.setPublishedTempo (value > 0.0f ? std::optional<double> (value) : std::nullopt);
                    return;
                }

                // The order matters: only a parameter port gives an index that fits gestures. A
                // value arriving during a drag is dropped, not kept for later.
                if (! Port::isParameter (port) || gestures[Port::parameterIndexOf (port)])
                    return;

                auto* parameter = parameterAt (Port::parameterIndexOf (port));
                const float normalised = parameter->convertTo0to1 (value);

                // Our own write coming back, or a value the knob already shows: the very same
                // number, bit for bit, moves nothing.
                const float current = parameter->getValue();

                if (std::memcmp (&normalised, &current, sizeof (float)) == 0)
                    return;

                // setValueNotifyingHost() calls our own listener before it returns. With the flag
                // set, that call writes nothing, so the host's value does not echo back to its
                // port. The flag resets on leaving the scope.
                const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
                parameter->setValueNotifyingHost (normalised);
            }

            void idle() { editor->idle(); }

        private:
            juce::RangedAudioParameter* parameterAt (size_t index) const
            {
                // Relies on the processor holding its parameters in port order, each of them a
                // RangedAudioParameter; the cast does not check.
                return static_cast<juce::RangedAudioParameter*> (mirror.getParameters()[(int) index]);
            }

            void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float normalised) override
            {
                if (applyingHostValue || ! juce::isPositiveAndBelow (index, (int) Port::numParameters))
                    return;

                // Ports carry plain values: milliseconds, hertz, the note's index, 0 or 1.
                const float plain = parameterAt ((size_t) index)->convertFrom0to1 (normalised);
                write (hostController, Port::forParameter ((size_t) index), sizeof (float), floatProtocol, &plain);
            }

            void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { setGesture (index, true); }
            void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { setGesture (index, false); }
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

            void setGesture (int index, bool active)
            {
                if (! juce::isPositiveAndBelow (index, (int) Port::numParameters))
                    return;

                // Set before the host is told, so if it answers the touch at once with a port
                // event, portEvent() already sees the new state.
                gestures[(size_t) index] = active;

                if (touch != nullptr)
                    touch->touch (touch->handle, Port::forParameter ((size_t) index), active);
            }

            void tellHostTheSize()
            {
                if (resize != nullptr)
                    resize->ui_resize (resize->handle, editor->getWidth(), editor->getHeight());
            }

            // First: JUCE's loop moves to the host's UI thread before the mirror's timers exist.
            juce::SharedResourcePointer<embedding::HostDrivenLoop> loop;

            LV2UI_Write_Function write;
            LV2UI_Controller hostController;
            const LV2UI_Touch* touch;
            const LV2UI_Resize* resize;
            ScaleOption scaleOption;

            HalvortineAudioProcessor mirror;
            std::unique_ptr<embedding::EmbeddedEditor> editor;

            std::array<bool, Port::numParameters> gestures {};
            bool applyingHostValue = false;
        };

        //==============================================================================
        LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function writeFunction,
                                  LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
        {
            LV2UI_Widget parent = nullptr;
            const LV2UI_Touch* touch = nullptr;
            const LV2UI_Resize* resize = nullptr;
            LV2_URID_Map* map = nullptr;
            LV2_Log_Log* log = nullptr;
            const LV2_Options_Option* options = nullptr;

            const char* missing = lv2_features_query (features,
                                                      LV2_UI__parent, &parent, true,
                                                      LV2_UI__touch, &touch, false,
                                                      LV2_UI__resize, &resize, false,
                                                      LV2_URID__map, &map, false,
                                                      LV2_LOG__log, &log, false,
                                                      LV2_OPTIONS__options, &options, false,
                                                      nullptr);

            if (missing != nullptr)
            {
                LV2_Log_Logger logger {};
                lv2_log_logger_init (&logger, map, log);
                lv2_log_error (&logger, "Halvortine: the host did not give the editor <%s>, which it needs to open\n", missing);
                return nullptr;
            }

            juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;

            // The host's scale (its own, or the desktop's): 1 where it gives none.
            const ScaleOption scaleOption (map);
            double scale = 1.0;

            for (auto* option = options; option != nullptr && option->key != 0; ++option)
                if (const auto given = scaleOption.read (*option))
                    scale = *given;

            auto* ui = new EditorUI (writeFunction, controller, parent, touch, resize, scaleOption, scale);
            *widget = ui->widget();
            return ui;
        }

        void cleanup (LV2UI_Handle ui)
        {
            delete static_cast<EditorUI*> (ui);
        }

        void portEvent (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        {
            static_cast<EditorUI*> (ui)->portEvent (port, size, format, buffer);
        }

        int idle (LV2UI_Handle ui)
        {
            static_cast<EditorUI*> (ui)->idle();
            // Zero tells the host the UI is still open; any other value would end the idle calls.
            return 0;
        }

        uint32_t getOptions (LV2UI_Handle, LV2_Options_Option*)
        {
            return LV2_OPTIONS_ERR_UNKNOWN;
        }

        uint32_t setOptions (LV2UI_Handle ui, const LV2_Options_Option* options)
        {
            return static_cast<EditorUI*> (ui)->setOptions (options);
        }

        int resizeWindow (LV2UI_Feature_Handle ui, int width, int height)
        {
            static_cast<EditorUI*> (ui)->setWindowSize (width, height);
            return 0;
        }

        const void* extensionData (const char* uri)
        {
            static const LV2UI_Idle_Interface idleInterface { idle };
            static const LV2_Options_Interface optionsInterface { getOptions, setOptions };
            static const LV2UI_Resize resizeInterface { nullptr, resizeWindow };

            if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                return &idleInterface;

            if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
                return &optionsInterface;

            // The host resizing the editor's window tells it through the same interface it gives us.
            if (std::strcmp (uri, LV2_UI__resize) == 0)
                return &resizeInterface;

            return nullptr;
        }
    } // namespace
} // namespace halvortine::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    using namespace halvortine::lv2;

    static const LV2UI_Descriptor descriptor {
        HALVORTINE_LV2_UI_URI,
        instantiate,
        cleanup,
        portEvent,
        extensionData
    };

    // Hosts count up from 0 until they get null, so index 1 ends the search after this single UI.
    return index == 0 ? &descriptor : nullptr;
}
