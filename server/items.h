#pragma once
// The wire forms of the records: one array per record, fields by position.

#include "protocol/frame_builder.h"
#include "protocol/protocol.h"
#include "server/records.h"

#include <string>
#include <vector>

namespace server::items {

void account(wire::FrameBuilder& b, const Account& a);              // 10 fields
void unit(wire::FrameBuilder& b, const Unit& u);                    // 6 fields
void group(wire::FrameBuilder& b, const Group& g);                  // 7 fields, recording last
void deviceType(wire::FrameBuilder& b, const DeviceType& t);        // 3 fields
void device(wire::FrameBuilder& b, const Device& d);                // 16 fields, point call last
void serviceDevice(wire::FrameBuilder& b, const ServiceDevice& s);  // 10 fields
// A device status list item: serial, status texts 1-6, values 1 and 2, SIM, type,
// remark, value 3 (positions 9 to 11 carry the fields the migration record sends).
void deviceStatus(wire::FrameBuilder& b, const Device& d);  // 13 fields

// Frames of single records and short forms that several handlers send.
std::string withId(proto::Msg m, int id);                                  // [command, sub, id]
std::string accountAdded(const Account& a);                                // [254, 1, item]
std::string unitAdded(const Unit& u);                                      // [253, 1, item]
std::string groupAdded(const Group& g);                                    // [252, 1, item]
std::string deviceAdded(const Device& d);                                  // [251, 1, item]
std::string serviceDeviceAdded(const ServiceDevice& s);                    // [249, 1, item]
std::string allocatedUnits(int accountId, const std::vector<int>& units);  // [248, id, [...]]
std::string switchGroups(const std::string& serial, const std::vector<int>& groups);
std::string friends(const std::string& serial, const std::vector<std::string>& serials);
std::string error(int code, const std::string& gbkText);  // [99, code, text]
std::string logLine(const std::string& gbkText);          // [98, text]

}  // namespace server::items
