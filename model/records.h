#pragma once
// The records the server sends, as the console keeps them. Every text is GBK bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Account levels; only kLevel1, kLevel2, kLevel3 and kSuperUser may log in to the console.
enum UserLevel : int {
    kLevel1 = 1,
    kLevel2 = 2,
    kLevel3 = 3,
    kLevel4 = 4,
    kSuperUser = 9,
};

inline bool IsAdminLevel(int level) {
    return level == kLevel1 || level == kLevel2 || level == kLevel3 || level == kSuperUser;
}

struct AccountRecord {
    // The short text lives in a 45-byte field on the server side: 44 bytes are kept.
    static constexpr std::size_t kShortTextLimit = 44;

    std::string name;
    std::string password;
    int id = 0;
    int level = 0;
    int ancestor1 = 0;
    int ancestor2 = 0;
    int ancestor3 = 0;
    std::string shortText;
    std::string created;
    std::string remark;
    std::vector<int> units;  // level 4: allocated unit ids
};

struct UnitRecord {
    int id = 0;
    std::string name;
    int owner = 0;
    int ancestor1 = 0;
    int ancestor2 = 0;
    std::string remark;
    std::string ownerName;  // copied when the record is made
    int migratedId = 0;     // id of the copy on a migration target; 0 = not migrated
};

struct GroupRecord {
    int id = 0;
    int owner = 0;
    std::string name;
    int ancestor1 = 0;
    int ancestor2 = 0;
    std::string remark;
    bool recording = false;
    std::string ownerName;
    int migratedId = 0;
};

struct CDevType {
    int id = 0;
    std::string name;
    std::string text;
};

// What the device status list adds to a device; most devices never get one, so it lives
// behind a pointer instead of widening every record.
struct DeviceStatus {
    std::array<std::string, 6> texts;
    std::array<int, 3> values{};
};

struct DeviceRecord {
    static constexpr const char* kDefaultStatusText5 = "Tesmo";
    static constexpr const char* kDefaultStatusText6 = "Halvik";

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
    std::string renewalDate;
    std::string serviceExpiry;
    std::string registrationDate;
    int pointCall = 0;
    std::vector<int> switchGroups;
    std::vector<std::string> friends;
    std::unique_ptr<DeviceStatus> status;
    std::string groupName;
    std::string unitName;
    std::string ownerName;
    int migratedId = 0;
};

struct ServiceDeviceRecord {
    int id = 0;
    std::string name;
    std::string serial;
    int serviceType = 0;
    std::string sim;
    std::string remark;
    int owner = 0;
    int ancestor1 = 0;
    int ancestor2 = 0;
    int extra = 0;  // kept with the record, never shown
    int migratedId = 0;
};
