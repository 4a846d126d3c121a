#pragma once
// The device page: the cached devices with their owners, units and groups, the four
// filters, find, sort and ticks, and the add and modify commands. Rows change only when
// the server's notification arrives; a burst of notifications reaches the list in one pass.

#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>

#include "core/devices/device_bulk.h"
#include "core/devices/device_changes.h"
#include "core/devices/device_filters.h"
#include "ui/devices/export_job.h"
#include "ui/devices/import_job.h"
#include "ui/kit/list_page.h"
#include "ui/kit/list_view.h"

class LinkPort;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

class CFormDevice : public ListPage {
    Q_OBJECT
public:
    explicit CFormDevice(LinkPort& link, QWidget* parent = nullptr);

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
    ExportJob* RunningExport() const { return m_export; }
    // The ticked devices, in list order: delete (at most 100), point call on or off, renew.
    void OnDelete();
    void OnPointCall(bool on);
    void OnRenew();
    // Adds devices from the batch dialog's lines, sent back to back and counted by the
    // added devices' serials.
    void OnBatchAdd();
    bool BatchRunning() const { return m_batchRunning; }
    // Switching groups of the selected device or of up to 100 ticked devices, and the
    // friends of the selected device (level-3 accounts).
    void OnSwitchGroups();
    void OnSwitchGroupsTicked();
    void OnFriends();
    // Chinese layout only: reads a device CSV file and adds what it holds (ImportJob).
    void OnImport();
    ImportJob* RunningImport() const { return m_import; }

    // Periods of the renewal: the pump, the progress label, and how long to wait for
    // answers after the last renewal went out. Tests shorten them.
    struct BulkTimings {
        int pumpMs = 50;
        int progressMs = 500;
        int answerWaitMs = 30000;
        int importPauseMs = 200;  // the least time between two adds of an import
    };
    void SetBulkTimings(const BulkTimings& t) { m_timings = t; }
    bool RenewalRunning() const { return m_renewing; }
    // What the pump timer and the progress timer run (also for tests).
    void PumpRenewals();
    void ShowRenewalProgress();
    QLabel& ProgressLabel() const { return *m_progress; }
    QMenu& PointCallMenu() const { return *m_pointCallMenu; }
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
    // One request per ticked device still cached, by its serial; what was skipped or could
    // not be sent is told in one box.
    void SendToTicked(const std::vector<int>& ticked,
                      const std::function<std::string(const std::string& serial)>& request);
    void BuildControls();
    void ReloadAll();
    void Rebuild(devices::FilterKind kind, int id);
    // Replaces every row, keeping the order of the last header click.
    void ShowRows(std::vector<lists::Row> rows);
    std::vector<lists::Row> Rows(const devices::DeviceTest& keep) const;
    void ApplyRoleRule();
    void FillFilter(QComboBox& filter, const std::vector<devices::Choice>& entries);
    void ApplyChanges(const devices::ChangeBatch& batch);
    void RemoveRows(const std::vector<int>& ids);
    // Shows the refusal's box; true when there was one.
    bool Refuse(const std::optional<devices::Refusal>& refusal);
    void SendRequest(const std::string& frame);
    void FinishRenewal();
    void FinishBatch();

    LinkPort& m_link;
    lists::ListView* m_list;
    QComboBox* m_periodFilter;
    QComboBox* m_userFilter;
    QComboBox* m_unitFilter;
    QComboBox* m_groupFilter;
    QCheckBox* m_selectAll;
    QLabel* m_progress;
    QMenu* m_pointCallMenu;
    std::array<QPushButton*, 3> m_level3Buttons{};
    devices::ChangeBatch m_pending;
    QTimer m_applyTimer;
    QPushButton* m_renewButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPointer<ExportJob> m_export;
    QPushButton* m_importButton = nullptr;
    QPointer<ImportJob> m_import;
    QPushButton* m_batchButton = nullptr;
    bool m_batchRunning = false;
    devices::AnswerTally m_batchAnswers;
    std::size_t m_batchNotSent = 0;
    QString m_batchNotes;
    QTimer m_batchWait;
    // The renewal dialog's values, kept from one renewal to the next.
    int m_payMonths = 1;
    std::int64_t m_payFee = 0;
    BulkTimings m_timings;
    bool m_renewing = false;
    devices::RenewalPump m_pump;
    devices::AnswerTally m_renewAnswers;
    QTimer m_pumpTimer;
    QTimer m_progressTimer;
    QTimer m_answerWait;
};
