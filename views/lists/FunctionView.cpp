/*
 * Shows the program's units and their functions as a two-level tree with breakpoint marks, and
 * turns clicks, keys and menu commands into source jumps and breakpoint changes. The model decides
 * which units and functions exist and hands them over through callbacks, with a position that must
 * equal the unit's top-level row. User input goes the other way: the row becomes an
 * SFunctionItemRef, m_actions decides what it means, and CBackEndFunctionTarget forwards to the
 * debugger's global functions. The pane rebuilds the tree when a program is loaded and grows it
 * when more symbols are indexed.
 */
#include "views/lists/FunctionView.h"

#include "debuginfo/AccessLayer.h"
#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/TargetState.h"
#include "foundation/AppMessages.h"
#include "shell/core/FrameFacade.h"

#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr uint32_t kCaptionFunctions = 143;
const SColumnDef kColumns[] = {{2210, 200}, {2213, 100}};
// Stride of the image list: FunctionTreeImages makes this many icons per image and GetImage
// multiplies by it, so a new overlay must raise it.
constexpr int kOverlayCount = 5;

// Draws the base picture on a transparent ground, before any overlay. FunctionTreeImages passes
// even numbers only, so an image that needs its own look here must have an even value.
QPixmap ItemPicture(int image)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case IMAGE_UNIT:
    case IMAGE_UNIT_MISSING:
        // A page with a folded corner; grey with a cross when its source was not found.
        painter.setPen(QColor(64, 64, 64));
        painter.setBrush(image == IMAGE_UNIT ? QColor(255, 255, 255) : QColor(200, 200, 200));
        painter.drawPolygon(
            QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
        if (image == IMAGE_UNIT_MISSING) {
            painter.setPen(QPen(QColor(192, 0, 0), 1.5));
            painter.drawLine(5, 6, 11, 12);
            painter.drawLine(11, 6, 5, 12);
        } else {
            painter.drawLine(5, 6, 11, 6);
            painter.drawLine(5, 9, 11, 9);
            painter.drawLine(5, 12, 9, 12);
        }
        break;
    default:
        // A function: a filled diamond, blue when external, teal when static.
        painter.setPen(QColor(32, 32, 32));
        painter.setBrush(image == IMAGE_EXTERNAL ? QColor(64, 96, 224) : QColor(0, 160, 160));
        painter.drawPolygon(QPolygon({QPoint(8, 2), QPoint(14, 8), QPoint(8, 14), QPoint(2, 8)}));
        break;
    }
    return picture;
}

