#include "ui/kit/list_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>

#include <algorithm>

#include "ui/kit/paint_throttle.h"

namespace lists {

ListView::ListView(ListModel* model, QAbstractItemView::SelectionMode mode, QWidget* parent)
    : QTableView(parent), m_model(model), m_paint(new PaintThrottle(viewport())) {
    model->setParent(this);
    // When the selected row goes, Qt moves the current row to the next one and selects it,
    // so a second click of a delete button would delete a record the user never chose.
    // Connected before setModel, this sees the selection before Qt moves it; the
    // selection is cleared once the rows are gone (below).
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                const QModelIndex current = currentIndex();
                m_selectionRemoved =
                    current.isValid() && current.row() >= first && current.row() <= last;
            });
    setModel(model);
    setSelectionBehavior(SelectRows);
    setSelectionMode(mode);
    setEditTriggers(NoEditTriggers);
    setWordWrap(false);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(false);
    for (int c = 0; c < model->columnCount(); ++c)
        setColumnWidth(c, model->Columns()[static_cast<std::size_t>(c)].width);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ListView::OnHeaderClicked);
    // Rows added or deleted one by one (another console's changes, an import's answers)
    // move every row below them: one paint per change would set the pace of the burst.
    connect(model, &QAbstractItemModel::rowsInserted, m_paint, &PaintThrottle::Changed);
    connect(model, &QAbstractItemModel::rowsRemoved, m_paint, &PaintThrottle::Changed);
    // After Qt's own handling of a removal (connected in setModel, so it ran first).
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!m_selectionRemoved) return;
        m_selectionRemoved = false;
        selectionModel()->clear();
    });
}

void ListView::OnHeaderClicked(int column) {
    const Qt::SortOrder order =
        m_model->SortColumn() == column && m_model->SortDirection() == Qt::AscendingOrder
            ? Qt::DescendingOrder
            : Qt::AscendingOrder;
    m_model->sort(column, order);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
}

int ListView::SelectedId() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return 0;
    const QModelIndex current = currentIndex();
    for (const QModelIndex& r : rows)
        if (current.isValid() && r.row() == current.row()) return m_model->IdAt(r.row());
    return m_model->IdAt(rows.first().row());
}

std::vector<int> ListView::SelectedIds() const {
    std::vector<int> rows;
    for (const QModelIndex& r : selectionModel()->selectedRows()) rows.push_back(r.row());
    std::sort(rows.begin(), rows.end());
    std::vector<int> ids;
    for (int r : rows) ids.push_back(m_model->IdAt(r));
    return ids;
}

void ListView::SelectRow(int row) {
    clearSelection();
    if (row < 0 || row >= m_model->rowCount()) return;
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    setFocus();
}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid()) SelectRow(index.row());
    emit contextMenuAt(event->globalPos());
}

}  // namespace lists
