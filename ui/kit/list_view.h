#pragma once
// The table view every list page uses: whole-row selection that stays visible, the model's
// column widths, and header clicks that sort ascending first and reverse on each further
// click of the same header.

#include <QTableView>

#include "ui/kit/list_model.h"

namespace lists {

class PaintThrottle;

class ListView : public QTableView {
    Q_OBJECT
public:
    ListView(ListModel* model, QAbstractItemView::SelectionMode mode, QWidget* parent = nullptr);

    ListModel& Model() const { return *m_model; }
    // The id of the current row when it is selected; 0 when no row is selected. Removing
    // the current row leaves no row selected (the next row is never chosen for the user).
    int SelectedId() const;
    // The ids of every selected row, top to bottom.
    std::vector<int> SelectedIds() const;
    // Selects and focuses one row and scrolls to it; -1 clears the selection.
    void SelectRow(int row);

    // What a header click does (also for tests).
    void OnHeaderClicked(int column);

signals:
    // A right click, after the row under the cursor (if any) was selected.
    void contextMenuAt(const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ListModel* m_model;
    PaintThrottle* m_paint;
    bool m_selectionRemoved = false;
};

}  // namespace lists
