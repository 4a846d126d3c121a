// The unit, group and service-device rules without a window: every OK check of the three
// dialogs in order with its exact message and title, row texts, sort keys in GBK byte order,
// find, owner lists, export tables and the delete questions.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/model/language.h"
#include "core/org/group_rules.h"
#include "core/org/svrdevice_rules.h"
#include "core/org/unit_rules.h"
#include "platform/gbk.h"

namespace {

using org::Refusal;
using org::Text;

// Converts a UTF-8 literal to the GBK bytes that records and rows hold, so lengths and sort orders
// in these tests are GBK byte counts and orders. Refusal texts below are compared as written,
// without this conversion.
std::string G(const char* utf8) {
    return platform::utf8ToGbk(utf8);
}

// A refusal as "title|english|chinese", or "ok".
std::string Said(const std::optional<Refusal>& r) {
    // The title's two languages are joined by "/" and the message's by "|", giving strings such as
    // "Tip/提示|english|chinese".
    if (!r) return "ok";
    return std::string(r->title.english) + "/" + r->title.chinese + "|" + r->message.english + "|" +
           r->message.chinese;
}

// One byte over the 40-byte limit that the name and remark checks apply, so it is the shortest
// ASCII text that fails them.
const std::string k41 = std::string(41, 'x');
// Twenty two-byte characters land exactly on the 40-byte limit, so this passes every length check
// here, while adding one more byte fails it.
const std::string kTwentyChinese = G("一二三四五六七八九十一二三四五六七八九十");  // 40 bytes

// The cases fix the order of the unit checks: name length, then remark length, then a quote in the
// name, then a quote in the remark, then an owner. A name that is empty, or only spaces once
// trimmed, fails the length check.
TEST(UnitForm, ChecksInOrder) {
    const std::string tip = "Tip/提示|";
    const std::string name =
        tip +
        "Please control the unit name within 20 Chinese characters|单位名称请控制在20个汉字以内";
    const std::string remark =
        tip + "Note Please control within 20 Chinese characters|备注请控制在20个汉字以内";
    const std::string quoteName =
        tip + "The unit name can not have single quotes|单位名称中不能有单引号";
    const std::string quoteRemark = tip + "Remarks can not have single quotes|备注中不能有单引号";
    const std::string noOwner =
        tip +
        "There is no three level user to choose as the owner|没有可选择的三级用户作为所属用户";
    // Most failing cases carry two faults, so the expected text shows which check runs first. For
    // example, {"it's", k41} reports the remark length, not the quote.
    struct Case {
        std::string name, remark;
        int owner;
        std::string said;
    } cases[] = {
        {"Sales", "", 7, "ok"},
        {kTwentyChinese, kTwentyChinese, 7, "ok"},
        {"   ", "", 7, name},
        {"", k41, 7, name},  // the name comes first
        {kTwentyChinese + "x", "", 7, name},
        {"Sales", k41, 7, remark},
        {"it's", k41, 7, remark},  // lengths before quotes
        {"it's", "it's", 7, quoteName},
        {"Sales", "it's", 0, quoteRemark},
        {"Sales", "", 0, noOwner},
    };
    // A fresh form is built for each case because the check trims the name inside the form it is
    // given, as the padded case below shows.
    for (const Case& c : cases) {
        org::UnitForm form{c.name, c.remark, c.owner};
        EXPECT_EQ(Said(org::CheckUnitForm(form)), c.said) << c.name << " / " << c.remark;
    }
    // Spaces, tab, CR and LF around the name are cut, and the trimmed name is left in the form.
    // The ASSERT_FALSE passes because no refusal is returned.
    org::UnitForm padded{" \t Sales \r\n", " remark ", 7};
    ASSERT_FALSE(org::CheckUnitForm(padded));
    EXPECT_EQ(padded.name, "Sales");
    EXPECT_EQ(padded.remark, " remark ");  // the remark is not trimmed
}

// Group checks differ from unit checks. An empty remark is refused before any quote check, and
// both quote refusals use the "Error" title instead of "Tip".
TEST(GroupForm, ChecksInOrderAndARemarkIsRequired) {
    const std::string name =
        "Tip/提示|Group should be controlled in less than 40 "
        "characters!|分组名称请控制在20个汉字以内！";
    const std::string remark =
        "Tip/提示|Remarks should be controlled within 40  characters!|备注请控制在20个汉字以内！";
    const std::string quoteName =
        "Error/错误|Group name can not have single quotes|分组名称中不能有单引号";
    const std::string quoteRemark =
        "Error/错误|Remarks can not have single quotes|备注中不能有单引号";
    const std::string noOwner =
        "Tip/提示|There is no three level user to choose as the "
        "owner|没有可选择的三级用户作为所属用户";
    struct Case {
        std::string name, remark;
        int owner;
        std::string said;
    } cases[] = {
        {"Team", "r", 3, "ok"},
        {kTwentyChinese, kTwentyChinese, 3, "ok"},
        {" ", "", 3, name},
        {k41, "r", 3, name},
        {"Team", "", 3, remark},
        {"Team", kTwentyChinese + "x", 3, remark},
        {"it's", "", 3, remark},
        {"it's", "it's", 3, quoteName},
        {"Team", "it's", 0, quoteRemark},
        {"Team", "r", 0, noOwner},
    };
    for (const Case& c : cases) {
        org::GroupForm form{c.name, c.remark, c.owner};
        EXPECT_EQ(Said(org::CheckGroupForm(form)), c.said) << c.name << " / " << c.remark;
    }
}

// One ordinary device with serial DEV01 and one service device with serial SVR01, so a serial can
// collide with either kind of registration.
class SvrDeviceFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = std::make_unique<DeviceRecord>();
        d->id = 1;
        d->SetText(DeviceRecord::kSerial, "DEV01");
        devices.Insert(std::move(d));
        auto s = std::make_unique<ServiceDeviceRecord>();
        s->id = 2;
        s->serial = "SVR01";
        svrDevices.Insert(std::move(s));
    }

    // With recordSerial null the form is checked as an add. Otherwise it points to the serial the
    // modified record already has. The form is passed by value, so trimming inside the check never
    // alters the case table.
    std::string Check(org::SvrDeviceForm form, const std::string* recordSerial = nullptr) {
        return Said(org::CheckSvrDeviceForm(form, recordSerial, devices, svrDevices));
    }

    DeviceCache devices;
    ServiceDeviceCache svrDevices;
};

