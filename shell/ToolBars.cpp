/*
 * Builds toolbars from their table rows and lets the Master Control toolbar move between a dock
 * site and a floating frame of its own. Each button's action carries its command id, which a click
 * hands to the sink and ButtonAction searches for. CMasterToolBar and CPaneFrameToolBar point at
 * each other, and a set m_frame is what counts as floating; whichever of the two goes first clears
 * the other's pointer. FloatPane and a double-click DockPane also move the other windows'
 * toolbars, while FloatAt and DockBack move this one alone, so a mirrored change does not echo
 * back.
 */
#include "shell/ToolBars.h"

#include "res/StringTable.h"
#include "shell/ToolBarImages.h"
#include "shell/controls/ScreenPlace.h"

#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>

CMFCToolBarEx::CMFCToolBarEx(const SToolBarRow& row, QWidget* parent, CommandSink onCommand)
    : QToolBar(QString::fromUtf8(LoadResourceString(row.captionId)), parent),
      m_row(row)
{
    // The caption names the toolbar in the stored layout and titles its floating frame.
    setObjectName(windowTitle());
    setIconSize(QSize(16, 16));
    setAllowedAreas(Qt::AllToolBarAreas);
    setFloatable(true);
    setMovable(true);
    for (uint32_t command : row.buttons) {
        if (command == 0) {
            addSeparator();
            continue;
        }
        const SCommandPrompt prompt = CommandPrompt(command);
        QAction* action = addAction(ToolButtonIcon(command), QString::fromUtf8(prompt.tooltip));
        action->setToolTip(QString::fromUtf8(prompt.tooltip));
        action->setStatusTip(QString::fromUtf8(prompt.prompt));
        action->setData(command);
        // The lambda keeps its own copies of the sink and the id; with an empty sink the button
        // does nothing.
        connect(action, &QAction::triggered, this, [onCommand, command] {
            if (onCommand)
                onCommand(command);
        });
    }
    // In this constructor the call cannot reach CMasterToolBar's override, which would read an
    // m_frame that is not initialised yet.
    setVisible(row.visibleAtCreation);
}

QAction* CMFCToolBarEx::ButtonAction(uint32_t commandId) const
{
    // A separator has no data, which toUInt() would read as 0, so it is passed over before the ids
    // are compared.
    for (QAction* action : actions())
        if (!action->isSeparator() && action->data().toUInt() == commandId)
            return action;
    return nullptr;
}

// The floating frame of a Master Control toolbar: a tool window that never takes the focus,
// with a caption strip that moves the frame and docks the toolbar back on a double click. It
// comes up only in dual-core operation.
class CPaneFrameToolBar : public QWidget {
public:
    CPaneFrameToolBar(CMasterToolBar* bar, QWidget* owner)
        : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
          m_bar(bar)
    {
        setObjectName(QStringLiteral("MasterControlFrame"));
        setWindowTitle(bar->windowTitle());
        setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(1);
        m_caption = new QLabel(bar->windowTitle(), this);
        m_caption->setAutoFillBackground(true);
        QPalette palette = m_caption->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
        m_caption->setPalette(palette);
        m_caption->setContentsMargins(4, 1, 4, 1);
        // Clicks pass through the label to the frame, whose mouse handlers test the caption's
        // rectangle in frame coordinates.
        m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_caption);
        // This makes the toolbar a child of the frame, to be destroyed with it unless DockBack
        // moves it out first.
        layout->addWidget(bar);
        setFrameStyle();
    }

    ~CPaneFrameToolBar() override
    {
        // A toolbar still inside is destroyed by the base class after this body; with its m_frame
        // already null, its destructor does not reach back into the frame.
        if (m_bar)
            m_bar->ForgetFrame();
    }
    void ForgetToolBar() { m_bar = nullptr; }

    void setVisible(bool visible) override
    {
        // No floating Master Control frame outside dual-core operation.
        if (visible && !IsToolBarMirroring())
            return;
        QWidget::setVisible(visible);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The offset is where the pointer holds the frame: a press at (130, 208) on a frame at
        // (100, 200) gives (30, 8), and moving the pointer to (150, 218) then puts the frame at
        // (120, 210).
        if (event->button() == Qt::LeftButton && m_caption->geometry().contains(event->position().toPoint()))
            m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        else
            m_dragOffset.reset();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragOffset && (event->buttons() & Qt::LeftButton))
            move(event->globalPosition().toPoint() - *m_dragOffset);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_dragOffset.reset(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (!m_caption->geometry().contains(event->position().toPoint()))
            return;
        // The frame goes with the dock: docked once the click has been handled.
        QPointer<CMasterToolBar> bar = m_bar;
        QTimer::singleShot(0, bar, [bar] {
            if (bar)
                bar->DockPane(true);
        });
    }
    // A move or resize of the frame reaches the other window's frame.
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        if (m_bar)
            m_bar->CopyLayoutToOthers();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (m_bar)
            m_bar->CopyLayoutToOthers();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        // The outline of a one-pixel pen reaches one pixel past the rectangle's size, so a 100 x
        // 50 frame draws 99 x 49 to keep its right and bottom edges inside.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    void setFrameStyle() { setAutoFillBackground(true); }

    CMasterToolBar* m_bar;
    QLabel* m_caption;
    std::optional<QPoint> m_dragOffset;
};

