#pragma once
// The main window's client area: a tab control with the five list pages and the
// operation log.

#include <QWidget>

class CSocketClient;
class CFormAccount;
class CFormDepart;
class CFormGroup;
class CFormDevice;
class CFormSvrDevice;
class QTabWidget;
class QTableView;

namespace ui {
class OperationLogModel;
}

class CChildView : public QWidget {
    Q_OBJECT
public:
    enum Page { kUsers = 0, kUnits, kGroups, kDevices, kSvrDevices, kLog, kPageCount };

    explicit CChildView(CSocketClient& link, QWidget* parent = nullptr);

    // Page and page commands of the menu; false for a command that is not the view's.
    bool OnCommand(int id);

    void ShowPage(Page page);
    Page CurrentPage() const;

    // The line goes on top, with the current time.
    void AddLogLine(const QString& text, bool bringToFront);

    CFormAccount& Accounts() const { return *m_accounts; }
    CFormDepart& Units() const { return *m_units; }
    CFormGroup& Groups() const { return *m_groups; }
    CFormDevice& Devices() const { return *m_devices; }
    CFormSvrDevice& SvrDevices() const { return *m_svrDevices; }
    ui::OperationLogModel& Log() const { return *m_logModel; }
    QTabWidget& Tabs() const { return *m_tabs; }

    // Every page lets go of the cached records before the caches are freed.
    void ReleaseRecords();

private:
    QTabWidget* m_tabs;
    CFormAccount* m_accounts;
    CFormDepart* m_units;
    CFormGroup* m_groups;
    CFormDevice* m_devices;
    CFormSvrDevice* m_svrDevices;
    ui::OperationLogModel* m_logModel;
    QTableView* m_log;
};
