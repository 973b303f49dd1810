#pragma once
// The "Command File" dialog of one core: the target set-up command file, whether it runs before a
// download, and "Execute Now", which ends the dialog like OK and asks the caller to run the file
// at once.

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CContextDlg : public QDialog {
    Q_OBJECT
public:
    // lastCommandFile: the context's last used command file, where the browser starts and which a
    // browsed file replaces.
    CContextDlg(int context, const std::string& path, bool runBeforeDownload, std::string& lastCommandFile,
                QWidget* parent);

    // After OK or "Execute Now".
    std::string GetPath() const { return m_path; }
    bool GetRunBeforeDownload() const { return m_runBeforeDownload; }
    bool GetExecuteNow() const { return m_executeNow; }
    int GetContext() const { return m_context; }

    // The file chooser of "..." (start folder, filter) -> chosen path or empty; an open-file dialog
    // unless a test puts its own.
    using FileChooser =
        std::function<QString(QWidget* parent, const QString& startFolder, const QString& filter)>;
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    void accept() override;

    QLineEdit* PathEdit() const { return m_pathEdit; }
    QCheckBox* BeforeDownloadBox() const { return m_beforeDownload; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* ExecuteNowButton() const { return m_executeNowButton; }

private:
    void OnBrowse();
    void OnExecuteNow();

    int m_context;
    std::string m_path;
    bool m_runBeforeDownload;
    bool m_executeNow = false;
    std::string& m_lastCommandFile;
    FileChooser m_chooseFile;
    QLineEdit* m_pathEdit;
    QCheckBox* m_beforeDownload;
    QPushButton* m_browse;
    QPushButton* m_executeNowButton;
};
