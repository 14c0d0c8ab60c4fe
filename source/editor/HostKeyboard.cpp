#include "HostKeyboard.h"

#include <algorithm>
#include <functional>

namespace
{
    void keepFromKeyboard (juce::Component& component)
    {
        if (dynamic_cast<juce::TextEditor*> (&component) != nullptr)
            return;

        component.setWantsKeyboardFocus (false);
        component.setMouseClickGrabsKeyboardFocus (false);

        for (auto* child : component.getChildren())
            keepFromKeyboard (*child);
    }

    /** The window system's symbol for a key as JUCE reports it. JUCE gives printable keys as their
        character and the others (Return, arrows, F-keys) as the low byte of their X11 symbol,
        flagged above 16 bits or, for the control characters, below 0x20. */
    unsigned long keySymbolOf (const juce::KeyPress& key)
    {
        const int code = key.getKeyCode();

        if (code > 0xffff || code < 0x20)
            return 0xff00ul | (unsigned long) (code & 0xff);

        return (unsigned long) code;
    }

    unsigned modifiersOf (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return (mods.isShiftDown() ? HostWindow::shift : 0u) | (mods.isCtrlDown() ? HostWindow::control : 0u)
               | (mods.isAltDown() ? HostWindow::alt : 0u);
    }

    /** Long enough for a click's own consequences to show (a value box opens on the release, a
        menu just after the press), short enough that the host has its keys back at once. */
    constexpr int settleMs = 40;

    /** How often an open value box or menu is checked for having closed, or a menu for having lost
        the focus: well inside the 50 ms in which JUCE closes a menu that has lost it. */
    constexpr int menuPollMs = 10;

    /** How long after the click that opened a value box the host may still take the keyboard back
        for that same click. Short of any real typing pause: a box that loses the focus later than
        this is closed by the user, as any text field is. */
    constexpr juce::uint32 focusRaceMs = 400;

    /** How long after a menu opened the host may still take the keyboard for the click that
        opened it, and the menu takes it back. Later, a lost focus is the user's doing. */
    constexpr juce::uint32 menuFocusRaceMs = 400;

    void forEachComboBox (juce::Component& component, const std::function<void (juce::ComboBox&)>& action)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
            action (*box);

        for (auto* child : component.getChildren())
            forEachComboBox (*child, action);
    }

    /** The open menu's windows: JUCE's temporary windows on the desktop. */
    bool isOverAMenuWindow (juce::Point<int> screenPosition)
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        {
            auto& component = juce::ComponentPeer::getPeer (i)->getComponent();

            if ((juce::ComponentPeer::getPeer (i)->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0
                && component.isShowing() && component.getScreenBounds().contains (screenPosition))
                return true;
        }

        return false;
    }

    bool anyPopupActive (juce::Component& component)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (&component); box != nullptr && box->isPopupActive())
            return true;

        for (auto* child : component.getChildren())
            if (anyPopupActive (*child))
                return true;

        return false;
    }

    juce::TextEditor* findOpenTextEditor (juce::Component& component)
    {
        if (auto* text = dynamic_cast<juce::TextEditor*> (&component); text != nullptr && text->isShowing())
            return text;

        for (auto* child : component.getChildren())
            if (auto* found = findOpenTextEditor (*child))
                return found;

        return nullptr;
    }
} // namespace

HostKeyboard::HostKeyboard (juce::Component& editorToManage)
    : editor (editorToManage)
{
    keepFromKeyboard (editor);
    openEditors().push_back (this);
    editor.addMouseListener (this, true);
    editor.addComponentListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    listenToTopLevel();
}

HostKeyboard::~HostKeyboard()
{
    stopTimer();
    closeMenus (editor);

    auto& editors = openEditors();
    editors.erase (std::remove (editors.begin(), editors.end(), this), editors.end());

    if (topLevel != nullptr)
        topLevel->removeKeyListener (this);

    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeComponentListener (this);
    editor.removeMouseListener (this);
}

std::vector<HostKeyboard*>& HostKeyboard::openEditors()
{
    static std::vector<HostKeyboard*> editors;
    return editors;
}

void HostKeyboard::onVBlank()
{
    // JUCE's menus and its own painting make round trips that read window events into Xlib's
    // queue, where a host's loop that watches only the socket (a VST3 host's) leaves them waiting.
    // Handed on whenever the editor is shown, not only while it is in use: a click on one editor
    // may land while its events wait behind another editor's round trips. A host that turns the
    // loop from its idle call has them handed on there, and each read of the connection costs.
    if (! areWindowEventsHandedOnByHostIdle())
        dispatchQueuedWindowEvents();

    comeForwardWhenPointedAt();
}

