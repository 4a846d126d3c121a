#pragma once
// The client's caches: every record the logged-in account may see.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/id_cache.h"
#include "model/records.h"

// A record that arrives for a cached id takes the old one's place (its content, not its
// address).
using UserCache = IdCache<AccountRecord>;
using UnitCache = IdCache<UnitRecord>;
using GroupCache = IdCache<GroupRecord>;

// Types by id 1..n; entry (id - 1).
class DeviceTypeList {
public:
    // Builds the list from a reply's items: for k = 1..items.size() the first item with id
    // k; other ids are dropped and a missing id leaves no gap.
    void Build(std::vector<std::shared_ptr<CDevType>> items);
    // The type shown for a device's type field; nullptr when out of range.
    const CDevType* ForTypeId(int typeId) const;
    const std::vector<std::shared_ptr<CDevType>>& Types() const { return m_types; }
    std::size_t Size() const { return m_types.size(); }
    bool Empty() const { return m_types.empty(); }
    void Clear() { m_types.clear(); }

private:
    std::vector<std::shared_ptr<CDevType>> m_types;
};

// Text index over a field of cached records. It holds only record pointers and reads the
// key through the record, so it costs one pointer a record and never holds a stale copy
// of the text; a record's key must be removed before the text changes and added after.
template <class Record, class KeyOf>
class TextIndex {
public:
    Record* Find(std::string_view key) const {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : *it;
    }
    // When another record already has this text, that one stays indexed.
    void Add(Record* r) { m_index.insert(r); }
    void Remove(Record* r) {
        auto it = m_index.find(KeyOf{}(r));
        if (it != m_index.end() && *it == r) m_index.erase(it);
    }
    void Clear() { m_index.clear(); }
    void Reserve(std::size_t n) { m_index.reserve(n); }
    std::size_t Size() const { return m_index.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
        std::size_t operator()(const Record* r) const { return (*this)(KeyOf{}(r)); }
    };
    struct Equal {
        using is_transparent = void;
        static std::string_view Key(std::string_view key) { return key; }
        static std::string_view Key(const Record* r) { return KeyOf{}(r); }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const { return Key(a) == Key(b); }
    };
    std::unordered_set<Record*, Hash, Equal> m_index;
};

struct DeviceSerialKey {
    std::string_view operator()(const DeviceRecord* r) const { return r->serial(); }
};
struct DeviceNameKey {
    std::string_view operator()(const DeviceRecord* r) const { return r->name(); }
};
struct ServiceDeviceSerialKey {
    std::string_view operator()(const ServiceDeviceRecord* r) const { return r->serial; }
};

// Devices by id, with serial and name indexes. A device that arrives for a cached id
// leaves the cached one in place.
class DeviceCache {
public:
    DeviceRecord* Find(int id) const { return m_byId.Find(id); }
    DeviceRecord* FindBySerial(std::string_view serial) const { return m_bySerial.Find(serial); }
    DeviceRecord* FindByName(std::string_view name) const { return m_byName.Find(name); }
    // nullptr when the id was already cached (the new record is dropped).
    DeviceRecord* Insert(std::unique_ptr<DeviceRecord> record);
    std::unique_ptr<DeviceRecord> Erase(int id);
    // Changes a cached device's serial or name and its index entry with it.
    void SetSerial(DeviceRecord& d, std::string_view serial);
    void SetName(DeviceRecord& d, std::string_view name);
    // Replaces every text of a cached device, re-keying both indexes.
    void SetTexts(DeviceRecord& d, const DeviceRecord::Texts& texts);

    std::size_t Size() const { return m_byId.Size(); }
    bool Empty() const { return m_byId.Empty(); }
    void Clear();
    void Reserve(std::size_t n);
    template <class F>
    void ForEach(F&& f) const { m_byId.ForEach(std::forward<F>(f)); }

private:
    IdCache<DeviceRecord> m_byId;
    TextIndex<DeviceRecord, DeviceSerialKey> m_bySerial;
    TextIndex<DeviceRecord, DeviceNameKey> m_byName;
};

class ServiceDeviceCache {
public:
    ServiceDeviceRecord* Find(int id) const { return m_byId.Find(id); }
    ServiceDeviceRecord* FindBySerial(std::string_view serial) const { return m_bySerial.Find(serial); }
    ServiceDeviceRecord* Insert(std::unique_ptr<ServiceDeviceRecord> record);
    std::unique_ptr<ServiceDeviceRecord> Erase(int id);
    void SetSerial(ServiceDeviceRecord& d, std::string serial);

    std::size_t Size() const { return m_byId.Size(); }
    bool Empty() const { return m_byId.Empty(); }
    void Clear();
    template <class F>
    void ForEach(F&& f) const { m_byId.ForEach(std::forward<F>(f)); }

private:
    IdCache<ServiceDeviceRecord> m_byId;
    TextIndex<ServiceDeviceRecord, ServiceDeviceSerialKey> m_bySerial;
};

// Everything the link caches for one console. The worker thread writes while the UI
// thread reads: hold Lock() around every access to any cache or record.
class ClientData {
public:
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock(m_mutex); }

    UserCache users;
    UnitCache units;
    GroupCache groups;
    DeviceTypeList deviceTypes;
    DeviceCache devices;
    ServiceDeviceCache svrDevices;

    void Clear();

private:
    mutable std::mutex m_mutex;
};
