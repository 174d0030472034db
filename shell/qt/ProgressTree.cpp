#include "shell/qt/ProgressTree.h"

#include <QHeaderView>

#include "browser/qt/XProgress.h"

namespace kv {

CProgressTree::CProgressTree(QWidget* parent, int ctrlId) : QTreeWidget(parent)
{
    if (ctrlId)
        setObjectName(QString::number(ctrlId));
    setColumnCount(1);
    header()->hide();
    // The long root text of the original only widened the rows.
    header()->setSectionResizeMode(QHeaderView::Stretch);
}

void CProgressTree::SetItemBar(QTreeWidgetItem* item, CXProgress* bar)
{
    if (!item)
        return;
    // Qt moves, hides and deletes the widget with its item.
    setItemWidget(item, 0, bar);
}

CXProgress* CProgressTree::GetItemBar(QTreeWidgetItem* item) const
{
    return item ? qobject_cast<CXProgress*>(itemWidget(item, 0)) : nullptr;
}

} // namespace kv