// Any cpu other than 1 is taken as 0, so m_cpu is always 0 or 1.
CMasterToolBar::CMasterToolBar(int cpu, QMainWindow* window, CommandSink onCommand)
    : CMFCToolBarEx(ToolBarRow(EToolBar::MasterControl), window, std::move(onCommand)),
      m_cpu(cpu == 1 ? 1 : 0),
      m_window(window)
{
    // The toolkit cannot float a toolbar by program: this one floats in a frame of its own.
    setFloatable(false);
    RegisterMirroredToolBar(m_cpu, this);
}

CMasterToolBar::~CMasterToolBar()
{
    Unregister();
    // The frame is a child of the window and goes with it.
    if (m_frame)
        m_frame->ForgetToolBar();
}

void CMasterToolBar::Unregister() { UnregisterMirroredToolBar(m_cpu, this); }

SFrameRect CMasterToolBar::FloatingRect() const
{
    // While docked, the empty QRect gives left, top, width and height 0.
    const QRect rectangle = m_frame ? m_frame->geometry() : QRect();
    return SFrameRect{rectangle.left(), rectangle.top(), rectangle.width(), rectangle.height()};
}

void CMasterToolBar::SetFloatingRect(const SFrameRect& rectangle)
{
    // Ignored while docked. A visible frame that really moves sends its own move event and copies
    // its rectangle in turn; an unchanged rectangle sends none, which ends the exchange.
    if (m_frame)
        m_frame->setGeometry(rectangle.left, rectangle.top, rectangle.width, rectangle.height);
}

bool CMasterToolBar::FloatAt(const SFrameRect& rectangle)
{
    return FloatWithShow(QRect(rectangle.left, rectangle.top, rectangle.width, rectangle.height), false);
}

QWidget* CMasterToolBar::FloatingFrame() const { return m_frame; }

void CMasterToolBar::ShowMirrored()
{
    if (m_frame)
        FloatOthers();
    setAttribute(Qt::WA_ShowWithoutActivating);
    setVisible(true);
    ShowFloatingFrame(true);
}

void CMasterToolBar::ShowFloatingFrame(bool show)
{
    if (!m_frame)
        return;
    m_frame->setAttribute(Qt::WA_ShowWithoutActivating);
    m_frame->setVisible(show);
}

// isFloating() is the toolkit's own state, a toolbar that is itself a window, and not
// IsFloating(). Inside its frame the toolbar is a child, so there the frame's setVisible does the
// holding back. Showing the toolbar does not show a hidden frame; ShowFloatingFrame does that.
void CMasterToolBar::setVisible(bool visible)
{
    // Outside dual-core operation no floating Master Control frame comes up, whatever a stored
    // layout says.
    if (visible && isFloating() && !IsToolBarMirroring())
        visible = false;
    CMFCToolBarEx::setVisible(visible);
    // A hidden toolbar takes its floating frame with it.
    if (!visible && m_frame)
        m_frame->hide();
}

void CMasterToolBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click beside the buttons of the docked toolbar floats it where it is.
    if (m_frame || actionAt(event->position().toPoint()) || !IsToolBarMirroring()) {
        CMFCToolBarEx::mouseDoubleClickEvent(event);
        return;
    }
    // The extra 4 pixels of width are the frame's two margins of 2; the extra 24 of height hold
    // both margins, the spacing of 1 and 19 for the caption.
    const QRect place(mapToGlobal(QPoint(0, 0)), sizeHint() + QSize(4, 24));
    QPointer<CMasterToolBar> self = this;
    QTimer::singleShot(0, this, [self, place] {
        if (self)
            self->FloatPane(place, true);
    });
}

// The members hide the free functions of the same name, so these calls need the leading "::".
void CMasterToolBar::CopyLayoutToOthers() { ::CopyLayoutToOthers(m_cpu); }

void CMasterToolBar::FloatOthers() { ::FloatOthers(m_cpu); }

bool CMasterToolBar::DockOthersBack() { return ::DockOthersBack(m_cpu); }

void CMasterToolBar::HandOverFloatingFrame() { ::HandOverFloatingFrame(m_cpu); }

void CMasterToolBar::HideOtherFloatingFrames() { ::HideOtherFloatingFrames(m_cpu); }

bool CMasterToolBar::FloatPane(const QRect& rectangle, bool show)
{
    if (m_frame)
        return true;
    // This toolbar floats before the others because FloatingRect() is all zero until m_frame
    // exists.
    if (!FloatWithShow(rectangle, show))
        return false;
    FloatOthers();
    return true;
}

bool CMasterToolBar::FloatWithShow(const QRect& rectangle, bool show)
{
    if (m_frame)
        return true;
    // The dock area has to be read before removeToolBar. If the toolbar is in no area, the last
    // known one stays, at first the top.
    if (m_window->toolBarArea(this) != Qt::NoToolBarArea)
        m_dockArea = m_window->toolBarArea(this);
    // removeToolBar also hides the toolbar, so it is shown again below; it appears on screen only
    // once the frame does.
    m_window->removeToolBar(this);
    m_frame = new CPaneFrameToolBar(this, m_window);
    CMFCToolBarEx::setVisible(true);
    m_frame->setGeometry(rectangle);
    if (show)
        ShowFloatingFrame(true);
    return true;
}

bool CMasterToolBar::DockPane(bool doubleClick)
{
    // If the others cannot be docked, this toolbar stays floating too.
    if (doubleClick && !DockOthersBack())
        return false;
    return DockBack();
}

bool CMasterToolBar::DockBack()
{
    if (!m_frame)
        return true;
    // Both pointers are cleared before the frame is hidden, so nothing the frame does from here on
    // reaches the toolbar.
    CPaneFrameToolBar* frame = m_frame;
    m_frame = nullptr;
    frame->ForgetToolBar();
    frame->hide();
    // addToolBar takes the toolbar back as a child of the window. This must come before the frame
    // is deleted, or the toolbar would go with it.
    m_window->addToolBar(m_dockArea, this);
    // The base version is called directly; the docked toolbar stays hidden while mirroring is off.
    CMFCToolBarEx::setVisible(IsToolBarMirroring());
    frame->deleteLater();
    return true;
}

// An empty slot gives null, as does a registered object of another type.
CMasterToolBar* GetMasterToolBar(int cpu) { return dynamic_cast<CMasterToolBar*>(GetMirroredToolBar(cpu)); }

CDockablePaneEx::CDockablePaneEx(const QString& caption, uint32_t controlId, QWidget* parent)
    : QDockWidget(caption, parent),
      m_controlId(controlId)
{
    // The toolkit's saveState() and restoreState() identify a dock by its object name, so captions
    // have to differ between the panes of one window.
    setObjectName(caption);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    // A floating pane comes up without taking the focus from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void CDockablePaneEx::showEvent(QShowEvent* event)
{
    if (isFloating())
        KeepAboveOwnerOnScreen(*this);
    QDockWidget::showEvent(event);
}

// This serves toolbars floated by the toolkit; one inside a CPaneFrameToolBar is a child widget
// and skips the placing.
void CMFCToolBarEx::showEvent(QShowEvent* event)
{
    if (isFloating())
        KeepAboveOwnerOnScreen(*this);
    QToolBar::showEvent(event);
}