TEST_F(SvrDeviceFormTest, ChecksInOrder) {
    const std::string name =
        "Tip/提示|Please control the device name within 20 "
        "characters!|设备名称请控制在20个汉字以内！";
    const std::string serial =
        "Tip/提示|Please control the device ID within 5 to 20 "
        "digits!|设备ID请控制在5~20个数字以内！";
    const std::string ordinary =
        "Tip/提示|This equipment serial number has been registered as ordinary "
        "equipment!|此设备序号已经注册为普通设备！";
    const std::string service =
        "Tip/提示|This equipment serial number has been registered as a service "
        "equipment!|此设备序号已经注册为服务设备！";
    const std::string sim =
        "Tip/提示|This SIM card number should be controlled within 30 "
        "digits!|SIM卡号请控制在30个数字以内！";
    const std::string remark =
        "Tip/提示|Remarks should be controlled within 20 Chinese "
        "characters!|备注请控制在20个汉字以内！";
    const std::string quoteName =
        "Error/错误|Device name can not have single quotes|设备名称中不能有单引号";
    const std::string quoteRemark =
        "Error/错误|Remarks can not have single quotes|备注中不能有单引号";
    const std::string type = "Error/错误|Device choose a type|设备选择一个类型";
    const std::string owner =
        "Error/错误|The service device must be subordinate to a user|服务设备必须下属一个用户";
    // Checks run in this order: name (1 to 40 bytes), serial (5 to 20 bytes after trimming),
    // serial already used by a device, then by a service device, SIM (not blank, at most 30),
    // remark (required, at most 40 bytes), quote in name, quote in remark, type 0, owner 0. " SN01
    // " trims to 4 bytes and fails; " SVR01" trims to the service serial and is matched.
    struct Case {
        org::SvrDeviceForm form;
        std::string said;
    } cases[] = {
        {{"Centre", "SN001", "139", "r", 1, 7}, "ok"},
        {{kTwentyChinese, std::string(20, '9'), std::string(30, '1'), kTwentyChinese, 2, 7}, "ok"},
        {{"  ", "SN", "", "", 0, 0}, name},
        {{k41, "SN001", "139", "r", 1, 7}, name},
        {{"Centre", "SN01", "", "", 0, 0}, serial},  // 4 bytes: the message names 5
        {{"Centre", " SN01 ", "139", "r", 1, 7}, serial},
        {{"Centre", std::string(21, '9'), "139", "r", 1, 7}, serial},
        {{"Centre", "DEV01", "", "", 0, 0}, ordinary},
        {{"Centre", " SVR01", "", "", 0, 0}, service},
        {{"Centre", "SN001", " ", "", 0, 0}, sim},
        {{"Centre", "SN001", std::string(31, '1'), "r", 1, 7}, sim},
        {{"Centre", "SN001", "139", "", 1, 7}, remark},  // a remark is required
        {{"it's", "SN001", "139", k41, 1, 7}, remark},
        {{"it's", "SN001", "139", "it's", 0, 0}, quoteName},
        {{"Centre", "SN001", "139", "it's", 0, 0}, quoteRemark},
        {{"Centre", "SN001", "139", "r", 0, 0}, type},
        {{"Centre", "SN001", "139", "r", 2, 0}, owner},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.form), c.said) << c.form.name << " " << c.form.serial;
}

