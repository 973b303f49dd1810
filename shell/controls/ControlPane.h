#pragma once
// The face of a docking pane that holds one tree list or report list: the control fills the pane
// less one pixel on every side, inside a one-pixel frame in the button-shadow colour; the focus
// given to the pane goes to the control; the settings messages load and save the control's
// columns and font under the pane's title.
//
// How a pane uses it: derive from it (or use it as it is), make the control, and call HostTree
// or HostList with the control, the caption's string id and the column defaults. Override
// OnPaneMessage for the pane's own messages and pass the others to CControlPane's.

#include "shell/controls/ListCtrlCommon.h"
#include "shell/core/FramePanes.h"
#include "shell/core/FrameTypes.h"

#include <QWidget>

#include <string>
#include <vector>

class CTreeListCtrl;

class CControlPane : public QWidget, public IFramePane {
    Q_OBJECT
public:
    explicit CControlPane(QWidget* parent = nullptr);

    void HostTree(CTreeListCtrl* tree, uint32_t captionId, const SColumnDef* defaults, int count);
    void HostList(CListCtrlCommon* list, uint32_t captionId, const SColumnDef* defaults, int count,
                  EColumnFormat firstColumnFormat = EColumnFormat::Left);
    QWidget* Control() const { return m_control; }
    // The pane's title: its caption, which names its entries in the profile.
    const std::string& Title() const { return m_title; }

    // UWM_LOAD_SETTINGS: columns, then font; UWM_SAVE_SETTINGS: columns, then font.
    intptr_t OnPaneMessage(const SMessage& message) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Host(QWidget* control, uint32_t captionId, const SColumnDef* defaults, int count);

    QWidget* m_control = nullptr;
    CTreeListCtrl* m_tree = nullptr;
    CListCtrlCommon* m_list = nullptr;
    std::string m_title;
    std::vector<SColumnDef> m_defaults;
    EColumnFormat m_firstColumnFormat = EColumnFormat::Left;
};
