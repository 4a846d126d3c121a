/*
 * Reads and edits .ini files by loading the whole file, splitting it into lines that keep their
 * own endings, and locating the section and key with find(). Reads re-parse the located key line,
 * strip matching quotes and cut the value to kProfileValueLimit bytes. Writes change, insert or
 * erase exactly one line (or append a new section) in that line list, join it back and replace the
 * file atomically through a temporary file. Because the file is re-read on every call, no state is
 * kept between calls.
 */
#include "platform/profile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "platform/gbk.h"

namespace platform {
namespace {

struct Line {
    std::string text;  // without the line ending
    std::string ending;
};

// Each Line keeps its own ending ("\n", "\r\n", or "" for a last line without one), so join()
// reproduces the input byte for byte; "a\r\nb" gives {"a","\r\n"},{"b",""}, and empty data gives
// no lines.
std::vector<Line> splitLines(const std::string& data) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t nl = data.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({data.substr(pos), ""});
            break;
        }
        std::size_t end = nl;
        std::string ending = "\n";
        // The end > pos test keeps the look-back inside this line; for an empty line at offset 0
        // it would otherwise read before the data.
        if (end > pos && data[end - 1] == '\r') {
            --end;
            ending = "\r\n";
        }
        lines.push_back({data.substr(pos, end - pos), ending});
        pos = nl + 1;
    }
    return lines;
}

// Only space, tab and CR count as blanks.
std::string_view trim(std::string_view s) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Case folding is ASCII only, so GBK bytes above 0x7F must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "[name]" -> name; nothing when the line is not a section header.
bool sectionName(std::string_view line, std::string_view& name) {
    // Text after ']' is ignored, so "[Net] ; note" names "Net"; a lone "[" is rejected, while "[]"
    // gives an empty name.
    line = trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    std::size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = trim(line.substr(1, close - 1));
    return true;
}

bool keyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = trim(line);
    // Lines starting with ';' are comments; the key ends at the first '=', so "a=b=c" has key "a"
    // and value "b=c".
    if (t.empty() || t.front() == ';') return false;
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

bool readFile(const std::string& file, std::string& data) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    data = ss.str();
    return true;
}

// Index of the key's line within the section, or -1; sectionEnd is one past the section's
// last line that holds content (so appended keys sit before trailing blank lines).
struct Lookup {
    int sectionLine = -1;
    int keyLine = -1;
    int insertAt = -1;
};

// Only the first section with a matching name is searched: the next header after it ends the scan,
// so a repeated section is never seen. The first matching key wins. Blank lines do not move
// insertAt, but comment lines do; for "[A]","x=1","","[B]" and a missing key: sectionLine 0,
// keyLine -1, insertAt 2.
Lookup find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Lookup r;
    bool inSection = false;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        std::string_view name;
        if (sectionName(lines[i].text, name)) {
            if (inSection) break;
            if (equalsNoCase(name, section)) {
                inSection = true;
                r.sectionLine = i;
                r.insertAt = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (!trim(lines[i].text).empty()) r.insertAt = i + 1;
        std::string_view k, v;
        if (r.keyLine < 0 && keyValue(lines[i].text, k, v) && equalsNoCase(k, key)) r.keyLine = i;
    }
    return r;
}

// False for a missing file, section or key, which makes the callers fall back to their default.
// Quotes are stripped only when both ends match: "'abc'" gives abc, "'abc\"" stays as is.
bool lookupValue(const std::string& section, const std::string& key, const std::string& file,
                 std::string& value) {
    std::string data;
    if (!readFile(file, data)) return false;
    std::vector<Line> lines = splitLines(data);
    Lookup l = find(lines, section, key);
    if (l.keyLine < 0) return false;
    std::string_view k, v;
    keyValue(lines[l.keyLine].text, k, v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    value = std::string(gbkTruncate(v, kProfileValueLimit));
    return true;
}

// The pid in the temporary name keeps two processes that write the same file apart; on any failure
// the temporary file is removed and the old file is left in place.
bool writeAtomically(const std::string& file, const std::string& data) {
    std::string tmp = file + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), file.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::string join(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& l : lines) out += l.text + l.ending;
    return out;
}

// Files written by the Windows console use CRLF; keep whatever the file already uses.
std::string lineEnding(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (!l.ending.empty()) return l.ending;
    return "\r\n";
}

// A file that cannot be read is treated as empty, so a write creates it. A null value means
// delete, and deleting an absent key succeeds without writing. A replaced key line becomes
// key=value with the caller's spelling of the key.
bool modify(const std::string& section, const std::string& key, const std::string* value,
            const std::string& file) {
    std::string data;
    readFile(file, data);
    std::vector<Line> lines = splitLines(data);
    const std::string eol = lineEnding(lines);
    Lookup l = find(lines, section, key);
    if (!value) {
        if (l.keyLine < 0) return true;
        lines.erase(lines.begin() + l.keyLine);
        return writeAtomically(file, join(lines));
    }
    std::string entry = key + "=" + *value;
    if (l.keyLine >= 0) {
        lines[l.keyLine].text = entry;
    } else if (l.sectionLine >= 0) {
        // The line before the insertion point may be the file's last line with no ending; giving
        // it one keeps the new entry from joining it, e.g. "[A]\r\nx=1" plus y=2 becomes
        // "[A]\r\nx=1\r\ny=2\r\n".
        if (lines[l.insertAt - 1].ending.empty()) lines[l.insertAt - 1].ending = eol;
        lines.insert(lines.begin() + l.insertAt, Line{entry, eol});
    } else {
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = eol;
        lines.push_back({"[" + section + "]", eol});
        lines.push_back({entry, eol});
    }
    return writeAtomically(file, join(lines));
}

}  // namespace

// Digits add up in a long long clamped at 0xFFFFFFFF, then the result wraps to 32 bits: "12abc"
// gives 12, "abc" gives 0, "-1" and "4294967295" both give -1, and "99999999999" clamps and gives
// -1.
int readProfileInt(const std::string& section, const std::string& key, int defaultValue,
                   const std::string& file) {
    std::string v;
    if (!lookupValue(section, key, file, v)) return defaultValue;
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;
    }
    if (negative) n = -n;
    return static_cast<int>(static_cast<unsigned int>(n));
}

std::string readProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& file) {
    std::string v;
    // The default is cut to the same limit, so both paths return values of the same bounds.
    if (!lookupValue(section, key, file, v))
        return std::string(gbkTruncate(defaultValue, kProfileValueLimit));
    return v;
}

bool writeProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& file) {
    // A line break in a value would split it into two lines on the next read.
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    return modify(section, key, &value, file);
}

bool writeProfileInt(const std::string& section, const std::string& key, int value,
                     const std::string& file) {
    // std::to_string writes plain decimal with a leading '-', which readProfileInt parses back.
    return writeProfileString(section, key, std::to_string(value), file);
}

bool deleteProfileKey(const std::string& section, const std::string& key, const std::string& file) {
    // Only the first matching key line is removed; the section header stays even when it becomes
    // empty.
    return modify(section, key, nullptr, file);
}

}  // namespace platform
