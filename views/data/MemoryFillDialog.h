#pragma once
// The Memory Fill / Memory Set dialog: in Fill mode one value of 1, 2, 4 or 8 bytes goes into every
// element of an address range, in Set mode once at one address. The addresses and the value are
// checked before anything is written; fills of 64 KiB and more run as the worker's job under the
// progress dialog. One instance serves the whole run and shows the state of the last OK.

#include "views/data/core/MemoryDialogRules.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CMemoryFillDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMemoryFillDlg(QWidget* parent = nullptr);

    // Checks the entries and runs the fill or set; false (the message shown, the focus on the
    // faulty control) when an entry is refused.
    bool CheckAndRun();
    void SaveState();
    void RestoreState();
    static SMemoryFillState& State();

    QRadioButton* FillRadio() const { return m_fill; }
    QRadioButton* SetRadio() const { return m_set; }
    QComboBox* StartCombo() const { return m_start; }
    QComboBox* EndCombo() const { return m_end; }
    QLineEdit* ValueEdit() const { return m_value; }
    QCheckBox* HexCheck() const { return m_hex; }
    QRadioButton* SizeRadio(int index) const { return m_sizes[index]; }
    QPushButton* OkButton() const { return m_ok; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowFillControls(bool fill);
    int SizeIndex() const;

    QRadioButton* m_fill;
    QRadioButton* m_set;
    QLabel* m_addressLabel;
    QLabel* m_startLabel;
    QLabel* m_endLabel;
    QComboBox* m_start;
    QComboBox* m_end;
    QPushButton* m_startSymbol;
    QPushButton* m_endSymbol;
    QLineEdit* m_value;
    QCheckBox* m_hex;
    QRadioButton* m_sizes[4];
    QPushButton* m_ok;
};

// The main window's "&Memory..." command: creates the one instance at its first use and runs it.
int RunMemoryFillDialog(QWidget* owner);

// What the two memory dialogs share: a combo's items as a list, and the refusal of a field.
std::vector<std::string> ComboItems(const QComboBox* combo);
void FillCombo(QComboBox* combo, const std::vector<std::string>& items, int selection);
// The text joins the history unless an item begins with it; the index of that item (-1 for an
// empty text).
int AddComboHistory(std::vector<std::string>& history, const std::string& text);
void RefuseField(uint32_t messageId, QWidget* field);
