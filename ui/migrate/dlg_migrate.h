#pragma once
// The data-migration dialog: copies the logged-in level-3 account's units, groups,
// devices and service devices to an account on another server. The run is driven by a
// timer that never blocks, so the window stays responsive and Cancel always works.

#include <QDialog>
#include <QTimer>

#include <memory>

#include "core/migrate/migration.h"
#include "core/migrate/target_connection.h"

namespace ui {
class Services;
}

class QLineEdit;
class QListWidget;
class QPushButton;

class CDlgMigrate : public QDialog {
    Q_OBJECT
public:
    // mainAddress and mainPort: the server the console is logged in to.
    CDlgMigrate(ui::Services& services, ClientData& source, std::string mainAddress,
                std::uint16_t mainPort, migrate::Settings settings, QWidget* parent = nullptr);
    ~CDlgMigrate() override;

    QLineEdit& Address() const { return *m_address; }
    QLineEdit& User() const { return *m_user; }
    QLineEdit& Password() const { return *m_password; }
    QListWidget& Successes() const { return *m_successes; }
    QListWidget& Failures() const { return *m_failures; }
    QPushButton& StartButton() const { return *m_start; }
    bool Running() const { return m_timer.isActive(); }
    const migrate::Migration* Run() const { return m_migration.get(); }

    void OnStart();
    void reject() override;  // Cancel: stops a run at once, then closes

private:
    ui::Services& m_services;
    void OnTimer();
    void MoveLines();
    void Finish();

    ClientData& m_source;
    std::string m_mainAddress;
    std::uint16_t m_mainPort;
    migrate::Settings m_settings;
    QLineEdit* m_address;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QListWidget* m_successes;
    QListWidget* m_failures;
    QPushButton* m_start;
    QPushButton* m_cancel;
    QTimer m_timer;
    std::unique_ptr<migrate::Migration> m_migration;
    std::unique_ptr<migrate::TargetConnection> m_connection;
};
