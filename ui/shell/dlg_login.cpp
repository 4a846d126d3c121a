/*
 * Builds the login dialog and turns the user's input into a LoginRequest. The constructor lays the
 * controls out on a panel, applies either the normal fixed size or the frameless OEM backdrop,
 * then fills the language list, background, stored login and server list in that order. accept()
 * runs the login rules on the fields and the server, saves credentials and server through
 * UserStore, fills m_request and only then closes with OK. The language list delegates to the
 * restart function set by SetLanguageRestart. resizeEvent keeps the panel placed according to
 * login::ResizeShift.
 */
#include "ui/shell/dlg_login.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>

#include "core/model/language.h"
#include "platform/paths.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"
#include "ui/shell/settings.h"

using ui::T;

namespace {

constexpr QSize kOemBackdrop(1024, 600);

}  // namespace

CDlgLogin::CDlgLogin(ui::Services& services, int oemMode, QWidget* parent)
    : QDialog(parent), m_services(services), m_oemMode(oemMode) {
    setObjectName("loginDialog");
    setWindowTitle(T("Login", "登录"));
    BuildControls();
    // The panel's size is recorded before any resize, so the first shift in resizeEvent is
    // measured from it.
    m_previousSize = m_panel->size();
    resize(m_previousSize);

    // In OEM mode the server list starts hidden. If there is no primary screen, the window stays
    // at 0,0.
    if (m_oemMode != 0) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setGeometry(QRect(QPoint(0, 0), kOemBackdrop));
        m_server->hide();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
    } else {
        // In normal mode the size is fixed, so resizeEvent sees no later change.
        setFixedSize(m_previousSize);
    }

    m_language->addItem(QStringLiteral("中文"));
    m_language->addItem(QStringLiteral("English"));
    // Row 0 is Chinese and row 1 is English, the same rows that the restart function takes.
    m_language->setCurrentIndex(ChineseUi() ? 0 : 1);
    // activated fires only on a user's choice, so OnLanguageActivated resetting the row does not
    // re-enter it.
    connect(m_language, &QComboBox::activated, this, &CDlgLogin::OnLanguageActivated);

    if (parent) setWindowIcon(parent->windowIcon());
    ApplyBackground();
    LoadStored();
    FillServers();

    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    f11->setContext(Qt::WindowShortcut);
    // F11 reveals the server list even when FillServers left it hidden.
    connect(f11, &QShortcut::activated, this, &CDlgLogin::ShowServerChoice);
}

void CDlgLogin::BuildControls() {
    m_panel = new QWidget(this);
    m_panel->setObjectName("loginPanel");
    auto* grid = new QGridLayout(m_panel);
    grid->setContentsMargins(24, 20, 24, 16);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);

    m_user = new QLineEdit;
    m_user->setObjectName("userEdit");
    m_password = new QLineEdit;
    m_password->setObjectName("passwordEdit");
    m_password->setEchoMode(QLineEdit::Password);
    m_remember = new QCheckBox(T("Remember the password", "记住密码"));
    m_remember->setObjectName("rememberCheck");
    m_server = new QComboBox;
    m_server->setObjectName("serverCombo");
    m_language = new QComboBox;
    m_language->setObjectName("languageCombo");
    m_login = new QPushButton(T("Login", "登    录"));
    m_login->setObjectName("loginButton");
    m_login->setDefault(true);
    m_quit = new QPushButton(T("Quit", "退    出"));
    m_quit->setObjectName("quitButton");

    auto* userLabel = new QLabel(T("User:", "用户名:"));
    userLabel->setBuddy(m_user);
    auto* passwordLabel = new QLabel(T("Password:", "密    码:"));
    passwordLabel->setBuddy(m_password);
    auto* languageLabel = new QLabel(QStringLiteral("Language:"));
    languageLabel->setBuddy(m_language);

    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_user, 0, 1, 1, 2);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1, 1, 2);
    grid->addWidget(m_remember, 2, 1);
    grid->addWidget(m_server, 3, 1, 1, 2);
    grid->addWidget(languageLabel, 4, 0);
    grid->addWidget(m_language, 4, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_login);
    buttons->addWidget(m_quit);
    grid->addLayout(buttons, 5, 0, 1, 3);
    m_user->setMinimumWidth(200);

    connect(m_login, &QPushButton::clicked, this, &CDlgLogin::accept);
    connect(m_quit, &QPushButton::clicked, this, &CDlgLogin::reject);
    // The panel is not in any layout, so it is sized to its hint here; the constructor then reads
    // this size.
    m_panel->resize(m_panel->sizeHint());
}

