/*
 * Hosts a plug-in's editor inside a window that belongs to someone else. A holder component owns
 * the editor and becomes the child window; any change of the holder's size runs its resized(),
 * which refits the editor through a transform and leaves the editor's own bounds alone. Sizes
 * arrive from the host's scale, from an explicit window size, or from polling the parent window.
 * The host has to keep calling idle(), since that both turns JUCE's loop and does the polling.
 */
#include "EmbeddedEditor.h"

#include "editor/HostKeyboard.h"
#include "suite/Colors.h"

#include <cmath>

namespace halvortine::embedding
{
    namespace
    {
        /** Scales a host may sensibly ask for; anything else (0, NaN, a typo) draws at 1. */
        double usableScale (double scale)
        {
            return std::isfinite (scale) && scale >= 0.25 && scale <= 8.0 ? scale : 1.0;
        }
    } // namespace

    //==============================================================================
    /** The window on the host's: holds the editor, scaled to fit and centred. */
    class EmbeddedEditor::Holder : public juce::Component
    {
    public:
        explicit Holder (juce::AudioProcessorEditor* editorToHold)
            : editor (editorToHold)
        {
            // Opaque means JUCE paints nothing behind this component, so paint() has to fill the
            // whole area, margins included.
            setOpaque (true);
            addAndMakeVisible (*editor);
        }

        ~Holder() override
        {
            // Menus are closed while the editor they belong to still exists; after the reset there
            // would be nothing to pass.
            HostKeyboard::closeMenus (*editor);
            editor.reset();
        }

        juce::Rectangle<int> sizeAtScale (double hostScale) const
        {
            // Works from the editor's untransformed size, so the current drawing scale has no
            // influence: 700 x 505 at 1.25 gives 875 x 631.
            return { juce::roundToInt (editor->getWidth() * hostScale), juce::roundToInt (editor->getHeight() * hostScale) };
        }

        void paint (juce::Graphics& g) override { g.fillAll (suite::Colors::background); }

        void resized() override
        {
            const float naturalWidth = (float) editor->getWidth(), naturalHeight = (float) editor->getHeight();

            // Guards the divisions below; with an empty size the previous scale and transform
            // stay.
            if (naturalWidth <= 0.0f || naturalHeight <= 0.0f || getWidth() <= 0 || getHeight() <= 0)
                return;

            // Laid out at its own size always; only the drawing is scaled, so nothing moves out of place.
            scale = juce::jmin ((float) getWidth() / naturalWidth, (float) getHeight() / naturalHeight);
            // The smaller ratio wins and the spare room is halved: a 700 x 505 editor in an 800 x
            // 505 window draws at 1, shifted 50 pixels right.
            editor->setTransform (juce::AffineTransform::scale (scale).translated (((float) getWidth() - naturalWidth * scale) / 2.0f,
                                                                                   ((float) getHeight() - naturalHeight * scale) / 2.0f));
        }

        juce::AudioProcessorEditor& getEditor() { return *editor; }
        float getScale() const { return scale; }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        float scale = 1.0f;
    };

    //==============================================================================
    EmbeddedEditor::EmbeddedEditor (juce::AudioProcessor& processor, void* parentWindow, double scale)
        : holder (std::make_unique<Holder> (processor.createEditorIfNeeded()))
    {
        holder->setBounds (holder->sizeAtScale (usableScale (scale)));

        if (parentWindow != nullptr)
            attachTo (parentWindow);
    }

    void EmbeddedEditor::attachTo (void* parentWindow)
    {
        holder->addToDesktop (0, parentWindow);
        holder->setVisible (true);
    }

    // Defined here because Holder is complete only in this file. Members go in reverse order, so
    // the holder and its window are gone before the loop is released.
    EmbeddedEditor::~EmbeddedEditor() = default;

    void* EmbeddedEditor::nativeWindow() const { return holder->getWindowHandle(); }

    int EmbeddedEditor::getWidth() const { return holder->getWidth(); }
    int EmbeddedEditor::getHeight() const { return holder->getHeight(); }

    juce::Rectangle<int> EmbeddedEditor::sizeAtScale (double scale) const { return holder->sizeAtScale (usableScale (scale)); }

    void EmbeddedEditor::setScale (double newScale)
    {
        holder->setSize (sizeAtScale (newScale).getWidth(), sizeAtScale (newScale).getHeight());
    }

    void EmbeddedEditor::setWindowSize (int width, int height)
    {
        if (width > 0 && height > 0)
            holder->setSize (width, height);
    }

    void EmbeddedEditor::setVisible (bool shouldBeVisible)
    {
        if (! shouldBeVisible)
            HostKeyboard::closeMenus (holder->getEditor());

        holder->setVisible (shouldBeVisible);
    }

    void EmbeddedEditor::idle()
    {
        loop->dispatchPending();

        // A round trip to the window system: a few times a second is soon enough for a resize.
        constexpr juce::uint32 checkEveryMs = 250;

        // Unsigned subtraction keeps the interval right when the millisecond counter wraps round.
        if (juce::Time::getMillisecondCounter() - hostWindowCheckedAt >= checkEveryMs)
        {
            hostWindowCheckedAt = juce::Time::getMillisecondCounter();
            followHostWindow();
        }
    }

    void EmbeddedEditor::followHostWindow()
    {
        int width = 0, height = 0;
        hostWindow->parentSize (nativeWindow(), width, height);

        // Only a change in the parent's size counts, so a size set by setScale() or
        // setWindowSize() isn't undone at the next poll.
        if (width == hostWidth && height == hostHeight)
            return;

        // Remembered before the checks below, so a size that gets turned down isn't weighed again
        // on each poll.
        hostWidth = width;
        hostHeight = height;
        const auto natural = holder->sizeAtScale (1.0);

        if (width <= 0 || height <= 0 || (width == getWidth() && height == getHeight()))
            return;

        // The editor's proportions to within a pixel or two of rounding.
        const double scale = (double) width / natural.getWidth();
        constexpr double roundingPixels = 2.0;

        // For a 700 x 505 editor, a 1400 x 1010 parent gives scale 2 and matches exactly; 1400 x
        // 1100 is 90 pixels off and changes nothing.
        if (std::abs (height - natural.getHeight() * scale) <= roundingPixels)
            holder->setSize (width, height);
    }

    float EmbeddedEditor::drawnScale() const { return holder->getScale(); }
} // namespace halvortine::embedding
