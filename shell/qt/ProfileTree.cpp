/*
 * Shows profiles as tree items carrying their ids, edits item labels in place through a
 * byte-limited delegate, and builds a context menu whose choices are sent as commands to a window.
 * Confirmed renames and selection changes are passed to an Owner as profile ids. Editing starts
 * only through EditLabel, which sets the byte limit the delegate reads when it creates the editor.
 */
#include "shell/qt/ProfileTree.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "platform/messages/qt/CommandActions.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "res/CommandIds.h"
#include "shell/qt/DataExchange.h"

namespace kv {

// Edits a label within the tree's limit; only a confirmed edit reaches
// setModelData, so Escape changes nothing.
class ProfileLabelDelegate : public QStyledItemDelegate {
public:
    explicit ProfileLabelDelegate(CProfileTree* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The limit is the one the most recent EditLabel call stored.
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            LimitBytes(edit, tree_->m_editLimit);
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit)
            return;
        // The model is not written here. OnEndLabelEdit sets the item's text and tells the owner.
        tree_->OnEndLabelEdit(tree_->itemFromIndex(index), edit->text());
    }

private:
    CProfileTree* tree_;
};

CProfileTree::CProfileTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    // No click or key starts an edit, so labels change only through EditLabel.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new ProfileLabelDelegate(this));
    connect(this, &QTreeWidget::currentItemChanged, this, &CProfileTree::OnSelChanged);
}

int32_t CProfileTree::ProfileId(const QTreeWidgetItem* item)
{
    // A null item, or an item without id data, gives 0.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void CProfileTree::EditLabel(QTreeWidgetItem* item, size_t maxBytes)
{
    if (!item)
        return;
    m_editLimit = maxBytes;
    // editItem refuses items that are not editable, so the flag is set first. It stays set
    // afterwards, but NoEditTriggers still blocks user-started edits.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    editItem(item, 0);
}

void CProfileTree::OnEndLabelEdit(QTreeWidgetItem* item, const QString& text)
{
    if (!item)
        return;
    item->setText(0, text);
    if (m_pOwner)
        m_pOwner->OnProfileRenamed(ProfileId(item), text.toStdString());
}

void CProfileTree::OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // The owner is told only when both items exist, so the first selection and a cleared selection
    // pass silently.
    if (current && previous && m_pOwner)
        m_pOwner->OnProfileSelChanged(ProfileId(previous), ProfileId(current));
}

void CProfileTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // The base handler is skipped for the right button. setCurrentItem selects the clicked item,
    // which fires currentItemChanged, so the owner hears of the change before the menu opens. A
    // click on empty space changes nothing but still opens the menu.
    if (QTreeWidgetItem* hit = itemAt(event->position().toPoint())) {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        setCurrentItem(hit);
    }
    ShowContextMenu(event->globalPosition().toPoint());
}

void CProfileTree::contextMenuEvent(QContextMenuEvent* event)
{
    // The right button opens the menu on press; the menu key opens it here.
    if (event->reason() != QContextMenuEvent::Mouse)
        ShowContextMenu(event->globalPos());
}

QMenu* CProfileTree::CreateContextMenu()
{
    auto* menu = new QMenu(tr("Profile"), this);
    menu->setObjectName(QStringLiteral("317"));
    const struct {
        const char* text;
        uint32_t id;
    } items[] = {{"&New Profile", ID_PROFILE_NEW},
                 {"&Remove Profile", ID_PROFILE_REMOVE},
                 {"Re&name Profile", ID_PROFILE_RENAME}};
    for (const auto& item : items) {
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        SetActionCommandId(action, item.id);
    }
    // The menu always holds the three actions above, so first() is never taken from an empty list.
    QAction* first = menu->actions().first();
    QFont bold = first->font();
    bold.setBold(true);
    first->setFont(bold);
    menu->setDefaultAction(first);
    // Triggered actions send their command ids to the command window when one is set, or to the
    // handle of the tree's top-level window.
    SendCommandsOnTrigger(menu, m_commandWindow ? m_commandWindow : WidgetHandle(window()));
    return menu;
}

void CProfileTree::ShowContextMenu(const QPoint& globalPos)
{
    QMenu* menu = CreateContextMenu();
    // A fresh menu is built for each popup, and WA_DeleteOnClose frees it once it closes. popup()
    // returns at once without blocking.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

} // namespace kv
