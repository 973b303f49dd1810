// Test equipment: see TestProbe.h. Reads widgets only; changes nothing in them.

#include "shell/TestProbe.h"

#include "shell/companion/Companions.h"
#include "views/code/SourceView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString Clean(QString text)
{
    text.replace('\t', ' ');
    text.replace('\n', ' ');
    text.replace('\r', ' ');
    return text;
}

// The pane a widget belongs to: its dock's title, or "Code" for the code view's parts.
QString PaneOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<const QDockWidget*>(w))
            return Clean(dock->windowTitle());
        if (qobject_cast<const CSourceView*>(w))
            return "Code";
        if (w->isWindow())
            break;
    }
    return QString();
}

class CTestProbe : public QObject {
public:
    // Owned by the application object: it goes with it at exit.
    explicit CTestProbe(QString folder) : QObject(qApp), m_folder(std::move(folder))
    {
        qApp->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(20);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Every repaint of a window starts with an update request to it, whether Qt coalesced
        // the updates (posted) or a repaint() asked for it at once (sent): one pass each.
        const int64_t now = NowNs();
        // Update requests and paints reach windows and widgets only. The events of other objects
        // count as "other events" without being read: other threads post some of them (the
        // message pump's wake-ups), and those belong to their receiver until it takes them.
        const QEvent::Type type =
            object->isWidgetType() || object->isWindowType() ? event->type() : QEvent::None;
        if (type == QEvent::UpdateRequest) {
            ++m_pass;
            SPass pass;
            pass.start = now;
            m_passes.push_back(pass);
            if (m_passes.size() > 200)
                m_passes.pop_front();
        } else if (type != QEvent::Paint && !m_passes.empty() && m_passes.back().end == 0) {
            // The first other event after a pass's last paint bounds its end (the paints and the
            // flush to the display, counted to the last pane painted).
            SPass& pass = m_passes.back();
            pass.end = now;
            if (pass.lastPaint)
                pass.paneNs[pass.lastPane] += now - pass.lastPaint;
        }
        if (type == QEvent::Paint && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            const QString pane = PaneOf(widget);
            if (!pane.isEmpty()) {
                SPaint& paint = m_paints[pane];
                paint.last = NowNs();
                ++paint.count;
                if (const auto* view = qobject_cast<const QAbstractItemView*>(widget->parentWidget());
                    view && view->viewport() == widget && view->model()) {
                    const int rows = view->model()->rowCount();
                    if (rows != paint.rows) {
                        paint.rows = rows;
                        paint.firstAtRows = paint.last;
                    }
                }
                if (paint.lastPass != m_pass) {
                    paint.lastPass = m_pass;
                    ++paint.passes;
                }
                ++m_widgetPaints[pane + "\t" + widget->metaObject()->className() + "\t" +
                                 Clean(widget->objectName())];
                // The Registers pane painting a new PC: a stop shown.
                if (m_registers && pane == "Registers" && m_registers->model()) {
                    const QString pc = PcText(m_registers->model());
                    if (pc != m_pcText) {
                        m_pcText = pc;
                        ++m_pcChanges;
                        m_lastPcChange = paint.last;
                    }
                }
                if (!m_passes.empty()) {
                    // The time from one paint event to the next goes to the pane of the first.
                    SPass& pass = m_passes.back();
                    if (pass.lastPaint) {
                        if (pass.end)  // that was not the end of the pass after all
                            pass.paneNs[pass.lastPane] -= pass.end - pass.lastPaint;
                        pass.paneNs[pass.lastPane] += now - pass.lastPaint;
                    }
                    pass.end = 0;
                    pass.lastPaint = now;
                    pass.lastPane = pane;
                    ++pass.paints;
                    if (!pass.panes.contains(pane))
                        pass.panes.append(pane);
                }
            }
        }
        return false;
    }

private:
    // A repaint pass of a window: from its update request to the first other event after it.
    struct SPass {
        int64_t start = 0;
        int64_t end = 0;
        int paints = 0;
        QStringList panes;
        QMap<QString, int64_t> paneNs;  // the time each pane's paint events took
        int64_t lastPaint = 0;
        QString lastPane;
    };

