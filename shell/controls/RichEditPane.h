#pragma once
// A docking pane's face that hosts one read-only text: the base of the Log pane and the memory
// panes. The text fills the pane less one pixel on every side, inside a one-pixel frame in the
// button-shadow colour; the focus given to the pane goes to the text.
//
// How a pane uses it: derive from it, set the text up in the constructor (TextEdit()), and
// implement CreateContextMenu to return the pane's menu (null: no menu). Copy ("Copy", 57634)
// and Erase ("Erase the selection", 57632) are the base's commands: AddCommand with their ids
// gives them their handlers. Before the menu opens every item with a non-zero id is enabled or
// disabled by IsCommandEnabled (Copy and Erase: only with a non-empty selection; other ids:
// enabled, unless the derived pane says otherwise).

#include "shell/core/FramePanes.h"

#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QAction;
class QPlainTextEdit;

class CRichEditPane : public QWidget, public IFramePane {
    Q_OBJECT
public:
    explicit CRichEditPane(QWidget* parent = nullptr);
    ~CRichEditPane() override;

    QPlainTextEdit* TextEdit() const { return m_text; }
    bool HasSelection() const;
    void Copy();
    void Erase();

    // The pane's context menu with its items enabled or disabled, or null when the pane offers
    // none; shown by a right click on the text.
    std::unique_ptr<QMenu> BuildContextMenu();

protected:
    virtual std::unique_ptr<QMenu> CreateContextMenu() = 0;
    virtual bool IsCommandEnabled(uint32_t command) const;
    // A menu item carrying the command id; Copy and Erase get the base's handlers when no
    // handler is given.
    QAction* AddCommand(QMenu& menu, const QString& text, uint32_t command,
                        std::function<void()> handler = {});

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void ShowContextMenu(const QPoint& where);

    QPlainTextEdit* m_text;
};