// When the serial equals the record's own, the registration checks are skipped, so SVR01 passes
// even though it is in the service cache.
TEST_F(SvrDeviceFormTest, ModifyChecksOnlyAChangedSerialWithItsOwnTexts) {
    const std::string own = "SVR01";
    const org::SvrDeviceForm unchanged{"Centre", "SVR01", "139", "r", 1, 7};
    EXPECT_EQ(Check(unchanged, &own), "ok");
    // A serial changed to an ordinary device's serial is refused with a title and wording
    // different from the add path.
    org::SvrDeviceForm toDevice = unchanged;
    toDevice.serial = "DEV01";
    EXPECT_EQ(
        Check(toDevice, &own),
        "TavikManage/TavikManage|This equipment serial number has been registered as a common "
        "equipment.|此设备序号已经注册为普通设备。");
    // With a different own serial, SVR01 counts as changed and is found among service devices,
    // which gives the modify path's general "registered" message.
    const std::string other = "OTHER1";
    EXPECT_EQ(Check(unchanged, &other),
              "TavikManage/TavikManage|This equipment serial number has been "
              "registered.|此设备序号已经被注册。");
}

// Name, serial and SIM lose surrounding spaces and tabs in the form itself. The remark keeps its
// spaces.
TEST_F(SvrDeviceFormTest, TrimsNameSerialAndSimButNotTheRemark) {
    org::SvrDeviceForm form{" Centre ", "\tSN001 ", " 139 ", " r ", 1, 7};
    ASSERT_FALSE(org::CheckSvrDeviceForm(form, nullptr, devices, svrDevices));
    EXPECT_EQ(form.name, "Centre");
    EXPECT_EQ(form.serial, "SN001");
    EXPECT_EQ(form.sim, "139");
    EXPECT_EQ(form.remark, " r ");
}

