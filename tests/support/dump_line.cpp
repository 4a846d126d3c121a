/*
 * Splits one flat JSON dump line into a map from key to raw value text by scanning for quoted keys
 * that are followed by a colon; DumpText then strips a quoted value's quotes and backslash
 * escapes.
 */
#include "tests/support/dump_line.h"

namespace testing_support {

// By hand: GCC 12 warns inside std::regex under the sanitizer builds.
DumpFields ParseDumpLine(const std::string& line) {
    DumpFields f;
    std::size_t i = 0;
    // Each pass starts at the next quote, which must open a key; scanning stops at the first quote
    // that is not followed by `":`.
    while ((i = line.find('"', i)) != std::string::npos) {
        const std::size_t keyEnd = line.find('"', i + 1);
        if (keyEnd == std::string::npos || keyEnd + 1 >= line.size() || line[keyEnd + 1] != ':')
            break;
        const std::string key = line.substr(i + 1, keyEnd - i - 1);
        std::size_t v = keyEnd + 2, end = v;
        // A backslash skips the character after it, so \" does not end the text; end finishes one
        // past the closing quote, keeping the quotes in the value.
        if (line[v] == '"') {
            for (end = v + 1; end < line.size() && line[end] != '"'; ++end)
                if (line[end] == '\\') ++end;
            ++end;
        } else if (line[v] == '[') {
            end = line.find(']', v) + 1;
        } else {
            // Numbers and bare words run up to the next comma or closing brace.
            end = line.find_first_of(",}", v);
        }
        f[key] = line.substr(v, end - v);
        i = end;
    }
    return f;
}

std::string DumpText(const DumpFields& fields, const std::string& key) {
    const auto it = fields.find(key);
    if (it == fields.end() || it->second.size() < 2) return {};
    std::string out;
    // Drops the first and last characters (the quotes) and keeps whatever follows a backslash as
    // it is, so \" becomes " and \n becomes a plain n.
    for (std::size_t i = 1; i + 1 < it->second.size(); ++i) {
        if (it->second[i] == '\\') ++i;
        out += it->second[i];
    }
    return out;
}

}  // namespace testing_support
