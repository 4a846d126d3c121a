#pragma once
// The operation log's rows: server errors and log lines with their time, newest on top.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>

#include <deque>

namespace ui {

class OperationLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Past this many rows the log is emptied before the next line, so it never holds more
    // than kMaxRows + 1.
    static constexpr int kMaxRows = 3000;
    static constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

    explicit OperationLogModel(QObject* parent = nullptr);

    void AddLine(const QString& text, const QDateTime& when);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString time;
        QString text;
    };
    std::deque<Row> m_rows;  // m_rows[0] is the newest
};

}  // namespace ui