// Decides what the SIM box accepts while typing: empty text or up to 21 digits. A space or a
// leading plus makes it refuse.
TEST(SvrDeviceRules, SimBoxTakesDigitsOnlyUpTo21) {
    EXPECT_TRUE(org::SimTypable(""));
    EXPECT_TRUE(org::SimTypable(std::string(21, '0')));
    EXPECT_FALSE(org::SimTypable(std::string(22, '0')));
    EXPECT_FALSE(org::SimTypable("139 0"));
    EXPECT_FALSE(org::SimTypable("+86139"));
}

// Only id 7 is known to the cache, so owner names can come only from that account.
TEST(OrgRows, TextsOfEachList) {
    UserCache users;
    auto east3 = std::make_unique<AccountRecord>();
    east3->id = 7;
    east3->name = "east3";
    users.TryInsert(std::move(east3));

    // When the record's last text field is set, the owner column shows that text in place of the
    // account name from the cache.
    UnitRecord copied{12, G("销售部"), 7, 1, 2, "r", G("旧名")};
    EXPECT_EQ(org::UnitRow(copied, users).texts,
              (std::vector<std::string>{"12", G("销售部"), G("旧名"), "r"}));
    // When that field is empty, owner 7 is looked up and shown as "east3".
    UnitRecord uncopied{13, "Ops", 7, 1, 2, "", ""};
    EXPECT_EQ(org::UnitRow(uncopied, users).Text(org::kUnitColOwner), "east3");

    // The third argument picks the language of the recording column: open shows the Chinese text
    // when true and "Close" when false. Its number is the flag itself (1 when on), whatever
    // language is shown.
    GroupRecord on{5, 7, "G", 1, 2, "rm", true, "east3"};
    GroupRecord off = on;
    off.recording = false;
    EXPECT_EQ(org::GroupRow(on, users, true).texts,
              (std::vector<std::string>{"5", "G", "east3", G("开启"), "rm"}));
    EXPECT_EQ(org::GroupRow(off, users, false).Text(org::kGroupColRecording), "Close");
    EXPECT_EQ(org::GroupRow(on, users, false).Number(org::kGroupColRecording), 1);

    // Type 1 is single call, and types 2 and 3 share the broadcast text. Expected texts go through
    // G because row texts are GBK, and ASCII passes through unchanged.
    struct {
        int type;
        bool chinese;
        const char* shown;
    } types[] = {{1, false, "Single call device"},
                 {2, false, "Broardcast device"},
                 {3, false, "Broardcast device"},
                 {1, true, "单呼设备"},
                 {2, true, "广播设备"}};
    for (const auto& t : types) {
        ServiceDeviceRecord d;
        d.id = 1;
        d.serviceType = t.type;
        d.owner = 7;
        EXPECT_EQ(org::SvrDeviceRow(d, users, t.chinese).Text(org::kSvrColType), G(t.shown));
    }
    // An owner missing from the cache leaves the owner column empty, but the row still has every
    // column.
    ServiceDeviceRecord orphan;
    orphan.owner = 99;
    EXPECT_EQ(org::SvrDeviceRow(orphan, users, false).Text(org::kSvrColOwner), "");
    EXPECT_EQ(org::SvrDeviceRow(orphan, users, false).texts.size(),
              std::size_t(org::kSvrColumnCount));
}

