/*
 * Builds the main window's menus, look, client view and status bar, routes link notifications to
 * the view and count panes, and shuts everything down. Create finishes by starting the heartbeat
 * and handing over to the login; afterwards link events reach HandleLinkEvent on the UI thread.
 * The link, its port and the heartbeat are initialised in that order, the latter two taking the
 * link. Shutdown runs its body once, guarded by m_shutDown, and after it incoming events are
 * dropped.
 */
#include "ui/shell/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>

#include "core/link/requests.h"
#include "core/model/language.h"
#include "platform/qgbk.h"
#include "resources/text_table.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"
#include "ui/shell/child_view.h"
#include "ui/shell/dlg_about.h"
#include "ui/shell/frame_rules.h"
#include "ui/shell/looks.h"
#include "ui/shell/main_menu.h"

using ui::T;

CMainFrame::CMainFrame(ui::Services& services, shellcfg::ShellTimings timings, FrameParts parts,
                       QWidget* parent)
    : QMainWindow(parent),
      m_services(services),
      m_timings(timings),
      m_parts(std::move(parts)),
      m_link(this, timings.link),
      m_port(m_link),
      m_heartbeat(m_link, timings.heartbeat),
      m_look(shellcfg::UserStore().Look()) {
    setObjectName("mainFrame");
    // The timer repeats, so it is stopped explicitly on a login result and on shutdown.
    m_loginTimer.setSingleShot(false);
    connect(&m_loginTimer, &QTimer::timeout, this, &CMainFrame::OnLoginTimer);
}

CMainFrame::~CMainFrame() {
    // Without an orderly quit (a test, an exception) the threads still end before the
    // link and this sink go away.
    m_heartbeat.Stop();
    m_link.Close(true);
}

int CMainFrame::Create() {
    const mainmenu::Menu menu = mainmenu::Build(*this);
    m_actions = menu.actions;
    m_lookGroup = menu.looks;
    for (const auto& [id, action] : m_actions)
        connect(action, &QAction::triggered, this, [this, id = id] { OnCommand(id); });

    // An unknown stored id is replaced by the default here, and SetLook also writes that default
    // back to the store.
    SetLook(looks::IsLook(m_look) ? m_look : looks::kDefaultLook);

    // The view must exist before the login starts the link, because HandleLinkEvent dereferences
    // m_view without a check.
    m_view = new CChildView(m_services, m_port, this);
    setCentralWidget(m_view);
    setWindowIcon(m_parts.icon);

    m_oemMode = shellcfg::ReadOemMode();
    SetOemMode(m_oemMode != 0);
    CreateStatusBar();
    setWindowTitle(shellcfg::WindowTitle(ChineseUi()));
    setMinimumSize(kMinimumSize);

    m_heartbeat.Start();
    return ShowLogin();
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("statusBar");
    const int ids[kPaneCount] = {res::IDS_PANE_LINK, res::IDS_PANE_USERS, res::IDS_PANE_UNITS,
                                 res::IDS_PANE_GROUPS, res::IDS_PANE_DEVICES};
    for (int i = 0; i < kPaneCount; ++i) {
        auto* pane = new QLabel(QString::fromUtf8(res::Text(ids[i])));
        pane->setObjectName(QStringLiteral("pane%1").arg(i));
        pane->setContentsMargins(4, 0, 4, 0);
        // The connection pane on the left, the counts on the right.
        if (i == 0)
            bar->addWidget(pane, 1);
        else
            bar->addPermanentWidget(pane);
        m_panes[static_cast<std::size_t>(i)] = pane;
    }
    // Pane 0 starts in red with its resource text; an admitted login later turns it blue and shows
    // the server name.
    SetLinkPane(m_panes[0]->text(), Qt::red);
    if (QAction* toggle = Action(res::ID_VIEW_STATUS_BAR)) {
        toggle->setChecked(true);
        connect(toggle, &QAction::toggled, bar, &QStatusBar::setVisible);
    }
}

void CMainFrame::SetLinkPane(const QString& text, const QColor& colour) {
    QLabel* pane = m_panes[0];
    pane->setText(text);
    QPalette p = pane->palette();
    p.setColor(QPalette::WindowText, colour);
    pane->setPalette(p);
}

QAction* CMainFrame::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::OnCommand(int id) {
    // The view gets each command first; only ids it declines reach this switch, and any other look
    // id then switches the look.
    if (m_view && m_view->OnCommand(id)) return;
    switch (id) {
        case res::ID_APP_EXIT:
            close();
            return;
        case res::ID_APP_ABOUT: {
            CDlgAbout about(this);
            m_services.execDialog(about);
            return;
        }
        case res::ID_DATA_MIGRATION:
            OnDataMigration();
            return;
        case res::ID_VIEW_STATUS_BAR:
            return;  // the action's toggled signal shows or hides it
        default:
            if (looks::IsLook(id)) SetLook(id);
            return;
    }
}

