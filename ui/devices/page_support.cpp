/*
 * Helpers shared by the device page: today's date from the services' clock, a single send that
 * shows the not-sent refusal when it fails, and a per-device send. The per-device send reads
 * serials under the cache lock, sends after releasing it, and reports skips and failed sends in
 * one box.
 */
#include "ui/devices/page_support.h"

#include "core/devices/device_bulk.h"
#include "core/link/link_port.h"
#include "core/model/language.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

namespace devices {

using ui::T;

Date Today(const ui::Services& services) {
    const QDate d = services.now().date();
    return {d.year(), d.month(), d.day()};
}

void SendOrSay(ui::Services& services, LinkPort& link, QWidget* parent, const std::string& frame) {
    if (!link.Send(frame)) ShowRefusal(services, parent, Refusal{kNotSent, kTitleError});
}

// Ids no longer in the cache count as skipped. For example, five ticked with one gone and one
// failed send gives sent 3, skipped 1, not sent 1.
void SendToTicked(ui::Services& services, LinkPort& link, QWidget* parent,
                  const std::vector<int>& ticked,
                  const std::function<std::string(const std::string& serial)>& request) {
    std::vector<std::string> serials;
    std::size_t gone = 0;
    {
        const ClientData& data = link.Data();
        auto lock = data.Lock();
        for (int id : ticked) {
            if (const DeviceRecord* d = data.devices.Find(id))
                serials.emplace_back(d->serial());
            else
                ++gone;
        }
    }
    // Sent after the lock is let go: a send may wait for the socket.
    std::size_t notSent = 0;
    for (const std::string& serial : serials)
        if (!link.Send(request(serial))) ++notSent;
    // When every send went through, nothing is shown.
    if (notSent || gone) {
        RunCounts c;
        c.sent = serials.size() - notSent;
        c.skipped = gone;
        c.notSent = notSent;
        services.showMessage(parent, ui::Services::Icon::Error, T(kTitleTip),
                             QString::fromStdString(RunSummary(c, ChineseUi())));
    }
}

}  // namespace devices