void HostKeyboard::comeForwardWhenPointedAt()
{
    // JUCE 7 on Linux places every embedded window on the screen by one parent position for the
    // whole process, so to it two editors side by side lie on top of each other, and a pointer
    // event goes to the one it last brought to the front (the one a value box was opened in), at
    // the same place inside it: a click on B's switch would toggle A's. So the editor the pointer
    // is over comes to the front of JUCE's order before the click arrives. The host's own stacking
    // of its windows is left alone. One editor alone has nothing to come in front of.
    auto& editors = openEditors();
    auto* peer = editor.getPeer();

    if (editors.size() < 2 || peer == nullptr)
        return;

    auto& desktop = juce::Desktop::getInstance();
    const auto orderOf = [&desktop] (juce::ComponentPeer* p)
    {
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (p != nullptr && desktop.getComponent (i) == &p->getComponent())
                return i;

        return -1;
    };

    const int mine = orderOf (peer);
    const bool behindAnother = std::any_of (editors.begin(), editors.end(), [&] (HostKeyboard* other)
                                            { return other != this && orderOf (other->editor.getPeer()) > mine; });

    const auto size = peer->getBounds().toDouble() * peer->getPlatformScaleFactor();

    if (! behindAnother || ! hostWindow->isPointerOver (peer->getNativeHandle(), juce::roundToInt (size.getWidth()), juce::roundToInt (size.getHeight())))
        return;

    // A value box being typed into holds JUCE's modal state, and JUCE keeps the editor it is in
    // at the front while it does. The box lets go of it; its edit stays open until the click lands
    // here and takes the focus, and what was typed is kept then.
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        if (std::any_of (editors.begin(), editors.end(), [&] (HostKeyboard* other)
                         { return other != this && other->editor.isParentOf (modal); }))
            modal->exitModalState (0);

    peer->handleBroughtToFront();
}

void HostKeyboard::componentParentHierarchyChanged (juce::Component&)
{
    listenToTopLevel();
}

void HostKeyboard::componentVisibilityChanged (juce::Component&)
{
    if (! editor.isVisible())
        closeMenus (editor);
}

void HostKeyboard::closeMenus (juce::Component& editorToClose)
{
    bool closed = false;

    forEachComboBox (editorToClose, [&closed] (juce::ComboBox& box)
                     {
                         if (box.isPopupActive())
                         {
                             box.hidePopup();
                             closed = true;
                         } });

    // The menu's window is hidden now, not when the loop next turns: a host may never turn it
    // again for this editor.
    if (closed)
        flushWindowRequests();
}

void HostKeyboard::listenToTopLevel()
{
    // Keys nobody used end at the window's top component: the editor itself in an LV2 host, the
    // format wrapper's component around it in a VST3 host.
    auto* newTopLevel = editor.getTopLevelComponent();

    if (newTopLevel == topLevel.getComponent())
        return;

    if (topLevel != nullptr)
        topLevel->removeKeyListener (this);

    topLevel = newTopLevel;
    topLevel->addKeyListener (this);
}

juce::TextEditor* HostKeyboard::openValueBox() const
{
    return findOpenTextEditor (editor);
}

bool HostKeyboard::isMenuOpen() const
{
    // This editor's own menus only (another editor's open menu is none of its business). A combo
    // box counts from the click on: its menu opens a moment later, and taking the keyboard away
    // in between would close it again at once.
    return anyPopupActive (editor);
}

void* HostKeyboard::hostedWindow() const
{
    auto* peer = editor.getPeer();
    auto* window = peer != nullptr ? peer->getNativeHandle() : nullptr;
    return window != nullptr && hostWindow->isEmbedded (window) ? window : nullptr;
}

bool HostKeyboard::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A box is open but lost JUCE's focus to a window-system focus change: its keys are still its.
    if (auto* box = openValueBox(); box != nullptr && ! box->hasKeyboardFocus (false))
    {
        box->grabKeyboardFocus();

        if (box->keyPressed (key))
            return true;
    }

    if (auto* window = hostedWindow())
    {
        hostWindow->forwardKey (window, keySymbolOf (key), modifiersOf (key));
        return true;
    }

    return false;
}

void HostKeyboard::mouseEnter (const juce::MouseEvent&)
{
    noteHostFocus();
}

void HostKeyboard::mouseDown (const juce::MouseEvent& event)
{
    noteHostFocus();
    returnKeyboardWhenIdle();

    // A value box opens on the release and asks for the focus then, with the window's user time.
    if (auto* window = hostedWindow())
        hostWindow->forgetUserTime (window);

    // A click anywhere but in the open box ends the edit and keeps what was typed.
    auto* box = openValueBox();

    if (box == nullptr || event.eventComponent == box || box->isParentOf (event.eventComponent))
        return;

    if (auto* label = dynamic_cast<juce::Label*> (box->getParentComponent()))
        label->hideEditor (false);
}

