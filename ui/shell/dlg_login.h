#pragma once
// The login dialog: user name, password, server, remembered login and language.

#include <QDialog>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/shell/login_rules.h"
#include "ui/shell/settings.h"

namespace ui {
class Services;
}

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// What the user chose; the dialog's answer once it closed with OK.
struct LoginRequest {
    QString user;      // trimmed
    QString password;  // trimmed
    std::string ip;
    std::uint16_t port = 0;
    ServerList servers;  // the servers offered, which a redirect names by position
};

class CDlgLogin : public QDialog {
    Q_OBJECT
public:
    // Restarts the program in the language of the row (0 Chinese, 1 English).
    using LanguageRestart = std::function<shellcfg::RestartOutcome(int row)>;

    // Without a restart function the language list changes nothing.
    CDlgLogin(ui::Services& services, int oemMode, QWidget* parent = nullptr);

    // Trimmed field values.
    QString UserName() const;
    QString Password() const;

    const login::ServerChoice& Choice() const { return m_choice; }
    void SetLanguageRestart(LanguageRestart restart) { m_restart = std::move(restart); }

    // Login: the checks of the fields and the server; remembers the login and the server
    // for the next start, then closes with OK. A failed check shows why and keeps the
    // dialog open.
    void accept() override;
    const LoginRequest& Request() const { return m_request; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ui::Services& m_services;
    void BuildControls();
    void ApplyBackground();
    void LoadStored();
    void FillServers();
    void OnLanguageActivated(int row);
    void ShowServerChoice();

    const int m_oemMode;
    login::ServerChoice m_choice;
    LoginRequest m_request;
    LanguageRestart m_restart;
    QSize m_previousSize;
    QWidget* m_panel = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QComboBox* m_server = nullptr;
    QComboBox* m_language = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_quit = nullptr;
};
