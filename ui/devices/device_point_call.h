#pragma once
// The point call menu of the device page: point call on or off for every ticked device,
// one request each by its serial.

#include <QObject>

#include <functional>
#include <vector>

namespace ui {
class Services;
}

class LinkPort;
class QMenu;
class QWidget;

class DevicePointCall : public QObject {
    Q_OBJECT
public:
    // `ticked` gives the ticked devices, in list order, when an entry is chosen. The menu is
    // a child of `parent`.
    DevicePointCall(ui::Services& services, LinkPort& link,
                    std::function<std::vector<int>()> ticked, QWidget& parent);

    QMenu& Menu() const { return *m_menu; }
    void Set(bool on);

private:
    ui::Services& m_services;
    LinkPort& m_link;
    std::function<std::vector<int>()> m_ticked;
    QWidget& m_parent;
    QMenu* m_menu;
};
