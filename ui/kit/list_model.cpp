/*
 * A table model over rows with unique int ids, with an id-to-row hash so lookups by id need no
 * scan. Inserts at the top raise m_topShift instead of rewriting the hash, removals rewrite only
 * the entries from the first removed row down, and a full rebuild resets the shift. Column 0
 * carries a checkbox when the model is checkable, and ticks survive updates. Cell text is GBK
 * bytes converted on display, and sorting keeps persistent indexes on the same ids.
 */
#include "ui/kit/list_model.h"

#include <algorithm>

#include "platform/qgbk.h"

namespace lists {

ListModel::ListModel(std::vector<Column> columns, bool checkable, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_checkable(checkable) {
    // Sort kinds are copied out so sort() can look them up by column number.
    for (const Column& c : m_columns) m_sortKinds.push_back(c.sort);
}

void ListModel::Reset(std::vector<Row> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // The hash is emptied first so the ids of the old rows do not linger.
    m_index.clear();
    RebuildIndex();
    endResetModel();
}

void ListModel::Clear() {
    Reset({});
}

void ListModel::InsertTop(Row row) {
    // A known id is updated in place rather than shown twice.
    if (RowOf(row.id) >= 0) {
        Update(std::move(row));
        return;
    }
    beginInsertRows({}, 0, 0);
    ++m_topShift;
    // Entries are stored as row minus m_topShift. With the shift now one higher, the new row is
    // stored as -shift, and a row stored as 0 earlier now reads as row 1.
    m_index.insert(row.id, -m_topShift);
    m_rows.insert(m_rows.begin(), std::move(row));
    endInsertRows();
}

void ListModel::InsertTop(std::vector<Row> rows) {
    std::vector<Row> fresh;
    for (Row& r : rows) {
        // Ids already shown are updated in place before the insert, so their rows do not move.
        if (RowOf(r.id) >= 0)
            Update(std::move(r));
        else
            fresh.push_back(std::move(r));
    }
    if (fresh.empty()) return;
    // The same id twice in one burst: the first (topmost) wins, as single adds would have it.
    QHash<int, int> seen;
    std::vector<Row> top;
    top.reserve(fresh.size());
    for (Row& r : fresh)
        if (!seen.contains(r.id)) {
            seen.insert(r.id, 0);
            top.push_back(std::move(r));
        }
    beginInsertRows({}, 0, static_cast<int>(top.size()) - 1);
    m_topShift += static_cast<int>(top.size());
    for (std::size_t i = 0; i < top.size(); ++i)
        m_index.insert(top[i].id, static_cast<int>(i) - m_topShift);
    m_rows.insert(m_rows.begin(), std::make_move_iterator(top.begin()),
                  std::make_move_iterator(top.end()));
    endInsertRows();
}

bool ListModel::Update(Row row) {
    const int r = RowOf(row.id);
    if (r < 0) return false;
    Row& shown = m_rows[static_cast<std::size_t>(r)];
    // The incoming row's checked flag is replaced, so an update never changes the user's ticks.
    row.checked = shown.checked;
    shown = std::move(row);
    emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    return true;
}

bool ListModel::Remove(int id) {
    const int r = RowOf(id);
    if (r < 0) return false;
    beginRemoveRows({}, r, r);
    m_rows.erase(m_rows.begin() + r);
    m_index.remove(id);
    // Only the rows from r on changed position, so the earlier entries stay valid.
    RebuildIndex(static_cast<std::size_t>(r));
    endRemoveRows();
    return true;
}

std::size_t ListModel::Remove(const std::vector<int>& ids) {
    std::vector<int> rows;
    rows.reserve(ids.size());
    for (int id : ids)
        if (const int r = RowOf(id); r >= 0) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    // Unknown ids are dropped and duplicates collapse, so the return value counts the distinct
    // rows removed.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) return 0;
    std::size_t runs = 1;
    // Runs count blocks of adjacent rows; rows 2, 3 and 7 make 2 runs.
    for (std::size_t i = 1; i < rows.size(); ++i) runs += rows[i] != rows[i - 1] + 1;
    // Ids leave the hash while the rows are still in place to read them from.
    for (int r : rows) m_index.remove(m_rows[static_cast<std::size_t>(r)].id);
    if (runs <= kMaxRemovalRuns) {
        // Bottom-up, so the rows of the runs still to go keep their numbers.
        for (std::size_t end = rows.size(); end > 0;) {
            std::size_t begin = end - 1;
            while (begin > 0 && rows[begin - 1] == rows[begin] - 1) --begin;
            beginRemoveRows({}, rows[begin], rows[end - 1]);
            m_rows.erase(m_rows.begin() + rows[begin], m_rows.begin() + rows[end - 1] + 1);
            endRemoveRows();
            end = begin;
        }
    } else {
        // Past the run limit, one reset replaces many remove signals, at the cost of dropping
        // persistent indexes.
        beginResetModel();
        std::vector<bool> gone(m_rows.size(), false);
        for (int r : rows) gone[static_cast<std::size_t>(r)] = true;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (gone[i]) continue;
            // A row never moves onto itself: a self-moved vector may come out empty.
            if (kept != i) m_rows[kept] = std::move(m_rows[i]);
            ++kept;
        }
        m_rows.resize(kept);
        endResetModel();
    }
    // Rows above the first removed one kept their numbers and their entries.
    RebuildIndex(static_cast<std::size_t>(rows.front()));
    return rows.size();
}

void ListModel::RebuildIndex(std::size_t from) {
    if (from == 0) m_topShift = 0;  // every entry is written again
    m_index.reserve(static_cast<qsizetype>(m_rows.size()));
    for (std::size_t i = from; i < m_rows.size(); ++i)
        m_index.insert(m_rows[i].id, static_cast<int>(i) - m_topShift);
}

int ListModel::IdAt(int row) const {
    // Rows out of range give id 0.
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size()
               ? m_rows[static_cast<std::size_t>(row)].id
               : 0;
}

void ListModel::SetChecked(int row, bool checked) {
    if (!m_checkable || row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) return;
    m_rows[static_cast<std::size_t>(row)].checked = checked;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void ListModel::SetAllChecked(bool checked) {
    if (!m_checkable || m_rows.empty()) return;
    for (Row& r : m_rows) r.checked = checked;
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

std::vector<int> ListModel::CheckedIds() const {
    std::vector<int> ids;
    for (const Row& r : m_rows)
        if (r.checked) ids.push_back(r.id);
    return ids;
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return platform::fromGbk(row.Text(static_cast<std::size_t>(index.column())));
    if (role == Qt::CheckStateRole && m_checkable && index.column() == 0)
        return row.checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return m_columns[static_cast<std::size_t>(section)].header;
    return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_checkable && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !m_checkable || index.column() != 0 ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Any value other than Qt::Checked, including partially checked, unticks the row.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

void ListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) return;
    m_sortColumn = column;
    m_sortOrder = order;
    // Column and order are recorded even for an unsortable column, which then keeps its row order.
    if (m_sortKinds[static_cast<std::size_t>(column)] == SortKind::None) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> beforeIds;
    beforeIds.reserve(static_cast<std::size_t>(before.size()));
    // Persistent indexes are remembered by id, then mapped to each id's new row after the sort and
    // rebuild, keeping the same column.
    for (const QModelIndex& i : before) beforeIds.push_back(IdAt(i.row()));
    SortRows(m_rows, m_sortKinds, column, order == Qt::AscendingOrder);
    RebuildIndex();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(RowOf(beforeIds[static_cast<std::size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace lists
