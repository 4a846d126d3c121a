/*
 * Opens the two-list dialogs for a device's switching groups and its friends, and sends the chosen
 * right-hand list. Each action first shows any refusal from the check functions (login, account
 * level, selection). It then builds the lists from the caches under the data lock and runs the
 * dialog without the lock. The device is looked up again before sending, since the caches can
 * change while the dialog is open, and a device gone at either lookup gets the kGone refusal and
 * no request.
 */
#include "ui/devices/device_pair_editor.h"

#include <QDialog>

#include "core/devices/device_pair_lists.h"
#include "core/link/link_port.h"
#include "core/link/requests.h"
#include "ui/devices/dlg_pair_lists.h"
#include "ui/devices/page_support.h"
#include "ui/kit/ui_services.h"

namespace {

// Each call takes the data lock and gives nullopt for an id no longer cached. The link is captured
// by reference, so the lookup must not outlive it.
devices::PairLookup GroupLookup(LinkPort& link) {
    return [&link](int id) -> std::optional<std::string> {
        const ClientData& data = link.Data();
        auto lock = data.Lock();
        if (const GroupRecord* g = data.groups.Find(id)) return g->name;
        return std::nullopt;
    };
}

devices::PairLookup DeviceLookup(LinkPort& link) {
    return [&link](int id) -> std::optional<std::string> {
        const ClientData& data = link.Data();
        auto lock = data.Lock();
        if (const DeviceRecord* d = data.devices.Find(id)) return std::string(d->serial());
        return std::nullopt;
    };
}

constexpr devices::Refusal kGone{devices::kDeviceGone, devices::kTitleHints};

}  // namespace

// id is set to 0 when the device left the cache between selection and the lock; after the lock is
// released this picks the kGone refusal.
void DevicePairEditor::SwitchGroups(int selected) {
    int id = selected;
    if (devices::ShowRefusal(
            m_services, &m_parent,
            devices::CheckSwitchGroupsOne(m_link.IsLoggedIn(), m_link.OwnAccount().level, id != 0)))
        return;
    devices::PairLists lists;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        // The lists start from the device's current switching groups.
        if (const DeviceRecord* d = data.devices.Find(id))
            lists = devices::SwitchGroupLists(data.groups, &d->switchGroups);
        else
            id = 0;
    }
    if (id == 0) {
        devices::ShowRefusal(m_services, &m_parent, kGone);
        return;
    }
    CDlgDevSetGroups dialog(std::move(lists), GroupLookup(m_link), &m_parent);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    std::string serial;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        // The serial is read again: the device may have been deleted while the dialog was open.
        if (const DeviceRecord* d = data.devices.Find(id)) serial = d->serial();
    }
    if (serial.empty()) {
        devices::ShowRefusal(m_services, &m_parent, kGone);
        return;
    }
    devices::SendOrSay(m_services, m_link, &m_parent,
                       requests::SetSwitchGroups(serial, devices::RightIds(dialog.Lists())));
}

// The lists hold no device's current groups (nullptr), and the chosen ids are sent alike to each
// ticked device by its serial.
void DevicePairEditor::SwitchGroupsOfTicked(const std::vector<int>& ticked) {
    if (devices::ShowRefusal(m_services, &m_parent,
                             devices::CheckSwitchGroupsTicked(
                                 m_link.IsLoggedIn(), m_link.OwnAccount().level, ticked.size())))
        return;
    devices::PairLists lists;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        lists = devices::SwitchGroupLists(data.groups, nullptr);
    }
    CDlgDevSetGroups dialog(std::move(lists), GroupLookup(m_link), &m_parent);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    const std::vector<int> groups = devices::RightIds(dialog.Lists());
    devices::SendToTicked(
        m_services, m_link, &m_parent, ticked,
        [&groups](const std::string& serial) { return requests::SetSwitchGroups(serial, groups); });
}

void DevicePairEditor::Friends(int selected) {
    if (devices::ShowRefusal(
            m_services, &m_parent,
            devices::CheckFriends(m_link.IsLoggedIn(), m_link.OwnAccount().level, selected != 0)))
        return;
    // Empty means the device is gone, which is kept apart from lists that are merely empty.
    std::optional<devices::PairLists> lists;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        if (const DeviceRecord* d = data.devices.Find(selected))
            lists = devices::FriendLists(data.devices, *d);
    }
    if (!lists) {
        devices::ShowRefusal(m_services, &m_parent, kGone);
        return;
    }
    CDlgSetFrends dialog(std::move(*lists), DeviceLookup(m_link), &m_parent);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    std::string serial;
    std::vector<std::string> friends;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        // The serial stays empty when the selected device was deleted during the dialog.
        if (const DeviceRecord* d = data.devices.Find(selected)) serial = d->serial();
        // Friends deleted while the dialog was open are left out.
        for (int friendId : devices::RightIds(dialog.Lists()))
            if (const DeviceRecord* f = data.devices.Find(friendId))
                friends.emplace_back(f->serial());
    }
    if (serial.empty()) {
        devices::ShowRefusal(m_services, &m_parent, kGone);
        return;
    }
    devices::SendOrSay(m_services, m_link, &m_parent, requests::SetFriends(serial, friends));
}
