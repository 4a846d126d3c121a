// Frames of the protocol's own messages, built from the input by a small grammar, through
// the console's frame loop and handler table while every cache is filled: the handlers
// see well-formed messages about records that exist, and the same messages with one
// element of the wrong kind. After each input the caches' indexes must agree with them.

#include <fuzzer/FuzzedDataProvider.h>
#include <msgpack.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/link/socket_client.h"
#include "protocol/frame_receiver.h"
#include "protocol/protocol.h"

namespace {

// A tree of message elements that the grammar builds and Spoil edits before Pack writes it out.
// kind says which other field is used: number for Int, text for Text, items for Array, and none
// for Nil.
struct Value {
    enum Kind { Int, Text, Array, Nil } kind = Int;
    std::int64_t number = 0;
    std::string text;
    std::vector<Value> items;
};

// I, T and A build the three non-nil kinds. Their braces follow the field order: kind, number,
// text, items.
Value I(std::int64_t n) {
    return {Value::Int, n, {}, {}};
}
Value T(std::string s) {
    return {Value::Text, 0, std::move(s), {}};
}
Value A(std::vector<Value> items) {
    return {Value::Array, 0, {}, std::move(items)};
}

// Walks the tree depth first and writes each array's count before its items, so nested Values
// become nested msgpack arrays. Sizes are narrowed to 32 bits, as the msgpack headers need.
void Pack(msgpack::packer<msgpack::sbuffer>& p, const Value& v) {
    switch (v.kind) {
        case Value::Int:
            p.pack_int64(v.number);
            return;
        case Value::Text:
            p.pack_str(static_cast<std::uint32_t>(v.text.size()));
            p.pack_str_body(v.text.data(), static_cast<std::uint32_t>(v.text.size()));
            return;
        case Value::Array:
            p.pack_array(static_cast<std::uint32_t>(v.items.size()));
            for (const Value& item : v.items) Pack(p, item);
            return;
        case Value::Nil:
            p.pack_nil();
            return;
    }
}

// A frame is two fixed header bytes, the payload length as four bytes with the low byte first, the
// msgpack payload, and a closing 0x0D. For a 10-byte payload the length bytes are 0A 00 00 00 and
// the frame is 2+4+10+1 = 17 bytes.
std::string FrameOf(const Value& payload) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    Pack(packer, payload);
    std::string frame = "\xFA\xFB";
    const auto n = static_cast<std::uint32_t>(buffer.size());
    for (int i = 0; i < 4; ++i) frame += static_cast<char>((n >> (8 * i)) & 0xFF);
    return frame + std::string(buffer.data(), buffer.size()) + "\x0D";
}

// Ids and texts mostly name cached records, so the handlers reach past their look-ups.
class Grammar {
public:
    // Keeps only a reference, so the provider must outlive the grammar.
    explicit Grammar(FuzzedDataProvider& in) : m_in(in) {}

    // Returns 0 to n-1 inclusive, and n must be at least 1. When the input is used up,
    // FuzzedDataProvider returns the range minimum, so every choice falls to its first
    // alternative.
    int Pick(int n) { return m_in.ConsumeIntegralInRange(0, n - 1); }
    // One time in eight this gives any 32-bit id. Otherwise it gives base plus 0 to 5. With base
    // 300 that is 300 to 305, the six device ids LoadingBytes caches.
    Value Id(int base) {
        return I(Pick(8) == 0 ? m_in.ConsumeIntegral<std::int32_t>() : base + Pick(6));
    }
    // The first four serials belong to devices that LoadingBytes loads. The other two belong to
    // none, so look-ups also fail.
    Value Serial() {
        static const char* const serials[] = {"SN300", "SN301", "SN302", "SN303", "NOPE", ""};
        return T(serials[Pick(6)]);
    }
    // One time in eight this gives a 40-character text. Otherwise it picks from a short list that
    // includes bytes above 0x7F and a device serial.
    Value Text() {
        static const char* const texts[] = {"", "a", "Dev A", "\xD6\xD0\xCE\xC4", "SN300"};
        if (Pick(8) == 0) return T(std::string(40, 'x'));
        return T(texts[Pick(5)]);
    }
    Value Level() {
        static const int levels[] = {1, 2, 3, 4, 9};
        return I(levels[Pick(5)]);
    }
    // Builds an array of 0 to 3 items, each made by the given member function. Lists can therefore
    // be empty.
    Value List(Value (Grammar::*item)()) {
        std::vector<Value> items(static_cast<std::size_t>(Pick(4)));
        for (Value& v : items) v = (this->*item)();
        return A(std::move(items));
    }
    // The unit, group, device and service bases match the ids LoadingBytes gives those records.
    // User ids 10 to 15 include the 10 that the loaded records refer to.
    Value UserId() { return Id(10); }
    Value UnitId() { return Id(100); }
    Value GroupId() { return Id(200); }
    Value DeviceId() { return Id(300); }
    Value SvrId() { return Id(400); }

