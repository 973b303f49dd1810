#pragma once
// The status bar of a main window: the state message ("Ready", "Running"), the link name and the
// caret's line and column.

#include <QStatusBar>

class QLabel;

class CStatusBarEx : public QStatusBar {
    Q_OBJECT
public:
    explicit CStatusBarEx(QWidget* parent);

    // Pane 0 shows the string-table text at once; an id without text keeps the previous one.
    void ShowMessage(uint32_t stringId);
    // The same text, drawn with the window's next paint.
    void PutMessage(uint32_t stringId);
    // Pane 0 shows a text of the program's own (the progress of a walk), at once.
    void ShowText(const QString& text);
    void ShowLinkName(int transportKind);
    // Counted from 0, shown from 1.
    void ShowCaretPosition(int line, int column);

    QString MessageText() const;
    QString LinkText() const;
    QString LineText() const;
    QString ColumnText() const;
    QLabel* LinkLabel() const { return m_link; }
    QLabel* LineLabel() const { return m_line; }
    QLabel* ColumnLabel() const { return m_column; }

private:
    QLabel* m_message = nullptr;
    QLabel* m_link = nullptr;
    QLabel* m_line = nullptr;
    QLabel* m_column = nullptr;
};
