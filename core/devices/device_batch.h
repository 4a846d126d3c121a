#pragma once
// The batch-add dialog's lines read as add-device requests: each line cut at 255 bytes,
// trimmed, split at commas (empty fields do not count), name, serial, type, owner, unit
// and group, the four ids read like C's atoi. A line with fewer than six fields, or with a
// single quote that the console refuses everywhere else, is reported instead of sent.

#include <string>
#include <string_view>
#include <vector>

#include "core/devices/device_dates.h"
#include "core/link/requests.h"

namespace devices {

inline constexpr std::size_t kBatchLineLimit = 255;

struct BatchParse {
    std::vector<DeviceFields> devices;  // in line order
    std::vector<int> shortLines;        // 1-based numbers of non-blank lines with < 6 fields
    std::vector<int> quoteLines;        // lines refused for a single quote
};

// The line as the dialog yields it: at most 255 bytes, never half a GBK character.
std::string_view CutBatchLine(std::string_view gbkLine);
// Lines in GBK, in order; `dates` are the registration date and service expiry of all.
BatchParse ParseBatch(const std::vector<std::string>& gbkLines, const AddDates& dates);
// Splits text at LF (a CR before it dropped) into the dialog's lines.
std::vector<std::string> BatchLines(std::string_view gbkText);

}  // namespace devices
