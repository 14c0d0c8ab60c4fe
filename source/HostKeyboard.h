#pragma once

#include "HostWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** How an editor embedded in a host's window shares the keyboard with the host: it holds the
    keyboard only while a value box is being typed into.

    - No control takes the keyboard focus when clicked: knobs, switches and menus leave the host
      its keys (its space bar, its shortcuts).
    - A value box opened by a click gets every key typed while it is open, wherever the window
      system's focus has gone in between (a click-to-focus window manager and the host pass it
      around on every click, and JUCE would hand it back to a control focused earlier).
    - A click elsewhere in the editor ends the edit, as it would in any text field.
    - A key the editor does not use goes on to the host's window, and once an edit is over the
      host's window gets the keyboard back.

    Create it once the editor's children exist; it lives as long as the editor. */
class HostKeyboard : private juce::KeyListener,
                     private juce::MouseListener,
                     private juce::FocusChangeListener,
                     private juce::ComponentListener
{
public:
    explicit HostKeyboard (juce::Component& editor);
    ~HostKeyboard() override;

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void globalFocusChanged (juce::Component* focused) override;
    void componentParentHierarchyChanged (juce::Component&) override;

    /** The value box's text field being typed into, if one is open. */
    juce::TextEditor* openValueBox() const;

    /** The window-system window the editor is shown in, while it is embedded in a host's. */
    void* hostedWindow() const;

    void listenToTopLevel();

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> topLevel;
    juce::SharedResourcePointer<HostWindow> hostWindow;

    JUCE_DECLARE_NON_COPYABLE (HostKeyboard)
};
