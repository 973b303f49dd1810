/*
 * Builds a small fixed-size box: icon at the left, name and version text beside it, a line and an
 * OK button below. The constructor does all the work, and the version label is kept as a member so
 * that its text can be read back.
 */
#include "shell/AboutDialog.h"

#include "shell/AppIcon.h"
#include "shell/core/VersionText.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent, uint32_t programVersion, uint32_t probeVersion) : QDialog(parent)
{
    setWindowTitle("About Tevrin");
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    auto* name = new QLabel("Tevrin for SuperH", this);
    m_version = new QLabel(this);
    m_version->setObjectName("versionText");
    // The text aligns its values with tabs; a label shows them as spaces.
    m_version->setText(QString::fromUtf8(BuildAboutVersionText(programVersion, probeVersion)).trimmed());
    // Keeps the label from guessing rich text out of the content.
    m_version->setTextFormat(Qt::PlainText);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(m_version);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addWidget(buttons);
    // Must come after the layout is filled: the size hint covers just the widgets it holds by
    // then.
    setFixedSize(sizeHint());
}

QString CAboutDlg::VersionText() const { return m_version->text(); }