    struct SPaint {
        int64_t last = 0;
        uint64_t count = 0;
        uint64_t passes = 0;  // repaint passes of the window that painted the pane
        uint64_t lastPass = 0;
        // The top-level rows of the pane's list or tree when it last painted them, and the time
        // of the first paint that showed that many.
        int rows = -1;
        int64_t firstAtRows = 0;
    };

    void Poll()
    {
        // How long the event loop kept the poll waiting past its period: a long turn shows here.
        const int64_t now = NowNs();
        if (m_lastPoll)
            m_pollGaps.emplace_back(now, now - m_lastPoll);
        if (m_pollGaps.size() > 3000)
            m_pollGaps.pop_front();
        m_lastPoll = now;
        QFile request(m_folder + "/request");
        if (!request.exists())
            return;
        if (!request.open(QIODevice::ReadOnly))
            return;
        const QString command = QString::fromUtf8(request.readAll()).trimmed();
        request.close();
        request.remove();
        QString out;
        if (command == "dump")
            out = Dump();
        else if (command == "paints")
            out = Paints();
        QFile reply(m_folder + "/reply.part");
        if (reply.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            reply.write(out.toUtf8());
            reply.close();
            QFile::remove(m_folder + "/reply");
            reply.rename(m_folder + "/reply");
        }
    }

    static QString Rect(const QWidget* w, const QRect& local)
    {
        const QPoint origin = w->mapToGlobal(local.topLeft());
        return QString("%1\t%2\t%3\t%4")
            .arg(origin.x())
            .arg(origin.y())
            .arg(local.width())
            .arg(local.height());
    }

    // The family and the size in points (a font set in pixels: the points it is drawn in).
    static QString FontText(const QFont& font)
    {
        const int points = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
        return Clean(font.family()) + " " + QString::number(points);
    }

