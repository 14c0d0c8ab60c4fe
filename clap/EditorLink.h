#pragma once

// The seam between the CLAP plug-in's audio side and an editor built into the same binary. The
// editor (its gui extension, with JUCE) is compiled apart from the glue, which includes nothing of
// it: the glue asks editorExtension() for every extension it does not know itself, and the editor
// reaches its instance through editorLinkOf(). A build without an editor links EditorStub.cpp.

#include <clap/host.h>
#include <clap/plugin.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace halvortine::clap
{
    /** Whatever the editor keeps for one instance (its window, its timer); the plug-in destroys it
        with itself. */
    class EditorAttachment
    {
    public:
        virtual ~EditorAttachment() = default;
    };

    /** One instance as its editor sees it. Main thread only, as CLAP's gui calls are. Parameters
        are given by their index in host order (parameterSpecs) and in plain units. */
    class EditorLink
    {
    public:
        virtual ~EditorLink() = default;

        /** The value the plug-in holds now, host automation and state loads included: the editor
            polls it to follow the host. */
        virtual float value (size_t parameterIndex) const noexcept = 0;

        /** A user's change, wrapped in a gesture so hosts record it as one automation pass. Each
            call goes to the host as CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE or
            CLAP_EVENT_PARAM_GESTURE_END from the next process() or params flush(), which the plug-in
            asks the host for (request_flush); the value reaches the audio at once. A value is
            clamped and snapped as a host's would be. */
        virtual void beginGesture (size_t parameterIndex) noexcept = 0;
        virtual void setValue (size_t parameterIndex, float plain) noexcept = 0;
        virtual void endGesture (size_t parameterIndex) noexcept = 0;

        /** The host tempo the latest block played at (nothing without one), for the echo display. */
        virtual std::optional<double> hostTempo() const noexcept = 0;

        /** The host that made the instance, for the editor's own host extensions (gui, timer). */
        virtual const clap_host_t* host() const noexcept = 0;

        /** The editor's room in this instance. */
        std::unique_ptr<EditorAttachment> attachment;
    };

    /** The link of an instance of this binary's plug-in; nullptr for any other plug-in. */
    EditorLink* editorLinkOf (const clap_plugin_t* plugin) noexcept;

    /** The editor's answer to get_extension for an id the audio side does not know ("clap.gui",
        "clap.timer-support", ...): its extension, or nullptr. Provided by the editor's sources, or
        by EditorStub.cpp in a build without an editor. */
    const void* editorExtension (const clap_plugin_t* plugin, const char* id) noexcept;
} // namespace halvortine::clap
