/*
 * A tree widget of tasks in which each item's image index doubles as the task's state, drawn with
 * icons painted in code for a light or a dark background. Items keep their data and image index in
 * item roles. AddTaskItem also keeps a hash from task id to item, and Forget prunes it when items
 * go through DeleteItem or DeleteAllItems. SetState updates the icon, then reports the change to
 * the owner, to the parent window by WM_NOTIFY and to Qt listeners by stateChanged. Clicks on the
 * icon, the space key and the bulk methods all end in SetState. A rename is tracked from edit() to
 * the next itemChanged of that item.
 */
#include "shell/qt/StateTreeCtrl.h"

#include <QHeaderView>
#include <QIconEngine>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <functional>

#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/CommandActions.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/ui/qt/SysColor.h"
#include "res/CommandIds.h"

namespace kv {
namespace {

// The task state pictures, drawn at any size: enabled (a green tick),
// disabled (a grey bar), running (a blue arrow), not used (an empty ring).
class StateIconEngine : public QIconEngine {
public:
    // States 0, 1 and 2 have their own pictures, and any other value draws the empty ring; `dark`
    // picks a light outline for a dark background.
    StateIconEngine(int state, bool dark) : state_(state), dark_(dark) {}
    QIconEngine* clone() const override { return new StateIconEngine(state_, dark_); }
    void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The 1.5 px inset keeps the pen inside `rect`, and u is one thirteenth of the inset
        // width, so every shape scales: in a 16 px rect, r is 13 px wide and u is 1.
        const QRectF r = QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5);
        const qreal u = r.width() / 13.0;
        const QColor outline = dark_ ? QColor(235, 235, 235) : QColor(40, 40, 40);
        // The pen is at least 1 px, so small icons keep a visible outline.
        p->setPen(QPen(outline, std::max<qreal>(1.0, u)));
        switch (state_) {
        case 0: {
            p->setBrush(QColor(60, 170, 60));
            p->drawEllipse(r);
            QPainterPath tick;
            tick.moveTo(r.left() + 3 * u, r.top() + 6.5 * u);
            tick.lineTo(r.left() + 5.5 * u, r.top() + 9.5 * u);
            tick.lineTo(r.left() + 10 * u, r.top() + 3.5 * u);
            p->setPen(QPen(Qt::white, 1.8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->setBrush(Qt::NoBrush);
            p->drawPath(tick);
            break;
        }
        case 1:
            p->setBrush(QColor(170, 170, 170));
            p->drawEllipse(r);
            p->setPen(QPen(QColor(90, 90, 90), 2 * u, Qt::SolidLine, Qt::RoundCap));
            // A horizontal bar through the centre, inset 3.5 units from each side.
            p->drawLine(QPointF(r.left() + 3.5 * u, r.center().y()), QPointF(r.right() - 3.5 * u, r.center().y()));
            break;
        case 2: {
            p->setBrush(QColor(40, 110, 220));
            p->drawEllipse(r);
            QPainterPath arrow;
            arrow.moveTo(r.left() + 4.5 * u, r.top() + 3 * u);
            arrow.lineTo(r.left() + 10 * u, r.center().y());
            arrow.lineTo(r.left() + 4.5 * u, r.bottom() - 3 * u);
            arrow.closeSubpath();
            p->setPen(Qt::NoPen);
            p->setBrush(Qt::white);
            p->drawPath(arrow);
            break;
        }
        default:
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(r);
            break;
        }
        p->restore();
    }

private:
    int state_;
    bool dark_;
};

} // namespace

// A new item after `after`, or last under its parent when none is given.
QTreeWidgetItem* CStateTreeCtrl::NewItem(QTreeWidgetItem* parent, QTreeWidgetItem* after)
{
    // With `after`, the Qt constructor places the new item right after that sibling, under
    // `parent` or at top level when `parent` is null.
    if (after)
        return parent ? new QTreeWidgetItem(parent, after) : new QTreeWidgetItem(this, after);
    return parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
}

CStateTreeCtrl::CStateTreeCtrl(QWidget* parent, int ctrlId) : QTreeWidget(parent)
{
    // The object name is the control id as text, set only for a nonzero id.
    if (ctrlId)
        setObjectName(QString::number(ctrlId));
    setColumnCount(1);
    header()->hide();
    // Task names show whole: the column is as wide as its widest item, and
    // the tree scrolls sideways in a narrow pane rather than cutting names.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Editing starts only by the edit key or a click on an already selected item; a double-click
    // does not rename.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Index s of both lists is the picture of state s, so image indices 0 to 3 are states;
    // AddBitmaps appends from index 4 on.
    for (int s = 0; s < kStateCount; ++s) {
        light_.push_back(QIcon(new StateIconEngine(s, false)));
        dark_list_.push_back(QIcon(new StateIconEngine(s, true)));
    }
    // With no items yet, the early return in ChooseImageList is skipped, so the real background
    // sets dark_ even when it matches the default.
    ChooseImageList();

    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        // A change from or to no item, such as the first selection, is neither reported nor given
        // focus.
        if (now && before) {
            if (owner_)
                owner_->OnTaskSelChanged(ItemData(before), ItemData(now));
            setFocus();
        }
    });
    // itemChanged fires for any data change, icons included, so only the item whose edit began in
    // edit() is reported, and only once, as a rename.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (item != renaming_)
            return;
        renaming_ = nullptr;
        if (owner_)
            owner_->OnTaskRenamed(ItemData(item), item->text(0));
    });
}

