#pragma once
// Builds records from list items, reading positions in wire order. Each function returns
// false at the first field of the wrong type (the record is then unusable).

#include <msgpack.hpp>

#include "core/model/records.h"

namespace wire {

bool ReadAccount(const msgpack::object& item, AccountRecord& out);
bool ReadUnit(const msgpack::object& item, UnitRecord& out);
// The recording flag is read only from full lists (fullList) with a seventh element.
bool ReadGroup(const msgpack::object& item, bool fullList, GroupRecord& out);
bool ReadDeviceType(const msgpack::object& item, CDevType& out);
// The point-call flag is read only from full lists with a sixteenth element. The texts
// are left in `texts` as views into the payload: the caller adds the derived names and
// stores them all at once with SetTexts.
// The smallest encoding of a device item that ReadDevice accepts: an array header and
// fifteen one-byte elements.
inline constexpr std::size_t kSmallestDeviceItemBytes = 16;
bool ReadDevice(const msgpack::object& item, bool fullList, DeviceRecord& out,
                DeviceRecord::Texts& texts);
bool ReadServiceDevice(const msgpack::object& item, ServiceDeviceRecord& out);

// Reads a list of integers / texts (an array) into out, replacing it.
bool ReadIntList(const msgpack::object& list, std::vector<int>& out);
bool ReadTextList(const msgpack::object& list, std::vector<std::string>& out);

}  // namespace wire
