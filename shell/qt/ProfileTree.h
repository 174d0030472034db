#pragma once
// The Profiles tree of the project pane: one item per profile, the item's
// data (Qt::UserRole) its profile id; renaming in place; the context menu
// "Profile" (menu 317) whose commands go to the main window.
//
// How the host uses it: the project pane fills it (root = the first
// profile, the others as its children), sets itself as the owner, and
// starts a rename with EditLabel. The owner hears of a confirmed rename
// (profile id, new text; an empty text too) and of a selection change
// between two items (old id, new id). A cancelled rename (Escape) changes
// nothing and tells nobody.
#include <QTreeWidget>

#include <cstdint>
#include <string>

#include "platform/messages/MessageTypes.h"

class QMenu;

namespace kv {

class CProfileTree : public QTreeWidget {
    Q_OBJECT
public:
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void OnProfileRenamed(int32_t profileId, const std::string& text) = 0;
        virtual void OnProfileSelChanged(int32_t oldId, int32_t newId) = 0;
    };

    explicit CProfileTree(QWidget* parent = nullptr);
    void SetOwner(Owner* owner) { m_pOwner = owner; }
    // The window the context menu's commands go to (the main frame); without
    // it, the tree's top-level window.
    void SetCommandWindow(HWND mainWindow) { m_commandWindow = mainWindow; }

    static int32_t ProfileId(const QTreeWidgetItem* item);
    // Starts the in-place edit of `item`'s label, taking at most `maxBytes`.
    void EditLabel(QTreeWidgetItem* item, size_t maxBytes);
    // The end of an in-place edit the user confirmed.
    void OnEndLabelEdit(QTreeWidgetItem* item, const QString& text);
    // Builds menu 317 (its first item the default); its commands are sent to
    // the main window.
    QMenu* CreateContextMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void ShowContextMenu(const QPoint& globalPos);

    Owner* m_pOwner = nullptr;
    HWND m_commandWindow = nullptr;
    size_t m_editLimit = 63;
    friend class ProfileLabelDelegate;
};

} // namespace kv
