#pragma once
// The one table model of every list page: rows in display order (record id + shown GBK
// texts), an id -> row index, ticks where the list has them, and a stable sort on the
// rows' precomputed keys. data() reads the stored texts only, so painting never takes the
// cache lock.

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <vector>

#include "core/lists/list_rows.h"

namespace lists {

struct Column {
    QString header;
    int width = 100;
    SortKind sort = SortKind::Text;
};

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ListModel(std::vector<Column> columns, bool checkable, QObject* parent = nullptr);

    // A full reload: one model reset.
    void Reset(std::vector<Row> rows);
    // A new record goes on top; a record already shown has its row rewritten instead, so an
    // add that arrives twice never shows two rows.
    void InsertTop(Row row);
    // A burst of adds in one insertion: rows of ids not shown go on top, rows[0] topmost;
    // rows of shown ids are rewritten in place.
    void InsertTop(std::vector<Row> rows);
    // Rewrites the row of row.id; false when no row shows it. Keeps the tick.
    bool Update(Row row);
    // False when no row shows the id.
    bool Remove(int id);
    // A burst of deletes in one pass; ids without a row are skipped. A few runs of adjacent
    // rows go with row signals; more would cost the views a pass over every row per run, so
    // the rows then go in one reset and the caller restores the selection it cares about.
    // Returns how many rows went.
    std::size_t Remove(const std::vector<int>& ids);
    static constexpr std::size_t kMaxRemovalRuns = 64;
    void Clear();

    int RowOf(int id) const {
        const auto it = m_index.constFind(id);
        return it == m_index.cend() ? -1 : *it + m_topShift;
    }
    int IdAt(int row) const;
    const Row& RowAt(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    const std::vector<Row>& Rows() const { return m_rows; }
    const std::vector<Column>& Columns() const { return m_columns; }

    // Ticks, independent of the selection.
    bool IsCheckable() const { return m_checkable; }
    void SetChecked(int row, bool checked);
    void SetAllChecked(bool checked);
    std::vector<int> CheckedIds() const;

    // The column and direction of the last sort; -1 before any.
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortDirection() const { return m_sortOrder; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void RebuildIndex(std::size_t from = 0);

    std::vector<Column> m_columns;
    std::vector<SortKind> m_sortKinds;
    bool m_checkable;
    std::vector<Row> m_rows;
    // id -> row - m_topShift: an add on top moves every row down by raising m_topShift,
    // so it costs one index entry instead of a pass over the whole list.
    QHash<int, int> m_index;
    int m_topShift = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

}  // namespace lists
