/*
 * Turns msgpack list items into records by reading array elements in wire order through a Fields
 * cursor. Each reader chains its field reads and checks Ok once at the end. After the first
 * failure, later reads are skipped, so the fields after it keep whatever the record already held.
 * Optional trailing fields are read only from full lists whose Size shows the extra element.
 */
#include "core/link/record_reader.h"

#include "platform/gbk.h"
#include "protocol/wire_read.h"

namespace wire {
namespace {

// Reads array elements in order; any failure sticks, so a reader is a straight list of
// fields followed by one check.
class Fields {
public:
    // A non-array item starts out failed, so every read is skipped and Ok reports false.
    explicit Fields(const msgpack::object& item) : m_item(item), m_ok(isArray(item)) {}

    Fields& Int(int& out) {
        const msgpack::object* o = next();
        std::int32_t v = 0;
        // out is written only while no read has failed. A missing element, for which next gives
        // null, counts as a failure.
        if (m_ok && !(o && readInt(*o, v))) m_ok = false;
        if (m_ok) out = v;
        return *this;
    }
    // The view points into the payload and stays valid only while the msgpack object holding it
    // lives.
    Fields& View(std::string_view& out) {
        const msgpack::object* o = next();
        if (m_ok && !(o && readTextView(*o, out))) m_ok = false;
        return *this;
    }
    Fields& Text(std::string& out) {
        const msgpack::object* o = next();
        if (m_ok && !(o && readText(*o, out))) m_ok = false;
        return *this;
    }
    // Reports 0 after a failure, so a check such as Size() > 6 never reads an optional field from
    // a failed item.
    std::uint32_t Size() const { return m_ok ? m_item.via.array.size : 0; }
    bool Ok() const { return m_ok; }

private:
    // m_pos advances only while reading succeeds.
    const msgpack::object* next() { return m_ok ? element(m_item, m_pos++) : nullptr; }

    const msgpack::object& m_item;
    bool m_ok;
    std::uint32_t m_pos = 0;
};

}  // namespace

bool ReadAccount(const msgpack::object& item, AccountRecord& out) {
    Fields f(item);
    f.Text(out.name)
        .Text(out.password)
        .Int(out.id)
        .Int(out.level)
        .Int(out.ancestor1)
        .Int(out.ancestor2)
        .Int(out.ancestor3)
        .Text(out.shortText)
        .Text(out.created)
        .Text(out.remark);
    // The truncation runs even when a read failed; platform::gbkTruncate cuts shortText to
    // kShortTextLimit.
    out.shortText =
        std::string(platform::gbkTruncate(out.shortText, AccountRecord::kShortTextLimit));
    return f.Ok();
}

bool ReadUnit(const msgpack::object& item, UnitRecord& out) {
    Fields f(item);
    f.Int(out.id)
        .Text(out.name)
        .Int(out.owner)
        .Int(out.ancestor1)
        .Int(out.ancestor2)
        .Text(out.remark);
    return f.Ok();
}

bool ReadGroup(const msgpack::object& item, bool fullList, GroupRecord& out) {
    Fields f(item);
    f.Int(out.id)
        .Text(out.name)
        .Int(out.owner)
        .Int(out.ancestor1)
        .Int(out.ancestor2)
        .Text(out.remark);
    // The recording flag is the seventh element (index 6). An item of 7 elements has Size 7 > 6,
    // so the flag is read.
    if (fullList && f.Size() > 6) {
        int recording = 0;
        f.Int(recording);
        out.recording = recording != 0;
    }
    return f.Ok();
}

bool ReadDeviceType(const msgpack::object& item, CDevType& out) {
    Fields f(item);
    f.Int(out.id).Text(out.name).Text(out.text);
    return f.Ok();
}

bool ReadDevice(const msgpack::object& item, bool fullList, DeviceRecord& out,
                DeviceRecord::Texts& t) {
    using D = DeviceRecord;
    Fields f(item);
    f.Int(out.id)
        .View(t[D::kName])
        .View(t[D::kSerial])
        .Int(out.type)
        .View(t[D::kSim])
        .View(t[D::kInnerName])
        .View(t[D::kRemark])
        .Int(out.owner)
        .Int(out.ancestor1)
        .Int(out.ancestor2)
        .Int(out.unit)
        .Int(out.group)
        .View(t[D::kRenewalDate])
        .View(t[D::kServiceExpiry])
        .View(t[D::kRegistrationDate]);
    // Index 15 is the sixteenth element, read only when Size is at least 16.
    if (fullList && f.Size() > 15) f.Int(out.pointCall);
    return f.Ok();
}

bool ReadServiceDevice(const msgpack::object& item, ServiceDeviceRecord& out) {
    Fields f(item);
    f.Int(out.id)
        .Text(out.name)
        .Text(out.serial)
        .Int(out.serviceType)
        .Text(out.sim)
        .Text(out.remark)
        .Int(out.owner)
        .Int(out.ancestor1)
        .Int(out.ancestor2)
        .Int(out.extra);
    return f.Ok();
}

bool ReadIntList(const msgpack::object& list, std::vector<int>& out) {
    if (!isArray(list)) return false;
    // out is cleared only after the array check passes. A bad element then returns false with the
    // earlier elements kept: [1, "x"] leaves out = [1].
    out.clear();
    out.reserve(list.via.array.size);
    for (std::uint32_t i = 0; i < list.via.array.size; ++i) {
        std::int32_t v = 0;
        if (!readInt(list.via.array.ptr[i], v)) return false;
        out.push_back(v);
    }
    return true;
}

bool ReadTextList(const msgpack::object& list, std::vector<std::string>& out) {
    if (!isArray(list)) return false;
    out.clear();
    out.reserve(list.via.array.size);
    for (std::uint32_t i = 0; i < list.via.array.size; ++i) {
        std::string s;
        if (!readText(list.via.array.ptr[i], s)) return false;
        out.push_back(std::move(s));
    }
    return true;
}

}  // namespace wire