// GBK byte order puts capitals before small letters and both before Chinese; ids compare as
// numbers, the recording column by its flag.
TEST(OrgRows, SortKeys) {
    UserCache users;
    UnitCache units;
    int id = 10;
    // Ids run 10, 9, 8 against insertion order, so a sort by id has to move rows rather than find
    // them already in order.
    for (const char* name : {"中", "a", "B"}) {
        auto u = std::make_unique<UnitRecord>();
        u->id = id;
        u->name = G(name);
        id -= 1;  // 10, 9, 8
        units.TryInsert(std::move(u));
    }
    std::vector<lists::Row> rows = org::UnitRows(units, users);
    const auto names = [&] {
        std::string s;
        for (const lists::Row& r : rows) s += platform::gbkToUtf8(r.Text(org::kUnitColName)) + " ";
        return s;
    };
    // In GBK bytes, "B" (0x42) comes before "a" (0x61), and both come before a Chinese character,
    // whose lead byte is at least 0x81. Descending reverses this.
    lists::SortRows(rows, org::UnitSortKinds(), org::kUnitColName, true);
    EXPECT_EQ(names(), "B a 中 ");
    lists::SortRows(rows, org::UnitSortKinds(), org::kUnitColName, false);
    EXPECT_EQ(names(), "中 a B ");
    lists::SortRows(rows, org::UnitSortKinds(), org::kUnitColId, true);
    EXPECT_EQ(rows.front().id, 8);  // 8 < 9 < 10, not "10" < "8"
    EXPECT_EQ(rows.back().id, 10);

    // Only group 2 records. A descending sort on the recording column compares its flag number, so
    // 2 comes first.
    GroupCache groups;
    for (int g = 1; g <= 3; ++g) {
        auto r = std::make_unique<GroupRecord>();
        r->id = g;
        r->recording = g == 2;
        groups.TryInsert(std::move(r));
    }
    std::vector<lists::Row> groupRows = org::GroupRows(groups, users, true);
    lists::SortRows(groupRows, org::GroupSortKinds(), org::kGroupColRecording, false);
    EXPECT_EQ(groupRows.front().id, 2);
    // Every column of the service device list has SortKind::None.
    EXPECT_EQ(org::SvrDeviceSortKinds(),
              std::vector<lists::SortKind>(org::kSvrColumnCount, lists::SortKind::None));
}

// The finders return the index of the first matching row, or -1 when none matches.
TEST(OrgRows, FindByNameOrExactId) {
    std::vector<lists::Row> rows;
    const std::vector<std::pair<int, const char*>> records = {
        {120, "Alpha"}, {12, "beta"}, {3, "Beta 2"}};
    for (const auto& [id, name] : records)
        rows.push_back(lists::Row{id, {std::to_string(id), name, "", "", ""}, {}, false});
    // ById needs the whole id text to match: "12" skips "120" at index 0, and "1" matches no row.
    EXPECT_EQ(org::FindUnit(rows, "12", org::FindMode::ById), 1);
    EXPECT_EQ(org::FindGroup(rows, "12", org::FindMode::ById), 1);
    // ByName matches a substring and is case-sensitive. "Be" skips "beta" and finds "Beta 2",
    // while "ta" finds "beta" first because "Alpha" lacks it.
    EXPECT_EQ(org::FindUnit(rows, "Be", org::FindMode::ByName), 2);  // case-sensitive
    EXPECT_EQ(org::FindGroup(rows, "ta", org::FindMode::ByName), 1);
    EXPECT_EQ(org::FindUnit(rows, "1", org::FindMode::ById), -1);
}

// Exports keep the rows' order (4 before 2). A unit row gives name and remark; a group row gives
// name, recording text and remark. Ids and owners are dropped.
TEST(OrgRows, ExportTablesFollowTheListRows) {
    const std::vector<lists::Row> units = {{4, {"4", "U4", "east3", "r4"}, {}, false},
                                           {2, {"2", "U2", "east3", ""}, {}, false}};
    EXPECT_EQ(org::UnitExportTable(units), (std::vector<org::ExportRow>{{"U4", "r4"}, {"U2", ""}}));
    const std::vector<lists::Row> groups = {{1, {"1", "G1", "east3", "Open", "rm"}, {}, false}};
    EXPECT_EQ(org::GroupExportTable(groups), (std::vector<org::ExportRow>{{"G1", "Open", "rm"}}));
}

