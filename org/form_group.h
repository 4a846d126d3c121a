#pragma once
// The group view page. Its list arrives with its own change; the frame already drives it
// through this interface, and the ownership rules of deletes hold from now on.

#include <QWidget>

#include <memory>

#include "model/records.h"

class CSocketClient;
class QTableView;

class CFormGroup : public QWidget {
    Q_OBJECT
public:
    explicit CFormGroup(CSocketClient& link, QWidget* parent = nullptr);

    // Full list (change kind 0): rebuilt from the cache.
    void ReloadAll();
    void InsertRecord(GroupRecord& record);
    void UpdateRecord(GroupRecord& record);
    // Still cached when its delete arrives: the page drops its row and erases it from
    // the cache, which destroys it.
    void RemoveRecord(GroupRecord& record);
    // Drops every reference to cached records: the caches are about to be freed.
    void ReleaseRecords();

    // Menu "Add ...".
    void OnAdd();

private:
    CSocketClient& m_link;
    QTableView* m_list;
};