    // One line per widget: W, class, object name, pane, x, y, width, height, text, font; then
    // lines of what it shows.
    void DumpWidget(QString& out, QWidget* w)
    {
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            text = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            text = combo->currentText();
        else if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* dock = qobject_cast<QDockWidget*>(w))
            text = dock->windowTitle();
        else if (w->isWindow())
            text = w->windowTitle();
        out += QString("W\t%1\t%2\t%3\t%4\t%5\t%6\n")
                   .arg(w->metaObject()->className(), Clean(w->objectName()), PaneOf(w), Rect(w, w->rect()),
                        Clean(text), FontText(w->font()));
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                out += "I\t" + Clean(combo->itemText(i)) + "\n";
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !qobject_cast<QHeaderView*>(w)) {
            DumpRows(out, view, QModelIndex(), 0);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            for (const QString& line : plain->toPlainText().split('\n'))
                out += "X\t" + Clean(line) + "\n";
            // G, the screen x and y of the text's first character (its left edge and the top of
            // its line), the height of a line, the width of 100 characters (a character's
            // advance is rarely a whole number of pixels), the selection's start and end.
            QTextCursor first(plain->document());
            const QRect firstRect = plain->cursorRect(first);
            int lineHeight = firstRect.height();
            if (plain->document()->blockCount() > 1) {
                QTextCursor second(plain->document()->findBlockByNumber(1));
                lineHeight = plain->cursorRect(second).top() - firstRect.top();
            }
            const QPoint origin = plain->viewport()->mapToGlobal(firstRect.topLeft());
            out += QString("G\t%1\t%2\t%3\t%4\t%5\t%6\n")
                       .arg(origin.x())
                       .arg(origin.y())
                       .arg(lineHeight)
                       .arg(QFontMetrics(plain->font()).horizontalAdvance(QString(100, 'x')))
                       .arg(plain->textCursor().selectionStart())
                       .arg(plain->textCursor().selectionEnd());
        } else if (auto* source = qobject_cast<CSourceView*>(w)) {
            QWidget* port = source->viewport();
            // S, PC mark line, caret line, mode, font, call-frame mark line, the screen x of the
            // text's first column and the width of a character.
            const QPoint textLeft = port->mapToGlobal(QPoint(source->GetViewport().GetLeftMargin(), 0));
            out += QString("S\t%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                       .arg(source->GetPcMarkLine())
                       .arg(source->GetCaretLine())
                       .arg(source->GetShownMode())
                       .arg(FontText(source->GetViewFont()))
                       .arg(source->GetCallFrameMarkLine())
                       .arg(textLeft.x())
                       .arg(QFontMetrics(source->GetViewFont()).horizontalAdvance('x'));
            SourceListing& listing = source->GetListing();
            const uint32_t count = listing.GetLineCount();
            for (uint32_t line = source->GetViewport().GetTopLine(); line < count; ++line) {
                const int y = source->LineMiddleY(line);
                if (y >= port->height())
                    break;
                const QPoint at = port->mapToGlobal(QPoint(source->MarkColumnX(), y));
                const char* lineText = listing.GetLine(line);
                out += QString("L\t%1\t%2\t%3\t%4\n")
                           .arg(line)
                           .arg(at.x())
                           .arg(at.y())
                           .arg(Clean(QString::fromLatin1(lineText ? lineText : "")));
            }
        } else if (auto* menu = qobject_cast<QMenu*>(w)) {
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    out += QString("A\t%1\t%2\t%3\t%4\n")
                               .arg(Clean(action->text().section('\t', 0, 0)),
                                    Rect(menu, menu->actionGeometry(action)))
                               .arg(action->isEnabled() ? 1 : 0)
                               .arg(action->isChecked() ? 1 : 0);
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* action : bar->actions())
                out += QString("A\t%1\t%2\t1\t0\n")
                           .arg(Clean(action->text()), Rect(bar, bar->actionGeometry(action)));
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                out += QString("A\t%1\t%2\t1\t%3\n")
                           .arg(Clean(tabs->tabText(i)), Rect(tabs, tabs->tabRect(i)))
                           .arg(i == tabs->currentIndex() ? 1 : 0);
        } else if (auto* tools = qobject_cast<QToolBar*>(w)) {
            for (QAction* action : tools->actions())
                if (QWidget* button = tools->widgetForAction(action); button && !action->isSeparator())
                    out += QString("A\t%1\t%2\t%3\t%4\n")
                               .arg(Clean(action->toolTip()), Rect(button, button->rect()))
                               .arg(action->isEnabled() ? 1 : 0)
                               .arg(action->isChecked() ? 1 : 0);
        }
    }

    // R, depth, the row's middle on the screen (x of the first column, y), then the columns.
    void DumpRows(QString& out, QAbstractItemView* view, const QModelIndex& parent, int depth)
    {
        const QAbstractItemModel* model = view->model();
        if (!model || depth > 8)
            return;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex first = model->index(row, 0, parent);
            const QRect rect = view->visualRect(first);
            const QPoint at = view->viewport()->mapToGlobal(rect.center());
            out += QString("R\t%1\t%2\t%3").arg(depth).arg(at.x()).arg(at.y());
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex cell = model->index(row, column, parent);
                const QPoint cellAt = view->viewport()->mapToGlobal(view->visualRect(cell).center());
                out += QString("\t%1@%2").arg(Clean(model->data(cell).toString())).arg(cellAt.x());
            }
            out += "\n";
            auto* tree = qobject_cast<QTreeView*>(view);
            if (tree && model->hasChildren(first) && tree->isExpanded(first))
                DumpRows(out, view, first, depth + 1);
        }
    }

    QString Dump()
    {
        QString out = QString("T\t%1\n").arg(NowNs());
        QWidget* active = QApplication::activeWindow();
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* focus = QApplication::focusWidget();
        out += QString("F\t%1\t%2\t%3\t%4\n")
                   .arg(active ? active->metaObject()->className() : "-",
                        modal ? modal->metaObject()->className() : "-",
                        popup ? popup->metaObject()->className() : "-",
                        focus ? focus->metaObject()->className() : "-");
        // C, the number of the module-file maker's reports received, its last report.
        out += QString("C\t%1\t%2\n")
                   .arg(GetModuleMakerReportCount())
                   .arg(Clean(QString::fromStdString(GetModuleMakerStatus())));
        // P, a pane's paints: the last one's time, how many, and for a list or tree the top-level
        // rows it last painted and the time of the first paint that showed that many (-1, 0: none).
        for (auto it = m_paints.begin(); it != m_paints.end(); ++it)
            out += QString("P\t%1\t%2\t%3\t%4\t%5\n")
                       .arg(it.key())
                       .arg(it.value().last)
                       .arg(it.value().count)
                       .arg(it.value().rows)
                       .arg(it.value().firstAtRows);
        // J, when a poll ran and the time since the one before (the period is 20 ms): the last 3000.
        for (const auto& [at, gap] : m_pollGaps)
            out += QString("J\t%1\t%2\n").arg(at).arg(gap);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            out += "TOP\n";
            DumpWidget(out, top);
            for (QWidget* child : top->findChildren<QWidget*>())
                if (child->isVisible() && child->window() == top)
                    DumpWidget(out, child);
        }
        return out;
    }

    // Q, pane, paint events, repaint passes; then V, pane, class, object name, paint events: the
    // counts since the start, for benchmarks to take differences of; G, start, end, paint events
    // and panes (each with the milliseconds its paints took) of each of the last repaint passes
    // that painted a pane.
    // And S, the times "Step Over" was enabled again and when it last was; C, the changes of the
    // PC the Registers pane painted (one a stop), when the last one was, and the PC painted.
    QString Paints()
    {
        WatchStops();
        QString out = QString("T\t%1\n").arg(NowNs());
        out += QString("S\t%1\t%2\n").arg(m_stops).arg(m_lastStop);
        out += QString("C\t%1\t%2\t%3\n").arg(m_pcChanges).arg(m_lastPcChange).arg(m_pcText);
        for (auto it = m_paints.begin(); it != m_paints.end(); ++it)
            out += QString("Q\t%1\t%2\t%3\n").arg(it.key()).arg(it.value().count).arg(it.value().passes);
        for (auto it = m_widgetPaints.begin(); it != m_widgetPaints.end(); ++it)
            out += QString("V\t%1\t%2\n").arg(it.key()).arg(it.value());
        for (const SPass& pass : m_passes)
            if (pass.paints > 0) {
                QStringList panes;
                for (const QString& pane : pass.panes)
                    panes.append(QString("%1 %2").arg(pane).arg(pass.paneNs.value(pane) / 1e6, 0, 'f', 1));
                out += QString("G\t%1\t%2\t%3\t%4\n")
                           .arg(pass.start)
                           .arg(pass.end)
                           .arg(pass.paints)
                           .arg(panes.join(", "));
            }
        return out;
    }

    // The tool bar's "Step Over" action and the Registers pane's PC row, watched from the first
    // "paints" request on.
    void WatchStops()
    {
        if (!m_registers)
            for (QAbstractItemView* view : AllItemViews())
                if (view->model() && QString(view->metaObject()->className()) == "CRegisterTreeCtrl") {
                    m_registers = view;
                    m_pcText = PcText(view->model());
                    break;
                }
        if (m_stopsWatched)
            return;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QToolBar* bar : top->findChildren<QToolBar*>())
                for (QAction* action : bar->actions())
                    if (action->toolTip() == "Step Over") {
                        m_stopsWatched = true;
                        connect(action, &QAction::enabledChanged, this, [this](bool enabled) {
                            if (enabled) {
                                ++m_stops;
                                m_lastStop = NowNs();
                            }
                        });
                    }
    }

    static QList<QAbstractItemView*> AllItemViews()
    {
        QList<QAbstractItemView*> views;
        for (QWidget* top : QApplication::topLevelWidgets())
            views += top->findChildren<QAbstractItemView*>();
        return views;
    }

    static QString PcText(const QAbstractItemModel* model)
    {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == "PC")
                return model->index(row, 1).data().toString();
        return QString();
    }

    QString m_folder;
    QTimer m_timer;
    QPointer<QAbstractItemView> m_registers;
    QString m_pcText;
    uint64_t m_pcChanges = 0;
    int64_t m_lastPcChange = 0;
    bool m_stopsWatched = false;
    uint64_t m_stops = 0;
    int64_t m_lastStop = 0;
    QMap<QString, SPaint> m_paints;
    QMap<QString, uint64_t> m_widgetPaints;  // pane, class and object name
    uint64_t m_pass = 0;
    std::deque<SPass> m_passes;  // the last 200
    int64_t m_lastPoll = 0;
    std::deque<std::pair<int64_t, int64_t>> m_pollGaps;
};

}  // namespace

void InstallTestProbe()
{
    const char* folder = std::getenv("TEVRIN_TEST_PROBE");
    if (!folder || !*folder)
        return;
    new CTestProbe(QString::fromLocal8Bit(folder));
}
