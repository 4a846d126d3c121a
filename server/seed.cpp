/*
 * Fills an empty store with starting data, using one Transaction per entry point. superUser
 * inserts just the admin account with a chosen password. demo builds a small fixed hierarchy: the
 * admin, two level-1 accounts, three level-2 accounts and five level-3 owners, each with units,
 * groups, level-4 sub-users, devices, switch groups, friends and service devices. generate scales
 * a synthetic hierarchy to a requested device count, taking every choice from a hash of a counter
 * so the same count gives the same data. Parents are inserted before children because children
 * copy ids from the parent records. Any failed insert or commit returns false with the database's
 * last error in error.
 */
#include "server/seed.h"

#include "platform/gbk.h"
#include "server/dates.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace server::seed {
namespace {

// Converts a UTF-8 literal to GBK, the byte encoding every record text uses.
std::string gbk(const char* utf8) {
    return platform::utf8ToGbk(utf8);
}

// Formats one int into a 64-byte buffer; longer output is cut off by snprintf. Each pattern must
// take exactly one int, for example numbered("g3-%05d", 12) gives "g3-00012".
std::string numbered(const char* pattern, int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, n);
    return buf;
}

// Device types 1 to 4. Devices refer to these ids directly: type 2 is the vehicle set and type 4
// the desk set.
const DeviceType kTypes[] = {
    {1, "T320", "handheld"}, {2, "V560", "vehicle"}, {3, "T380", "handheld"}, {4, "D100", "desk"}};

// Appends a GBK label chosen by the text field: "vehicle" and "desk" get their own labels and
// everything else gets the handheld one. For example, "V560" is stored with the vehicle label
// after a space. It stops at the first failed insert.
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

// The parent's own id fills the slot of the parent's level and the other slots are copied from it.
// ancestor3 is set only when the parent is level 3. Example: a level-2 parent with id 4 and
// ancestor1 2 gives the child ancestor1 2, ancestor2 4 and ancestor3 0. The parent's id must
// already be set, so the parent is inserted first.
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
    // The slot i % 10 picks the case. For example, i = 13 gives slot 3, so the expiry is next
    // month. i = 25 gives slot 5, so months = 2 + 175 % 23 = 16. Expired slots go back 1 to 5
    // months.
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

// One level-3 owner of the demo together with everything generated under it.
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

