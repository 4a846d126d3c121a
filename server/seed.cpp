#include "server/seed.h"

#include "platform/gbk.h"
#include "server/dates.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace server::seed {
namespace {

std::string gbk(const char* utf8) {
    return platform::utf8ToGbk(utf8);
}

std::string numbered(const char* pattern, int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, n);
    return buf;
}

const DeviceType kTypes[] = {
    {1, "T320", "handheld"}, {2, "V560", "vehicle"}, {3, "T380", "handheld"}, {4, "D100", "desk"}};

bool addTypes(Store& store) {
    for (const DeviceType& t : kTypes) {
        DeviceType typed = t;
        typed.name = t.name + gbk(t.text == "vehicle" ? " 车载台"
                                  : t.text == "desk"  ? " 调度台"
                                                      : " 手持机");
        if (!store.insertDeviceType(typed)) return false;
    }
    return true;
}

Account makeAccount(const std::string& name, int level, const Account* parent,
                    const std::string& remark, const std::string& created) {
    Account a;
    a.name = name;
    a.password = kDemoPassword;
    a.level = level;
    if (parent) {
        a.ancestor1 = parent->level == 1 ? parent->id : parent->ancestor1;
        a.ancestor2 = parent->level == 2 ? parent->id : parent->ancestor2;
        a.ancestor3 = parent->level == 3 ? parent->id : 0;
    }
    a.remark = remark;
    a.created = created;
    return a;
}

// An expiry spread: some expired, some due this month, most in the coming two years.
std::string expiryFor(int i, const std::string& today) {
    const int slot = i % 10;
    int months = 0;
    if (slot < 2)
        months = -1 - (i % 5);  // expired
    else if (slot == 2)
        months = 0;  // due this month
    else if (slot == 3)
        months = 1;  // due next month
    else
        months = 2 + (i * 7) % 23;
    return dates::endOfMonth(dates::addMonths(today, months, today));
}

struct DemoOwner {
    const char* login;
    const char* remark;
    int superior;  // index into the level-2 list, -1 = directly under east1
    std::vector<const char*> units;
    std::vector<const char*> groups;
    int devices;
    int vehicleShare;               // one in n devices is a vehicle set
    std::vector<const char*> subs;  // level-4 accounts
};

}  // namespace

bool superUser(Store& store, const std::string& password, const std::string& today,
               std::string& error) {
    Transaction t(store.db());
    Account a = makeAccount("admin", 9, nullptr, gbk("超级管理员 Super user"), today);
    a.password = password;
    if (!store.insertAccount(a) || !t.commit()) {
        error = store.db().lastError();
        return false;
    }
    return true;
}

