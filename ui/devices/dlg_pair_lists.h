#pragma once
// The shape the switching-groups and friends dialogs share: a sorted list on the left, the
// device's list on the right in its order, four move buttons and a note. The lists and the
// moves are devices::PairLists; the dialog only shows them.

#include <QDialog>

#include "core/devices/device_pair_lists.h"

class QListWidget;
class QPushButton;

class CDlgPairLists : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        devices::Text title, left, right, note;
    };
    CDlgPairLists(devices::PairKind kind, devices::PairLists lists, devices::PairLookup lookup,
                  const Texts& texts, QWidget* parent);

    const devices::PairLists& Lists() const { return m_lists; }
    QListWidget& LeftList() const { return *m_left; }
    QListWidget& RightList() const { return *m_right; }
    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();

private:
    void Show(int leftRow, int rightRow);

    devices::PairKind m_kind;
    devices::PairLists m_lists;
    devices::PairLookup m_lookup;
    QListWidget* m_left;
    QListWidget* m_right;
};

// Resource 324: the switching groups of one device or of up to 100 ticked devices.
class CDlgDevSetGroups : public CDlgPairLists {
    Q_OBJECT
public:
    CDlgDevSetGroups(devices::PairLists lists, devices::PairLookup lookup, QWidget* parent);
};

// Resource 32196: the friends of one device.
class CDlgSetFrends : public CDlgPairLists {
    Q_OBJECT
public:
    CDlgSetFrends(devices::PairLists lists, devices::PairLookup lookup, QWidget* parent);
};
