#pragma once
// The user view: accounts page. Its list arrives with its own change; the frame already drives it
// through this interface, and the ownership rules of deletes hold from now on.

#include <QWidget>

#include <memory>

#include "model/records.h"

class CSocketClient;
class QTableView;

class CFormAccount : public QWidget {
    Q_OBJECT
public:
    explicit CFormAccount(CSocketClient& link, QWidget* parent = nullptr);

    // Full list (change kind 0): rebuilt from the cache.
    void ReloadAll();
    void InsertRecord(AccountRecord& record);
    void UpdateRecord(AccountRecord& record);
    // The record is out of the cache already; the page drops its row and the record.
    void RemoveRecord(std::unique_ptr<AccountRecord> record);
    // Drops every reference to cached records: the caches are about to be freed.
    void ReleaseRecords();

    // Menu "Add ...".
    void OnAdd();
    // Menu "Find user".
    void OnFind();

private:
    CSocketClient& m_link;
    QTableView* m_list;
};
