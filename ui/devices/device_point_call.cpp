/*
 * Builds a menu parented to the page with two entries that turn point call on or off for the
 * ticked devices. Set reads the ticked list when an entry is chosen, shows any refusal from
 * CheckPointCall, and otherwise sends one SetPointCall request per device through SendToTicked.
 */
#include "ui/devices/device_point_call.h"

#include <QAction>
#include <QMenu>

#include "core/devices/device_bulk.h"
#include "core/link/link_port.h"
#include "core/link/requests.h"
#include "ui/devices/page_support.h"
#include "ui/kit/texts.h"

using ui::T;

DevicePointCall::DevicePointCall(ui::Services& services, LinkPort& link,
                                 std::function<std::vector<int>()> ticked, QWidget& parent)
    : m_services(services),
      m_link(link),
      m_ticked(std::move(ticked)),
      m_parent(parent),
      m_menu(new QMenu(&parent)) {
    // The object name lets findChild reach the menu.
    m_menu->setObjectName("singleCallQuick");
    m_menu->setTitle(T({"Single call quick", "单呼快捷"}));
    QAction* open = m_menu->addAction(T({"Open the call function", "开通点呼功能"}));
    QAction* close = m_menu->addAction(T({"Close the call function", "关闭点呼功能"}));
    connect(open, &QAction::triggered, this, [this] { Set(true); });
    connect(close, &QAction::triggered, this, [this] { Set(false); });
}

void DevicePointCall::Set(bool on) {
    // Read at the moment of choosing, not when the menu was built.
    const std::vector<int> ticked = m_ticked();
    if (devices::ShowRefusal(m_services, &m_parent,
                             devices::CheckPointCall(m_link.IsLoggedIn(), ticked.size())))
        return;
    devices::SendToTicked(m_services, m_link, &m_parent, ticked, [on](const std::string& serial) {
        return requests::SetPointCall(serial, on);
    });
}
