#pragma once
// Writes frames from a readable text such as [251, 2, [5, "name", "SN1"]] with msgpack-c's
// own packer (str 8 included), independent of the console's encoder, so tests state the
// bytes a server sends rather than what our builder would write.

#include <string>

namespace testing_support {

// Integers, "texts" (UTF-8 in the source, sent as GBK unless raw), arrays. Throws
// std::invalid_argument on a malformed text.
std::string Frame(const std::string& text);
// The payload alone.
std::string Payload(const std::string& text);

}  // namespace testing_support