CStateTreeCtrl::~CStateTreeCtrl() { UnregisterWidget(this); }

HWND CStateTreeCtrl::Attach(int ctrlId)
{
    // An already registered tree returns its existing handle instead of registering a second time.
    if (const HWND h = WidgetHandle(this))
        return h;
    return RegisterWidget(this, this, ctrlId);
}

LRESULT CStateTreeCtrl::WndProc(UINT, WPARAM, LPARAM) { return 0; }

uint32_t CStateTreeCtrl::ItemData(const QTreeWidgetItem* item)
{
    // A null item gives 0, the same as an item with no data.
    return item ? item->data(0, kDataRole).toUInt() : 0;
}

void CStateTreeCtrl::SetItemData(QTreeWidgetItem* item, uint32_t data)
{
    if (item)
        item->setData(0, kDataRole, QVariant::fromValue(data));
}

int CStateTreeCtrl::ItemImage(const QTreeWidgetItem* item)
{
    // A null item gives -1, which every state check treats as not a task.
    return item ? item->data(0, kImageRole).toInt() : -1;
}

void CStateTreeCtrl::SetItemImage(QTreeWidgetItem* item, int image)
{
    // `item` must not be null; its icon is refreshed at once from the list for the current
    // background.
    item->setData(0, kImageRole, image);
    RefreshIcons(item);
}

void CStateTreeCtrl::RefreshIcons(QTreeWidgetItem* item)
{
    const auto& list = dark_ ? dark_list_ : light_;
    const int image = ItemImage(item);
    // An index outside the current list, such as -1 or one past the added images, shows no icon.
    item->setIcon(0, image >= 0 && image < static_cast<int>(list.size()) ? list[image] : QIcon());
}

QTreeWidgetItem* CStateTreeCtrl::InsertItemWithChildren(const QString& text, QTreeWidgetItem* parent,
                                                        bool expanded, int image, int, QTreeWidgetItem* after)
{
    QTreeWidgetItem* item = NewItem(parent, after);
    item->setText(0, text);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The expand arrow shows even before any child is added.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    SetItemImage(item, image);
    item->setExpanded(expanded);
    return item;
}

QTreeWidgetItem* CStateTreeCtrl::AddTaskItem(uint32_t taskId, const QString& text, QTreeWidgetItem* parent,
                                             int image, QTreeWidgetItem* after)
{
    // Id 0 and duplicates are refused, so the map holds one item per id.
    if (taskId == 0 || items_.contains(taskId))
        return nullptr;
    QTreeWidgetItem* item = NewItem(parent, after);
    item->setText(0, text);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The key has its own role, apart from kDataRole, which callers may overwrite with
    // SetItemData; Forget reads it back to find the map entry.
    item->setData(0, Qt::UserRole + 2, QVariant::fromValue(taskId));  // the map's key
    SetItemImage(item, image);
    items_.insert(taskId, item);
    return item;
}

