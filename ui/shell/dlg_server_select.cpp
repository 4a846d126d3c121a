/*
 * Shows a modal choice among the servers a login reply named by their positions in a server list,
 * and keeps the address and port of the row currently picked. The constructor fills the combo box
 * with the names of the valid positions and stores each position as item data. OnSelectionChanged
 * maps a row back through that data into the list and copies out that entry's ip and port. Only
 * the Select button ends the dialog, because reject and closeEvent do nothing.
 */
#include "ui/shell/dlg_server_select.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/language.h"
#include "platform/qgbk.h"
#include "ui/kit/texts.h"

using ui::T;

CDlgServerSelect::CDlgServerSelect(const std::vector<std::uint8_t>& positions, ServerList servers,
                                   QWidget* parent)
    : QDialog(parent), m_servers(std::move(servers)), m_list(new QComboBox) {
    setObjectName("serverSelectDialog");
    setWindowTitle(T("Select server", "服务器选择"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    m_list->setObjectName("serverCombo");

    auto* text = new QLabel(
        T("This account is registered on more than one server. \n Please select a "
          "server to login. \n Try to avoid this situation.",
          "此帐号在多个服务器上有注册。\n请选择一个服务器进行登录。\n尽量避免这种情况。"));
    auto* select = new QPushButton(T("Select", "选择"));
    select->setObjectName("selectButton");
    select->setDefault(true);
    auto* cancel = new QPushButton(T("Cancel", "取消"));
    cancel->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(select);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    const std::vector<ServerEntry>& entries = m_servers.Entries();
    for (std::uint8_t p : positions) {
        if (p >= entries.size()) continue;
        // The position is stored rather than the row, so skipped positions do not shift the
        // mapping: positions {0, 7, 2} against a 5-entry list give row 0 holding 0 and row 1
        // holding 2.
        m_list->addItem(platform::fromGbk(entries[p].name), int(p));
    }
    connect(m_list, &QComboBox::currentIndexChanged, this, &CDlgServerSelect::OnSelectionChanged);
    connect(select, &QPushButton::clicked, this, &QDialog::accept);
    if (m_list->count() > 0) {
        m_list->setCurrentIndex(0);
        // The first addItem already made row 0 current before the signal was connected, and
        // setCurrentIndex(0) emits nothing when the index does not change, so the handler is
        // called directly. With no rows, Address stays empty and Port stays 0.
        OnSelectionChanged(0);
    }
}

void CDlgServerSelect::OnSelectionChanged(int row) {
    if (row < 0) return;
    const std::vector<ServerEntry>& servers = m_servers.Entries();
    const auto p = static_cast<std::size_t>(m_list->itemData(row).toInt());
    if (p >= servers.size()) return;
    m_port = servers[p].port;
    m_address = servers[p].ip;
}

void CDlgServerSelect::reject() {}

void CDlgServerSelect::closeEvent(QCloseEvent* event) {
    event->ignore();
}
