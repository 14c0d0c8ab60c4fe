#pragma once

#include "HostWindow.h"
#include "WindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/** How an editor embedded in a host's window shares the keyboard with the host: it holds the
    keyboard only while a value box is being typed into. Everything it keeps is its own editor's;
    the window-system connection it shares with other editors in the process holds no state.

    - No control takes the keyboard focus when clicked: knobs, switches and menus leave the host
      its keys (its space bar, its shortcuts).
    - A value box opened by a click gets every key typed while it is open, whatever the host's
      window does around it:
        - click-to-focus window managers, and hosts, pass the window system's focus around on
          every click, and JUCE would hand it back to a control focused earlier;
        - a host may leave an old user time on the plug-in's window (MusE does), and a focus
          request carrying it is ignored: the time is removed before the box asks;
        - a host may take the focus back for the same click a moment after the box took it
          (Ardour's plug-in window with a VST3 editor): the box takes it back again.
    - A click elsewhere in the editor ends the edit, as it would in any text field.
    - A menu (the note value, the presets) keeps the keyboard in the editor while it is open:
      JUCE closes a menu as soon as none of its windows has the focus. Click-to-focus window
      managers offer the host the focus for the click that opened it, and for a moment after that
      click the menu takes it back.
    - A menu closes as menus do: on a click anywhere outside it, in the host's windows too (whose
      clicks JUCE never sees), leaving that click and the keyboard to the host; and when its editor
      is hidden or closed, by the plug-in or by the host hiding its window (Ardour, when the window
      manager closes a VST3 editor's window, only hides it).
    - After every click that opens no value box or menu, and once an edit or a menu is over, the
      keyboard goes back to the host's window that held it before the editor took it:
        - GTK 3 hosts (jalv.gtk3) act on keys only where their own focus window gets
          them, and ignore keys another program sends them;
        - the window manager hands the host's top-level window the focus when a menu closes, so
          a focus window noted before is kept over the top-level it falls back to.
    - A key the editor does not use still goes on to the host's top-level window, for hosts that
      take keys sent to them (GTK 2 hosts such as Ardour).
    - A click goes to the editor it lands on, however many of the plug-in's editors a host shows
      side by side (see onVBlank).

    Create it once the editor's children exist; it lives as long as the editor. */
class HostKeyboard : private juce::KeyListener,
                     private juce::MouseListener,
                     private juce::FocusChangeListener,
                     private juce::ComponentListener,
                     private juce::Timer
{
public:
    explicit HostKeyboard (juce::Component& editor);
    ~HostKeyboard() override;

    /** Closes any menu of `editor`'s that is open, at once, so none outlives its window. */
    static void closeMenus (juce::Component& editor);

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void globalFocusChanged (juce::Component* focused) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;

    void timerCallback() override;

    /** The value box's text field being typed into, if one is open. */
    juce::TextEditor* openValueBox() const;

    /** Whether one of the editor's menus is open, or about to open after a click. */
    bool isMenuOpen() const;

    /** Gives an open menu of this editor's the focus back if the host took it for the click
        that opened the menu. */
    void keepMenuFocused();

    /** Closes an open menu of this editor's when the mouse is pressed outside it and outside
        the editor (where JUCE closes it itself). True if it did. */
    bool closeMenuOnClickOutside();

    /** Closes an open menu of this editor's when the host has hidden the editor's window without
        telling the plug-in. True if it did. */
    bool closeMenuWhenHidden();

    /** Gives the value box a click just opened the keyboard back if the host took it for the
        same click. True while that may still happen. */
    bool keepClickedBoxFocused();

    /** Notes which of the host's windows holds the keyboard, while the editor does not. */
    void noteHostFocus();

    /** Gives the host its keyboard back once nothing in the editor needs it any more: soon after
        a click, or when the value box or menu it opened is closed. */
    void returnKeyboardWhenIdle();

    /** The window-system window the editor is shown in, while it is embedded in a host's. */
    void* hostedWindow() const;

    void listenToTopLevel();

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> topLevel;
    juce::SharedResourcePointer<HostWindow> hostWindow;
    unsigned long previousHostFocus = 0;
    juce::Component::SafePointer<juce::Label> clickedBox;
    juce::uint32 clickedBoxAt = 0;

    // The open menu as last seen: since when, and whether a mouse button was down then.
    bool menuSeen = false, buttonDownInMenu = false;
    juce::uint32 menuSeenAt = 0;

    /** Every vertical blank of the editor's window, for as long as it is shown. JUCE's window
        wakes the loop for it anyway to paint, so this adds no wake-up of its own. */
    void onVBlank();

    /** Puts this editor in front of the process's other editors in JUCE's own order of windows
        while the pointer is over it (see onVBlank). */
    void comeForwardWhenPointedAt();

    /** The editors open in the process, in the order they opened. Message thread only. */
    static std::vector<HostKeyboard*>& openEditors();

    juce::VBlankAttachment vBlank { &editor, [this]
                                    { onVBlank(); } };

    JUCE_DECLARE_NON_COPYABLE (HostKeyboard)
};
