#pragma once
// The records the server sends, as the console keeps them. Every text is GBK bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

// The console may cache 100,000 devices, so a device keeps its eleven texts in one block
// of its own instead of eleven strings. Serial and name are keys of the device cache's
// indexes: while a device is cached, change them through DeviceCache only.
class DeviceRecord {
public:
    static constexpr const char* kDefaultStatusText5 = "Tesmo";
    static constexpr const char* kDefaultStatusText6 = "Halvik";

    enum TextField : std::uint8_t {
        kName,
        kSerial,
        kSim,
        kInnerName,
        kRemark,
        kRenewalDate,
        kServiceExpiry,
        kRegistrationDate,
        kGroupName,
        kUnitName,
        kOwnerName,
        kTextCount
    };
    using Texts = std::array<std::string_view, kTextCount>;

    DeviceRecord() = default;
    DeviceRecord(DeviceRecord&&) noexcept = default;
    DeviceRecord& operator=(DeviceRecord&&) noexcept = default;

    std::string_view Text(TextField f) const {
        const std::uint32_t begin = f == 0 ? 0 : m_end[f - 1];
        return {m_text.get() + begin, m_end[f] - begin};
    }
    void SetText(TextField f, std::string_view value);
    // Every text, for changing a few and storing them back with SetTexts.
    Texts AllTexts() const;
    // Replaces every text at once (one allocation).
    void SetTexts(const Texts& texts);

    std::string_view name() const { return Text(kName); }
    std::string_view serial() const { return Text(kSerial); }
    std::string_view sim() const { return Text(kSim); }
    std::string_view innerName() const { return Text(kInnerName); }
    std::string_view remark() const { return Text(kRemark); }
    std::string_view renewalDate() const { return Text(kRenewalDate); }
    std::string_view serviceExpiry() const { return Text(kServiceExpiry); }
    std::string_view registrationDate() const { return Text(kRegistrationDate); }
    // Names of the group, unit and owner, copied when the device arrived or was last
    // modified; a later rename elsewhere does not reach them.
    std::string_view groupName() const { return Text(kGroupName); }
    std::string_view unitName() const { return Text(kUnitName); }
    std::string_view ownerName() const { return Text(kOwnerName); }

    int id = 0;
    int type = 0;
    int owner = 0;
    int ancestor1 = 0;
    int ancestor2 = 0;
    int unit = 0;
    int group = 0;
    int pointCall = 0;
    std::vector<int> switchGroups;
    std::vector<std::string> friends;
    std::unique_ptr<DeviceStatus> status;

private:
    std::unique_ptr<char[]> m_text;
    std::array<std::uint32_t, kTextCount> m_end{};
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
};