// Accounts are inserted out of id order, with two named "B" and one of each other level, to test
// filtering, byte order and ties at once.
TEST(OrgRows, OwnerListsSortedByGbkBytes) {
    UserCache users;
    const struct {
        int id, level;
        const char* name;
    } accounts[] = {{1, 1, "boss"}, {5, 3, "张三"}, {3, 3, "b"},
                    {4, 3, "B"},    {2, 3, "B"},    {6, 4, "a4"}};
    for (const auto& a : accounts) {
        auto r = std::make_unique<AccountRecord>();
        r->id = a.id;
        r->level = a.level;
        r->name = G(a.name);
        users.TryInsert(std::move(r));
    }
    std::vector<int> ids;
    for (const org::OwnerChoice& o : org::Level3Owners(users)) ids.push_back(o.id);
    // Only level-3 accounts appear. The two named "B" come out 2 before 4, then "b", then the
    // Chinese name.
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 3, 5}));
    ids.clear();
    for (const org::OwnerChoice& o : org::AllOwners(users)) ids.push_back(o.id);
    // Every level appears. "a4" sits between the capitals and "b", and "b" precedes "boss" as its
    // prefix.
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 6, 3, 1, 5}));
}

// The delete questions follow the global UI language set by SetChineseUi. Each expected text,
// spacing and case included, is exact.
TEST(OrgRules, DeleteQuestionsAndCommandRefusals) {
    SetChineseUi(false);
    EXPECT_EQ(
        org::UnitDeleteQuestion(G("保安部")),
        "Make sure you want to delete this unit:保安部? \n this operation is not recoverable!");
    EXPECT_EQ(org::GroupDeleteQuestion("G1"),
              "Make sure you want to delete groups:G1?\nThis operation is not recoverable!");
    EXPECT_EQ(org::SvrDeviceDeleteQuestion("S"),
              "Make sure you want to delete device:S?\nThis operation is not recoverable!");
    SetChineseUi(true);
    EXPECT_EQ(org::UnitDeleteQuestion(G("保安部")), "确定要删除单位:保安部？\n此操作不可恢复！");
    EXPECT_EQ(org::GroupDeleteQuestion("G1"), "确定要删除分组:G1？\n此操作不可恢复！");
    EXPECT_EQ(org::SvrDeviceDeleteQuestion("S"), "确定要删除设备:S？\n此操作不可恢复！");
    // Set back to English so the global language does not carry into tests that run later.
    SetChineseUi(false);

    // The first argument is the login state and is checked before the selection. With (false,
    // true) the refusal is still "not logged in", and only (true, true) passes.
    const std::string notLoggedIn = "Error/错误|You're not logged in yet|你还没有登录";
    const struct {
        std::optional<Refusal> refusal;
        std::string said;
    } cases[] = {
        {org::CheckUnitAdd(false), notLoggedIn},
        {org::CheckUnitAdd(true), "ok"},
        {org::CheckUnitModify(false, false), notLoggedIn},
        {org::CheckUnitModify(true, false),
         "Operation hints/操作提示|Please select the units you want to "
         "modify|请选中你要修改的单位"},
        {org::CheckUnitDelete(true, false),
         "Operation hints/操作提示|Please select the units you want to "
         "delete|请选中你要删除的单位"},
        {org::CheckGroupModify(true, false),
         "Operation hints/操作提示|Please select the group you want to "
         "modify|请选中你要修改的分组"},
        {org::CheckGroupDelete(true, false),
         "Operation hints/操作提示|Please select the group you want to "
         "delete|请选中你要删除的分组"},
        {org::CheckRecording(true, false),
         "Operation hints/操作提示|Please select the group you want to set the recording|"
         "请选中你要设置录音的分组"},
        {org::CheckRecording(false, true), notLoggedIn},
        {org::CheckSvrDeviceModify(true, false),
         "Operation hints/操作提示|Please select the device to modify|请选中你要修改的设备"},
        {org::CheckSvrDeviceDelete(true, false),
         "Operation hints/操作提示|Please select the device to delete|请选中你要删除的设备"},
        {org::CheckSvrDeviceDelete(true, true), "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(Said(c.refusal), c.said);
    // Of the levels tried, only level 1 may set recording.
    EXPECT_TRUE(org::MaySetRecording(kLevel1));
    for (int level : {kLevel2, kLevel3, kSuperUser}) EXPECT_FALSE(org::MaySetRecording(level));
}

}  // namespace