// Shares the demo admin's name and remark, but replaces the fixed demo password with the caller's
// and uses today as the creation date.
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
    // Copies the database error before returning false; every failure path goes through return
    // failed().
    const auto failed = [&] {
        error = store.db().lastError();
        return false;
    };
    const std::string created = dates::addDays(today, -400);
    Account admin = makeAccount("admin", 9, nullptr, gbk("超级管理员 Super user"), created);
    Account east1 = makeAccount("east1", 1, nullptr, gbk("华东总代理 East region"), created);
    Account west1 = makeAccount("west1", 1, nullptr, gbk("西部总代理 West region"), created);
    // These accounts are inserted before level2 is built, because makeAccount reads east1.id and
    // west1.id from them.
    for (Account* a : {&admin, &east1, &west1})
        if (!store.insertAccount(*a)) return failed();
    std::vector<Account> level2 = {
        makeAccount("east2", 2, &east1, gbk("上海分公司 Shanghai branch"), created),
        makeAccount("east2b", 2, &east1, gbk("杭州分公司 Hangzhou branch"), created),
        makeAccount("west2", 2, &west1, gbk("成都分公司 Chengdu branch"), created),
    };
    for (Account& a : level2)
        if (!store.insertAccount(a)) return failed();
    // Types are inserted with fixed ids 1 to 4, which the type numbers given to devices below
    // depend on.
    if (!addTypes(store)) return failed();

    // superior values 0, 1 and 2 mean east2, east2b and west2; -1 puts the owner directly under
    // east1.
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
    // ownerIndex starts at 1 and makes short texts, serials and SIM numbers distinct per owner,
    // for example short text "021-58880002" for the second owner.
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
            // Units and groups copy the owner's placement so that seesData and dataFilter match
            // them the same way as the owner's devices.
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
            // units.front() needs at least one unit, and every demo owner has one.
            if (!store.setAllocatedUnits(sub.id, {units.front()})) return failed();
        }

        std::vector<Device> made;
        for (int i = 0; i < o.devices; ++i) {
            Device d;
            // Devices go round the owner's units in turn, and round the groups the same way below.
            const std::size_t ui = static_cast<std::size_t>(i) % units.size();
            // Takes the unit name up to its first space, then adds the login and a number. For
            // example, the first east3 device is named after the security unit followed by "
            // east3-001".
            d.name = gbk(o.units[ui]).substr(0, gbk(o.units[ui]).find(' ')) + " " + o.login +
                     numbered("-%03d", i + 1);
            // Example: ownerIndex 1 and i = 0 give "86" + "1" + "00001", that is "86100001".
            d.serial = numbered("86%d", ownerIndex) + numbered("%05d", i + 1);
            // i % vehicleShare == 0 makes a vehicle set; otherwise multiples of 3 become type 3
            // and the rest type 1. Device 7 is forced to a desk set. For east3, whose share is 10,
            // devices 0 and 10 are vehicles, 3 is type 3 and 7 is a desk set. Device 0 of every
            // owner is a vehicle.
            d.type = i % o.vehicleShare == 0 ? 2 : (i % 3 == 0 ? 3 : 1);
            if (i == 7) d.type = 4;
            // Example: ownerIndex 1 and i = 5 give 100005, so the SIM is "13800100005".
            d.sim = numbered("1380%07d", ownerIndex * 100000 + i);
            d.innerName = std::string(o.login) + numbered("-%03d", i + 1);
            d.remark = gbk(remarks[i % 4]);
            d.owner = owner.id;
            d.ancestor1 = owner.ancestor1;
            d.ancestor2 = owner.ancestor2;
            d.unit = units[ui];
            d.group = groups[static_cast<std::size_t>(i) % groups.size()];
            // Registration falls 30 to 929 days before today.
            d.registered = dates::addDays(today, -30 - (i * 37) % 900);
            // Adding ownerIndex shifts the expiry slots, so each owner's expired devices sit at
            // different positions.
            d.expiry = expiryFor(i + ownerIndex, today);
            // Devices at multiples of 3 get no renewal date.
            if (i % 3 != 0) d.renewal = dates::addDays(today, -1 - (i * 13) % 300);
            // An expired device was registered and last renewed before it expired.
            if (d.expiry < d.registered) d.registered = dates::addMonths(d.expiry, -12, today);
            // A renewal that falls after the expiry is moved to six months before it.
            if (!d.renewal.empty() && d.renewal > d.expiry)
                d.renewal = dates::addMonths(d.expiry, -6, today);
            d.pointCall = i % 3 == 0 ? 1 : 0;
            // Six status texts with the last two empty, and three status values.
            d.statusText = {numbered("V2.1.%d", i % 9), d.name, "GPS", i % 2 ? "4G" : "3G", "", ""};
            d.statusValue = {40 + i % 60, i % 5, 0};
            if (!store.insertDevice(d)) return failed();
            made.push_back(d);
        }
        // This second pass runs after every device is inserted, because friends refer to the ids
        // of later devices.
        for (std::size_t i = 0; i < made.size(); ++i) {
            const Device& d = made[i];
            // Every fourth non-vehicle device joins the owner's first two groups. Owners with one
            // group are skipped.
            if (groups.size() > 1 && d.type != 2 && i % 4 == 0 &&
                !store.setSwitchGroups(d.id, {groups[0], groups[1]}))
                return failed();
            // Devices at positions 5, 15, 25 and so on get the next two devices as friends, for
            // example device 5 gets 6 and 7, when those exist.
            if (i % 10 == 5 && i + 2 < made.size() &&
                !store.setFriends(d.id, {made[i + 1].id, made[i + 2].id}))
                return failed();
        }
        // Two service devices per owner, with serials such as "9910001" and "9910002" for
        // ownerIndex 1.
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
    // Nothing is committed until every owner has been inserted.
    if (!t.commit()) return failed();
    return true;
}

