#include "shell/SplashWindow.h"

#include "shell/AppIcon.h"
#include "shell/core/VersionText.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

CBigIcon::CBigIcon(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

void CBigIcon::SizeToContent()
{
    const int icon = style()->pixelMetric(QStyle::PM_LargeIconSize);
    resize(icon * 2 + 8, icon * 2 + 8);
}

void CBigIcon::paintEvent(QPaintEvent*)
{
    const QIcon icon = ApplicationIcon();
    if (icon.isNull())
        return;
    const int w = width();
    const int h = height();
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    QPainter painter(this);
    // The icon at its own size, scaled up without smoothing so it shows at double size.
    const QPixmap small = icon.pixmap(iconSize, iconSize);
    painter.drawPixmap(QRect(2, 2, w - 8, h - 8), small);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, w - 4, h - 4);
    painter.fillRect(QRect(w - 4, 4, 4, h - 4), Qt::darkGray);
    painter.fillRect(QRect(4, h - 4, w - 4, 4), Qt::darkGray);
}

CSplashWnd::CSplashWnd(QWidget* owner, uint32_t programVersion)
    : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("splash");
    auto* picture = new QLabel(this);
    picture->setPixmap(SplashPicture());
    m_bigIcon = new CBigIcon(this);
    m_bigIcon->SizeToContent();
    m_bigIcon->hide();
    m_bigIcon->setEnabled(false);
    m_version = new QLabel(QString::fromUtf8(BuildSplashVersionText(programVersion)), this);
    m_version->setObjectName("versionText");
    auto* caption = new QLabel("JTAG Debugger for SuperH", this);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_version, 0, Qt::AlignHCenter);
    layout->addWidget(caption, 0, Qt::AlignHCenter);
    layout->addWidget(line);
    setStyleSheet("CSplashWnd { border: 1px solid palette(dark); }");
    setFixedSize(sizeHint());
}

CSplashWnd::~CSplashWnd() { qApp->removeEventFilter(this); }

void CSplashWnd::ShowSplash()
{
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->frameGeometry();
        move(area.center() - rect().center());
    }
    show();
    repaint();
    m_shown.start();
    qApp->installEventFilter(this);
    QTimer::singleShot(kSplashMilliseconds, this, [this] { CloseWhenIdle(); });
}

QString CSplashWnd::VersionText() const { return m_version->text(); }

bool CSplashWnd::IsUnblocked() const
{
    // A modal dialog opened during start-up blocks the other windows (its owner disables them).
    return isEnabled() && !QApplication::activeModalWidget();
}

void CSplashWnd::CloseWhenIdle()
{
    // A zero timer fires once the event loop has nothing else to do; while a modal dialog keeps
    // the window disabled, look again a little later.
    QTimer::singleShot(0, this, [this] {
        if (IsUnblocked())
            Finish();
        else
            QTimer::singleShot(50, this, [this] { CloseWhenIdle(); });
    });
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Only the user's presses close the splash, and those reach windows and widgets. The events of
    // every other object are left unread: among them the wake-ups other threads post to the
    // message pump, which belong to the pump until it takes them.
    if (!watched->isWidgetType() && !watched->isWindowType())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        if (IsUnblocked())
            Finish();
        break;
    default: break;
    }
    // The press itself is processed normally.
    return QDialog::eventFilter(watched, event);
}

void CSplashWnd::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    qApp->removeEventFilter(this);
    hide();
    if (QWidget* owner = parentWidget())
        owner->repaint();
    emit Finished();
    deleteLater();
}
