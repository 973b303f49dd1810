#pragma once
// The Load Memory / Save Memory dialog: a binary image file written into target memory from a
// start address, or a range of target memory written into a file, with the access size and the
// "Swap" option (the bytes of every element reversed). The transfer runs as the worker's load or
// save job under the progress dialog. One instance serves the whole run; Load and Save share the
// address histories and the size, each keeps its own Swap setting.

#include "views/data/core/MemoryDialogRules.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The file dialog: (save, initial folder) -> the chosen path, or nothing on Cancel. Tests
// install their own; an empty chooser restores the system's.
using MemoryFileChooser = std::function<std::optional<std::string>(bool save, const std::string& folder)>;
void SetMemoryFileChooser(MemoryFileChooser chooser);
// Where the last memory-image path lives (the application's "LastPath" / "MemorySave"); until
// the application installs its own, a string of this module.
void SetMemoryImagePathStore(std::string* path);
std::string& MemoryImagePath();

// The file dialog and the hand-over to the job; false when the user cancels the file dialog.
bool LoadMemoryFromFile(uint32_t start, int sizeIndex, bool swap);
bool SaveMemoryToFile(uint32_t start, uint32_t end, int sizeIndex, bool swap);

class CMemorySaveDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMemorySaveDlg(QWidget* parent = nullptr);

    // Sets the mode and runs the dialog modally.
    int OpenModal(EMemoryFileMode mode);
    // Prepares the controls for the mode (what opening does before the dialog shows).
    void PrepareFor(EMemoryFileMode mode);
    bool CheckAndRun();
    void SaveState();
    void RestoreState();
    static SMemorySaveState& State();

    QComboBox* StartCombo() const { return m_start; }
    QComboBox* EndCombo() const { return m_end; }
    QRadioButton* SizeRadio(int index) const { return m_sizes[index]; }
    QCheckBox* SwapCheck() const { return m_swap; }
    QPushButton* OkButton() const { return m_ok; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int SizeIndex() const;

    QComboBox* m_start;
    QComboBox* m_end;
    QPushButton* m_startSymbol;
    QPushButton* m_endSymbol;
    QLabel* m_endLabel;
    QRadioButton* m_sizes[4];
    QCheckBox* m_swap;
    QPushButton* m_ok;
};

// The application's "&Load Memory..." (mode Load) and "Save &Memory..." (mode Save) commands.
int OpenMemorySaveDialog(EMemoryFileMode mode, QWidget* owner);
