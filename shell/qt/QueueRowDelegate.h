#pragma once
// Paints a Queue view cell as selected when its link's selected flag is set:
// the selection lives in the links, not in the view.
#include <QStyledItemDelegate>

namespace kv {

class QueueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace kv
