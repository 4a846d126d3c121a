#pragma once
// The two-list dialogs of a level-3 account on the device page: the switching groups of the
// selected device or of the ticked devices (one list for all of them), and the friends of
// the selected device. The device is looked up again after the dialog: one deleted
// meanwhile is reported and nothing is sent.

#include <vector>

class LinkPort;
class QWidget;

namespace ui {
class Services;
}

class DevicePairEditor {
public:
    // Dialogs and boxes open over `parent`.
    DevicePairEditor(ui::Services& services, LinkPort& link, QWidget& parent)
        : m_services(services), m_link(link), m_parent(parent) {}

    // `selected` is the selected device's id, 0 when none is selected.
    void SwitchGroups(int selected);
    // At most a hundred ticked devices, in list order.
    void SwitchGroupsOfTicked(const std::vector<int>& ticked);
    void Friends(int selected);

private:
    ui::Services& m_services;
    LinkPort& m_link;
    QWidget& m_parent;
};