    // Each record has as many elements as LoadingBytes's record of the same kind.
    Value User() {
        return A({Text(), Text(), Id(10), Level(), UserId(), UserId(), UserId(), Text(), Text(),
                  Text()});
    }
    Value Unit() { return A({UnitId(), Text(), UserId(), UserId(), UserId(), Text()}); }
    Value Group() {
        return A({GroupId(), Text(), UserId(), UserId(), UserId(), Text(), I(Pick(2))});
    }
    Value Device() {
        Value d = A({DeviceId(), Text(), Serial(), I(Pick(4)), Text(), Text(), Text(), UserId(),
                     UserId(), UserId(), UnitId(), GroupId(), Text(), Text(), Text()});
        // The loaded devices carry a sixteenth element, and this adds it only half the time, so
        // handlers see both lengths.
        if (Pick(2)) d.items.push_back(I(Pick(2)));
        return d;
    }
    Value SvrDevice() {
        return A({SvrId(), Text(), Serial(), I(1 + Pick(2)), Text(), Text(), UserId(), UserId(),
                  UserId(), I(Pick(9))});
    }
    Value Type() { return A({I(Pick(5)), Text(), Text()}); }
    // Thirteen elements: a serial, six texts and six small integers.
    Value Status() {
        Value s = A({Serial()});
        for (int i = 0; i < 6; ++i) s.items.push_back(Text());
        for (int i = 0; i < 6; ++i) s.items.push_back(I(Pick(4)));
        return s;
    }
    Value SerialEntry() { return A({Serial(), List(&Grammar::Serial)}); }
    Value GroupEntry() { return A({Serial(), List(&Grammar::GroupId)}); }
    Value Pair() {
        static const char* const ips[] = {"127.0.0.1", "127.0.0.2", "bad"};
        // One time in three the port is 70000, outside the 0 to 65535 range of a TCP port.
        return A({T(ips[Pick(3)]), I(Pick(3) == 0 ? 70000 : 51040)});
    }

