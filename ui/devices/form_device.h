#pragma once
// The device page: the cached devices with their owners, units and groups, the four
// filters, find, sort and ticks, and add, modify and delete. Rows change only when the
// server's notification arrives; a burst of notifications reaches the list in one pass.
// Each action on many devices has a controller of its own beside the page, which gets the
// link, the ticked or listed ids and the page to show its dialogs over.

#include <QTimer>

#include <array>
#include <memory>

#include "core/devices/device_bulk.h"
#include "core/devices/device_changes.h"
#include "core/devices/device_filters.h"
#include "ui/devices/export_job.h"
#include "ui/devices/import_job.h"
#include "ui/kit/list_page.h"
#include "ui/kit/list_view.h"

namespace ui {
class Services;
}

class DeviceBatchAdd;
class DeviceCsvTransfer;
class DevicePairEditor;
class DevicePointCall;
class DeviceRenewal;
class LinkPort;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

class CFormDevice : public ListPage {
    Q_OBJECT
public:
    CFormDevice(ui::Services& services, LinkPort& link, QWidget* parent = nullptr);
    ~CFormDevice() override;

    // Its devices; the full lists of accounts, units and groups that fill its filters
    // (and that an import adds to); and error replies, which a running batch add, renewal
    // or import takes as the refusal of one of its requests.
    std::vector<LinkMessage> Follows() const override {
        return {LinkMessage::WM_DEVICES_CHANGED, LinkMessage::WM_USERS_CHANGED,
                LinkMessage::WM_UNITS_CHANGED, LinkMessage::WM_GROUPS_CHANGED,
                LinkMessage::WM_LOG_LINE};
    }
    void OnChange(const LinkEvent& event) override;
    void ReleaseRecords() override;
    bool OnCommand(int id) override;

    void OnAdd();
    void OnModify();
    void OnFind();
    void OnShowAll();
    // Writes the listed devices, in the list's order, to the CSV file the user picks, while
    // the window goes on (ExportJob); the export button waits for the file.
    void OnExport();
    ExportJob* RunningExport() const;
    // The ticked devices, in list order: delete (at most 100), point call on or off, renew.
    void OnDelete();
    void OnPointCall(bool on);
    void OnRenew();
    // Adds devices from the batch dialog's lines, sent back to back and counted by the
    // added devices' serials.
    void OnBatchAdd();
    bool BatchRunning() const;
    // Switching groups of the selected device or of up to 100 ticked devices, and the
    // friends of the selected device (level-3 accounts).
    void OnSwitchGroups();
    void OnSwitchGroupsTicked();
    void OnFriends();
    // Chinese layout only: reads a device CSV file and adds what it holds (ImportJob).
    void OnImport();
    ImportJob* RunningImport() const;

    // Periods of the renewal: the pump, the progress label, and how long to wait for
    // answers after the last renewal went out. Tests shorten them.
    struct BulkTimings {
        int pumpMs = 50;
        int progressMs = 500;
        int answerWaitMs = 30000;
        int importPauseMs = 200;  // the least time between two adds of an import
    };
    void SetBulkTimings(const BulkTimings& t);
    bool RenewalRunning() const;
    // What the pump timer and the progress timer run (also for tests).
    void PumpRenewals();
    void ShowRenewalProgress();
    QLabel& ProgressLabel() const { return *m_progress; }
    QMenu& PointCallMenu() const;
    void OnSelectAll(bool checked);
    // A choice in a filter's drop-down (what the user's pick runs; also for tests).
    void ChooseUser(int index);
    void ChooseUnit(int index);
    void ChooseGroup(int index);
    void ChoosePeriod(int index);

    // Applies the change events that wait for the next pass at once.
    void ApplyPendingChanges();
    std::size_t PendingChanges() const { return m_pending.Size(); }

    lists::ListView& List() const { return *m_list; }
    lists::ListModel& Model() const { return m_list->Model(); }
    QComboBox& UserFilter() const { return *m_userFilter; }
    QComboBox& UnitFilter() const { return *m_unitFilter; }
    QComboBox& GroupFilter() const { return *m_groupFilter; }
    QComboBox& PeriodFilter() const { return *m_periodFilter; }
    QCheckBox& SelectAll() const { return *m_selectAll; }
    // The switching-group and friends buttons (1026, 1027, 1031).
    const std::array<QPushButton*, 3>& Level3Buttons() const { return m_level3Buttons; }

    // Events applied per pass; the rest wait for the next, so painting and input get their
    // turn during a long burst.
    static constexpr std::size_t kChangesPerPass = 16384;

private:
    ui::Services& m_services;
    void BuildControls();
    void ReloadAll();
    void Rebuild(devices::FilterKind kind, int id);
    // Replaces every row, keeping the order of the last header click.
    void ShowRows(std::vector<lists::Row> rows);
    std::vector<lists::Row> Rows(const devices::DeviceTest& keep) const;
    // The ids of the shown rows, in list order.
    std::vector<int> ListedIds() const;
    // The ticked ids, in list order; their ticks are cleared.
    std::vector<int> TakeTicked();
    void ApplyRoleRule();
    void FillFilter(QComboBox& filter, const std::vector<devices::Choice>& entries);
    void ApplyChanges(const devices::ChangeBatch& batch);
    void RemoveRows(const std::vector<int>& ids);
    // Shows the refusal's box; true when there was one.
    bool Refuse(const std::optional<devices::Refusal>& refusal);

    LinkPort& m_link;
    lists::ListView* m_list;
    QComboBox* m_periodFilter;
    QComboBox* m_userFilter;
    QComboBox* m_unitFilter;
    QComboBox* m_groupFilter;
    QCheckBox* m_selectAll;
    QLabel* m_progress;
    std::array<QPushButton*, 3> m_level3Buttons{};
    devices::ChangeBatch m_pending;
    QTimer m_applyTimer;
    std::unique_ptr<DeviceRenewal> m_renewal;
    std::unique_ptr<DeviceBatchAdd> m_batchAdd;
    std::unique_ptr<DeviceCsvTransfer> m_csv;
    std::unique_ptr<DevicePointCall> m_pointCall;
    std::unique_ptr<DevicePairEditor> m_pairs;
};
