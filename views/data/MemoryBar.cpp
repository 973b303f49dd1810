#include "views/data/MemoryBar.h"

#include "res/StringTable.h"
#include "views/data/core/MemoryBarModel.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

// A control's status-bar prompt and tool tip: its string-table text before and after the line
// break.
void SetPromptAndToolTip(QWidget* control, uint32_t id)
{
    const std::string text = LoadResourceString(id);
    const size_t newline = text.find('\n');
    control->setStatusTip(QString::fromStdString(text.substr(0, newline)));
    control->setToolTip(
        QString::fromStdString(newline == std::string::npos ? text : text.substr(newline + 1)));
    // The pointer over an editable box is over its edit field.
    if (auto* box = qobject_cast<QComboBox*>(control); box && box->lineEdit())
        box->lineEdit()->setStatusTip(control->statusTip());
}

// The dump picture: a page of hex rows.

QIcon DumpIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(2, 1, 11, 13);
    painter.setPen(QColor(192, 0, 0));
    for (int y = 4; y <= 11; y += 2)
        painter.drawLine(4, y, 11, y);
    return QIcon(pixmap);
}

}  // namespace

QIcon SymbolPicture()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 128));
    for (int y = 3; y <= 12; y += 3)
        painter.drawLine(5, y, 14, y);
    painter.setBrush(QColor(0, 0, 128));
    painter.drawPolygon(QPolygon({QPoint(1, 5), QPoint(4, 7), QPoint(1, 9)}));
    return QIcon(pixmap);
}

CMemoryBar::CMemoryBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    // Like a dialog bar, the row is clipped by a narrow pane rather than holding the pane wide.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    m_address = new QComboBox(this);
    m_address->setEditable(true);
    m_address->setInsertPolicy(QComboBox::NoInsert);
    // No length limit: a full field would drop what is typed behind the address it holds (a
    // name, a ninth digit) and Dump would show that address without a word; the pane refuses
    // whatever is not a hexadecimal address of at most 8 digits.
    m_address->setObjectName("memoryAddress");
    m_address->setMinimumContentsLength(9);
    m_symbol = new QPushButton(this);
    m_symbol->setIcon(SymbolPicture());
    m_symbol->setObjectName("memorySymbol");
    m_bytes = new QComboBox(this);
    m_bytes->setEditable(true);
    m_bytes->setInsertPolicy(QComboBox::NoInsert);
    m_bytes->lineEdit()->setMaxLength(5);
    m_bytes->setObjectName("memoryBytes");
    m_bytes->setMinimumContentsLength(6);
    m_type = new QComboBox(this);
    m_type->setObjectName("memoryType");
    m_dump = new QPushButton(this);
    m_dump->setIcon(DumpIcon());
    m_dump->setObjectName("memoryDump");
    m_dump->setDefault(true);

    for (const std::string& item : InitialAddressItems())
        m_address->addItem(QString::fromStdString(item));
    for (const std::string& item : InitialByteCountItems())
        m_bytes->addItem(QString::fromStdString(item));
    for (int type = 0; type < kMemoryDisplayTypeCount; ++type)
        m_type->addItem(MemoryTypeInfo(type).comboText);
    m_address->setCurrentIndex(0);
    m_bytes->setCurrentIndex(0);
    m_type->setCurrentIndex(0);

    SetPromptAndToolTip(m_symbol, 1018);
    SetPromptAndToolTip(m_dump, 1019);
    SetPromptAndToolTip(m_address, 1024);
    SetPromptAndToolTip(m_bytes, 1025);
    SetPromptAndToolTip(m_type, 1026);

    row->addWidget(new QLabel("Address", this));
    row->addWidget(m_address);
    row->addWidget(m_symbol);
    row->addSpacing(6);
    row->addWidget(new QLabel("Bytes", this));
    row->addWidget(m_bytes);
    row->addSpacing(6);
    row->addWidget(new QLabel("Type", this));
    row->addWidget(m_type);
    row->addWidget(m_dump);
    row->addStretch(1);

    connect(m_symbol, &QPushButton::clicked, this, &CMemoryBar::symbolClicked);
    connect(m_dump, &QPushButton::clicked, this, &CMemoryBar::dumpClicked);
    // Enter in either edit field runs Dump, as the bar's default button does.
    connect(m_address->lineEdit(), &QLineEdit::returnPressed, this, &CMemoryBar::dumpClicked);
    connect(m_bytes->lineEdit(), &QLineEdit::returnPressed, this, &CMemoryBar::dumpClicked);
}

void CMemoryBar::SetControlsEnabled(bool enabled)
{
    m_enabled = enabled;
    m_enabledPending = !isVisible();
    if (!m_enabledPending)
        ApplyControlsEnabled();
}

void CMemoryBar::ApplyControlsEnabled()
{
    // A control that changes state asks for its own repaint, which the toolkit gathers with the
    // others into one pass of the window; one already in that state is left alone.
    m_enabledPending = false;
    for (QWidget* control :
         {static_cast<QWidget*>(m_address), static_cast<QWidget*>(m_symbol), static_cast<QWidget*>(m_bytes),
          static_cast<QWidget*>(m_type), static_cast<QWidget*>(m_dump)})
        if (control->isEnabled() != m_enabled)
            control->setEnabled(m_enabled);
}

void CMemoryBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_enabledPending)
        ApplyControlsEnabled();
}

void CMemoryBar::EnableControls() { SetControlsEnabled(true); }
void CMemoryBar::DisableControls() { SetControlsEnabled(false); }

QComboBox* CMemoryBar::GetFocusedCombo() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    if (focus == m_address->lineEdit() || focus == m_address)
        return m_address;
    if (focus == m_bytes->lineEdit() || focus == m_bytes)
        return m_bytes;
    return nullptr;
}

std::string CMemoryBar::BuildParam() const
{
    return BuildMemoryBarParam(m_address->currentText().toStdString(), m_bytes->currentText().toStdString(),
                               m_type->currentIndex());
}

void CMemoryBar::SelectOrAppendComboText(QComboBox* combo, const QString& text)
{
    int index = -1;
    for (int i = 0; i < combo->count() && index < 0; ++i)
        if (combo->itemText(i).toUtf8() == text.toUtf8())
            index = i;
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
    combo->setEditText(combo->itemText(index));
}

void CMemoryBar::ApplyParam(const std::string& value)
{
    const SMemoryBarParam param = ParseMemoryBarParam(value);
    if (param.address)
        SelectOrAppendComboText(m_address, QString::fromStdString(*param.address));
    if (param.byteCount)
        SelectOrAppendComboText(m_bytes, QString::fromStdString(*param.byteCount));
    if (param.type)
        m_type->setCurrentIndex(*param.type);
}
