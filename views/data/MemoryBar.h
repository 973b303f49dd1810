#pragma once
// The memory bar above a memory pane's dump: Address combo, Symbol button, Bytes combo, Type
// combo and Dump button in one row. The pane handles the buttons (symbolClicked, dumpClicked).

#include <QIcon>
#include <QWidget>

#include <string>

// The picture of the buttons that pick a symbol: a small list with a pointer.
QIcon SymbolPicture();

class QComboBox;
class QPushButton;

class CMemoryBar : public QWidget {
    Q_OBJECT
public:
    explicit CMemoryBar(QWidget* parent = nullptr);

    QComboBox* AddressCombo() const { return m_address; }
    QComboBox* BytesCombo() const { return m_bytes; }
    QComboBox* TypeCombo() const { return m_type; }
    QPushButton* SymbolButton() const { return m_symbol; }
    QPushButton* DumpButton() const { return m_dump; }

    void EnableControls();
    void DisableControls();
    // The Address or Bytes combo when the keyboard focus is in its edit field, else null.
    QComboBox* GetFocusedCombo() const;

    // The session value: address text, ",", byte-count text, ",", type number.
    std::string BuildParam() const;
    // Fills the controls from a session value; missing parts leave a control as it is.
    void ApplyParam(const std::string& value);

    // The first item equal to the text is selected, else the text is appended and selected.
    static void SelectOrAppendComboText(QComboBox* combo, const QString& text);

signals:
    void symbolClicked();
    void dumpClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetControlsEnabled(bool enabled);
    void ApplyControlsEnabled();

    // The state the controls take; a hidden bar (a pane closed or behind another tab) takes it
    // when it is shown.
    bool m_enabled = true;
    bool m_enabledPending = false;

    QComboBox* m_address;
    QPushButton* m_symbol;
    QComboBox* m_bytes;
    QComboBox* m_type;
    QPushButton* m_dump;
};
