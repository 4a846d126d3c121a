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

class LinkPort;
class QWidget;

namespace devices {

Date Today();

// Shows the refusal's box; true when there was one.
bool ShowRefusal(QWidget* parent, const std::optional<Refusal>& refusal);

// Sends one request; a box says so when it could not be written.
void SendOrSay(LinkPort& link, QWidget* parent, const std::string& frame);

// One request per ticked device still cached, by its serial; what was skipped or could not
// be sent is told in one box.
void SendToTicked(LinkPort& link, QWidget* parent, const std::vector<int>& ticked,
                  const std::function<std::string(const std::string& serial)>& request);

}  // namespace devices
