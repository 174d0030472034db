#pragma once
// The Monitor's connections tree: each item may carry a progress bar
// (CXProgress) that stays on the item while the tree scrolls or is resized,
// and is hidden with it when the item leaves the view.
#include <QTreeWidget>

namespace kv {

class CXProgress;

class CProgressTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CProgressTree(QWidget* parent = nullptr, int ctrlId = 0);

    // Puts `bar` (made for this tree, or any parent) on `item`; the tree
    // owns it from now on. The item's data is the bar.
    void SetItemBar(QTreeWidgetItem* item, CXProgress* bar);
    CXProgress* GetItemBar(QTreeWidgetItem* item) const;
};

} // namespace kv
