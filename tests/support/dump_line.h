#pragma once
// Reading `varnexctl dump` lines in tests: each line is one flat JSON object.

#include <map>
#include <string>

namespace testing_support {

// The "key":value pairs of a dump line, each value as its JSON text (texts keep their
// quotes, lists their brackets).
using DumpFields = std::map<std::string, std::string>;
DumpFields ParseDumpLine(const std::string& line);

// A text field without its quotes and escapes (UTF-8); empty when the key is missing.
std::string DumpText(const DumpFields& fields, const std::string& key);

}  // namespace testing_support