namespace {

// A scrambled index (a 32-bit integer hash): choices look scattered, yet the same device
// count always gives the same data.
std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

using Day = std::chrono::sys_days;

// Reads text in the form year-month-day. A field sscanf cannot read keeps its default of year
// 2000, month 1, day 1.
Day dayOf(const std::string& text) {
    int y = 2000;
    unsigned m = 1, d = 1;
    std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d);
    return Day{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
}

// Writes the date zero-padded as YYYY-MM-DD, so the texts compare as strings in date order.
std::string textOf(Day day) {
    const std::chrono::year_month_day ymd{day};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

// Service is sold by the year: a 29 February end moves to 28 February.
Day yearsBefore(Day day, int years) {
    // Keeps month and day and moves the year back.
    const std::chrono::year_month_day ymd{day};
    std::chrono::year_month_day back{ymd.year() - std::chrono::years{years}, ymd.month(),
                                     ymd.day()};
    // ok() fails only when that day does not exist in the target month, which for the same month
    // and day happens only for 29 February.
    if (!back.ok()) back = back.year() / back.month() / std::chrono::last;
    return Day{back};
}

// Converts each literal once, so the lists in Words hold GBK bytes.
std::vector<std::string> gbkAll(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* u : utf8) out.push_back(gbk(u));
    return out;
}

// Picks from the vector by h modulo its size, so the vector must not be empty.
template <class T>
const T& pick(const std::vector<T>& from, std::uint32_t h) {
    return from[h % from.size()];
}

// The words generated records are made of, in GBK. Every combination stays within the
// lengths the console's dialogs accept (device name 30 bytes, inner name 40, remark 100).
struct Words {
    // Built once per generate call; device names keep pointers into these vectors, which live
    // until generate returns.
    std::vector<std::string> units = gbkAll({"保安部", "工程部", "客服部", "车队", "仓储部",
                                             "物业部", "巡逻队", "消防队", "后勤部", "行政部"});
    std::vector<std::string> groups = gbkAll({"白班组", "夜班组", "巡逻组", "应急组", "调度组",
                                              "维修组", "司机组", "门岗组", "保洁组", "值班组"});
    std::vector<std::string> companies =
        gbkAll({"浦东物业", "虹桥物流", "西湖景区", "天府安保", "滨江花园", "临港仓储", "东方医院",
                "城南客运", "星河商场", "南湖学校"});
    std::vector<std::string> handheldRoles =
        gbkAll({"巡逻", "门岗", "维修", "保洁", "前台", "电工", "消防", "班长", "主管", "保安"});
    std::vector<std::string> vehicleRoles = gbkAll({"车载", "巡逻车", "货车", "班车"});
    std::vector<std::string> deskRoles = gbkAll({"调度台", "值班台"});
    std::vector<std::string> surnames =
        gbkAll({"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",  "徐",
                "孙", "马", "朱", "胡", "郭", "何", "林", "罗", "高", "欧阳"});
    std::vector<std::string> givenNames = gbkAll(
        {"伟", "芳", "建国", "秀英", "敏", "静",   "强", "磊", "洋", "艳",   "勇",   "军",
         "杰", "娟", "涛",   "明",   "超", "秀兰", "霞", "平", "刚", "桂英", "志强", "海燕"});
    std::vector<std::string> places =
        gbkAll({"东门岗", "西门岗", "南门", "北门", "1号楼", "2号楼", "3号楼", "地下车库", "中控室",
                "仓库A区", "仓库B区", "办公楼"});
    std::vector<std::string> remarks = gbkAll({
        "",
        "",
        "夜班使用，交班时放回充电座",
        "备用机 Spare, 在值班室",
        "电池已更换，旧电池已回收",
        "充电座在一楼值班室，钥匙找主管",
        "2024年批次，保修两年，发票在财务",
        "外包保安公司使用，离职时收回",
        "信号弱区域，需定期检查天线和电池",
        "借给工程部临时使用，月底归还",
        "已贴资产标签 ZC-2023-0417",
        "主管专用，勿随意调换",
        "续费请联系财务部 Finance dept.",
        "机身有划痕，功能正常，耳机另配",
        "新购 New, 已登记，待发放",
        "车载台装在巡逻车上，点火后自动开机",
    });
    // Plain digits, so these are used as they are, without GBK conversion.
    std::vector<std::string> simPrefixes = {"134", "135", "136", "137", "138", "139",
                                            "150", "151", "152", "157", "158", "159",
                                            "182", "183", "187", "188", "198"};
    std::string space = " ";
    std::string staffNo = gbk("工号");
    std::string numberSign = gbk("号");
    std::string comma = gbk("；");
    std::string contact = gbk("联系人");
    std::string supervisor = gbk("主管 139");
};

// Expiry spread: a tenth expired within the last half year, three quarters due within a
// year, the rest paid up to three years ahead. Registration is whole years of service
// before the expiry; a device that is past its first year was renewed shortly before the
// end of its previous year.
void datesFor(Device& d, std::uint32_t h, Day today) {
    // h % 100 gives the bucket. Below 10 the device expired 1 to 180 days ago; below 85 it expires
    // within 0 to 365 days; the rest expire 366 to 1095 days ahead. Bits from h >> 7 give the day
    // count.
    const int bucket = static_cast<int>(h % 100);
    int days = 0;
    if (bucket < 10)
        days = -1 - static_cast<int>((h >> 7) % 180);
    else if (bucket < 85)
        days = static_cast<int>((h >> 7) % 366);
    else
        days = 366 + static_cast<int>((h >> 7) % 730);
    const Day expiry = today + std::chrono::days{days};
    // One to three years of service, taken from a separate bit range. The loop adds years until
    // registration falls before today; for example, an expiry 400 days ahead with one year would
    // put registration 35 days in the future, so it becomes two years.
    int years = 1 + static_cast<int>((h >> 17) % 3);
    while (yearsBefore(expiry, years) >= today) ++years;
    const Day registered = yearsBefore(expiry, years);
    d.expiry = textOf(expiry);
    d.registered = textOf(registered);
    // A renewal is given only when the device has more than one year of service. It is set 0 to 39
    // days before the last anniversary, pulled to 1 to 60 days before today if it is not already
    // in the past, and never earlier than registration.
    if (years > 1) {
        // The last renewal, about a year before the expiry: a few days before the end of
        // the previous year, never before registration nor after today.
        Day renewal = yearsBefore(expiry, 1) - std::chrono::days{(h >> 20) % 40};
        if (renewal >= today) renewal = today - std::chrono::days{1 + (h >> 20) % 60};
        if (renewal < registered) renewal = registered;
        d.renewal = textOf(renewal);
    }
}

}  // namespace