void CDlgLogin::ApplyBackground() {
    const QString folder = QString::fromStdString(platform::programFolder());
    // An optional bk.bmp is tiled as the window and button brush. A missing or unreadable file
    // leaves the default palette.
    const QPixmap pattern(folder + QStringLiteral("bk.bmp"));
    if (pattern.isNull()) return;
    QPalette p = palette();
    p.setBrush(QPalette::Window, QBrush(pattern));
    p.setBrush(QPalette::Button, QBrush(pattern));
    setPalette(p);
    setAutoFillBackground(true);
}

void CDlgLogin::LoadStored() {
    const shellcfg::StoredLogin stored = shellcfg::UserStore().Load();
    m_password->setText(stored.password);
    m_user->setText(stored.user);
    // The box is checked only when both the stored user name and the stored password are
    // non-empty.
    m_remember->setChecked(!stored.user.isEmpty() && !stored.password.isEmpty());
}

void CDlgLogin::FillServers() {
    m_choice = login::BuildServerChoice(m_oemMode, ChineseUi(), shellcfg::AppIniPath());
    m_server->addItems(m_choice.rows);
    const shellcfg::StoredLogin stored = shellcfg::UserStore().Load();
    m_server->setCurrentIndex(login::RestoreRow(m_choice, stored.ip, stored.port));
    // In OEM mode, where the constructor hid it, the list reappears only when it has more than two
    // rows.
    if (m_server->count() > 2) m_server->show();
}

void CDlgLogin::ShowServerChoice() {
    m_server->show();
}

QString CDlgLogin::UserName() const {
    return m_user->text().trimmed();
}
QString CDlgLogin::Password() const {
    return m_password->text().trimmed();
}

void CDlgLogin::accept() {
    // The untrimmed texts are passed in; FieldsFilled applies its own rule for what counts as
    // filled.
    if (!login::FieldsFilled(m_user->text(), m_password->text())) {
        m_services.showMessage(this, ui::Services::Icon::Error, T("Error", "错误"),
                               T("Username and password can not be empty", "用户名密码不能为空"));
        return;
    }
    const shellcfg::UserStore store;
    // Credentials are saved before the server check, so a "no server" refusal still keeps them for
    // the next start.
    store.SaveCredentials(UserName(), Password(), m_remember->isChecked());
    const login::OkDecision decision =
        login::DecideServer(m_choice, m_server->currentIndex(), m_oemMode);
    if (decision.problem == login::OkProblem::NoServer) {
        m_services.showMessage(this, ui::Services::Icon::Information, T("Tip", "提示"),
                               T("Please select a server", "请选择一个服务器"));
        return;
    }
    store.SaveServer(decision.ip, decision.port);
    // m_request is written only here, so it holds the user's answer only after an OK close.
    m_request = {UserName(), Password(), decision.ip, decision.port, ServerList(m_choice.entries)};
    QDialog::accept();
}

void CDlgLogin::OnLanguageActivated(int row) {
    const int current = ChineseUi() ? 0 : 1;
    // Choosing the current language, or having no restart function, changes nothing.
    if (row == current || !m_restart) return;
    QString problem;
    switch (m_restart(row)) {
        case shellcfg::RestartOutcome::Restarted:
            // A successful restart needs no message.
            return;
        case shellcfg::RestartOutcome::NotStored:
            problem = T("The language could not be changed: %1 cannot be written.\n"
                        "The program keeps running in the current language.",
                        "无法更改语言：%1 无法写入。\n程序将继续以当前语言运行。")
                          .arg(QDir::toNativeSeparators(
                              QFile::decodeName(shellcfg::LangIniPath().c_str())));
            break;
        case shellcfg::RestartOutcome::NotStarted:
            problem = T("The program could not be started again in the chosen language.",
                        "无法以所选语言重新启动程序。");
            break;
    }
    m_services.showMessage(this, ui::Services::Icon::Error, T("Error", "错误"), problem);
    // After any failure the list shows the language that is still active.
    m_language->setCurrentIndex(current);
}

void CDlgLogin::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QSize now = event->size();
    if (now == m_previousSize) return;
    // m_previousSize is updated after the move, so each shift is relative to the size from the
    // last event.
    m_panel->move(m_panel->pos() + login::ResizeShift(m_previousSize, now, m_oemMode));
    m_previousSize = now;
}
