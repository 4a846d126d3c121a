#pragma once
// The device page. Its list and filters arrive with their own change; the frame already
// drives it through this interface, and the ownership rules of deletes hold from now on.

#include <QWidget>

#include <memory>

#include "model/records.h"

class CSocketClient;
class QTableView;

class CFormDevice : public QWidget {
    Q_OBJECT
public:
    explicit CFormDevice(CSocketClient& link, QWidget* parent = nullptr);

    // Full list (change kind 0): refilled from the cache.
    void ReloadAll();
    void InsertRecord(DeviceRecord& record);
    // Kinds 2 (modified) and 5 (point call switched).
    void UpdateRecord(DeviceRecord& record);
    // Kind 3: new service expiry after a renewal.
    void RenewalUpdate(DeviceRecord& record);
    // The record is out of the cache already; the page drops its row and the record.
    void RemoveRecord(std::unique_ptr<DeviceRecord> record);
    // Drops every reference to cached records: the caches are about to be freed.
    void ReleaseRecords();

    // The owner, unit and group filters follow the full lists of those pages.
    void RebuildUserFilter();
    void RebuildUnitFilter();
    void RebuildGroupFilter();

    // Menu "Add device" and "Find device".
    void OnAdd();
    void OnFind();

private:
    CSocketClient& m_link;
    QTableView* m_list;
};
