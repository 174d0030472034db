/*
 * Answers item-view questions for the Queue view by reading the link base at the moment of each
 * call; nothing is cached, so a row shows whatever link is at its position then. Only top-level
 * rows exist, two columns, with captions taken from the string table.
 */
#include "shell/qt/QueueModel.h"

#include "engine/LinkBase.h"
#include "platform/text/Text.h"
#include "res/Strings.h"

namespace kv {

namespace {
constexpr int kUrlCaption = 60118;
constexpr int kNoteCaption = 60119;
}

QueueModel::QueueModel(CLinkBase& base, QObject* parent) : QAbstractTableModel(parent), m_base(base) {}

// Rows and columns exist only at the top level; any valid parent gets 0.
int QueueModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_nCount; }

int QueueModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    // While a removal runs, or for roles other than display, tooltip and selection, the model
    // answers nothing, so no link is read mid-change.
    if (m_bRemoving || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != SelectedRole))
        return {};
    const LinkItem link = m_base.GetLinkAt(index.row());
    // A taskId of -2 marks a position past the queue's end.
    if (link.taskId == -2)
        return {};  // the queue is shorter than the list
    if (role == SelectedRole)
        return link.selected != 0;
    // Column 0 shows the URL, column 1 the title; tooltips use the same text.
    const std::string& text = index.column() == 0 ? link.url : link.title;
    return QString::fromStdString(DisplayUtf8(text));
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the two horizontal section captions exist; any other section, orientation or role gets
    // nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return {};
    return QString::fromStdString(LoadString(section == 0 ? kUrlCaption : kNoteCaption));
}

} // namespace kv
