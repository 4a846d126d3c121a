/*
 * Runs a data migration to another server: the user enters the target IPv4 address, user name and
 * password, and OnStart checks them before building a Migration over the source data and a
 * TargetConnection from it. A 10 ms timer then calls OnTimer, which pumps the connection, moves
 * new lines into the success or failure list and calls Finish once the migration is done. reject
 * cancels a running connection and drains the last lines before closing.
 */
#include "ui/migrate/dlg_migrate.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <arpa/inet.h>

#include "core/model/language.h"
#include "platform/qgbk.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

using ui::T;

namespace {

QListWidget* Framed(QListWidget* list, const QString& title, QVBoxLayout* into, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* l = new QVBoxLayout(box);
    l->addWidget(list);
    into->addWidget(box);
    return list;
}

}  // namespace

CDlgMigrate::CDlgMigrate(ui::Services& services, ClientData& source, std::string mainAddress,
                         std::uint16_t mainPort, migrate::Settings settings, QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_source(source),
      m_mainAddress(std::move(mainAddress)),
      m_mainPort(mainPort),
      m_settings(settings),
      m_address(new QLineEdit(this)),
      m_user(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_successes(new QListWidget(this)),
      m_failures(new QListWidget(this)),
      m_start(new QPushButton(T("Start migrating", "开始迁移"), this)),
      m_cancel(new QPushButton(T("Cancel", "返回"), this)) {
    setObjectName("dlgMigrate");
    setWindowTitle(T("Data migration", "数据迁移"));
    m_address->setObjectName("targetAddress");
    m_user->setObjectName("targetUser");
    m_password->setObjectName("targetPassword");
    m_successes->setObjectName("successList");
    m_failures->setObjectName("failureList");
    m_start->setObjectName("startButton");
    m_cancel->setObjectName("cancelButton");
    // An IPv4 address control: four numbers of 0..255, nothing else can be typed.
    const QString octet = QStringLiteral("(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)");
    // Every prefix of an address matches, e.g. "192.168." or an empty field, so typing is never
    // blocked midway; octets cannot have a leading zero.
    m_address->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(%1\\.){0,3}%1?").arg(octet)), m_address));
    m_password->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(T("Target server IP:", "目标服务器IP:"), m_address);
    form->addRow(T("Target user name:", "目标用户名:"), m_user);
    form->addRow(T("Target user password:", "目标用户密码:"), m_password);
    auto* lists = new QVBoxLayout;
    Framed(m_successes, T("Success information", "成功信息"), lists, this);
    Framed(m_failures, T("Failure information", "失败信息"), lists, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(lists);
    layout->addLayout(buttons);
    resize(480, 520);

    m_start->setDefault(true);
    connect(m_start, &QPushButton::clicked, this, &CDlgMigrate::OnStart);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgMigrate::reject);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &CDlgMigrate::OnTimer);
}

CDlgMigrate::~CDlgMigrate() = default;

void CDlgMigrate::OnStart() {
    const std::string address = m_address->text().trimmed().toStdString();
    in_addr parsed{};
    // inet_pton needs four dotted decimal parts, so "10.0.0", which the validator let through,
    // fails here.
    const bool valid = ::inet_pton(AF_INET, address.c_str(), &parsed) == 1;
    auto refuse = [this](const char* english, const char* chinese) {
        m_services.showMessage(this, ui::Services::Icon::None, QCoreApplication::applicationName(),
                               T(english, chinese));
    };
    // An address control that is not filled in reads as 0.
    if (!valid || parsed.s_addr == 0) {
        refuse("IP address can not be empty! please enter again.", "IP地址不能为空！请重新输入。");
        return;
    }
    // Reformatted from the parsed bytes so the comparison with the main server's address uses one
    // spelling.
    char canonical[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &parsed, canonical, sizeof canonical);
    // The main server's address is refused only when the migration port also equals the main port;
    // another port is allowed.
    if (canonical == m_mainAddress && m_settings.port == m_mainPort) {
        refuse("IP address can not be the same as the current server! please enter again.",
               "IP地址不能与当前服务器相同！请重新输入。");
        return;
    }
    const QString user = m_user->text().trimmed();
    // The password is trimmed too, so one of only spaces counts as empty.
    const QString password = m_password->text().trimmed();
    if (user.isEmpty() || password.isEmpty()) {
        refuse("Username and password can not be empty! please enter again.",
               "用户名密码不能为空！请重新输入。");
        return;
    }
    // Disabled first so another click cannot build a second migration over this one.
    m_start->setEnabled(false);
    m_migration = std::make_unique<migrate::Migration>(m_source, m_settings);
    // Built after the migration, which it is constructed from.
    m_connection = std::make_unique<migrate::TargetConnection>(*m_migration, m_settings);
    m_connection->Begin(canonical, m_settings.port, platform::toGbk(user),
                        platform::toGbk(password));
    m_timer.start();
    // One immediate pass so the first pump does not wait for the first tick.
    OnTimer();
}

void CDlgMigrate::OnTimer() {
    if (!m_connection) return;
    m_connection->Pump(0);
    MoveLines();
    if (m_migration->Finished()) Finish();
}

void CDlgMigrate::MoveLines() {
    for (const migrate::Line& line : m_migration->TakeLines()) {
        QListWidget* list = line.success ? m_successes : m_failures;
        list->addItem(QString::fromStdString(line.text).trimmed());
        list->scrollToBottom();
    }
}

void CDlgMigrate::Finish() {
    // Stopped before the summary box, whose modal loop would otherwise keep delivering ticks that
    // could run Finish again.
    m_timer.stop();
    const std::vector<std::string> summary = m_migration->Summary();
    // Stop code 0 is success: the summary goes to the success list and into a box; any other code
    // puts it under failures with no box.
    QListWidget* list = m_migration->StopCode() == 0 ? m_successes : m_failures;
    for (const std::string& line : summary) list->addItem(QString::fromStdString(line));
    list->scrollToBottom();
    if (m_migration->StopCode() == 0) {
        QString text = T("Data migration completed", "数据迁移完成");
        for (const std::string& line : summary) text += '\n' + QString::fromStdString(line);
        m_services.showMessage(this, ui::Services::Icon::Information, T("Tip", "提示"), text);
    }
}

void CDlgMigrate::reject() {
    // Escape also reaches this override, so it cancels a running connection too; lines produced
    // until then still reach the lists.
    if (m_connection) m_connection->Cancel();
    m_timer.stop();
    if (m_migration) MoveLines();
    QDialog::reject();
}
