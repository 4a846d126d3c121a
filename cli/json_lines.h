#pragma once
// Records and events as JSON lines in UTF-8 (texts are GBK in the caches).

#include <string>
#include <string_view>

#include "core/link/link_event.h"
#include "core/model/records.h"

namespace cli {

// A JSON string literal for GBK text.
std::string JsonText(std::string_view gbk);

// The logged-in account's own password is shown as the user page shows it: hidden.
std::string JsonLine(const AccountRecord& r, int ownId);
std::string JsonLine(const UnitRecord& r);
std::string JsonLine(const GroupRecord& r);
std::string JsonLine(const CDevType& r);
std::string JsonLine(const DeviceRecord& r);
std::string JsonLine(const ServiceDeviceRecord& r);

// A change message or a log line as printed by `watch`; empty for other events.
std::string JsonEvent(const LinkEvent& e);

}  // namespace cli
