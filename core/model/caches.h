#pragma once
// The client's caches: every record the logged-in account may see.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/id_cache.h"
#include "core/model/records.h"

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

// Text index over a field of cached records: an open-addressing table of record pointers
// with their key's hash, so an insert or a lookup touches one contiguous slot run instead
// of a bucket and a list node (device lists of 100,000 entries arrive at once). The key is
// read through the record, so the table never holds a stale copy of the text; a record's
// key must be removed before the text changes and added after. Records sharing a text are
// all indexed and the one added first is found, so when it goes the next one is found
// instead of none.
template <class Record, class KeyOf>
class TextIndex {
public:
    Record* Find(std::string_view key) const {
        if (m_slots.empty()) return nullptr;
        const std::size_t hash = Hash(key);
        const Slot* first = nullptr;
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const Slot& s = m_slots[i];
            if (!s.record) return first ? first->record : nullptr;
            if (s.hash == hash && (!first || s.order < first->order) && KeyOf{}(s.record) == key)
                first = &s;
        }
    }

    // A record already indexed is not added twice.
    void Add(Record* r) {
        if ((m_size + 1) * 2 > m_slots.size())
            Rehash(std::max<std::size_t>(16, m_slots.size() * 2));
        const std::size_t hash = Hash(KeyOf{}(r));
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            Slot& s = m_slots[i];
            if (!s.record) {
                s = {r, hash, m_nextOrder++};
                ++m_size;
                return;
            }
            if (s.record == r) return;
        }
    }

    void Remove(const Record* r) {
        if (m_slots.empty()) return;
        std::size_t i = Hash(KeyOf{}(r)) & Mask();
        for (;; i = (i + 1) & Mask()) {
            if (!m_slots[i].record) return;
            if (m_slots[i].record == r) break;
        }
        // Backward shift: pull later entries of the run into the gap when the gap lies
        // between their home slot and where they sit, so no lookup stops early.
        for (std::size_t j = (i + 1) & Mask(); m_slots[j].record; j = (j + 1) & Mask()) {
            const std::size_t home = m_slots[j].hash & Mask();
            const bool homeInGap = i <= j ? (home <= i || home > j) : (home <= i && home > j);
            if (homeInGap) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i] = {};
        --m_size;
    }

    void Clear() {
        m_slots.clear();
        m_size = 0;
    }
    void Reserve(std::size_t n) {
        std::size_t capacity = 16;
        while (capacity < n * 2) capacity *= 2;
        if (capacity > m_slots.size()) Rehash(capacity);
    }
    std::size_t Size() const { return m_size; }
    // Records that fit before the table grows.
    std::size_t Capacity() const { return m_slots.size() / 2; }

private:
    struct Slot {
        Record* record = nullptr;
        std::size_t hash = 0;
        std::uint64_t order = 0;  // when it was added: the first added of a text is found
    };

    static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
    std::size_t Mask() const { return m_slots.size() - 1; }

    void Rehash(std::size_t capacity) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        for (const Slot& s : old) {
            if (!s.record) continue;
            std::size_t i = s.hash & Mask();
            while (m_slots[i].record) i = (i + 1) & Mask();
            m_slots[i] = s;
        }
    }

    std::vector<Slot> m_slots;  // size is zero or a power of two, at most half full
    std::size_t m_size = 0;
    std::uint64_t m_nextOrder = 0;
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
    // Devices the indexes hold before they grow.
    std::size_t Capacity() const { return m_bySerial.Capacity(); }
    template <class F>
    void ForEach(F&& f) const {
        m_byId.ForEach(std::forward<F>(f));
    }

private:
    IdCache<DeviceRecord> m_byId;
    TextIndex<DeviceRecord, DeviceSerialKey> m_bySerial;
    TextIndex<DeviceRecord, DeviceNameKey> m_byName;
};

class ServiceDeviceCache {
public:
    ServiceDeviceRecord* Find(int id) const { return m_byId.Find(id); }
    ServiceDeviceRecord* FindBySerial(std::string_view serial) const {
        return m_bySerial.Find(serial);
    }
    ServiceDeviceRecord* Insert(std::unique_ptr<ServiceDeviceRecord> record);
    std::unique_ptr<ServiceDeviceRecord> Erase(int id);
    void SetSerial(ServiceDeviceRecord& d, std::string serial);

    std::size_t Size() const { return m_byId.Size(); }
    bool Empty() const { return m_byId.Empty(); }
    void Clear();
    template <class F>
    void ForEach(F&& f) const {
        m_byId.ForEach(std::forward<F>(f));
    }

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
