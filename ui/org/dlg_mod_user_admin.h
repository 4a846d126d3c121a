#pragma once
// The superior dialog: picks the level-2 account a level-3 account moves under.

#include <QDialog>

#include <vector>

#include "core/model/records.h"

class QComboBox;

class CDlgModUserAdmin : public QDialog {
    Q_OBJECT
public:
    struct Choice {
        int id;
        QString name;
    };
    // The level-2 accounts, in the order to show them.
    explicit CDlgModUserAdmin(std::vector<Choice> choices, QWidget* parent = nullptr);

    // After OK: the chosen id, 0 when the list is empty.
    int ChosenId() const { return m_chosen; }
    QComboBox& List() const { return *m_list; }

    void accept() override;

private:
    QComboBox* m_list;
    int m_chosen = 0;
};
