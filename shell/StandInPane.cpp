/*
 * Shows a centred, greyed caption on a plain face.
 */
#include "shell/StandInPane.h"

#include <QLabel>
#include <QVBoxLayout>

CStandInPane::CStandInPane(const QString& caption, QWidget* parent) : QWidget(parent)
{
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    setAutoFillBackground(true);
    QPalette colours = palette();
    // The automatic fill paints with the Window role, so the Base colour is copied into it.
    colours.setColor(QPalette::Window, colours.color(QPalette::Base));
    setPalette(colours);
}
