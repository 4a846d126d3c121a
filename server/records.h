#pragma once
// The server's records. Texts are GBK bytes, exactly as they travel on the wire.

#include <array>
#include <string>

namespace server {

struct Account {
    int id = 0;
    std::string name;
    std::string password;
    int level = 0;
    int ancestor1 = 0;
    int ancestor2 = 0;
    int ancestor3 = 0;
    std::string shortText;
    std::string created;
    std::string remark;
};

struct Unit {
    int id = 0;
    std::string name;
    int owner = 0;
    int ancestor1 = 0;
    int ancestor2 = 0;
    std::string remark;
};

struct Group {
    int id = 0;
    std::string name;
    int owner = 0;
    int ancestor1 = 0;
    int ancestor2 = 0;
    std::string remark;
    int recording = 0;
};

struct DeviceType {
    int id = 0;
    std::string name;
    std::string text;
};

struct Device {
    int id = 0;
    std::string name;
    std::string serial;
    int type = 0;
    std::string sim;
    std::string innerName;
    std::string remark;
    int owner = 0;
    int ancestor1 = 0;
    int ancestor2 = 0;
    int unit = 0;
    int group = 0;
    std::string renewal;
    std::string expiry;
    std::string registered;
    int pointCall = 0;
    std::array<std::string, 6> statusText;
    std::array<int, 3> statusValue{};
};

struct ServiceDevice {
    int id = 0;
    std::string name;
    std::string serial;
    int type = 0;
    std::string sim;
    std::string remark;
    int owner = 0;
    int ancestor1 = 0;
    int ancestor2 = 0;
    int extra = 0;  // kept with the record and sent, not interpreted
};

// Where a unit, group, device or service device sits in the hierarchy.
struct Placement {
    int owner = 0;
    int ancestor1 = 0;
    int ancestor2 = 0;
};

template <class R>
Placement placementOf(const R& r) {
    return {r.owner, r.ancestor1, r.ancestor2};
}

}  // namespace server
