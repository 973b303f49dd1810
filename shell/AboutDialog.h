#pragma once
// The about box (Help > About): the program's icon and name, the program's version and the
// version of the monitor firmware in the probe ("None" without a probe).

#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(QWidget* parent, uint32_t programVersion, uint32_t probeVersion);
    // Control 1042: the version text.
    QString VersionText() const;

private:
    QLabel* m_version = nullptr;
};
