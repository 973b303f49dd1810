/*
 * Edits the path of a command file and a flag that goes with it. The fields are copied to the
 * members only in accept(), which both OK and "Execute Now" reach, so after a cancel the getters
 * still give the constructor's values. The last used file is different: browsing writes it
 * straight to the caller's string.
 */
#include "shell/CommandFileDialog.h"

#include "shell/DialogSupport.h"
#include "shell/core/SetupDialogRules.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString ChooseCommandFile(QWidget* parent, const QString& startFolder, const QString& filter)
{
    // The file must exist; the chooser leaves the process's working folder alone.
    return QFileDialog::getOpenFileName(parent, QString(), startFolder, filter, nullptr,
                                        QFileDialog::ReadOnly);
}

}  // namespace

// lastCommandFile is held by reference, so the caller's string must outlive the dialog.
CContextDlg::CContextDlg(int context, const std::string& path, bool runBeforeDownload,
                         std::string& lastCommandFile, QWidget* parent)
    : QDialog(parent),
      m_context(context),
      m_path(path),
      m_runBeforeDownload(runBeforeDownload),
      m_lastCommandFile(lastCommandFile),
      m_chooseFile(&ChooseCommandFile)
{
    setWindowTitle("Command File");
    m_pathEdit = new QLineEdit(QString::fromStdString(path));
    m_pathEdit->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    m_browse = new QPushButton("...");
    // Push buttons in a dialog otherwise become the Enter button when focused; this leaves Enter
    // to OK.
    m_browse->setAutoDefault(false);
    m_browse->setMaximumWidth(fontMetrics().horizontalAdvance("...") + 24);
    m_beforeDownload = new QCheckBox("Execute before download.");
    m_beforeDownload->setChecked(runBeforeDownload);
    m_executeNowButton = new QPushButton("Execute Now");
    m_executeNowButton->setAutoDefault(false);
    QDialogButtonBox* buttons = MakeOkCancelButtons(this);
    buttons->addButton(m_executeNowButton, QDialogButtonBox::ActionRole);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_pathEdit);
    pathRow->addWidget(m_browse);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addWidget(m_beforeDownload);
    layout->addWidget(buttons);

    connect(m_browse, &QPushButton::clicked, this, &CContextDlg::OnBrowse);
    connect(m_executeNowButton, &QPushButton::clicked, this, &CContextDlg::OnExecuteNow);
}

void CContextDlg::OnBrowse()
{
    const QString startFolder = QString::fromStdString(CommandFileBrowseFolder(m_lastCommandFile));
    const QString chosen = m_chooseFile(this, startFolder, "Command Files (*.tvc *.mvc);;All Files (*)");
    // An empty result means the chooser was cancelled; edit and remembered file stay.
    if (chosen.isEmpty())
        return;
    m_pathEdit->setText(chosen);
    // Takes effect at once, even if the dialog is cancelled afterwards.
    m_lastCommandFile = chosen.toStdString();
}

void CContextDlg::OnExecuteNow()
{
    // This flag alone tells the caller "Execute Now" from a plain OK.
    m_executeNow = true;
    accept();
}

void CContextDlg::accept()
{
    m_path = m_pathEdit->text().toStdString();
    m_runBeforeDownload = m_beforeDownload->isChecked();
    QDialog::accept();
}
