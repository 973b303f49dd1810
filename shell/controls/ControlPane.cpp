/*
 * Fits one tree or list into a pane and keeps its columns and font in the profile. HostTree or
 * HostList has to come first: until then the resize, paint and settings handlers find no control
 * and do nothing. Both end in Host, which stores the title and column defaults that OnPaneMessage
 * later passes on.
 */
#include "shell/controls/ControlPane.h"

#include "foundation/AppMessages.h"
#include "res/StringTable.h"
#include "shell/controls/TreeListCtrl.h"

#include <QPainter>

CControlPane::CControlPane(QWidget* parent) : QWidget(parent) { }

void CControlPane::HostTree(CTreeListCtrl* tree, uint32_t captionId, const SColumnDef* defaults, int count)
{
    m_tree = tree;
    Host(tree, captionId, defaults, count);
}

void CControlPane::HostList(CListCtrlCommon* list, uint32_t captionId, const SColumnDef* defaults, int count,
                            EColumnFormat firstColumnFormat)
{
    m_list = list;
    m_firstColumnFormat = firstColumnFormat;
    Host(list, captionId, defaults, count);
}

void CControlPane::Host(QWidget* control, uint32_t captionId, const SColumnDef* defaults, int count)
{
    m_control = control;
    control->setParent(this);
    m_title = LoadResourceString(captionId);
    // Copied, so the caller's table need not outlive the call; a negative count gives no columns.
    m_defaults.assign(defaults, defaults + std::max(count, 0));
    setFocusProxy(control);
    // A pane of 200 by 100 gives the control 198 by 98 at (1, 1).
    control->setGeometry(rect().adjusted(1, 1, -1, -1));
    control->show();
}

intptr_t CControlPane::OnPaneMessage(const SMessage& message)
{
    const int count = static_cast<int>(m_defaults.size());
    // The title is the key for loading and saving alike, so settings saved under one caption are
    // not found under another.
    if (message.message == UWM_LOAD_SETTINGS) {
        if (m_tree) {
            m_tree->LoadColumns(m_title, m_defaults.data(), count);
            m_tree->LoadFont(m_title);
        } else if (m_list) {
            m_list->LoadColumns(m_title, m_defaults.data(), count, m_firstColumnFormat);
            m_list->LoadFont(m_title);
        }
    } else if (message.message == UWM_SAVE_SETTINGS) {
        if (m_tree) {
            m_tree->SaveColumns(m_title);
            m_tree->SaveFont(m_title);
        } else if (m_list) {
            m_list->SaveColumns(m_title);
            m_list->SaveFont(m_title);
        }
    }
    return 0;
}

void CControlPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before a control is hosted.
    if (m_control)
        m_control->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void CControlPane::paintEvent(QPaintEvent*)
{
    if (!m_control)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline covers one pixel more than the rectangle's size, so right and bottom
    // stay unadjusted: in a pane of 200 by 100, the rectangle of 199 by 99 at (0, 0) draws along
    // all four edges.
    painter.drawRect(m_control->geometry().adjusted(-1, -1, 0, 0));
}
