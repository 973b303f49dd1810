/*
 * One event filter, installed on each given widget, adds their paint events to a single shared
 * total.
 */
#pragma once
// Counts the paint events of the widgets it watches.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <vector>

class CPaintCounter : public QObject {
public:
    explicit CPaintCounter(const std::vector<QWidget*>& widgets)
    {
        for (QWidget* widget : widgets)
            widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event go on, so the widget still paints.
        return false;
    }
};
