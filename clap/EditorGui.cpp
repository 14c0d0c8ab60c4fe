// The CLAP plug-in's editor: Halvortine's editor embedded in the host's window through CLAP's gui
// extension, its loop turned by the host's timer-support. Like the LV2 UI it works on a processor
// of its own that never plays, whose parameters mirror the instance's (EditorLink): a knob turned
// goes to the instance as a gesture, so hosts record automation; a value the host moves (automation,
// a state load) moves the knob on the next timer tick.

#include "EditorLink.h"

#include "embedding/EmbeddedEditor.h"
#include "plugin/PluginProcessor.h"

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace halvortine::clap
{
    namespace
    {
        /** How often the host turns the editor's loop: about a display frame. */
        constexpr uint32_t timerPeriodMs = 16;

#if defined(_WIN32)
        constexpr const char* windowApi = CLAP_WINDOW_API_WIN32;
#else
        constexpr const char* windowApi = CLAP_WINDOW_API_X11;
#endif

        // The union member read here has to be the one windowApi names on this platform;
        // setParent() compares the window's api string before calling. An X11 window is an integer
        // id, so it travels inside the pointer's bits and must not be dereferenced.
        void* nativeWindowOf (const clap_window_t& window)
        {
#if defined(_WIN32)
            return window.win32;
#else
            return reinterpret_cast<void*> (window.x11);
#endif
        }

        //==============================================================================
        /** One instance's open editor: from the host's create() to its destroy(). */
        class EditorState : public EditorAttachment,
                            private juce::AudioProcessorListener
        {
        public:
            // The order of these steps matters: the mirror takes the instance's values before the
            // editor is built over it, so the editor opens on the current settings. The timer is
            // registered last, when everything onTimer() touches exists.
            EditorState (EditorLink& linkToUse, const clap_plugin_t* pluginToUse, const clap_host_timer_support_t& timers)
                : link (linkToUse),
                  plugin (pluginToUse),
                  hostTimers (timers)
            {
                followInstance();
                mirror.addListener (this);
                editor = std::make_unique<embedding::EmbeddedEditor> (mirror, nullptr, scale);
                hostTimers.register_timer (link.host(), timerPeriodMs, &timerId);
            }

            ~EditorState() override
            {
                // An id still at CLAP_INVALID_ID means there is no timer to give back. Otherwise
                // the timer goes first, so that no tick is asked for while the editor is being
                // taken down.
                if (timerId != CLAP_INVALID_ID)
                    hostTimers.unregister_timer (link.host(), timerId);

                // The editor refers to the mirror, so it goes while the mirror is still whole; the
                // listener stays registered until then, and a change made by the closing editor
                // still reaches the link.
                editor.reset();
                mirror.removeListener (this);
            }

            bool setScale (double newScale)
            {
                // Kept here as well as in the editor, because adjust() works out its answer from
                // this value.
                scale = newScale;
                editor->setScale (newScale);
                return true;
            }

            void size (uint32_t& width, uint32_t& height) const
            {
                width = (uint32_t) editor->getWidth();
                height = (uint32_t) editor->getHeight();
            }

            /** The size the editor takes for the one a host proposes: its own at the scale in use. */
            void adjust (uint32_t& width, uint32_t& height) const
            {
                const auto own = editor->sizeAtScale (scale);
                width = (uint32_t) own.getWidth();
                height = (uint32_t) own.getHeight();
            }

            bool setSize (uint32_t width, uint32_t height)
            {
                editor->setWindowSize ((int) width, (int) height);
                return true;
            }

            bool setParent (const clap_window_t& window)
            {
                // The api string says which member of the window's union is valid, so a missing or
                // different one is refused before the union is read.
                if (window.api == nullptr || std::strcmp (window.api, windowApi) != 0)
                    return false;

                editor->attachTo (nativeWindowOf (window));
                return true;
            }

            void setVisible (bool visible) { editor->setVisible (visible); }

            // The host passes the id of the timer that fired; any id but this editor's own is
            // ignored. Values are fetched before the loop is turned, so that turn already works
            // with them.
            void onTimer (clap_id id)
            {
                if (id != timerId)
                    return;

                followInstance();
                editor->idle();
            }

        private:
            // The cast is unchecked: it relies on each of the mirror's parameters being a
            // RangedAudioParameter. The index is also used for the link and for gestures, so all
            // three must keep the same parameter order.
            juce::RangedAudioParameter* parameterAt (size_t index) const
            {
                return static_cast<juce::RangedAudioParameter*> (mirror.getParameters()[(int) index]);
            }

            /** The instance's values (automation, state loads, other editors) into the mirror, except
                a parameter the user is dragging right now. */
            void followInstance()
            {
                // setValueNotifyingHost() calls this object's own listener before it returns. The
                // flag makes audioProcessorParameterChanged() leave early; without it, each value
                // read from the instance would go back to it as a gesture of the user's. The
                // setter restores the flag on every way out.
                const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);

                for (size_t i = 0; i < gestures.size(); ++i)
                {
                    if (gestures[i])
                        continue;

                    auto* parameter = parameterAt (i);
                    // The link deals in plain values, JUCE's parameters in 0 to 1. On a linear
                    // range of 0 to 200, for example, a link value of 50 becomes 0.25 here, and
                    // audioProcessorParameterChanged() turns 0.25 back into 50.
                    const float normalised = parameter->convertTo0to1 (link.value (i));

                    const float shown = parameter->getValue();

                    // The very same number, bit for bit, moves nothing: no repaint every tick.
                    if (std::memcmp (&normalised, &shown, sizeof (float)) != 0)
                        parameter->setValueNotifyingHost (normalised);
                }

                const auto tempo = link.hostTempo();
                // A tempo of 120 is passed on as it is; a missing, zero or negative one is
                // published as no tempo at all.
                mirror.setPublishedTempo (tempo.has_value() && *tempo > 0.0 ? tempo : std::nullopt);
            }

            // Carries a change made in the editor to the instance. During a drag, setGesture() has
            // already begun the gesture, so only the value is sent, however many times it changes.
            // A lone click on a switch sends begin, value and end from here, in that order.
            void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float normalised) override
            {
                if (applyingHostValue || ! juce::isPositiveAndBelow (index, (int) gestures.size()))
                    return;

                // A click on a switch or a menu choice comes without a gesture: it is one of its own.
                const bool inGesture = gestures[(size_t) index];

                if (! inGesture)
                    link.beginGesture ((size_t) index);

                link.setValue ((size_t) index, parameterAt ((size_t) index)->convertFrom0to1 (normalised));

                if (! inGesture)
                    link.endGesture ((size_t) index);
            }

            void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { setGesture (index, true); }
            void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { setGesture (index, false); }
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

            // Forwards only real changes of state: a second begin, or an end without a begin, is
            // dropped, so the link sees begins and ends in pairs. The flag also stops
            // followInstance() from overwriting the parameter while it is held.
            void setGesture (int index, bool active)
            {
                if (! juce::isPositiveAndBelow (index, (int) gestures.size()) || gestures[(size_t) index] == active)
                    return;

                gestures[(size_t) index] = active;

                if (active)
                    link.beginGesture ((size_t) index);
                else
                    link.endGesture ((size_t) index);
            }

            // The link owns this object through its attachment, so the reference holds for as long
            // as the editor is open.
            EditorLink& link;
            const clap_plugin_t* plugin;
            const clap_host_timer_support_t& hostTimers;
            clap_id timerId = CLAP_INVALID_ID;
            double scale = 1.0;

            // First: JUCE's loop moves to the host's main thread before the mirror's timers exist.
            juce::SharedResourcePointer<embedding::HostDrivenLoop> loop;
            HalvortineAudioProcessor mirror;
            // Declared after the mirror it is built on, so that members destroyed in reverse order
            // would also take the editor first.
            std::unique_ptr<embedding::EmbeddedEditor> editor;

            // One flag per parameter, in parameter order, true from the beginning of a gesture to
            // its end.
            std::array<bool, ParameterIDs::all.size()> gestures {};
            // True only while followInstance() is writing to the mirror; it separates the host's
            // changes from the user's.
            bool applyingHostValue = false;
        };

        // Null when the plug-in has no link or no editor is open, since a dynamic_cast of a null
        // attachment gives null. The callbacks below rely on this to answer a host that calls them
        // before create() or after destroy().
        EditorState* stateOf (const clap_plugin_t* plugin)
        {
            auto* link = editorLinkOf (plugin);
            return link != nullptr ? dynamic_cast<EditorState*> (link->attachment.get()) : nullptr;
        }

        // Null when there is no host or the host does not offer timers; create() refuses to open
        // an editor in both cases.
        const clap_host_timer_support_t* hostTimersOf (const EditorLink& link)
        {
            auto* host = link.host();
            return host != nullptr ? static_cast<const clap_host_timer_support_t*> (host->get_extension (host, CLAP_EXT_TIMER_SUPPORT))
                                   : nullptr;
        }

        //==============================================================================
        bool isApiSupported (const clap_plugin_t*, const char* api, bool isFloating)
        {
            // Embedded only: a floating window would need a window manager's care of our own.
            return api != nullptr && std::strcmp (api, windowApi) == 0 && ! isFloating;
        }

        bool getPreferredApi (const clap_plugin_t*, const char** api, bool* isFloating)
        {
            *api = windowApi;
            *isFloating = false;
            return true;
        }

        bool create (const clap_plugin_t* plugin, const char* api, bool isFloating)
        {
            auto* link = editorLinkOf (plugin);

            // One editor per instance: a second create() without a destroy() in between fails and
            // leaves the open editor alone.
            if (link == nullptr || ! isApiSupported (plugin, api, isFloating) || link->attachment != nullptr)
                return false;

            // The loop is the host's to turn: without its timers the editor would never move.
            auto* timers = hostTimersOf (*link);

            // Both functions are required up front because EditorState calls them without
            // checking, one in its constructor and the other in its destructor.
            if (timers == nullptr || timers->register_timer == nullptr || timers->unregister_timer == nullptr)
                return false;

            // This is a static of JUCE's, not a setting of one processor, so it is set before
            // EditorState builds the mirror and the editor, and any code that asks during their
            // construction gets this answer.
            juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
            link->attachment = std::make_unique<EditorState> (*link, plugin, *timers);
            return true;
        }

        // Closing goes through EditorState's destructor, which stops the timer. With no editor
        // open this does nothing, and afterwards create() can succeed again.
        void destroy (const clap_plugin_t* plugin)
        {
            if (auto* link = editorLinkOf (plugin))
                link->attachment.reset();
        }

        bool setScale (const clap_plugin_t* plugin, double scale)
        {
            auto* state = stateOf (plugin);
            // The checks run from left to right: without an editor, or for a scale that is
            // infinite, not a number, zero or negative, the call fails and the scale in use stays.
            // A scale of 1.5 goes through.
            return state != nullptr && std::isfinite (scale) && scale > 0.0 && state->setScale (scale);
        }

        bool getSize (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
        {
            auto* state = stateOf (plugin);

            if (state == nullptr)
                return false;

            state->size (*width, *height);
            return true;
        }

        // The answer agrees with getResizeHints(), which turns down both directions.
        bool canResize (const clap_plugin_t*) { return false; }

        bool getResizeHints (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints)
        {
            auto* state = stateOf (plugin);

            if (state == nullptr || hints == nullptr)
                return false;

            // Fixed in size; a host that scales its window anyway keeps the editor's proportions.
            uint32_t width = 0, height = 0;
            // The ratio is the editor's present size, not a reduced fraction: an editor of 900 by
            // 600 reports 900 and 600, which a host reads as 3 to 2.
            state->size (width, height);
            hints->can_resize_horizontally = false;
            hints->can_resize_vertically = false;
            hints->preserve_aspect_ratio = true;
            hints->aspect_ratio_width = width;
            hints->aspect_ratio_height = height;
            return true;
        }

        bool adjustSize (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
        {
            auto* state = stateOf (plugin);

            if (state == nullptr)
                return false;

            state->adjust (*width, *height);
            return true;
        }

        bool setSize (const clap_plugin_t* plugin, uint32_t width, uint32_t height)
        {
            auto* state = stateOf (plugin);
            return state != nullptr && state->setSize (width, height);
        }

        bool setParent (const clap_plugin_t* plugin, const clap_window_t* window)
        {
            auto* state = stateOf (plugin);
            return state != nullptr && window != nullptr && state->setParent (*window);
        }

        // Transient parents and suggested titles concern floating windows, which isApiSupported()
        // turns down, so there is nothing to do in either.
        bool setTransient (const clap_plugin_t*, const clap_window_t*) { return false; }

        void suggestTitle (const clap_plugin_t*, const char*) {}

        bool show (const clap_plugin_t* plugin)
        {
            auto* state = stateOf (plugin);

            if (state != nullptr)
                state->setVisible (true);

            return state != nullptr;
        }

        bool hide (const clap_plugin_t* plugin)
        {
            auto* state = stateOf (plugin);

            if (state != nullptr)
                state->setVisible (false);

            return state != nullptr;
        }

        void onTimer (const clap_plugin_t* plugin, clap_id timerId)
        {
            if (auto* state = stateOf (plugin))
                state->onTimer (timerId);
        }
    } // namespace

    // The plug-in argument is not needed: the tables are the same for every instance, and each
    // callback finds its own editor through the plug-in it is given.
    const void* editorExtension (const clap_plugin_t*, const char* id) noexcept
    {
        // Static, so the pointers handed to the host stay valid after this returns. The entries
        // are matched by position to the fields of CLAP's struct, so their order must follow its
        // declaration.
        static const clap_plugin_gui_t gui { isApiSupported, getPreferredApi, create, destroy, setScale, getSize, canResize, getResizeHints,
                                             adjustSize, setSize, setParent, setTransient, suggestTitle, show, hide };
        static const clap_plugin_timer_support_t timerSupport { onTimer };

        if (id == nullptr)
            return nullptr;

        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &gui;

        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &timerSupport;

        // Null tells the caller that the id is neither of the two extensions handled here.
        return nullptr;
    }
} // namespace halvortine::clap