bool demo(Store& store, const std::string& today, std::string& error) {
    Transaction t(store.db());
    const auto failed = [&] {
        error = store.db().lastError();
        return false;
    };
    const std::string created = dates::addDays(today, -400);
    Account admin = makeAccount("admin", 9, nullptr, gbk("超级管理员 Super user"), created);
    Account east1 = makeAccount("east1", 1, nullptr, gbk("华东总代理 East region"), created);
    Account west1 = makeAccount("west1", 1, nullptr, gbk("西部总代理 West region"), created);
    for (Account* a : {&admin, &east1, &west1})
        if (!store.insertAccount(*a)) return failed();
    std::vector<Account> level2 = {
        makeAccount("east2", 2, &east1, gbk("上海分公司 Shanghai branch"), created),
        makeAccount("east2b", 2, &east1, gbk("杭州分公司 Hangzhou branch"), created),
        makeAccount("west2", 2, &west1, gbk("成都分公司 Chengdu branch"), created),
    };
    for (Account& a : level2)
        if (!store.insertAccount(a)) return failed();
    if (!addTypes(store)) return failed();

    const std::vector<DemoOwner> owners = {
        {"east3",
         "浦东物业 Pudong Estates",
         0,
         {"保安部 Security", "工程部 Engineering", "客服部 Service desk"},
         {"一组 Team 1", "巡逻组 Patrol", "应急组 Emergency"},
         100,
         10,
         {"east4", "east4b", "浦东值班室"}},
        {"east3b",
         "虹桥物流 Hongqiao Logistics",
         0,
         {"车队 Fleet", "仓储部 Warehouse"},
         {"调度组 Dispatch", "司机组 Drivers"},
         80,
         2,
         {"hongqiao4"}},
        {"lake3",
         "西湖景区 West Lake Park",
         1,
         {"巡逻队 Patrol", "游客服务 Visitors"},
         {"北门 North gate", "南门 South gate"},
         60,
         12,
         {"lake4"}},
        {"direct3",
         "华东直属客户 Direct customer",
         -1,
         {"总部 Headquarters"},
         {"全体 All staff"},
         20,
         5,
         {}},
        {"west3",
         "天府安保 Tianfu Security",
         2,
         {"一中队 Squad 1", "二中队 Squad 2", "指挥中心 Command"},
         {"行动组 Operations", "指挥组 Command"},
         60,
         6,
         {"west4"}},
    };
    const char* const remarks[] = {"", "夜班 Night shift", "备用机 Spare", "新购 New"};
    int ownerIndex = 0;
    for (const DemoOwner& o : owners) {
        ++ownerIndex;
        const Account* parent =
            o.superior < 0 ? &east1 : &level2[static_cast<std::size_t>(o.superior)];
        Account owner = makeAccount(o.login, 3, parent, gbk(o.remark), created);
        owner.shortText = numbered("021-5888%04d", ownerIndex);
        if (o.superior < 0) owner.ancestor2 = 0;  // not yet placed under a level-2 account
        if (!store.insertAccount(owner)) return failed();

        std::vector<int> units, groups;
        for (const char* name : o.units) {
            Unit u{0, gbk(name), owner.id, owner.ancestor1, owner.ancestor2, gbk("24小时值班 24h")};
            if (!store.insertUnit(u)) return failed();
            units.push_back(u.id);
        }
        int gi = 0;
        for (const char* name : o.groups) {
            Group g{
                0,       gbk(name), owner.id, owner.ancestor1, owner.ancestor2, gbk("默认 Default"),
                gi++ % 2};
            if (!store.insertGroup(g)) return failed();
            groups.push_back(g.id);
        }
        // Level-4 sub-users, each with the first unit allocated.
        for (const char* name : o.subs) {
            Account sub = makeAccount(gbk(name), 4, &owner, gbk("调度员 Dispatcher"), created);
            if (!store.insertAccount(sub)) return failed();
            if (!store.setAllocatedUnits(sub.id, {units.front()})) return failed();
        }

        std::vector<Device> made;
        for (int i = 0; i < o.devices; ++i) {
            Device d;
            const std::size_t ui = static_cast<std::size_t>(i) % units.size();
            d.name = gbk(o.units[ui]).substr(0, gbk(o.units[ui]).find(' ')) + " " + o.login +
                     numbered("-%03d", i + 1);
            d.serial = numbered("86%d", ownerIndex) + numbered("%05d", i + 1);
            d.type = i % o.vehicleShare == 0 ? 2 : (i % 3 == 0 ? 3 : 1);
            if (i == 7) d.type = 4;
            d.sim = numbered("1380%07d", ownerIndex * 100000 + i);
            d.innerName = std::string(o.login) + numbered("-%03d", i + 1);
            d.remark = gbk(remarks[i % 4]);
            d.owner = owner.id;
            d.ancestor1 = owner.ancestor1;
            d.ancestor2 = owner.ancestor2;
            d.unit = units[ui];
            d.group = groups[static_cast<std::size_t>(i) % groups.size()];
            d.registered = dates::addDays(today, -30 - (i * 37) % 900);
            d.expiry = expiryFor(i + ownerIndex, today);
            if (i % 3 != 0) d.renewal = dates::addDays(today, -1 - (i * 13) % 300);
            // An expired device was registered and last renewed before it expired.
            if (d.expiry < d.registered) d.registered = dates::addMonths(d.expiry, -12, today);
            if (!d.renewal.empty() && d.renewal > d.expiry)
                d.renewal = dates::addMonths(d.expiry, -6, today);
            d.pointCall = i % 3 == 0 ? 1 : 0;
            d.statusText = {numbered("V2.1.%d", i % 9), d.name, "GPS", i % 2 ? "4G" : "3G", "", ""};
            d.statusValue = {40 + i % 60, i % 5, 0};
            if (!store.insertDevice(d)) return failed();
            made.push_back(d);
        }
        for (std::size_t i = 0; i < made.size(); ++i) {
            const Device& d = made[i];
            if (groups.size() > 1 && d.type != 2 && i % 4 == 0 &&
                !store.setSwitchGroups(d.id, {groups[0], groups[1]}))
                return failed();
            if (i % 10 == 5 && i + 2 < made.size() &&
                !store.setFriends(d.id, {made[i + 1].id, made[i + 2].id}))
                return failed();
        }
        ServiceDevice broadcast{0,
                                gbk("广播中心 Broadcast ") + o.login,
                                numbered("99%d0001", ownerIndex),
                                2,
                                numbered("1390%07d", ownerIndex),
                                gbk("值班广播"),
                                owner.id,
                                owner.ancestor1,
                                owner.ancestor2,
                                0};
        ServiceDevice single{0,
                             gbk("单呼台 Single call ") + o.login,
                             numbered("99%d0002", ownerIndex),
                             1,
                             numbered("1391%07d", ownerIndex),
                             gbk("调度"),
                             owner.id,
                             owner.ancestor1,
                             owner.ancestor2,
                             0};
        if (!store.insertServiceDevice(broadcast) || !store.insertServiceDevice(single))
            return failed();
    }
    if (!t.commit()) return failed();
    return true;
}

