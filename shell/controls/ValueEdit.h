#pragma once
// The in-place value editor: a single-line edit that a pane lays over one cell (a tree column, a
// field of the memory dump) so that the user can type a new value.
//
// Enter hands the whole text to the receiver as UWM_VALUE_EDITED (wParam 1, the text in the
// message's text), synchronously. A zero result takes the value and the editor hides; a non-zero
// result refuses it: the editor stays open with the typed text and takes the focus again (the
// receiver has shown its own message). While the hand-over runs nothing hides the editor, so a
// message box of the receiver does not close it. Escape, the loss of the focus, a click outside
// the editor or on its border, and EndEdit close it without a hand-over.
//
// In overwrite mode each typed character replaces the character after the caret (at the end of
// the text it is appended; over a selection it replaces the selection).
//
// The editor takes text of any length: a value too long for its cell reaches the receiver, which
// refuses it with its message, rather than losing the typed characters that did not fit.
//
// How a pane uses it: create it once with CreateEditor (a tree list does that in
// CreateValueEditor), open it with BeginEdit over the cell, answer UWM_VALUE_EDITED in the
// receiver's OnPaneMessage, and call EndEdit when the pane refreshes, scrolls or collapses.

#include <QLineEdit>

class IFramePane;

class CValueEdit : public QLineEdit {
    Q_OBJECT
public:
    // The system's edge size by which the editor overlaps its cell on every side.
    static constexpr int kEdge = 2;

    explicit CValueEdit(QWidget* owner = nullptr);
    ~CValueEdit() override;

    // Remembers the receiver and becomes a hidden child of the parent. The editor always scrolls
    // its text horizontally; autoScroll is kept for the callers' sake.
    bool CreateEditor(QWidget* parent, IFramePane* receiver, bool autoScroll);
    // Shows the editor over the cell (in the parent's coordinates) with the text and the selection,
    // and gives it the focus.
    void BeginEdit(const QRect& cell, const QString& text, int selStart, int selLength, bool insertMode);
    // Hides the editor unless a value is being handed over.
    void EndEdit();

    bool IsCommitting() const { return m_committing; }
    bool IsInsertMode() const { return m_insertMode; }
    IFramePane* Receiver() const { return m_receiver; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Commit();
    void HideEditor();
    // The part of the editor inside its frame.
    QRect TextArea() const;

    IFramePane* m_receiver = nullptr;
    bool m_insertMode = false;
    bool m_committing = false;
    bool m_filtering = false;
};
