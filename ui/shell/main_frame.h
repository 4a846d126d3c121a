#pragma once
// The console's only top-level window: it owns the server link and the heartbeat, runs
// the login, hosts the pages and passes every notification of the link to them.

#include <QIcon>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <string>

#include "core/link/heartbeat.h"
#include "core/link/link_event.h"
#include "core/link/link_port.h"
#include "core/link/socket_client.h"
#include "ui/shell/settings.h"

class CChildView;
class CMainFrame;
class QActionGroup;
class QLabel;

namespace ui {
class Services;
}

// What the frame gets from the application that owns it, so that it needs nothing of the
// application's code.
struct FrameParts {
    QIcon icon;  // the program icon, also of the login and About dialogs
    // Restarts the program in a language row of the login dialog; none: nothing happens.
    std::function<shellcfg::RestartOutcome(int row)> languageRestart;
    // The data-migration dialog; none: the menu command only asks for the device status.
    std::function<void(CMainFrame& frame)> migration;
};

class CMainFrame : public QMainWindow, public LinkSink {
    Q_OBJECT
public:
    static constexpr int kPaneCount = 5;
    // How long the status bar says that a reply over the frame budget was skipped.
    static constexpr int kOverBudgetMessageMs = 60'000;
    static constexpr QSize kMinimumSize{1024, 768};

    // Every box, dialog and "now" of the frame, its pages and their dialogs goes through
    // services.
    explicit CMainFrame(ui::Services& services, shellcfg::ShellTimings timings = {},
                        FrameParts parts = {}, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The creation sequence: look, pages, icon, title, status bar, heartbeat, login.
    // -1 when the user quit at the login (the frame is then shut down).
    int Create();

    // Runs the login dialog and, on OK, starts the link towards the chosen server.
    // -1 when the user quit (after confirming).
    int ShowLogin();

    // LinkSink: onto the UI thread, queued or waiting.
    void post(LinkEvent event) override;
    void send(LinkEvent event) override;
    // Handles one notification of the link (UI thread).
    void HandleLinkEvent(LinkEvent& event);

    // Menu and accelerator commands: offered to the client view first.
    void OnCommand(int id);
    QAction* Action(int id) const;

    bool ShowAllowed() const { return m_showAllowed; }
    bool IsShutDown() const { return m_shutDown; }
    bool LoginTimerActive() const { return m_loginTimer.isActive(); }
    int Look() const { return m_look; }
    int OemMode() const { return m_oemMode; }
    CSocketClient& Link() { return m_link; }
    CChildView& View() const { return *m_view; }
    QLabel& Pane(int index) const { return *m_panes.at(static_cast<std::size_t>(index)); }

    // Until a login result or the login timer allows it, the window cannot be shown.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateStatusBar();
    void SetLinkPane(const QString& text, const QColor& colour);
    void OnLoginResult(const LinkEvent& event);
    void OnLoginTimer();
    void DispatchChange(const LinkEvent& event);
    void RememberOwnPassword(int changedId);
    void UpdateCountPane(LinkMessage message);
    void OnDataMigration();
    void SetLook(int id);
    // The quit confirmation; true when the user agreed.
    bool ConfirmQuit();
    // Heartbeat stop, link close, caches freed, event loop ended.
    void Shutdown();

    ui::Services& m_services;
    shellcfg::ShellTimings m_timings;
    FrameParts m_parts;
    CSocketClient m_link;
    ClientLinkPort m_port;
    HeartbeatSupervisor m_heartbeat;
    CChildView* m_view = nullptr;
    std::array<QLabel*, kPaneCount> m_panes{};
    std::map<int, QAction*> m_actions;
    QActionGroup* m_lookGroup = nullptr;
    QTimer m_loginTimer;
    bool m_showAllowed = false;
    bool m_shutDown = false;
    int m_look;
    int m_oemMode = 0;
    // The server the link was last pointed at.
    std::string m_serverIp;
};