bool generate(Store& store, int deviceCount, const std::string& today, std::string& error) {
    Transaction t(store.db());
    const auto failed = [&] {
        error = store.db().lastError();
        return false;
    };
    constexpr int kDevicesPerOwner = 200;
    const int owners = std::max(1, (deviceCount + kDevicesPerOwner - 1) / kDevicesPerOwner);
    const int level2Count = std::max(1, owners / 5);
    const int level1Count = std::max(1, level2Count / 5);
    Account admin = makeAccount("admin", 9, nullptr, gbk("超级管理员 Super user"), today);
    if (!store.insertAccount(admin)) return failed();
    if (!addTypes(store)) return failed();
    std::vector<Account> level1, level2;
    for (int i = 0; i < level1Count; ++i) {
        level1.push_back(makeAccount(numbered("g1-%03d", i + 1), 1, nullptr, "", today));
        if (!store.insertAccount(level1.back())) return failed();
    }
    for (int i = 0; i < level2Count; ++i) {
        level2.push_back(makeAccount(numbered("g2-%04d", i + 1), 2,
                                     &level1[static_cast<std::size_t>(i % level1Count)], "",
                                     today));
        if (!store.insertAccount(level2.back())) return failed();
    }
    int made = 0;
    for (int o = 0; o < owners; ++o) {
        Account owner = makeAccount(numbered("g3-%05d", o + 1), 3,
                                    &level2[static_cast<std::size_t>(o % level2Count)], "", today);
        if (!store.insertAccount(owner)) return failed();
        Account sub = makeAccount(numbered("g4-%05d", o + 1), 4, &owner, "", today);
        if (!store.insertAccount(sub)) return failed();
        std::vector<int> units, groups;
        for (int k = 0; k < 5; ++k) {
            Unit u{
                0, gbk("单位") + numbered(" %d", k + 1), owner.id, owner.ancestor1, owner.ancestor2,
                ""};
            Group g{0,
                    gbk("分组") + numbered(" %d", k + 1),
                    owner.id,
                    owner.ancestor1,
                    owner.ancestor2,
                    "",
                    0};
            if (!store.insertUnit(u) || !store.insertGroup(g)) return failed();
            units.push_back(u.id);
            groups.push_back(g.id);
        }
        if (!store.setAllocatedUnits(sub.id, {units.front()})) return failed();
        ServiceDevice s{0,
                        numbered("svc-%05d", o + 1),
                        numbered("6%07d", o + 1),
                        1 + o % 2,
                        numbered("137%08d", o),
                        "",
                        owner.id,
                        owner.ancestor1,
                        owner.ancestor2,
                        0};
        if (!store.insertServiceDevice(s)) return failed();
        for (int i = 0; i < kDevicesPerOwner && made < deviceCount; ++i, ++made) {
            Device d;
            d.name = numbered("dev-%07d", made + 1);
            d.serial = numbered("7%07d", made + 1);
            d.type = 1 + made % 4;
            d.sim = numbered("139%08d", made);
            d.innerName = numbered("%d", i + 1);
            d.owner = owner.id;
            d.ancestor1 = owner.ancestor1;
            d.ancestor2 = owner.ancestor2;
            d.unit = units[static_cast<std::size_t>(i % 5)];
            d.group = groups[static_cast<std::size_t>(i % 5)];
            d.registered = dates::addDays(today, -(made % 700));
            d.expiry = expiryFor(made, today);
            d.pointCall = made % 2;
            if (!store.insertDevice(d)) return failed();
        }
    }
    if (!t.commit()) return failed();
    return true;
}

}  // namespace server::seed