    // Element 0 is the command, and for most commands element 1 is a sub-kind number that selects
    // the rest of the shape. Pick(16) reaches the default only as 15, which sends any command from
    // 0 to 255, including ones the table may not handle.
    Value Message() {
        using namespace proto;
        switch (Pick(16)) {
            case 0:
                return A({I(kCmdHeartbeat)});
            case 1:
                switch (Pick(3)) {
                    case 0:
                        return A({I(kCmdLogin), I(0), UserId(), Level(), UserId(), UserId(),
                                  UserId(), Text(), Text(), Text()});
                    case 1:
                        return A({I(kCmdLogin), I(1), I(Pick(5)), Text()});
                    default:
                        return A({I(kCmdLogin), I(2), List(&Grammar::Pair)});
                }
            case 2: {
                Value items = List(&Grammar::Status);
                // Pick(5) - 1 gives -1 to 3.
                return A({I(kCmdDeviceStatus), I(Pick(2)), I(Pick(5) - 1), std::move(items)});
            }
            case 3:
                return A(
                    {I(kCmdDeviceParam), Serial(), I(Pick(2) ? kParamPointCall : 3), I(Pick(2))});
            case 4:
                return A({I(kCmdServerLog), Text()});
            case 5:
                return A({I(kCmdError), I(Pick(20)), Text()});
            case 6:
                return Pick(2) ? A({I(kCmdFriends), I(0), List(&Grammar::SerialEntry)})
                               : A({I(kCmdFriends), I(1), Serial(), List(&Grammar::Serial)});
            case 7:
                return Pick(2) ? A({I(kCmdSwitchGroups), I(0), List(&Grammar::GroupEntry)})
                               : A({I(kCmdSwitchGroups), I(1), Serial(), List(&Grammar::GroupId)});
            case 8:
                return A({I(kCmdUserUnits), UserId(), List(&Grammar::UnitId)});
            case 9:
                switch (Pick(4)) {
                    case 0:
                        return A({I(kCmdSvrDevice), I(0), List(&Grammar::SvrDevice)});
                    case 1:
                        return A({I(kCmdSvrDevice), I(1), SvrDevice()});
                    case 2:
                        return A({I(kCmdSvrDevice), I(2),
                                  A({SvrId(), Text(), Serial(), I(1), Text(), Text()})});
                    default:
                        return A({I(kCmdSvrDevice), I(3), SvrId()});
                }
            case 10:
                return A({I(kCmdDevType), List(&Grammar::Type)});
            case 11:
                switch (Pick(5)) {
                    case 0:
                        return A({I(kCmdDevice), I(0), List(&Grammar::Device)});
                    case 1:
                        return A({I(kCmdDevice), I(1), Device()});
                    case 2:
                        return A({I(kCmdDevice), I(2),
                                  A({DeviceId(), Text(), Serial(), I(Pick(4)), Text(), Text(),
                                     Text(), UnitId(), GroupId()})});
                    case 3:
                        return A({I(kCmdDevice), I(3), DeviceId(), Text(), Text()});
                    default:
                        return A({I(kCmdDevice), I(4), DeviceId()});
                }
            case 12:
                switch (Pick(5)) {
                    case 0:
                        return A({I(kCmdGroup), I(0), List(&Grammar::Group)});
                    case 1:
                        return A({I(kCmdGroup), I(1), Group()});
                    case 2:
                        return A({I(kCmdGroup), I(2), A({GroupId(), Text(), Text()})});
                    case 3:
                        return A({I(kCmdGroup), I(3), GroupId()});
                    default:
                        return A({I(kCmdGroup), I(4), A({GroupId(), I(Pick(2))})});
                }
            case 13:
                switch (Pick(4)) {
                    case 0:
                        return A({I(kCmdUnit), I(0), List(&Grammar::Unit)});
                    case 1:
                        return A({I(kCmdUnit), I(1), Unit()});
                    case 2:
                        return A({I(kCmdUnit), I(2), A({UnitId(), Text(), Text()})});
                    default:
                        return A({I(kCmdUnit), I(3), UnitId()});
                }
            case 14:
                switch (Pick(5)) {
                    case 0:
                        return A({I(kCmdUser), I(0), List(&Grammar::User)});
                    case 1:
                        return A({I(kCmdUser), I(1), User()});
                    case 2:
                        return A({I(kCmdUser), I(2), A({UserId(), Text(), Text(), Text()})});
                    case 3:
                        return A({I(kCmdUser), I(5), UserId()});
                    default:
                        return A({I(kCmdUser), I(6), A({UserId(), UserId()})});
                }
            default:
                return A({I(Pick(256)), I(Pick(8))});
        }
    }

    // Replaces one element below the command with a value of another kind, or drops it.
    void Spoil(Value& message) {
        std::vector<Value*> nodes;
        Collect(message, nodes);
        // A message with no elements has only the root and is left alone.
        if (nodes.size() < 2) return;
        Value& v = *nodes[1 + static_cast<std::size_t>(Pick(static_cast<int>(nodes.size() - 1)))];
        switch (Pick(4)) {
            case 0:
                v = Value{Value::Nil, 0, {}, {}};
                break;
            case 1:
                // Swaps the kind: an integer becomes "x", and anything else becomes -1.
                v = v.kind == Value::Int ? T("x") : I(-1);
                break;
            case 2:
                v = A({});
                break;
            default:
                // Drops the last item of a non-empty array. On any other node this case changes
                // nothing.
                if (v.kind == Value::Array && !v.items.empty()) v.items.pop_back();
                break;
        }
    }

    // Lets the input loop stop once the input is used up.
    bool More() { return m_in.remaining_bytes() > 0; }

private:
    static void Collect(Value& v, std::vector<Value*>& out) {
        out.push_back(&v);
        for (Value& item : v.items) Collect(item, out);
    }

    FuzzedDataProvider& m_in;
};

