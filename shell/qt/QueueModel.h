#pragma once
// The rows of the Queue view: row i is the link at position i of the link
// base's queue, read when the row is shown. The row count is the view's own
// number, changed only by SetCount (the queue changes under it all the time;
// a row past the queue's end shows nothing). The view paints the rows from
// their positions itself, so a count change tells no item view: only the
// view's header, which shows the columns, watches the model.
#include <QAbstractTableModel>

#include <cstdint>

class CLinkBase;

namespace kv {

class QueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // True when the row's link is selected (its selected flag is set).
    static constexpr int SelectedRole = Qt::UserRole + 1;

    QueueModel(CLinkBase& base, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int32_t Count() const { return m_nCount; }
    void SetCount(int32_t count) { m_nCount = count < 0 ? 0 : count; }
    // While set, rows show nothing (the queue is being changed).
    void SetRemoving(bool removing) { m_bRemoving = removing; }
    bool IsRemoving() const { return m_bRemoving; }

private:
    CLinkBase& m_base;
    int32_t m_nCount = 0;
    bool m_bRemoving = false;
};

} // namespace kv