void CStateTreeCtrl::Forget(QTreeWidgetItem* item)
{
    const QVariant key = item->data(0, Qt::UserRole + 2);
    // An entry is removed only while it still points at this item.
    if (key.isValid() && items_.value(key.toUInt()) == item)
        items_.remove(key.toUInt());
    // Recursion drops the entries of all descendants as well, since deleting the parent also
    // deletes them.
    for (int i = 0; i < item->childCount(); ++i)
        Forget(item->child(i));
    // Keeps a stale pointer from matching an item allocated later at the same address.
    if (renaming_ == item)
        renaming_ = nullptr;
}

void CStateTreeCtrl::DeleteItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Forget runs before delete, while the item and its children can still be read.
    Forget(item);
    delete item;
}

void CStateTreeCtrl::DeleteAllItems()
{
    // Both are reset with the clear, so no entry and no rename pointer outlives the deleted items.
    items_.clear();
    renaming_ = nullptr;
    clear();
}

void CStateTreeCtrl::SetState(QTreeWidgetItem* item, int state)
{
    const int old = ItemImage(item);
    // Refuses a null item, a non-task image (below 0 or 4 and up) and a repeat of the current
    // state; an item showing an added bitmap at index 5 is left alone.
    if (!item || old < 0 || old >= kStateCount || old == state)
        return;
    SetItemImage(item, state);
    if (owner_)
        owner_->OnTaskStateChanged(ItemData(item), old, state);
    // The notification goes out only once the tree is registered; `nm` lives on the stack, so
    // lParam is valid only during the synchronous SendMessage.
    if (const HWND self = WidgetHandle(this)) {
        NMSTATETREE nm{self, static_cast<UINT_PTR>(GetDlgCtrlID(self)), NM_STATECHANGED, item, old, state};
        SendMessage(GetParent(self), WM_NOTIFY, nm.idFrom, PtrToLParam(&nm));
    }
    // Emitted for every change that gets this far, after the owner and the parent window have been
    // told.
    emit stateChanged(item, old, state);
}

void CStateTreeCtrl::ForEachTaskItem(const std::function<void(QTreeWidgetItem*)>& visit)
{
    // Preorder walk that also descends through non-task items, such as the project item, to reach
    // the tasks below them.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        const int image = ItemImage(item);
        if (image >= 0 && image < kStateCount)
            visit(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(topLevelItem(i));
}

void CStateTreeCtrl::EnableAll()
{
    // "Not used" tasks become enabled too; only running tasks keep their state.
    ForEachTaskItem([this](QTreeWidgetItem* item) {
        if (GetState(item) != STATE_RUNNING)
            SetState(item, STATE_ENABLED);
    });
}

void CStateTreeCtrl::DisableAll()
{
    ForEachTaskItem([this](QTreeWidgetItem* item) {
        if (GetState(item) != STATE_RUNNING)
            SetState(item, STATE_DISABLED);
    });
}

void CStateTreeCtrl::MarkRunning()
{
    // Only enabled tasks start running; disabled and "not used" ones are skipped.
    ForEachTaskItem([this](QTreeWidgetItem* item) {
        if (GetState(item) == STATE_ENABLED)
            SetState(item, STATE_RUNNING);
    });
}

void CStateTreeCtrl::UnmarkRunning()
{
    ForEachTaskItem([this](QTreeWidgetItem* item) {
        if (GetState(item) == STATE_RUNNING)
            SetState(item, STATE_ENABLED);
    });
}

void CStateTreeCtrl::Toggle(QTreeWidgetItem* item)
{
    // Running and "not used" tasks are left as they are.
    const int state = GetState(item);
    if (state == STATE_ENABLED)
        SetState(item, STATE_DISABLED);
    else if (state == STATE_DISABLED)
        SetState(item, STATE_ENABLED);
}

int CStateTreeCtrl::AddBitmaps(const QIcon& light, const QIcon& dark)
{
    // The index is the size before the push; after the constructor's four state icons, the first
    // call returns 4.
    const int first = static_cast<int>(light_.size());
    light_.push_back(light);
    // A null dark icon reuses the light one, so both lists stay the same length and an index means
    // the same picture in each.
    dark_list_.push_back(dark.isNull() ? light : dark);
    return first;
}

void CStateTreeCtrl::SetBkColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);  // the PaletteChange chooses the images
    // When the palette change has already switched lists, this call returns early unless the tree
    // is empty.
    ChooseImageList();
}

