/*
 * Keeps the operation log as a two-column table model of time and text. The newest line is row 0,
 * and the table is emptied once it grows past its limit.
 */
#include "ui/shell/operation_log.h"

#include "resources/text_table.h"

namespace ui {

OperationLogModel::OperationLogModel(QObject* parent) : QAbstractTableModel(parent) {}

void OperationLogModel::AddLine(const QString& text, const QDateTime& when) {
    // With 3,001 rows, the next line first resets the model to empty and then becomes its only
    // row; at 3,000 rows it is simply added.
    if (static_cast<int>(m_rows.size()) > kMaxRows) {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    // The row at position 0 is announced before the push, so attached views shift the existing
    // rows down.
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.push_front({when.toString(QString::fromLatin1(kTimeFormat)), text});
    endInsertRows();
}

int OperationLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int OperationLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant OperationLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    // Column 0 shows the time, formatted once when the line was added; any other column shows the
    // text.
    return index.column() == 0 ? row.time : row.text;
}

QVariant OperationLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const int id = section == 0 ? res::IDS_LOG_TIME : res::IDS_LOG_TEXT;
    return QString::fromUtf8(res::Text(id));
}

}  // namespace ui
