#pragma once
// The one-line column header above a memory pane's dump: the ruler text of the shown type in the
// pane's font, shifted left as the dump scrolls sideways.

#include <QWidget>

class CMemoryRuler : public QWidget {
    Q_OBJECT
public:
    explicit CMemoryRuler(QWidget* parent = nullptr);

    void SetText(const char* text);
    const QString& Text() const { return m_text; }
    // The dump scrolled sideways to x pixels: the text starts x pixels left of its place.
    void ScrollTo(int x);
    int Offset() const { return m_offset; }
    // Where column 0 of the dump lies, in the ruler's own coordinates.
    void SetTextInset(int inset);
    // The height for the font: its text height + 2 pixels.
    int HeightFor(const QFont& font) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_offset = 0;
    int m_inset = 0;
};