void HostKeyboard::mouseUp (const juce::MouseEvent&)
{
    // The value box opens on the release, before its listeners hear of it.
    if (auto* box = openValueBox())
    {
        clickedBox = dynamic_cast<juce::Label*> (box->getParentComponent());
        clickedBoxAt = juce::Time::getMillisecondCounter();
    }

    returnKeyboardWhenIdle();
}

void HostKeyboard::globalFocusChanged (juce::Component*)
{
    // An edit just ended (Return, Escape, a click elsewhere): nothing is left to wait for, and
    // the user's next key is for the host.
    if (openValueBox() == nullptr && ! isMenuOpen() && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        timerCallback();
    else
        returnKeyboardWhenIdle();
}

void HostKeyboard::keepMenuFocused()
{
    // A click-to-focus window manager offers the host the focus for the click that opened the
    // menu, and a host that takes it (GTK and Qt ones do) may do so just after the menu took it:
    // JUCE closes a menu as soon as none of its windows has the focus. So for a moment after one
    // of this editor's menus opened, its window takes the focus back. Later the focus goes only
    // where the user sends it, and the menu closes as any menu does. A process shows one menu at
    // a time, and a menu's window is the temporary one on the desktop.
    if (hostedWindow() == nullptr || ! anyPopupActive (editor) || juce::Time::getMillisecondCounter() - menuSeenAt > menuFocusRaceMs)
        return;

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);

        if ((peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0 && peer->getComponent().isShowing())
        {
            if (! peer->isFocused())
                peer->grabFocus();

            return;
        }
    }
}

bool HostKeyboard::closeMenuOnClickOutside()
{
    // JUCE sees only its own windows' clicks: one in the host's windows (its mixer, its plug-in
    // window's own controls) would leave the menu open and holding the keyboard. Only a press that
    // starts while the menu is open counts; the one that opened it, or that drags through it to
    // an item, does not.
    const bool down = juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    const bool pressed = down && ! buttonDownInMenu;
    buttonDownInMenu = down;

    if (! pressed)
        return false;

    const auto pointer = juce::Desktop::getMousePosition();

    if (isOverAMenuWindow (pointer) || editor.getTopLevelComponent()->getScreenBounds().contains (pointer))
        return false;

    closeMenus (editor);
    return true;
}

bool HostKeyboard::closeMenuWhenHidden()
{
    // The editor's components stay visible when the host unmaps the window around them, so JUCE
    // never hears of it: the menu would stay on the screen over the host, still choosing for an
    // editor nobody sees.
    auto* window = hostedWindow();

    if (window == nullptr || hostWindow->isViewable (window))
        return false;

    closeMenus (editor);
    return true;
}

bool HostKeyboard::keepClickedBoxFocused()
{
    // Some hosts answer the window manager's focus change for the click a moment after the box
    // took the keyboard for it (Ardour's plug-in window with a VST3 editor): the box would close
    // unused, and the keys typed next would go to the host. Within that moment the box takes the
    // keyboard back, opening again if the loss closed it.
    if (clickedBox == nullptr || juce::Time::getMillisecondCounter() - clickedBoxAt > focusRaceMs)
    {
        clickedBox = nullptr;
        return false;
    }

    auto* peer = editor.getPeer();

    if (peer == nullptr || hostedWindow() == nullptr || peer->isFocused())
        return false;

    if (clickedBox->isBeingEdited())
    {
        hostWindow->forgetUserTime (peer->getNativeHandle());
        peer->grabFocus();

        if (auto* box = openValueBox())
            box->grabKeyboardFocus();
    }
    else
    {
        clickedBox->showEditor();
    }

    return true;
}

void HostKeyboard::noteHostFocus()
{
    if (auto* window = hostedWindow())
        if (const auto focus = hostWindow->hostFocus (window, previousHostFocus))
            previousHostFocus = focus;
}

void HostKeyboard::returnKeyboardWhenIdle()
{
    if (hostedWindow() != nullptr)
        startTimer (settleMs);
}

void HostKeyboard::timerCallback()
{
    // An open box or menu keeps the keyboard; watched until it closes, so the host gets its keys
    // back even when the focus change that ends an edit arrives while the box is still closing.
    const bool menuOpen = isMenuOpen();

    if (menuOpen && ! menuSeen)
    {
        menuSeenAt = juce::Time::getMillisecondCounter();
        buttonDownInMenu = juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    }

    menuSeen = menuOpen;

    if (menuOpen && hostedWindow() != nullptr && (closeMenuOnClickOutside() || closeMenuWhenHidden()))
    {
        // The window manager moves the focus for that click; the keyboard is looked at after it.
        menuSeen = false;
        startTimer (settleMs);
        return;
    }

    if (keepClickedBoxFocused() || openValueBox() != nullptr || menuOpen)
    {
        keepMenuFocused();
        startTimer (menuPollMs);
        return;
    }

    stopTimer();
    clickedBox = nullptr;

    if (auto* window = hostedWindow())
        hostWindow->returnKeyboard (window, previousHostFocus);
}