// One level-3 owner per 200 devices, rounded up. There is one level-2 account per five owners and
// one level-1 account per five level-2 accounts, each at least 1. For example, 5000 devices give
// 25 owners, 5 level-2 accounts and 1 level-1 account. A count of 0 still creates one owner with
// its sub-user, units, groups and service device.
bool generate(Store& store, int deviceCount, const std::string& today, std::string& error) {
    // bulk is held until generate returns, so it spans the whole transaction.
    const Store::BulkFill bulk(store);
    Transaction t(store.db());
    const auto failed = [&] {
        error = store.db().lastError();
        return false;
    };
    const Words w;
    const Day day = dayOf(today);
    // All generated accounts share a creation date 1200 days before today.
    const std::string created = dates::addDays(today, -1200);
    constexpr int kDevicesPerOwner = 200;
    const int owners = std::max(1, (deviceCount + kDevicesPerOwner - 1) / kDevicesPerOwner);
    const int level2Count = std::max(1, owners / 5);
    const int level1Count = std::max(1, level2Count / 5);
    Account admin = makeAccount("admin", 9, nullptr, gbk("超级管理员 Super user"), created);
    if (!store.insertAccount(admin)) return failed();
    if (!addTypes(store)) return failed();
    std::vector<Account> level1, level2;
    for (int i = 0; i < level1Count; ++i) {
        level1.push_back(makeAccount(numbered("g1-%03d", i + 1), 1, nullptr,
                                     gbk("区域代理 Region ") + numbered("%d", i + 1), created));
        if (!store.insertAccount(level1.back())) return failed();
    }
    for (int i = 0; i < level2Count; ++i) {
        // Level-2 accounts are spread round-robin over the level-1 accounts, which were inserted
        // before they are used as parents here.
        level2.push_back(makeAccount(numbered("g2-%04d", i + 1), 2,
                                     &level1[static_cast<std::size_t>(i % level1Count)],
                                     gbk("分公司 Branch ") + numbered("%d", i + 1), created));
        if (!store.insertAccount(level2.back())) return failed();
    }
    int made = 0;
    for (int o = 0; o < owners; ++o) {
        // A per-owner hash picks the company name and the offsets into the unit and group lists.
        const std::uint32_t ho = mix(static_cast<std::uint32_t>(o) ^ 0x5bd1e995U);
        const std::string login = numbered("g3-%05d", o + 1);
        // Owners are spread round-robin over level-2 accounts, so o = 7 with 5 level-2 accounts
        // goes under the third one.
        Account owner = makeAccount(login, 3, &level2[static_cast<std::size_t>(o % level2Count)],
                                    pick(w.companies, ho) + numbered(" %d", o + 1), created);
        owner.shortText = numbered("021-5%07d", o + 1);
        if (!store.insertAccount(owner)) return failed();
        Account sub =
            makeAccount(numbered("g4-%05d", o + 1), 4, &owner, gbk("调度员 Dispatcher"), created);
        if (!store.insertAccount(sub)) return failed();
        // Five different units and groups per owner, taken from the lists at an offset.
        std::vector<int> units, groups;
        std::vector<const std::string*> unitNames;
        // Five consecutive offsets into lists of ten entries give five different names. Only the
        // first unit and group get a remark, and only the first group records.
        for (std::size_t k = 0; k < 5; ++k) {
            const std::string& unitName = w.units[(ho + k) % w.units.size()];
            Unit u{0,
                   unitName,
                   owner.id,
                   owner.ancestor1,
                   owner.ancestor2,
                   k == 0 ? gbk("24小时值班") : ""};
            Group g{0,
                    w.groups[(ho / 16 + k) % w.groups.size()],
                    owner.id,
                    owner.ancestor1,
                    owner.ancestor2,
                    k == 0 ? gbk("默认分组") : "",
                    k == 0 ? 1 : 0};
            if (!store.insertUnit(u) || !store.insertGroup(g)) return failed();
            units.push_back(u.id);
            unitNames.push_back(&unitName);
            groups.push_back(g.id);
        }
        // The sub-user gets the owner's first unit.
        if (!store.setAllocatedUnits(sub.id, {units.front()})) return failed();
        ServiceDevice s{0,
                        gbk(o % 2 ? "单呼台 " : "广播中心 ") + login,
                        numbered("6%07d", o + 1),
                        1 + o % 2,
                        numbered("137%08d", o),
                        gbk("调度"),
                        owner.id,
                        owner.ancestor1,
                        owner.ancestor2,
                        0};
        if (!store.insertServiceDevice(s)) return failed();
        // made counts devices across all owners, so the last owner may get fewer than 200. For
        // example, 450 devices give three owners with 200, 200 and 50 devices.
        for (int i = 0; i < kDevicesPerOwner && made < deviceCount; ++i, ++made) {
            // The hash is taken from the overall device number, so a device's attributes depend
            // only on its position in the whole run.
            const std::uint32_t h = mix(static_cast<std::uint32_t>(made) + 0x9e3779b9U);
            const std::uint32_t h2 = mix(h);
            const std::size_t ui = static_cast<std::size_t>(i) % units.size();
            Device d;
            // Out of 20 values of h % 20: 1 gives a desk set, 4 give vehicle sets, 5 give type 3
            // and 10 give type 1.
            const int kind = static_cast<int>(h % 20);
            d.type = kind == 0 ? 4 : kind < 5 ? 2 : kind < 10 ? 3 : 1;
            const std::string number = numbered(" %07d", made + 1);
            // Each name choice uses a different shift of h, so role, surname and given name vary
            // independently.
            if (d.type == 4)
                d.name = *unitNames[ui] + w.space + pick(w.deskRoles, h >> 5) + number;
            else if (d.type == 2)
                d.name = *unitNames[ui] + w.space + pick(w.vehicleRoles, h >> 5) +
                         numbered("%02d", 1 + (h >> 9) % 30) + w.numberSign + number;
            else
                d.name = *unitNames[ui] + w.space + pick(w.handheldRoles, h >> 5) +
                         pick(w.surnames, h >> 9) + pick(w.givenNames, h >> 14) + number;
            // A terminal's IMEI-like serial: a type code and a running number.
            static const char* const kTypeCodes[] = {"86451903", "86210705", "86451904",
                                                     "86990301"};
            // The list is indexed by type minus 1, so it covers exactly types 1 to 4.
            d.serial = kTypeCodes[d.type - 1] + numbered("%07d", made + 1);
            // A permutation of the running number: distinct SIM numbers in random order.
            d.sim =
                pick(w.simPrefixes, h2) +
                numbered("%08d",
                         static_cast<int>((static_cast<std::uint64_t>(made) * 48271U + 12345678U) %
                                          100000000U));
            // The place and the index within the owner, then a staff number that stays at six
            // digits because 100000 plus a value below 900000 is below 1000000.
            d.innerName = pick(w.places, h2 >> 5) + numbered("-%03d ", i + 1) + w.staffNo +
                          numbered("%06d", 100000 + (o * kDevicesPerOwner + i) % 900000);
            d.remark = pick(w.remarks, h2 >> 9);
            // Two in five devices get a contact; the separator is added only when a remark is
            // already there.
            if ((h2 >> 17) % 5 < 2)  // who to call about it
                d.remark += (d.remark.empty() ? "" : w.comma) + w.contact +
                            pick(w.surnames, h2 >> 20) + w.supervisor +
                            numbered("%08d", static_cast<int>(h % 100000000U));
            d.owner = owner.id;
            d.ancestor1 = owner.ancestor1;
            d.ancestor2 = owner.ancestor2;
            d.unit = units[ui];
            // The group is offset from the unit index by hash bits, so a unit's devices spread
            // over several groups.
            d.group = groups[(ui + (h2 >> 13)) % groups.size()];
            // Dates get a further hash, so they do not line up with the bits that chose the type
            // and name.
            datesFor(d, mix(h2 ^ 0x9e3779b9U), day);
            // About one device in three allows point calls.
            d.pointCall = (h2 >> 27) % 3 == 0 ? 1 : 0;
            if (!store.insertDevice(d)) return failed();
        }
    }
    // Committed once, after every owner and device has been inserted.
    if (!t.commit()) return failed();
    return true;
}

}  // namespace server::seed
