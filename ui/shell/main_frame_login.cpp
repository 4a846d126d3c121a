// The main frame's part of the login: the dialog, the link's start, the login result and
// the login timer, and the link's notifications arriving on the UI thread.

#include <QLabel>
#include <QThread>

#include <memory>

#include "core/model/language.h"
#include "platform/qgbk.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"
#include "ui/shell/dlg_login.h"
#include "ui/shell/dlg_server_select.h"
#include "ui/shell/frame_rules.h"
#include "ui/shell/main_frame.h"

void CMainFrame::post(LinkEvent event) {
    auto shared = std::make_shared<LinkEvent>(std::move(event));
    QMetaObject::invokeMethod(
        this, [this, shared] { HandleLinkEvent(*shared); }, Qt::QueuedConnection);
}

void CMainFrame::send(LinkEvent event) {
    auto shared = std::make_shared<LinkEvent>(std::move(event));
    if (QThread::currentThread() == thread()) {
        HandleLinkEvent(*shared);
        return;
    }
    // Nothing of this object may be touched after the call returns: the frame may have
    // shut down (and the link abandoned this worker) while the handler ran.
    QMetaObject::invokeMethod(
        this, [this, shared] { HandleLinkEvent(*shared); }, Qt::BlockingQueuedConnection);
}

void CMainFrame::setVisible(bool visible) {
    if (visible && !m_showAllowed) return;
    QMainWindow::setVisible(visible);
}

int CMainFrame::ShowLogin() {
    for (;;) {
        CDlgLogin dialog(m_services, m_oemMode, this);
        dialog.SetLanguageRestart(m_parts.languageRestart);
        if (m_services.execDialog(dialog) == QDialog::Accepted) {
            const LoginRequest& request = dialog.Request();
            m_link.SetCredentials(platform::toGbk(request.user), platform::toGbk(request.password));
            m_link.SetKnownServers(request.servers);
            m_serverIp = request.ip;
            m_link.SetSink(this);
            m_link.SetReconnectWait(std::chrono::milliseconds(0));
            // Also ends a worker still waiting inside a refusal it sent us.
            m_link.Start(request.port, m_serverIp, false);
            m_loginTimer.start(m_timings.loginTimer);
            m_showAllowed = false;
            return 0;
        }
        if (ConfirmQuit()) {
            Shutdown();
            return -1;
        }
        // Declining the quit brings the login back: without it no window would be left.
    }
}

void CMainFrame::OnLoginResult(const LinkEvent& event) {
    m_loginTimer.stop();
    switch (event.outcome) {
        case LoginOutcome::Admitted: {
            m_showAllowed = true;
            // The link's own address: a redirect may have moved it since the login started.
            const QString text = frame::LoggedInText(m_link.ServerAddressText(),
                                                     m_link.KnownServers().Entries(), ChineseUi());
            SetLinkPane(text, QColor(0, 0, 255));
            m_panes[0]->setFixedWidth(frame::LinkPaneWidth(text));
            show();
            return;
        }
        case LoginOutcome::Refused:
            m_services.showMessage(this, ui::Services::Icon::None, ui::T("Login error", "登录失败"),
                                   platform::fromGbk(event.text));
            SetLinkPane(m_panes[0]->text(), QColor(255, 0, 0));
            ShowLogin();
            return;
        case LoginOutcome::ChooseServer: {
            if (event.serverPositions.empty()) {
                ShowLogin();
                return;
            }
            CDlgServerSelect dialog(event.serverPositions, m_link.KnownServers(), this);
            m_services.execDialog(dialog);
            if (dialog.Address().empty()) {  // none of the servers is known here
                ShowLogin();
                return;
            }
            m_serverIp = dialog.Address();
            m_link.SetServerAddress(dialog.Port(), dialog.Address());
            m_link.SetReconnectWait(std::chrono::milliseconds(0));
            // The chosen server may never answer either: without the timer a hidden frame
            // would leave the user no window and no way out.
            m_loginTimer.start(m_timings.loginTimer);
            return;
        }
    }
}

void CMainFrame::OnLoginTimer() {
    m_showAllowed = true;
    show();
}
