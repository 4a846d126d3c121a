#pragma once
// What the device page and the controllers of its bulk actions share: today's date from
// the settable clock, the refusal box, one request sent (or a box when it could not be),
// and one request per ticked device.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/devices/device_dates.h"
#include "core/devices/device_rules.h"
#include "ui/kit/ui_services.h"

class LinkPort;
class QWidget;

namespace devices {

Date Today(const ui::Services& services);

using ui::ShowRefusal;

// Sends one request; a box says so when it could not be written.
void SendOrSay(ui::Services& services, LinkPort& link, QWidget* parent, const std::string& frame);

// One request per ticked device still cached, by its serial; what was skipped or could not
// be sent is told in one box.
void SendToTicked(ui::Services& services, LinkPort& link, QWidget* parent,
                  const std::vector<int>& ticked,
                  const std::function<std::string(const std::string& serial)>& request);

}  // namespace devices
