#include "shell/qt/QueueRowDelegate.h"

#include "shell/qt/QueueModel.h"

namespace kv {

void QueueRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->state.setFlag(QStyle::State_Selected, index.data(QueueModel::SelectedRole).toBool());
    // The selection stays shown when the list has no focus.
    option->state.setFlag(QStyle::State_Active, true);
    option->state.setFlag(QStyle::State_HasFocus, false);
}

} // namespace kv
