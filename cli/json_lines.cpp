/*
 * Turns cached records and link events into single-line UTF-8 JSON objects. Each JsonLine builds
 * an Object whose first field is the record's "kind". Its text fields are converted from GBK
 * through JsonText before they are escaped, while keys and the kind are only escaped. JsonEvent
 * builds change and log lines by hand and returns an empty string for any other message, so a
 * caller can skip those.
 */
#include "cli/json_lines.h"

#include <cstdio>
#include <vector>

#include "core/org/user_rules.h"
#include "platform/gbk.h"

namespace cli {
namespace {

// Works byte by byte without decoding, so multi-byte UTF-8 sequences and bytes 0x7f and above pass
// through unchanged. Only the quote, the backslash and control bytes below 0x20 are rewritten, and
// the result includes its surrounding quotes.
std::string Escape(std::string_view utf8) {
    std::string out = "\"";
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

// Builds one object; fields keep the order they are added in.
class Object {
public:
    // The kind is a literal, so it is only escaped and skips the GBK conversion.
    explicit Object(const char* kind) { text("kind", std::string_view(kind), false); }
    Object& number(const char* key, long long v) { return raw(key, std::to_string(v)); }
    // With convert false the value is only escaped; otherwise it goes through JsonText, which
    // converts GBK to UTF-8 first.
    Object& text(const char* key, std::string_view gbk, bool convert = true) {
        return raw(key, convert ? JsonText(gbk) : Escape(gbk));
    }
    Object& boolean(const char* key, bool v) { return raw(key, v ? "true" : "false"); }
    Object& numbers(const char* key, const std::vector<int>& v) {
        std::string list = "[";
        for (std::size_t i = 0; i < v.size(); ++i) list += (i ? "," : "") + std::to_string(v[i]);
        return raw(key, list + "]");
    }
    Object& texts(const char* key, const std::vector<std::string>& v) {
        std::string list = "[";
        for (std::size_t i = 0; i < v.size(); ++i) list += (i ? "," : "") + JsonText(v[i]);
        return raw(key, list + "]");
    }
    // Appends the closing brace to a copy, so m_out stays open and more fields could still follow.
    std::string str() const { return m_out + "}"; }

private:
    Object& raw(const char* key, const std::string& value) {
        // A comma is written only once m_out holds more than the opening brace, that is, from the
        // second field on. Keys are escaped but never converted.
        m_out += (m_out.size() > 1 ? "," : "") + Escape(key) + ":" + value;
        return *this;
    }
    // The object text so far, always without its closing brace.
    std::string m_out = "{";
};

}  // namespace

std::string JsonText(std::string_view gbk) {
    return Escape(platform::gbkToUtf8(gbk));
}

// Only the record whose id equals ownId gets org::kHiddenPassword in place of its password; every
// other account's password is written as stored.
std::string JsonLine(const AccountRecord& r, int ownId) {
    return Object("user")
        .number("id", r.id)
        .text("name", r.name)
        .text("password", r.id == ownId ? std::string(org::kHiddenPassword) : r.password)
        .number("level", r.level)
        .number("ancestor1", r.ancestor1)
        .number("ancestor2", r.ancestor2)
        .number("ancestor3", r.ancestor3)
        .text("short_text", r.shortText)
        .text("created", r.created)
        .text("remark", r.remark)
        .numbers("units", r.units)
        .str();
}

std::string JsonLine(const UnitRecord& r) {
    return Object("unit")
        .number("id", r.id)
        .text("name", r.name)
        .number("owner", r.owner)
        .number("ancestor1", r.ancestor1)
        .number("ancestor2", r.ancestor2)
        .text("remark", r.remark)
        .text("owner_name", r.ownerName)
        .str();
}

std::string JsonLine(const GroupRecord& r) {
    return Object("group")
        .number("id", r.id)
        .text("name", r.name)
        .number("owner", r.owner)
        .number("ancestor1", r.ancestor1)
        .number("ancestor2", r.ancestor2)
        .text("remark", r.remark)
        .boolean("recording", r.recording)
        .text("owner_name", r.ownerName)
        .str();
}

std::string JsonLine(const CDevType& r) {
    return Object("type").number("id", r.id).text("name", r.name).text("text", r.text).str();
}

std::string JsonLine(const DeviceRecord& r) {
    return Object("device")
        .number("id", r.id)
        .text("name", r.name())
        .text("serial", r.serial())
        .number("type", r.type)
        .text("sim", r.sim())
        .text("inner_name", r.innerName())
        .text("remark", r.remark())
        .number("owner", r.owner)
        .number("ancestor1", r.ancestor1)
        .number("ancestor2", r.ancestor2)
        .number("unit", r.unit)
        .number("group", r.group)
        .text("renewal_date", r.renewalDate())
        .text("service_expiry", r.serviceExpiry())
        .text("registration_date", r.registrationDate())
        .number("point_call", r.pointCall)
        .numbers("switch_groups", r.switchGroups)
        .texts("friends", r.friends)
        .text("unit_name", r.unitName())
        .text("group_name", r.groupName())
        .text("owner_name", r.ownerName())
        .str();
}

std::string JsonLine(const ServiceDeviceRecord& r) {
    return Object("svrdevice")
        .number("id", r.id)
        .text("name", r.name)
        .text("serial", r.serial)
        .number("service_type", r.serviceType)
        .text("sim", r.sim)
        .text("remark", r.remark)
        .number("owner", r.owner)
        .number("ancestor1", r.ancestor1)
        .number("ancestor2", r.ancestor2)
        .number("extra", r.extra)
        .str();
}

// A change message gives its change parameter, plus an id only when that parameter is nonzero. For
// example, param 2 with id 17 on WM_UNITS_CHANGED gives {"event":"units","change":2,"id":17}. A
// log line carries its text converted from GBK.
std::string JsonEvent(const LinkEvent& e) {
    const char* name = nullptr;
    switch (e.message) {
        case LinkMessage::WM_USERS_CHANGED:
            name = "users";
            break;
        case LinkMessage::WM_UNITS_CHANGED:
            name = "units";
            break;
        case LinkMessage::WM_GROUPS_CHANGED:
            name = "groups";
            break;
        case LinkMessage::WM_DEVICES_CHANGED:
            name = "devices";
            break;
        case LinkMessage::WM_SVRDEVICES_CHANGED:
            name = "svrdevices";
            break;
        case LinkMessage::WM_LOG_LINE:
            return "{\"event\":\"log\",\"text\":" + JsonText(e.text) + "}";
        default:
            // Any other message gives an empty string, which callers read as "nothing to print".
            return {};
    }
    std::string line =
        "{\"event\":\"" + std::string(name) + "\",\"change\":" + std::to_string(e.param);
    if (e.param != 0) line += ",\"id\":" + std::to_string(e.id);
    return line + "}";
}

}  // namespace cli
