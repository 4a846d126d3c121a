#pragma once
// The main window's client area: a tab control with the five list pages and the
// operation log.

#include <QWidget>

#include <array>
#include <map>
#include <vector>

#include "core/link/link_event.h"

namespace ui {
class Services;
}

class LinkPort;
class ListPage;
class CFormAccount;
class CFormDepart;
class CFormGroup;
class CFormDevice;
class CFormSvrDevice;
class QTabWidget;
class QTableView;
namespace lists {
class PaintThrottle;
}

namespace ui {
class OperationLogModel;
}

class CChildView : public QWidget {
    Q_OBJECT
public:
    enum Page { kUsers = 0, kUnits, kGroups, kDevices, kSvrDevices, kLog, kPageCount };

    CChildView(ui::Services& services, LinkPort& link, QWidget* parent = nullptr);

    // Page and page commands of the menu; false for a command that is not the view's.
    bool OnCommand(int id);

    void ShowPage(Page page);
    Page CurrentPage() const;

    // The line goes on top, with the current time. In a burst of lines the table is
    // painted at most once per lists::PaintThrottle::kInterval; its rows are always current.
    void AddLogLine(const QString& text, bool bringToFront);

    CFormAccount& Accounts() const { return *m_accounts; }
    CFormDepart& Units() const { return *m_units; }
    CFormGroup& Groups() const { return *m_groups; }
    CFormDevice& Devices() const { return *m_devices; }
    CFormSvrDevice& SvrDevices() const { return *m_svrDevices; }
    ui::OperationLogModel& Log() const { return *m_logModel; }
    QTabWidget& Tabs() const { return *m_tabs; }

    // Hands a change message to the pages that follow it (ListPage::Follows).
    void OnChange(const LinkEvent& event);
    // Every page lets go of what it took from the caches before they are emptied.
    void ReleaseRecords();
    ListPage& PageAt(Page page) const;

private:
    ui::Services& m_services;
    bool PageCommand(Page page, int id);

    QTabWidget* m_tabs;
    CFormAccount* m_accounts;
    CFormDepart* m_units;
    CFormGroup* m_groups;
    CFormDevice* m_devices;
    CFormSvrDevice* m_svrDevices;
    std::array<ListPage*, kLog> m_pages;
    std::map<LinkMessage, std::vector<ListPage*>> m_followers;
    ui::OperationLogModel* m_logModel;
    QTableView* m_log;
    lists::PaintThrottle* m_logPaint;
};
