#pragma once
// The Tasks tree of the project pane: the project item and one item per task,
// whose image is the task's state (0 enabled, 1 disabled, 2 running, 3 not
// used); items with an image index of 4 or more are not task items. The user
// toggles a task between enabled and disabled by clicking its icon or with
// the space bar; every state change is told to the owner and, as WM_NOTIFY
// code -489 (NMSTATETREE), to the parent window. The tree keeps a map from
// task id to item: remove items only through DeleteItem/DeleteAllItems.
#include <QHash>
#include <QIcon>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

#include "platform/messages/MessageTarget.h"

class QMenu;

namespace kv {

// What the tree tells its owner (the project pane). The data values are the
// items' task ids (the item data the caller sets).
class IStateTreeOwner {
public:
    virtual ~IStateTreeOwner() = default;
    virtual void OnTaskStateChanged(uint32_t taskId, int oldState, int newState) = 0;
    virtual void OnTaskRenamed(uint32_t itemData, const QString& text) = 0;
    virtual void OnTaskSelChanged(uint32_t oldData, uint32_t newData) = 0;
};

// The WM_NOTIFY of a state change (lParam points at it while it is sent).
struct NMSTATETREE {
    HWND hwndFrom;
    UINT_PTR idFrom;
    int code;  // NM_STATECHANGED
    QTreeWidgetItem* item;
    int oldState;
    int newState;
};

class CStateTreeCtrl : public QTreeWidget, public MessageTarget {
    Q_OBJECT
public:
    enum TaskState { STATE_ENABLED = 0, STATE_DISABLED = 1, STATE_RUNNING = 2, STATE_UNUSED = 3 };
    static constexpr int kStateCount = 4;
    static constexpr int NM_STATECHANGED = -489;
    static constexpr int kDataRole = Qt::UserRole;       // the item's data (task id)
    static constexpr int kImageRole = Qt::UserRole + 1;  // the item's image index

    explicit CStateTreeCtrl(QWidget* parent = nullptr, int ctrlId = 0);
    ~CStateTreeCtrl() override;

    void SetOwner(IStateTreeOwner* owner) { owner_ = owner; }
    // Registers the tree as a window below the nearest ancestor window (its
    // parent then receives the WM_NOTIFY), and sets the main window that the
    // context menu's commands go to.
    HWND Attach(int ctrlId);
    void SetCommandWindow(HWND mainWindow) { commandWindow_ = mainWindow; }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    QTreeWidgetItem* InsertItemWithChildren(const QString& text, QTreeWidgetItem* parent, bool expanded,
                                            int image, int selectedImage, QTreeWidgetItem* after = nullptr);
    // None for id 0 or an id already in the tree. Without `after` the item
    // comes last under its parent.
    QTreeWidgetItem* AddTaskItem(uint32_t taskId, const QString& text, QTreeWidgetItem* parent, int image,
                                 QTreeWidgetItem* after = nullptr);
    QTreeWidgetItem* FindTaskItem(uint32_t taskId) const { return items_.value(taskId, nullptr); }
    void DeleteItem(QTreeWidgetItem* item);
    void DeleteAllItems();

    static uint32_t ItemData(const QTreeWidgetItem* item);
    static void SetItemData(QTreeWidgetItem* item, uint32_t data);
    static int ItemImage(const QTreeWidgetItem* item);
    void SetItemImage(QTreeWidgetItem* item, int image);

    void SetState(QTreeWidgetItem* item, int state);
    int GetState(const QTreeWidgetItem* item) const { return ItemImage(item); }
    void EnableAll();      // ID_TASK_ENABLE_ALL: all but running tasks enabled
    void DisableAll();     // ID_TASK_DISABLE_ALL: all but running tasks disabled
    void MarkRunning();    // enabled -> running
    void UnmarkRunning();  // running -> enabled
    void Toggle(QTreeWidgetItem* item);  // enabled <-> disabled only

    // Adds images to both lists (the second to the dark one, or the first
    // again); returns the index of the first added.
    int AddBitmaps(const QIcon& light, const QIcon& dark = QIcon());
    void SetBkColor(const QColor& color);
    bool UsesDarkImages() const { return dark_; }

    // Menu 256 "Task", its first item the default.
    QMenu* CreateContextMenu(QWidget* parent);

signals:
    void stateChanged(QTreeWidgetItem* item, int oldState, int newState);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void changeEvent(QEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, QTreeWidgetItem* after);
    void ChooseImageList();
    void RefreshIcons(QTreeWidgetItem* item);
    void ForEachTaskItem(const std::function<void(QTreeWidgetItem*)>& visit);
    void Forget(QTreeWidgetItem* item);
    void ShowContextMenu(const QPoint& pos);

    IStateTreeOwner* owner_ = nullptr;
    HWND commandWindow_ = nullptr;
    QHash<uint32_t, QTreeWidgetItem*> items_;
    std::vector<QIcon> light_, dark_list_;
    bool dark_ = false;
    QTreeWidgetItem* renaming_ = nullptr;
};

} // namespace kv
