/*
 * Implements the cache changes. The type list is rebuilt by id, and the device and service-device
 * caches keep their text indexes in step with the id cache. A record is removed from an index
 * before its keyed text changes and added back after, because the index reads keys through the
 * record.
 */
#include "core/model/caches.h"

void DeviceTypeList::Build(std::vector<std::shared_ptr<CDevType>> items) {
    // One pass: slot k - 1 takes the first item with id k. Only ids 1..n can be kept, so
    // the slots never outnumber the items.
    std::vector<std::shared_ptr<CDevType>> byId(items.size());
    // For example, items with ids 3, 1, 3 and 7 give four slots. The first 3 and the 1 are kept,
    // the second 3 is dropped as a duplicate, and 7 is dropped because it is past four. Compaction
    // then leaves [1, 3].
    for (auto& item : items) {
        if (!item || item->id < 1 || static_cast<std::size_t>(item->id) > byId.size()) continue;
        auto& slot = byId[static_cast<std::size_t>(item->id - 1)];
        if (!slot) slot = std::move(item);
    }
    m_types.clear();
    for (auto& slot : byId)
        if (slot) m_types.push_back(std::move(slot));
}

const CDevType* DeviceTypeList::ForTypeId(int typeId) const {
    if (typeId < 1 || static_cast<std::size_t>(typeId) > m_types.size()) return nullptr;
    return m_types[static_cast<std::size_t>(typeId - 1)].get();
}

DeviceRecord* DeviceCache::Insert(std::unique_ptr<DeviceRecord> record) {
    // A duplicate id leaves both indexes untouched.
    auto [d, inserted] = m_byId.TryInsert(std::move(record));
    if (!inserted) return nullptr;
    m_bySerial.Add(d);
    m_byName.Add(d);
    return d;
}

std::unique_ptr<DeviceRecord> DeviceCache::Erase(int id) {
    DeviceRecord* d = m_byId.Find(id);
    if (!d) return nullptr;
    // The indexes go first, because Remove reads the key through the record, which must still be
    // alive and unchanged.
    m_bySerial.Remove(d);
    m_byName.Remove(d);
    return m_byId.Erase(id);
}

void DeviceCache::SetSerial(DeviceRecord& d, std::string_view serial) {
    // An unchanged serial skips the re-add, which would give the record a new add order and stop
    // it being the one found among devices that share this serial.
    if (serial == d.serial()) return;
    m_bySerial.Remove(&d);
    d.SetText(DeviceRecord::kSerial, serial);
    m_bySerial.Add(&d);
}

void DeviceCache::SetName(DeviceRecord& d, std::string_view name) {
    if (name == d.name()) return;
    m_byName.Remove(&d);
    d.SetText(DeviceRecord::kName, name);
    m_byName.Add(&d);
}

void DeviceCache::SetTexts(DeviceRecord& d, const DeviceRecord::Texts& texts) {
    // Both indexes are re-keyed even when the texts are unchanged, which moves the device behind
    // others that share its serial or name.
    m_bySerial.Remove(&d);
    m_byName.Remove(&d);
    d.SetTexts(texts);
    m_bySerial.Add(&d);
    m_byName.Add(&d);
}

// The indexes are cleared before the id cache frees the records they point to.
void DeviceCache::Clear() {
    m_bySerial.Clear();
    m_byName.Clear();
    m_byId.Clear();
}

void DeviceCache::Reserve(std::size_t n) {
    m_byId.Reserve(n);
    m_bySerial.Reserve(n);
    m_byName.Reserve(n);
}

ServiceDeviceRecord* ServiceDeviceCache::Insert(std::unique_ptr<ServiceDeviceRecord> record) {
    auto [d, inserted] = m_byId.TryInsert(std::move(record));
    if (!inserted) return nullptr;
    m_bySerial.Add(d);
    return d;
}

std::unique_ptr<ServiceDeviceRecord> ServiceDeviceCache::Erase(int id) {
    ServiceDeviceRecord* d = m_byId.Find(id);
    if (!d) return nullptr;
    m_bySerial.Remove(d);
    return m_byId.Erase(id);
}

void ServiceDeviceCache::SetSerial(ServiceDeviceRecord& d, std::string serial) {
    if (serial == d.serial) return;
    m_bySerial.Remove(&d);
    d.serial = std::move(serial);
    m_bySerial.Add(&d);
}

void ServiceDeviceCache::Clear() {
    m_bySerial.Clear();
    m_byId.Clear();
}

void ClientData::Clear() {
    users.Clear();
    units.Clear();
    groups.Clear();
    deviceTypes.Clear();
    devices.Clear();
    svrDevices.Clear();
}