void DrawOverlay(QPixmap& picture, int overlay)
{
    if (overlay == OVERLAY_NONE)
        return;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lower left corner, x 0 to 8 and y 7 to 15. An outline reaches beyond its rectangle on the
    // right and bottom, so the shapes below are shrunk: by one pixel for a thin pen, and inset on
    // every side for the thicker ones.
    const QRect mark(0, 7, 9, 9);
    switch (overlay) {
    case OVERLAY_HARD_ARMED:  // hard breakpoint holding a channel: filled red square
        painter.setPen(Qt::black);
        painter.setBrush(QColor(224, 0, 0));
        painter.drawRect(mark.adjusted(0, 0, -1, -1));
        break;
    case OVERLAY_HARD:  // hard breakpoint without a channel: hollow red square
        painter.setPen(QPen(QColor(224, 0, 0), 2));
        painter.setBrush(Qt::white);
        painter.drawRect(mark.adjusted(1, 1, -2, -2));
        break;
    case OVERLAY_SOFT_ENABLED:  // enabled soft breakpoint: red disc
        painter.setPen(Qt::black);
        painter.setBrush(QColor(224, 0, 0));
        painter.drawEllipse(mark.adjusted(0, 0, -1, -1));
        break;
    default:  // disabled soft breakpoint: hollow disc
        painter.setPen(QPen(QColor(224, 0, 0), 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(mark.adjusted(1, 1, -2, -2));
        break;
    }
}

}  // namespace

QList<QIcon> FunctionTreeImages()
{
    QList<QIcon> images;
    for (int image = 0; image < 8; ++image)
        for (int overlay = 0; overlay < kOverlayCount; ++overlay) {
            // Clearing the lowest bit gives each even and odd pair the same picture: images 4 and
            // 5 both draw 4. The list still holds entries for both, so GetImage can index it
            // without knowing of the pairs.
            QPixmap picture = ItemPicture(image & ~1);
            DrawOverlay(picture, overlay);
            images.append(QIcon(picture));
        }
    return images;
}

// --- CFunctionItem --------------------------------------------------------------------------------
std::string CFunctionItem::GetText(int column) const
{
    // Empty for units, which InsertUnit creates without an address text.
    if (column == 1)
        return m_address;
    if (column != 0)
        return {};
    if (!m_isUnit)
        return m_name;
    // A unit's m_name is its full path. The temporary exists only to reuse Label(), which
    // therefore has to manage with the path alone.
    SFunctionUnit unit;
    unit.path = m_name;
    return unit.Label();
}

// Index into the list built by FunctionTreeImages: image 2 with overlay 3 is 2 * 5 + 3 = 13. Units
// always use overlay 0.
int CFunctionItem::GetImage() const { return m_image * kOverlayCount + (m_isUnit ? 0 : m_overlay); }

// --- CBackEndFunctionTarget ----------------------------------------------------------------------
bool CBackEndFunctionTarget::IsTargetReady() { return ::IsTargetReady(); }

int CBackEndFunctionTarget::FindBreak(uint32_t address) { return FindBreakByAddress(address); }

// The leading :: is needed here and in the methods of the same pattern: without it the name would
// find the member itself, which would call itself without end.
bool CBackEndFunctionTarget::IsBreakEnabled(int index) { return ::IsBreakEnabled(index); }

void CBackEndFunctionTarget::AddBreak(uint32_t address) { AddBreakAtAddress(address); }

void CBackEndFunctionTarget::ToggleBreak(uint32_t address) { ToggleBreakAtAddress(address); }

void CBackEndFunctionTarget::ToggleBreakEnable(int index) { ::ToggleBreakEnable(index); }

void CBackEndFunctionTarget::DeleteBreak(int index) { ::DeleteBreak(index); }

void CBackEndFunctionTarget::EnableBreak(int index) { ::EnableBreak(index); }

void CBackEndFunctionTarget::DisableBreak(int index) { ::DisableBreak(index); }

int CBackEndFunctionTarget::GetMainFile(int unit) { return GetUnitMainFileIndex(unit); }

std::string CBackEndFunctionTarget::GetFilePath(int unit, int file)
{
    SSourcePosition position;
    position.unit = unit;
    position.file = file;
    const CFileName* name = GetSourceFile(position);
    // A failed lookup becomes an empty path, so callers get no null pointer.
    return name ? name->path : std::string();
}

void CBackEndFunctionTarget::ShowFile(int unit, int file)
{
    GoToSourcePosition(SCodePlace{unit, file, 1, 0});
}

void CBackEndFunctionTarget::ShowAddressInFile(int unit, uint32_t address)
{
    GoToAddressInFile(unit, address);
}

// --- CFunctionTreeCtrl ----------------------------------------------------------------------------
CFunctionTreeCtrl::CFunctionTreeCtrl(QWidget* parent) : CFunctionTreeCtrl(m_backEnd, parent) { }

// The constructor above passes m_backEnd before that member is initialised, so target may only be
// bound here, not called.
CFunctionTreeCtrl::CFunctionTreeCtrl(IFunctionTarget& target, QWidget* parent)
    : CTreeListCtrl(parent),
      m_actions(target)
{
    SetImageList(FunctionTreeImages());
    // The selection, not the current item: a click moves the current item before it selects.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnCurrentChanged(); });
}

// Returns null for a null item, so callers can test for "no row" and "no data" at once. The cast
// holds because InsertUnit and InsertFunctions attach nothing but CFunctionItem.
CFunctionItem* CFunctionTreeCtrl::ItemData(CTreeListItem* item) const
{
    return item ? static_cast<CFunctionItem*>(item->Data()) : nullptr;
}

void CFunctionTreeCtrl::Rebuild(bool hasProgram)
{
    // Removing and inserting rows can change the selection; m_filling keeps OnCurrentChanged from
    // jumping to a source file because of it.
    m_filling = true;
    setUpdatesEnabled(false);
    // The old rows must go before the model starts, since the positions it reports count from an
    // empty tree.
    DeleteAllItems();
    m_model.Start(hasProgram,
                  [this](size_t position, const SFunctionUnit& unit) { InsertUnit(position, unit); });
    setUpdatesEnabled(true);
    m_filling = false;
}

void CFunctionTreeCtrl::Grow()
{
    m_filling = true;
    setUpdatesEnabled(false);
    // The first callback adds units that are new to the tree, the second fills units that already
    // have a row. Existing rows stay, unlike in Rebuild.
    m_model.Grow([this](size_t position, const SFunctionUnit& unit) { InsertUnit(position, unit); },
                 [this](size_t position, const SFunctionUnit& unit) { InsertFunctions(position, unit); });
    setUpdatesEnabled(true);
    m_filling = false;
}

void CFunctionTreeCtrl::OnItemExpanding(CTreeListItem* item)
{
    CFunctionItem* data = ItemData(item);
    // Only top-level unit rows load anything; their row number is the model's position.
    if (!data || !data->IsUnit() || item->Parent())
        return;
    m_filling = true;
    // The functions of a unit are fetched when it is first opened. Opening it again adds nothing,
    // because InsertFunctions leaves a row with children alone.
    m_model.ReadUnitFunctions(
        static_cast<size_t>(item->Row()),
        [this](size_t position, const SFunctionUnit& unit) { InsertFunctions(position, unit); });
    m_filling = false;
}

void CFunctionTreeCtrl::InsertUnit(size_t position, const SFunctionUnit& unit)
{
    // The item's number is the unit index here but the address in a function row; UnitOf and
    // ItemRef depend on this difference.
    CTreeListItem* parent =
        InsertItem(std::make_unique<CFunctionItem>(true, unit.path, std::string(), std::string(),
                                                   static_cast<uint32_t>(unit.unitIndex), IMAGE_UNIT),
                   nullptr, static_cast<int>(position));
    // A unit not read yet is marked as having children on demand, so that it can be expanded and
    // OnItemExpanding gets its chance to read them.
    if (unit.functionsRead)
        InsertFunctions(position, unit);
    else
        SetChildrenOnDemand(parent, true);
}

void CFunctionTreeCtrl::InsertFunctions(size_t position, const SFunctionUnit& unit)
{
    CTreeListItem* parent = TopLevelItem(static_cast<int>(position));
    // Makes a repeated callback harmless: a unit that already has its functions is not filled
    // twice.
    if (!parent || parent->ChildCount() > 0)
        return;
    // Cleared even when the list is empty, so a unit without functions no longer promises
    // children.
    SetChildrenOnDemand(parent, false);
    for (const SFunctionEntry& function : unit.functions) {
        auto item = std::make_unique<CFunctionItem>(false, function.name, function.AddressText(),
                                                    function.displayName, function.address,
                                                    CFunctionTreeModel::FunctionImage(function));
        // Takes the breakpoint state of this moment; later changes arrive through OnBreakChanged.
        item->SetOverlay(CFunctionTreeModel::BreakOverlay(function.address));
        InsertItem(std::move(item), parent);
    }
}

// Ignores which breakpoint changed and recomputes the mark of every function row present.
// Functions not loaded yet are no loss, as they get their mark on insertion. One repaint at the
// end serves all rows.
void CFunctionTreeCtrl::OnBreakChanged(int, int)
{
    for (int u = 0; u < TopLevelCount(); ++u) {
        CTreeListItem* unit = TopLevelItem(u);
        for (int f = 0; f < unit->ChildCount(); ++f) {
            CFunctionItem* function = ItemData(unit->Child(f));
            function->SetOverlay(CFunctionTreeModel::BreakOverlay(function->Number()));
        }
    }
    UpdateAllItems();
}

void CFunctionTreeCtrl::MarkSourceFileMissing(const SCodePlace& position, const char* path)
{
    if (!m_actions.MarksUnitMissing(position.unit, position.file, path))
        return;
    for (int u = 0; u < TopLevelCount(); ++u) {
        CFunctionItem* unit = ItemData(TopLevelItem(u));
        // Searches by unit index, because a row's position need not equal it. The mark lasts until
        // Rebuild, as InsertUnit starts every unit with IMAGE_UNIT.
        if (static_cast<int>(unit->Number()) == position.unit) {
            unit->SetImage(IMAGE_UNIT_MISSING);
            UpdateItem(TopLevelItem(u));
        }
    }
}

int CFunctionTreeCtrl::UnitOf(CTreeListItem* item) const
{
    // A function's own number is an address, so the unit index has to come from its parent row.
    // The item must not be null.
    CTreeListItem* unit = item->Parent() ? item->Parent() : item;
    return static_cast<int>(ItemData(unit)->Number());
}

// Needs an item with data; callers test ItemData first. A unit gets address 0, since its number is
// an index and must not be taken for a code address.
SFunctionItemRef CFunctionTreeCtrl::ItemRef(CTreeListItem* item) const
{
    const CFunctionItem* data = ItemData(item);
    SFunctionItemRef ref;
    ref.isUnit = data->IsUnit();
    ref.unit = UnitOf(item);
    ref.address = data->IsUnit() ? 0 : data->Number();
    ref.displayName = data->DisplayName();
    return ref;
}

void CFunctionTreeCtrl::ShowSource(CTreeListItem* item)
{
    if (ItemData(item))
        m_actions.ShowSource(ItemRef(item));
}

std::string CFunctionTreeCtrl::TipText(CTreeListItem* item) const
{
    if (!ItemData(item))
        return {};
    return m_actions.Tip(ItemRef(item));
}

void CFunctionTreeCtrl::OnCurrentChanged()
{
    // Covers selection changes caused by filling the tree. A cleared selection does nothing
    // either, as SelectedItem is then null.
    if (m_filling)
        return;
    if (CTreeListItem* item = SelectedItem())
        ShowSource(item);
}

bool CFunctionTreeCtrl::OnIcon(CTreeListItem* item, const QPoint& point) const
{
    const QRect cell = CellRect(item, 0);
    const int icon = iconSize().isValid() ? iconSize().width() : 16;  // the images are 16 pixels wide
    // The hot zone is the icon plus 4 pixels: with the cell at x 20 and a 16-pixel icon, x 20 to
    // 39 hits. QRect::bottom() is the last row inside the cell, hence the + 1.
    return point.x() >= cell.left() && point.x() < cell.left() + icon + 4 && point.y() >= cell.top() &&
        point.y() < cell.bottom() + 1;
}

void CFunctionTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    CTreeListItem* item = SelectedItem();
    CFunctionItem* data = ItemData(item);
    if (data) {
        switch (event->key()) {
        case Qt::Key_Tab:
            // A unit whose functions are loaded only swallows the key; a function, or a unit
            // without child rows, shows its source.
            if (!data->IsUnit() || item->ChildCount() == 0)
                ShowSource(item);
            event->accept();
            return;  // the focus stays in the tree
        // These keys run their action and then still reach the base class, unlike Tab.
        case Qt::Key_Space: m_actions.Key(ItemRef(item), EFunctionKey::Space); break;
        case Qt::Key_Delete: m_actions.Key(ItemRef(item), EFunctionKey::Delete); break;
        case Qt::Key_Return:
        case Qt::Key_Enter: m_actions.Key(ItemRef(item), EFunctionKey::Enter); break;
        default: break;
        }
    }
    CTreeListCtrl::keyPressEvent(event);
}

void CFunctionTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        CTreeListItem* item = ItemAt(event->pos());
        if (ItemData(item)) {
            if (OnIcon(item, event->pos())) {
                m_actions.IconClicked(ItemRef(item));
                event->accept();
                // The base class never saw this press, so the matching release must be kept from
                // it too.
                m_swallowRelease = true;
                return;  // neither selects nor expands
            }
            // Pressing the selected row again changes no selection, so the source is shown from
            // here. The test has to come before the base call, which selects the row: afterwards
            // it would hold for a newly clicked row too, and its source would be shown twice.
            if (item == SelectedItem())
                ShowSource(item);
        }
    }
    CTreeListCtrl::mousePressEvent(event);
}

void CFunctionTreeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_swallowRelease) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    CTreeListCtrl::mouseReleaseEvent(event);
}

void CFunctionTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        CTreeListItem* item = ItemAt(event->pos());
        CFunctionItem* data = ItemData(item);
        // Qt delivers the second press of a quick pair as a double click, so without this a fast
        // second click on a function's icon would be lost. Units are left to the base class.
        if (data && !data->IsUnit() && OnIcon(item, event->pos())) {
            m_actions.IconClicked(ItemRef(item));
            event->accept();
            m_swallowRelease = true;
            return;
        }
    }
    CTreeListCtrl::mouseDoubleClickEvent(event);
}