void CStateTreeCtrl::ChooseImageList()
{
    const QColor bk = palette().color(QPalette::Base);
    // A channel sum below 300 counts as dark: (90, 90, 90) sums to 270 and is dark, while (128,
    // 128, 128) sums to 384 and is light.
    const bool dark = bk.red() + bk.green() + bk.blue() < 300;
    if (dark == dark_ && topLevelItemCount() > 0)
        return;
    dark_ = dark;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        RefreshIcons(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(topLevelItem(i));
}

void CStateTreeCtrl::changeEvent(QEvent* event)
{
    QTreeWidget::changeEvent(event);
    // The Base colour is checked again after any palette or style change, and the icons are
    // swapped when it crosses the threshold.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        ChooseImageList();
}

void CStateTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    // A right press makes the item under the cursor current, if there is one, and opens the menu
    // even over empty space; the press never reaches QTreeWidget.
    if (event->button() == Qt::RightButton) {
        if (item) {
            setFocus();
            setCurrentItem(item);
        }
        ShowContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && item) {
        const int state = GetState(item);
        // Only enabled or disabled items toggle by click; the style computes the icon rectangle
        // from an option filled like the item's own, and a click outside it falls through to
        // default handling.
        if (state == STATE_ENABLED || state == STATE_DISABLED) {
            QStyleOptionViewItem opt;
            initViewItemOption(&opt);
            opt.rect = visualItemRect(item);
            opt.features |= QStyleOptionViewItem::HasDecoration;
            opt.icon = item->icon(0);
            opt.text = item->text(0);
            opt.features |= QStyleOptionViewItem::HasDisplay;
            const QRect icon = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, this);
            if (icon.contains(pos)) {
                setFocus();
                setCurrentItem(item);
                Toggle(item);
                return;
            }
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void CStateTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        if (QTreeWidgetItem* item = currentItem())
            Toggle(item);
        return;  // the space never searches
    }
    QTreeWidget::keyPressEvent(event);
}

void CStateTreeCtrl::keyboardSearch(const QString& search)
{
    // A lone space would start a search for items beginning with a space; it is dropped, matching
    // the space bar's toggle.
    if (search == QStringLiteral(" "))
        return;
    QTreeWidget::keyboardSearch(search);
}

bool CStateTreeCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool started = QTreeWidget::edit(index, trigger, event);
    // renaming_ is set only when an editor actually opened, so itemChanged reports only real
    // renames.
    if (started)
        renaming_ = itemFromIndex(index);
    return started;
}

QMenu* CStateTreeCtrl::CreateContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setTitle(QStringLiteral("Task"));
    auto add = [](QMenu* m, const QString& text, UINT id) {
        QAction* a = m->addAction(text);
        SetActionCommandId(a, id);
        return a;
    };
    QAction* first = add(menu, QStringLiteral("&New Task\tCtrl+T"), ID_TASK_NEW);
    QFont bold = first->font();
    bold.setBold(true);
    first->setFont(bold);
    // The first item, New Task, is bold and is the menu's default action.
    menu->setDefaultAction(first);
    add(menu, QStringLiteral("&Remove Task"), ID_TASK_REMOVE);
    add(menu, QStringLiteral("&Rename Task"), ID_TASK_RENAME);
    QMenu* sort = menu->addMenu(QStringLiteral("Sort Tasks"));
    add(sort, QStringLiteral("By task name"), ID_TASK_SORT_BY_NAME);
    add(sort, QStringLiteral("By create time"), ID_TASK_SORT_BY_TIME);
    add(sort, QStringLiteral("By start URL"), ID_TASK_SORT_BY_URL);
    return menu;
}

void CStateTreeCtrl::ShowContextMenu(const QPoint& globalPos)
{
    QMenu* menu = CreateContextMenu(this);
    // The menu deletes itself when closed, so each right click builds a fresh one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Commands go to the window set by SetCommandWindow, else to the handle of the tree's
    // top-level window.
    const HWND target = commandWindow_ ? commandWindow_ : WidgetHandle(window());
    RouteMenuToWindow(menu, target);  // the submenu's commands come through it too
    menu->popup(globalPos);
}

} // namespace kv
