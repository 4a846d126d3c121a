/*
 * Builds the client-side cache records that device tests need, from readable UTF-8 values that are
 * converted to GBK on the way in. CachedDevice gives every field a default, so a test sets only
 * what matters through chained setters. MakeDevice turns it into a DeviceRecord, and the Add
 * helpers put records into a ClientData's device, user, unit, group and type tables. Nothing here
 * locks, so callers must hold the data's lock wherever another thread may read it.
 */
#pragma once
// Cached records for the device tests and benchmarks, written in UTF-8 and stored as GBK
// the way the link stores them.

#include <memory>
#include <string>

#include "core/model/caches.h"
#include "platform/gbk.h"

namespace testing_support {

// A device to cache; each setter returns the device, so a test names only what matters.
struct CachedDevice {
    // Only the id is required; the name (UTF-8) and the serial default to empty.
    CachedDevice(int id, std::string utf8Name = {}, std::string serial = {})
        : id(id), name(std::move(utf8Name)), serial(std::move(serial)) {}
    // The comma expression assigns first and then yields *this, so setters chain, e.g.
    // CachedDevice(7, "a").Type(2).Owner(5).
    CachedDevice& Type(int v) { return type = v, *this; }
    CachedDevice& Owner(int v) { return owner = v, *this; }
    CachedDevice& Unit(int v) { return unit = v, *this; }
    CachedDevice& Group(int v) { return group = v, *this; }
    // Expiry and Sim are stored as given; Inner and Remark hold UTF-8 that MakeDevice converts to
    // GBK.
    CachedDevice& Expiry(std::string v) { return serviceExpiry = std::move(v), *this; }
    CachedDevice& PointCall(int v) { return pointCall = v, *this; }
    CachedDevice& Sim(std::string v) { return sim = std::move(v), *this; }
    CachedDevice& Inner(std::string utf8) { return innerName = std::move(utf8), *this; }
    CachedDevice& Remark(std::string utf8) { return remark = std::move(utf8), *this; }
    CachedDevice& Names(std::string owner, std::string unit, std::string group) {
        ownerName = std::move(owner);
        unitName = std::move(unit);
        groupName = std::move(group);
        return *this;
    }
    CachedDevice& Dates(std::string registration, std::string renewal) {
        registrationDate = std::move(registration);
        renewalDate = std::move(renewal);
        return *this;
    }

    int id;
    std::string name;  // UTF-8
    std::string serial;
    int type = 1;
    int owner = 0;
    int unit = 0;
    int group = 0;
    // These defaults give every device a date-shaped expiry, registration and renewal and a full
    // SIM number, even when a test sets none of them.
    std::string serviceExpiry = "2027-01-31";
    int pointCall = 0;
    std::string sim = "13800000000";
    std::string innerName;  // UTF-8
    std::string remark;     // UTF-8
    std::string ownerName;  // UTF-8
    std::string unitName;   // UTF-8
    std::string groupName;  // UTF-8
    std::string registrationDate = "2026-01-05";
    std::string renewalDate = "2026-02-01";
};

inline std::unique_ptr<DeviceRecord> MakeDevice(const CachedDevice& s) {
    auto d = std::make_unique<DeviceRecord>();
    d->id = s.id;
    d->type = s.type;
    d->owner = s.owner;
    d->unit = s.unit;
    d->group = s.group;
    d->pointCall = s.pointCall;
    const auto gbk = [](const std::string& utf8) { return platform::utf8ToGbk(utf8); };
    // Entries must follow the order of DeviceRecord's text slots; serial, SIM and the three dates
    // are ASCII and go in unconverted, while the five name-like texts become GBK.
    const std::string texts[DeviceRecord::kTextCount] = {
        gbk(s.name),      s.serial,        s.sim,           gbk(s.innerName),
        gbk(s.remark),    s.renewalDate,   s.serviceExpiry, s.registrationDate,
        gbk(s.groupName), gbk(s.unitName), gbk(s.ownerName)};
    DeviceRecord::Texts views;
    // Each slot of the record's Texts takes the matching entry of texts before SetTexts stores
    // them.
    for (std::size_t i = 0; i < views.size(); ++i) views[i] = texts[i];
    d->SetTexts(views);
    return d;
}

// Hold the data's lock around it where another thread may look.
inline DeviceRecord* AddDevice(ClientData& data, const CachedDevice& s) {
    // Devices go through Insert while the other helpers use InsertOrReplace; this one returns the
    // pointer that Insert gives back.
    return data.devices.Insert(MakeDevice(s));
}

// Only the id, the GBK name and the level are set; every other account field keeps its default.
inline void AddAccount(ClientData& data, int id, const std::string& utf8Name, int level) {
    auto a = std::make_unique<AccountRecord>();
    a->id = id;
    a->name = platform::utf8ToGbk(utf8Name);
    a->level = level;
    data.users.InsertOrReplace(std::move(a));
}

inline void AddUnit(ClientData& data, int id, const std::string& utf8Name, int owner) {
    auto u = std::make_unique<UnitRecord>();
    u->id = id;
    u->name = platform::utf8ToGbk(utf8Name);
    u->owner = owner;
    data.units.InsertOrReplace(std::move(u));
}

inline void AddGroup(ClientData& data, int id, const std::string& utf8Name, int owner) {
    auto g = std::make_unique<GroupRecord>();
    g->id = id;
    g->name = platform::utf8ToGbk(utf8Name);
    g->owner = owner;
    data.groups.InsertOrReplace(std::move(g));
}

// Type ids start at 1 in list order, so {"a", "b"} yields ids 1 and 2; the third CDevType field is
// left empty.
inline void SetTypes(ClientData& data, const std::vector<std::string>& utf8Names) {
    std::vector<std::shared_ptr<CDevType>> types;
    for (std::size_t i = 0; i < utf8Names.size(); ++i)
        types.push_back(std::make_shared<CDevType>(
            CDevType{static_cast<int>(i + 1), platform::utf8ToGbk(utf8Names[i]), ""}));
    data.deviceTypes.Build(std::move(types));
}

}  // namespace testing_support
