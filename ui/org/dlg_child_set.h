#pragma once
// The sub-user unit dialog: moves units between the cached units and a level-4 account's
// allocated units. Yields the allocated unit ids from top to bottom (possibly none).

#include <QDialog>

#include <vector>

#include "core/org/user_rules.h"

class QListWidget;

class CDlgChildSet : public QDialog {
    Q_OBJECT
public:
    explicit CDlgChildSet(const org::UnitLists& lists, QWidget* parent = nullptr);

    const std::vector<int>& UnitIds() const { return m_result; }
    QListWidget& Available() const { return *m_left; }
    QListWidget& Allocated() const { return *m_right; }

    void OnAdd();
    void OnRemove();
    void accept() override;

private:
    QListWidget* m_left;
    QListWidget* m_right;
    std::vector<int> m_result;
};