bool CFunctionTreeCtrl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string tip = TipText(ItemAt(help->pos()));
        // Moving to a row without a tip also removes the one still on screen.
        if (tip.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(CutItemText(tip)), viewport());
        return true;
    }
    return CTreeListCtrl::viewportEvent(event);
}

void CFunctionTreeCtrl::FillContextMenu(QMenu& menu, CTreeListItem* item)
{
    CFunctionItem* data = ItemData(item);
    const SFunctionItemRef ref = data ? ItemRef(item) : SFunctionItemRef();
    // On empty space the state is asked for with null, and address stays 0.
    const SFunctionMenuState state = m_actions.MenuState(data ? &ref : nullptr);
    const uint32_t address = data ? data->Number() : 0;
    const std::pair<const char*, EFunctionBreakCommand> commands[] = {
        {"Break Set", EFunctionBreakCommand::Set},
        {"Break Delete", EFunctionBreakCommand::Delete},
        {"Break Enable", EFunctionBreakCommand::Enable},
        {"Break Disable", EFunctionBreakCommand::Disable}};
    // Must keep the order of commands, since the loop pairs the two arrays by index.
    const bool enabled[] = {state.set, state.remove, state.enable, state.disable};
    for (size_t i = 0; i < std::size(commands); ++i) {
        QAction* action = menu.addAction(QString::fromLatin1(commands[i].first));
        action->setEnabled(enabled[i]);
        // Captures the address and the command by value, not the item, which a rebuild of the tree
        // could delete.
        connect(action, &QAction::triggered, this,
                [this, address, command = commands[i].second] { m_actions.MenuCommand(address, command); });
    }
    const bool ready = state.includes;
    if (ready) {
        menu.addSeparator();
        QMenu* includes = menu.addMenu(QStringLiteral("Includes"));
        // Needs a real item, so MenuState must leave includes false when it was given null.
        const int unit = UnitOf(item);
        for (const auto& [file, name] : CFunctionTreeModel::IncludeFiles(unit)) {
            QAction* open = includes->addAction(QString::fromStdString(name));
            // file = file makes a copy, because a C++17 lambda cannot capture a structured binding
            // by its plain name.
            connect(open, &QAction::triggered, this,
                    [this, unit, file = file] { m_actions.ShowFile(unit, file); });
        }
        // A unit without include files keeps the submenu, greyed.
        includes->menuAction()->setEnabled(!includes->isEmpty());
    }
    menu.addSeparator();
    AddFontAction(menu);
}

// --- CFunctionView --------------------------------------------------------------------------------
CFunctionView::CFunctionView(QWidget* parent) : CControlPane(parent), m_tree(new CFunctionTreeCtrl)
{
    // The 2 is the number of entries in kColumns and must change with it.
    HostTree(m_tree, kCaptionFunctions, kColumns, 2);
}

void CFunctionView::SetViewFont(const SLogFont& font) { m_tree->SetLogFont(font); }

void CFunctionView::Refresh(const CPaneRefresh& refresh)
{
    // A nonzero WParam means a program is present; with zero the tree is still emptied. Other
    // refresh reasons leave the rows alone.
    if (refresh.Is(ERefreshReason::ProgramLoaded))
        m_tree->Rebuild(refresh.WParam() != 0);
}

intptr_t CFunctionView::OnPaneMessage(const SMessage& message)
{
    if (message.message == UWM_SYMBOLS_INDEXED) {
        // Grows instead of rebuilding, so rows already shown are not deleted while indexing goes
        // on.
        m_tree->Grow();
        return 0;
    }
    return CControlPane::OnPaneMessage(message);
}
