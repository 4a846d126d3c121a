/*
 * Shows the five list pages and an operation-log table as tabs, added in the order of the Page
 * enum. That order makes a Page value both the tab index and, for the five list pages, the index
 * into m_pages. OnCommand either switches tabs or switches and then forwards the command to the
 * page that owns it. Link change messages are routed through m_followers, built once in the
 * constructor from each page's Follows(), so a page receives only the messages it declared. Log
 * lines go into OperationLogModel, and their repaints are paced by a PaintThrottle.
 */
#include "ui/shell/child_view.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "resources/text_table.h"
#include "ui/devices/form_device.h"
#include "ui/kit/paint_throttle.h"
#include "ui/kit/ui_services.h"
#include "ui/org/form_account.h"
#include "ui/org/form_depart.h"
#include "ui/org/form_group.h"
#include "ui/org/form_svrdevice.h"
#include "ui/shell/operation_log.h"

namespace {

// res::Text gives the UTF-8 bytes of the resource text with that id.
QString Label(int id) {
    return QString::fromUtf8(res::Text(id));
}

}  // namespace

// Members initialise in declaration order, so the five form pointers are already set when m_pages
// is built from them. The pages and the log are created without a parent, and addTab reparents
// them under the tab widget.
CChildView::CChildView(ui::Services& services, LinkPort& link, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_tabs(new QTabWidget(this)),
      m_accounts(new CFormAccount(services, link)),
      m_units(new CFormDepart(services, link)),
      m_groups(new CFormGroup(services, link)),
      m_devices(new CFormDevice(services, link)),
      m_svrDevices(new CFormSvrDevice(services, link)),
      m_pages{m_accounts, m_units, m_groups, m_devices, m_svrDevices},
      m_logModel(new ui::OperationLogModel(this)),
      m_log(new QTableView),
      m_logPaint(new lists::PaintThrottle(m_log)) {
    setObjectName("childView");
    m_tabs->setObjectName("pageTabs");
    m_tabs->setTabPosition(QTabWidget::North);
    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(false);

    m_log->setObjectName("operationLog");
    m_log->setModel(m_logModel);
    m_log->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_log->setSelectionMode(QAbstractItemView::SingleSelection);
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_log->verticalHeader()->hide();
    m_log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_log->setColumnWidth(0, 140);
    m_log->setColumnWidth(1, 800);

    // The tabs must be added in Page enum order, because ShowPage and CurrentPage treat the enum
    // value as the tab index.
    m_tabs->addTab(m_accounts, Label(res::IDS_PAGE_USERS));
    m_tabs->addTab(m_units, Label(res::IDS_PAGE_UNITS));
    m_tabs->addTab(m_groups, Label(res::IDS_PAGE_GROUPS));
    m_tabs->addTab(m_devices, Label(res::IDS_PAGE_DEVICES));
    m_tabs->addTab(m_svrDevices, Label(res::IDS_PAGE_SVRDEVICES));
    m_tabs->addTab(m_log, Label(res::IDS_PAGE_LOG));

    // A page that follows several messages is listed under each of them, and pages sharing a
    // message are called in m_pages order.
    for (ListPage* page : m_pages)
        for (LinkMessage message : page->Follows()) m_followers[message].push_back(page);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
}

bool CChildView::OnCommand(int id) {
    switch (id) {
        case res::ID_VIEW_USERS:
            ShowPage(kUsers);
            return true;
        case res::ID_VIEW_UNITS:
            ShowPage(kUnits);
            return true;
        case res::ID_VIEW_GROUPS:
            ShowPage(kGroups);
            return true;
        case res::ID_VIEW_DEVICES:
            ShowPage(kDevices);
            return true;
        case res::ID_VIEW_SVRDEVICES:
            ShowPage(kSvrDevices);
            return true;
        case res::ID_VIEW_LOG:
            ShowPage(kLog);
            return true;
        case res::ID_USER_ADD:
        case res::ID_USER_FIND:
            return PageCommand(kUsers, id);
        case res::ID_UNIT_ADD:
            return PageCommand(kUnits, id);
        case res::ID_GROUP_ADD:
            return PageCommand(kGroups, id);
        case res::ID_DEVICE_ADD:
        case res::ID_DEVICE_FIND:
            return PageCommand(kDevices, id);
        case res::ID_SVRDEVICE_ADD:
            return PageCommand(kSvrDevices, id);
        default:
            return false;
    }
}

void CChildView::ShowPage(Page page) {
    m_tabs->setCurrentIndex(page);
}

CChildView::Page CChildView::CurrentPage() const {
    // The cast holds because the six tabs sit at indexes 0 to 5, matching kUsers to kLog.
    return static_cast<Page>(m_tabs->currentIndex());
}

void CChildView::AddLogLine(const QString& text, bool bringToFront) {
    // The time comes from the services' clock, which a test can replace.
    m_logModel->AddLine(text, m_services.now());
    if (bringToFront) ShowPage(kLog);
    // Each line reaches the window by a blocking call from the link, so in a storm of
    // changes a paint per line would set the pace for the link itself.
    m_logPaint->Changed();
}

bool CChildView::PageCommand(Page page, int id) {
    ShowPage(page);
    // The page's own result is ignored: once its page is shown, the command counts as handled.
    PageAt(page).OnCommand(id);
    return true;
}

ListPage& CChildView::PageAt(Page page) const {
    // m_pages holds only the five list pages, so kLog or kPageCount makes at() throw
    // std::out_of_range.
    return *m_pages.at(static_cast<std::size_t>(page));
}

void CChildView::OnChange(const LinkEvent& event) {
    const auto followers = m_followers.find(event.message);
    // A message that no page follows is dropped.
    if (followers == m_followers.end()) return;
    for (ListPage* page : followers->second) page->OnChange(event);
}

void CChildView::ReleaseRecords() {
    for (ListPage* page : m_pages) page->ReleaseRecords();
}