// A level-3 account with a few records of every kind.
const std::string& LoadingBytes() {
    // The lambda runs once per process, and later inputs reuse the same bytes. The stream holds a
    // login frame, then one list frame per record kind with six records each. Device i refers to
    // unit 100+i and group 200+i.
    static const std::string bytes = [] {
        using namespace proto;
        std::string b =
            FrameOf(A({I(kCmdLogin), I(0), I(30), I(3), I(10), I(20), I(0), T("s"), T(""), T("")}));
        std::vector<Value> users, units, groups, types, devices, svr;
        for (int i = 0; i < 6; ++i) {
            users.push_back(A({T("u" + std::to_string(i)), T("p"), I(40 + i), I(4), I(10), I(20),
                               I(30), T(""), T(""), T("")}));
            units.push_back(
                A({I(100 + i), T("unit" + std::to_string(i)), I(30), I(10), I(20), T("")}));
            groups.push_back(A({I(200 + i), T("group" + std::to_string(i)), I(30), I(10), I(20),
                                T(""), I(i % 2)}));
            types.push_back(A({I(1 + i), T("type"), T("")}));
            devices.push_back(A({I(300 + i), T("Dev " + std::to_string(i)),
                                 T("SN30" + std::to_string(i)), I(1), T(""), T(""), T(""), I(30),
                                 I(10), I(20), I(100 + i), I(200 + i), T(""), T(""), T(""), I(0)}));
            svr.push_back(A({I(400 + i), T("svr"), T("SV40" + std::to_string(i)), I(1), T(""),
                             T(""), I(30), I(10), I(20), I(0)}));
        }
        b += FrameOf(A({I(kCmdUser), I(0), A(users)}));
        b += FrameOf(A({I(kCmdUnit), I(0), A(units)}));
        b += FrameOf(A({I(kCmdGroup), I(0), A(groups)}));
        b += FrameOf(A({I(kCmdDevType), A(types)}));
        b += FrameOf(A({I(kCmdDevice), I(0), A(devices)}));
        b += FrameOf(A({I(kCmdSvrDevice), I(0), A(svr)}));
        return b;
    }();
    return bytes;
}

// Every cached record must be found through each of its indexes.
void CheckCaches(CSocketClient& client) {
    // Holds the object Lock() returns for the whole walk.
    auto lock = client.Data().Lock();
    const ClientData& d = client.Data();
    // The id look-up must return this very record. The serial and name look-ups must each return
    // some record with an equal key, so records that share a serial or name still pass.
    d.devices.ForEach([&](const DeviceRecord& r) {
        const DeviceRecord* bySerial = d.devices.FindBySerial(r.serial());
        const DeviceRecord* byName = d.devices.FindByName(r.name());
        if (d.devices.Find(r.id) != &r || !bySerial || bySerial->serial() != r.serial() ||
            !byName || byName->name() != r.name())
            std::abort();
    });
    // Service devices are checked by id and serial only.
    d.svrDevices.ForEach([&](const ServiceDeviceRecord& r) {
        const ServiceDeviceRecord* bySerial = d.svrDevices.FindBySerial(r.serial);
        if (d.svrDevices.Find(r.id) != &r || !bySerial || bySerial->serial != r.serial)
            std::abort();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The receiver is static and lives across inputs. discard() below empties it, so bytes from
    // the previous input never reach this client.
    static auto buffer = std::make_unique<wire::FrameReceiver>();
    FuzzedDataProvider in(data, size);
    Grammar grammar(in);
    // A fresh client per input, so its caches hold only what LoadingBytes and this input put
    // there.
    CSocketClient client;
    client.SetCredentials("east3", "pw");
    buffer->discard();
    const std::string& loading = LoadingBytes();
    buffer->append(loading.data(), loading.size());
    // The whole loading stream must be consumed, leaving the receiver waiting for more; any other
    // outcome aborts.
    if (client.ConsumeForTesting(*buffer) != wire::FrameReceiver::Outcome::Waiting) std::abort();

    std::string stream;
    // At most 32 messages per input, and about one in four is spoiled.
    for (int n = 0; n < 32 && grammar.More(); ++n) {
        Value message = grammar.Message();
        if (grammar.Pick(4) == 0) grammar.Spoil(message);
        stream += FrameOf(message);
    }
    // Cut into receives of one size, so frames also arrive in pieces.
    const std::size_t chunk = 1 + static_cast<std::size_t>(grammar.Pick(256));
    for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
        const std::size_t len = std::min(chunk, stream.size() - pos);
        // A failed append empties the receiver, and the loop goes on with the next piece.
        if (!buffer->append(stream.data() + pos, len)) buffer->discard();
        client.ConsumeForTesting(*buffer);
    }
    // Runs once all pieces are consumed, so the indexes are checked against the final cache
    // contents.
    CheckCaches(client);
    return 0;
}
