#pragma once
// Log lines on stderr, one per event, with a time stamp. Texts are UTF-8; names from
// the store are GBK and go through utf8 conversion before they get here.

#include <string_view>

namespace server {

void logLine(std::string_view line);
// Silences the log (unit tests that provoke errors on purpose).
void setLogEnabled(bool enabled);

}  // namespace server