void CMainFrame::SetLook(int id) {
    // The wait cursor covers the style and palette switch, which repolishes every widget.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    looks::Apply(id);
    QApplication::restoreOverrideCursor();
    m_look = id;
    // An id with no menu action still becomes the look, but instead of leaving a stale item
    // checked, no item is checked.
    if (QAction* action = Action(id))
        action->setChecked(true);
    else if (m_lookGroup && m_lookGroup->checkedAction())
        m_lookGroup->checkedAction()->setChecked(false);
    shellcfg::UserStore().SetLook(id);
}

void CMainFrame::OnDataMigration() {
    // Only a level-3 account may migrate. The device status list is requested only if it has not
    // arrived yet, and without a migration callback that request is all that happens.
    if (!frame::MayMigrate(m_link.OwnAccount().level)) return;
    if (!m_link.DeviceStatusReceived()) m_link.SendBytes(requests::DeviceStatusList());
    if (m_parts.migration) m_parts.migration(*this);
}

void CMainFrame::HandleLinkEvent(LinkEvent& event) {
    // After Shutdown, events still queued are dropped, since the view's records and the shared
    // data have been released.
    if (m_shutDown) return;
    switch (event.message) {
        case LinkMessage::WM_LOGIN_RESULT:
            OnLoginResult(event);
            return;
        case LinkMessage::WM_LOG_LINE:
            m_view->AddLogLine(platform::fromGbk(event.text), true);
            // A skipped list leaves a page short: say so where the user looks for the link.
            if (event.overBudgetBytes != 0)
                statusBar()->showMessage(platform::fromGbk(event.text), kOverBudgetMessageMs);
            // A page running many requests counts the error replies among its answers.
            if (event.serverError) m_view->OnChange(event);
            return;
        case LinkMessage::WM_USERS_CHANGED:
        case LinkMessage::WM_UNITS_CHANGED:
        case LinkMessage::WM_GROUPS_CHANGED:
        case LinkMessage::WM_DEVICES_CHANGED:
        // WM_SVRDEVICES_CHANGED reaches the view but maps to pane 0, so no count pane changes.
        case LinkMessage::WM_SVRDEVICES_CHANGED:
            DispatchChange(event);
            UpdateCountPane(event.message);
            return;
        case LinkMessage::WM_LINK_STATE:
            return;
    }
}

void CMainFrame::DispatchChange(const LinkEvent& e) {
    m_view->OnChange(e);
    if (e.message == LinkMessage::WM_USERS_CHANGED && e.As<UserChange>() == UserChange::Modified)
        RememberOwnPassword(e.id);
}

void CMainFrame::RememberOwnPassword(int changedId) {
    const AccountRecord own = m_link.OwnAccount();
    if (changedId != own.id) return;
    // The link already logs in again with the new password; a remembered login must too.
    const shellcfg::StoredLogin stored = shellcfg::UserStore().Load();
    // Nothing is saved unless a password is already remembered for this same user, and then only
    // when it differs from the account's new one.
    if (stored.password.isEmpty() || stored.user != platform::fromGbk(own.name)) return;
    if (stored.password == platform::fromGbk(own.password)) return;
    shellcfg::UserStore().SaveCredentials(stored.user, platform::fromGbk(own.password), true);
}

void CMainFrame::UpdateCountPane(LinkMessage message) {
    const int pane = frame::CountPane(message);
    if (pane == 0) return;
    std::size_t count = 0;
    {
        // Sizes are read under the data lock, which is released before the label is touched. For
        // example, WM_GROUPS_CHANGED gives pane 3 and groups.Size().
        auto lock = m_link.Data().Lock();
        const ClientData& d = m_link.Data();
        count = pane == 1   ? d.users.Size()
                : pane == 2 ? d.units.Size()
                : pane == 3 ? d.groups.Size()
                            : d.devices.Size();
    }
    m_panes[static_cast<std::size_t>(pane)]->setText(frame::CountText(pane, count, ChineseUi()));
}

bool CMainFrame::ConfirmQuit() {
    return m_services.showMessage(
               this, ui::Services::Icon::Question, T("Quit confirmation", "退出确认"),
               T("Are you sure to quit?", "确定要退出程序吗？"), true) == QMessageBox::Ok;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Once shut down, a close is accepted without asking again.
    if (m_shutDown || ConfirmQuit()) {
        Shutdown();
        event->accept();
    } else {
        event->ignore();
    }
}

void CMainFrame::Shutdown() {
    // Both closing the window and quitting at the login reach here; the flag makes every later
    // call return at once.
    if (m_shutDown) return;
    m_shutDown = true;
    // The login timer and heartbeat stop and the link closes before the view's records and the
    // shared data are let go, and the data is cleared under its lock.
    m_loginTimer.stop();
    m_heartbeat.Stop();
    m_link.Close(true);
    m_view->ReleaseRecords();
    {
        auto lock = m_link.Data().Lock();
        m_link.Data().Clear();
    }
    QMainWindow::setVisible(false);
    QCoreApplication::quit();
}
