#pragma once
// A pane whose own view is not built yet: its caption on an empty face. It takes the pane's place
// in the window, in the relays and in the running and stopped states, doing nothing.

#include "shell/core/FramePanes.h"

#include <QWidget>

class CStandInPane : public QWidget, public IFramePane {
    Q_OBJECT
public:
    CStandInPane(const QString& caption, QWidget* parent);
};
