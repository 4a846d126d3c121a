#pragma once
// The server's data in SQLite: schema and every query, with prepared statements. The
// database is the only copy of the data; handlers read it on each request, so what a
// console is told is always what is committed.

#include "server/records.h"
#include "server/rights.h"
#include "server/sql.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server {

class Store {
public:
    // path ":memory:" keeps everything in memory.
    static std::unique_ptr<Store> open(const std::string& path, std::string& error);

    Database& db() { return *m_db; }

    // Settings for filling an empty database with many rows in one transaction: no
    // write-ahead log and no sync until the end, a page cache large enough for the unique
    // indexes, and the other device indexes built once afterwards, so a million inserts
    // do not wait on the disk. Create it before the transaction; it builds the indexes
    // and puts the usual settings back when it goes.
    class BulkFill {
    public:
        explicit BulkFill(Store& store);
        ~BulkFill();
        BulkFill(const BulkFill&) = delete;
        BulkFill& operator=(const BulkFill&) = delete;

    private:
        Store& m_store;
        int m_synchronous;
        int m_cacheSize;
        bool m_wal = false;
    };

    // Accounts
    std::optional<Account> account(int id);
    std::optional<Account> accountByName(const std::string& name);
    // Accounts the filter reaches, without excludeId.
    std::vector<Account> accounts(const Filter& f, int excludeId);
    int accountCount();
    bool insertAccount(Account& a);  // sets a.id
    bool updateAccount(int id, const std::string& name, const std::string& password,
                       const std::string& remark);
    bool deleteAccount(int id);
    // Sub-accounts, units, groups, devices or service devices hang on the account.
    bool accountHasDependents(int id);
    // Level-4 accounts under a level-3 account.
    std::vector<Account> subAccounts(int level3Id);
    // Sets the level-2 superior of a level-3 account and of everything below it.
    bool moveAccount(int level3Id, int newAncestor2);
    std::vector<int> allocatedUnits(int accountId);
    bool setAllocatedUnits(int accountId, const std::vector<int>& units);
    // Accounts that hold the unit among their allocated units.
    std::vector<int> accountsHoldingUnit(int unitId);

    // Units and groups
    std::optional<Unit> unit(int id);
    std::vector<Unit> units(const Filter& f);
    std::vector<Unit> unitsOf(int owner);
    bool insertUnit(Unit& u);
    bool updateUnit(int id, const std::string& name, const std::string& remark);
    bool deleteUnit(int id);
    std::optional<Group> group(int id);
    std::vector<Group> groups(const Filter& f);
    std::vector<Group> groupsOf(int owner);
    bool insertGroup(Group& g);
    bool updateGroup(int id, const std::string& name, const std::string& remark);
    bool setRecording(int id, int flag);
    bool deleteGroup(int id);
    int devicesInUnit(int unitId);
    int devicesInGroup(int groupId);

    // Device types
    std::vector<DeviceType> deviceTypes();
    bool deviceTypeExists(int id);
    bool insertDeviceType(const DeviceType& t);

    // Devices
    std::optional<Device> device(int id);
    std::optional<Device> deviceBySerial(const std::string& serial);
    std::optional<int> deviceIdByName(const std::string& name);
    std::vector<Device> devices(const Filter& f);
    // The rows devices(f) returns, in the same order, one at a time: a list of a million
    // devices goes into its reply without a vector of all of them. The record passed is
    // reused for the next row. False when the query failed part-way.
    bool eachDevice(const Filter& f, const std::function<void(const Device&)>& visit);
    int deviceCount(const Filter& f);
    std::vector<Device> devicesOf(int owner);
    bool insertDevice(Device& d);        // sets d.id
    bool updateDevice(const Device& d);  // the nine fields a modification may change
    bool renewDevice(int id, const std::string& expiry, const std::string& renewal, int months,
                     int amount, int kind, int total, int byAccount);
    bool deleteDevice(int id);
    bool setPointCall(int id, int value);
    bool setDeviceStatus(int id, const std::array<std::string, 6>& texts,
                         const std::array<int, 3>& values);
    std::vector<int> switchGroups(int deviceId);
    bool setSwitchGroups(int deviceId, const std::vector<int>& groups);
    std::vector<std::string> friendSerials(int deviceId);
    bool setFriends(int deviceId, const std::vector<int>& friendIds);
    // Devices whose switching groups hold the group / whose friends hold the device.
    std::vector<int> devicesSwitchingTo(int groupId);
    std::vector<int> devicesBefriending(int deviceId);
    // Non-empty lists of the devices the filter reaches, by serial.
    std::vector<std::pair<std::string, std::vector<int>>> allSwitchGroups(const Filter& f);
    std::vector<std::pair<std::string, std::vector<std::string>>> allFriends(const Filter& f);

    // Service devices
    std::optional<ServiceDevice> serviceDevice(int id);
    std::optional<int> serviceDeviceIdBySerial(const std::string& serial);
    std::vector<ServiceDevice> serviceDevices(const Filter& f);
    std::vector<ServiceDevice> serviceDevicesOf(int owner);
    bool insertServiceDevice(ServiceDevice& s);
    bool updateServiceDevice(const ServiceDevice& s);  // name, serial, type, SIM, remark
    bool deleteServiceDevice(int id);

private:
    explicit Store(std::unique_ptr<Database> db) : m_db(std::move(db)) {}
    bool createSchema();
    std::unique_ptr<Database> m_db;
};

}  // namespace server
