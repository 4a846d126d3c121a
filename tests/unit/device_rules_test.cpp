// The device page's rules without a widget: columns and row texts, filters and the service
// period against a fixed date, sort keys, find, and every check of the edit dialog's OK.

#include <gtest/gtest.h>

#include "core/devices/device_changes.h"
#include "core/devices/device_filters.h"
#include "core/devices/device_form_rules.h"
#include "core/devices/device_rules.h"
#include "tests/support/device_data.h"

namespace {

using namespace devices;
using testing_support::AddAccount;
using testing_support::AddDevice;
using testing_support::AddGroup;
using testing_support::AddUnit;
using testing_support::CachedDevice;
using testing_support::MakeDevice;

// Test literals are UTF-8 source text, but the rules under test store, compare and measure GBK
// bytes. Every Chinese expectation therefore goes through this conversion before it is compared.
std::string Gbk(const char* utf8) {
    return platform::utf8ToGbk(utf8);
}

// Reduces rows to their ids, in row order, so that list order and sort order can be compared as
// one vector.
std::vector<int> Ids(const std::vector<lists::Row>& rows) {
    std::vector<int> ids;
    for (const lists::Row& r : rows) ids.push_back(r.id);
    return ids;
}

// Each column index must give one header pair, one width and one sort kind. The table is in column
// order, so its position c is also the column index passed to each accessor.
TEST(DeviceColumns, HeadersWidthsAndSortRules) {
    const struct {
        const char* english;
        const char* chinese;
        int width;
        lists::SortKind sort;
    } expected[] = {
        {"Device name", "设备名称", 100, lists::SortKind::Text},
        {"Device ID", "设备序号", 80, lists::SortKind::Text},
        {"Inner name", "内部名称", 100, lists::SortKind::Text},
        {"SIM Number", "SIM卡号", 100, lists::SortKind::Text},
        {"Device type", "设备类型", 80, lists::SortKind::Number},
        {"Own user", "所属用户", 100, lists::SortKind::Text},
        {"Own unit", "所属单位", 100, lists::SortKind::Text},
        {"Own group", "所属分组", 100, lists::SortKind::Text},
        {"Registration date", "注册日期", 150, lists::SortKind::Text},
        {"Renewal date", "续费日期", 80, lists::SortKind::Text},
        {"Service expiration", "服务到期", 80, lists::SortKind::Text},
        {"Point call function", "点呼功能", 80, lists::SortKind::None},
        {"remark", "备注", 300, lists::SortKind::None},
    };
    // ASSERT rather than EXPECT: if the counts differed, the loop would read expected[c] past the
    // end of the table.
    ASSERT_EQ(std::size(expected), static_cast<std::size_t>(kDeviceColumnCount));
    const auto kinds = DeviceSortKinds();
    for (int c = 0; c < kDeviceColumnCount; ++c) {
        // Tags each failure with the column index, because the loop otherwise reports every column
        // at the same place.
        SCOPED_TRACE(c);
        EXPECT_STREQ(DeviceColumnHeader(c).english, expected[c].english);
        EXPECT_STREQ(DeviceColumnHeader(c).chinese, expected[c].chinese);
        EXPECT_EQ(DeviceColumnWidth(c), expected[c].width);
        EXPECT_EQ(kinds[static_cast<std::size_t>(c)], expected[c].sort);
    }
}

// The type name is found by position in the type list: type 2 gives the second name. The
// point-call text is chosen by the language flag. Both cases where no position matches, past the
// end and zero, must give an empty text rather than fail.
TEST(DeviceRows, TextsOfEveryColumnTypeByPositionPointCallByLanguage) {
    ClientData data;
    // Two names only, at positions 1 and 2. This is what makes type 3 below fall outside the list.
    testing_support::SetTypes(data, {"T320 手持机", "V560 车载台"});
    CachedDevice s = CachedDevice(7, "保安 01", "86100001")
                         .Type(2)
                         .Owner(30)
                         .Unit(100)
                         .Group(200)
                         .Expiry("2027-03-31")
                         .PointCall(1)
                         .Sim("13912345678")
                         .Inner("内 1")
                         .Remark("备注 r")
                         .Names("east3", "保安部", "调度组")
                         .Dates("2025-06-01", "2026-01-15");
    const auto d = MakeDevice(s);
    // The third argument true selects the Chinese texts, here for point call 1 ("开启").
    const lists::Row row = DeviceRow(*d, data.deviceTypes, true);
    EXPECT_EQ(row.id, 7);
    // Texts follow the header table's column order. ASCII fields such as the serial, SIM, owner
    // name and the three dates are expected byte for byte, without conversion.
    const std::vector<std::string> texts = {
        Gbk("保安 01"), "86100001",    Gbk("内 1"),   "13912345678", Gbk("V560 车载台"),
        "east3",        Gbk("保安部"), Gbk("调度组"), "2025-06-01",  "2026-01-15",
        "2027-03-31",   Gbk("开启"),   Gbk("备注 r")};
    EXPECT_EQ(row.texts, texts);
    // Besides its name text, the type column keeps the numeric type id, 2. The Number sort kind of
    // that column reads this id.
    EXPECT_EQ(row.Number(kColType), 2);

    // Point call 0 must give the "off" text in both languages.
    s.pointCall = 0;
    s.type = 3;  // only two types: no name rather than a failure
    const auto off = MakeDevice(s);
    // false selects English, so point call 0 reads "Close".
    const lists::Row english = DeviceRow(*off, data.deviceTypes, false);
    EXPECT_EQ(english.Text(kColType), "");
    EXPECT_EQ(english.Text(kColPointCall), "Close");
    EXPECT_EQ(DeviceRow(*off, data.deviceTypes, true).Text(kColPointCall), Gbk("关闭"));
    // Type 0 also gives no name: positions count from 1, so 0 matches nothing, just as 3 does past
    // the end.
    s.type = 0;
    EXPECT_EQ(DeviceRow(*MakeDevice(s), data.deviceTypes, false).Text(kColType), "");
}

// Four devices of two owners, their units and groups.
class DeviceListData : public ::testing::Test {
protected:
    // Accounts 20 (level 2) and 40 (level 4) sit beside the two level-3 owners so that level
    // filtering shows. Devices go in as 4, 1, 3, 2, so the listing test proves that rows are
    // ordered by id and not by insertion. Device 2 is the only name with a capital D and the only
    // serial with a colon; the find and sort cases rely on both.
    void SetUp() override {
        testing_support::SetTypes(data, {"A", "B", "C"});
        AddAccount(data, 30, "east3", kLevel3);
        AddAccount(data, 31, "east3b", kLevel3);
        AddAccount(data, 20, "east2", kLevel2);
        AddAccount(data, 40, "east4", kLevel4);
        AddUnit(data, 100, "保安部", 30);
        AddUnit(data, 101, "工程部", 30);
        AddUnit(data, 110, "车队", 31);
        AddGroup(data, 200, "调度组", 30);
        AddGroup(data, 210, "Fleet", 31);
        AddDevice(data,
                  CachedDevice(4, "dev four", "86100004").Type(1).Owner(31).Unit(110).Group(210));
        AddDevice(data,
                  CachedDevice(1, "dev one", "86100001").Type(3).Owner(30).Unit(100).Group(200));
        AddDevice(data,
                  CachedDevice(3, "甲 three", "86100003").Type(2).Owner(30).Unit(101).Group(200));
        AddDevice(data,
                  CachedDevice(2, "Dev two", "ABC:0002").Type(1).Owner(31).Unit(110).Group(210));
    }
    // Builds English rows, keeping only devices the predicate accepts. A default-constructed
    // DeviceTest keeps every device, as RowsComeInIdOrder shows.
    std::vector<int> Listed(const DeviceTest& keep) const {
        return Ids(DeviceRows(data.devices, data.deviceTypes, false, keep));
    }
    ClientData data;
};

TEST_F(DeviceListData, RowsComeInIdOrder) {
    // Inserted as 4, 1, 3, 2, listed as 1, 2, 3, 4.
    EXPECT_EQ(Listed({}), (std::vector<int>{1, 2, 3, 4}));
}

// Id 0 means "all" for any filter kind. A negative id matches nothing. An id that no device
// carries, 99, also gives an empty list rather than every device.
TEST_F(DeviceListData, FiltersByOwnerUnitGroupWithZeroForAllAndNegativeForNone) {
    const struct {
        FilterKind kind;
        int id;
        std::vector<int> listed;
    } cases[] = {
        {FilterKind::User, 30, {1, 3}},      {FilterKind::User, 31, {2, 4}},
        {FilterKind::Unit, 101, {3}},        {FilterKind::Group, 210, {2, 4}},
        {FilterKind::Unit, 0, {1, 2, 3, 4}}, {FilterKind::Group, -1, {}},
        {FilterKind::User, 99, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Owner 30 holds devices 1 and 3, unit 101 only device 3, and group 210 devices 2 and 4.
        EXPECT_EQ(Listed([&](const DeviceRecord& d) { return MatchesFilter(d, c.kind, c.id); }),
                  c.listed);
    }
}

TEST_F(DeviceListData, FilterEntriesLevel3OwnersAndNarrowedUnitsAndGroupsByGbkName) {
    // Only level-3 accounts become user filter entries: east2 (level 2) and east4 (level 4) are
    // left out.
    EXPECT_EQ(UserFilterEntries(data.users), (std::vector<Choice>{{30, "east3"}, {31, "east3b"}}));
    // GBK byte order: 保 (B1A3) before 车 (B3B5) before 工 (B9A4).
    EXPECT_EQ(
        UnitFilterEntries(data.units),
        (std::vector<Choice>{{100, Gbk("保安部")}, {110, Gbk("车队")}, {101, Gbk("工程部")}}));
    // The second argument narrows to units of owner 30, so unit 110, owned by 31, drops out. The
    // GBK name order still holds within the narrowed list.
    EXPECT_EQ(UnitFilterEntries(data.units, 30),
              (std::vector<Choice>{{100, Gbk("保安部")}, {101, Gbk("工程部")}}));
    EXPECT_EQ(GroupFilterEntries(data.groups, 31), (std::vector<Choice>{{210, "Fleet"}}));
    // Account 40 owns no group, so the narrowed list is empty rather than falling back to all
    // groups.
    EXPECT_TRUE(GroupFilterEntries(data.groups, 40).empty());
}

// "dev" finds devices 1 and 4 but not "Dev two", so case counts. "000" occurs in all four serials,
// including "ABC:0002". The mode decides the field: "dev" by serial finds nothing.
TEST_F(DeviceListData, FindIsACaseSensitiveSubstringOfNameOrSerial) {
    const struct {
        const char* utf8;
        FindMode mode;
        std::vector<int> found;
    } cases[] = {
        {"dev", FindMode::ByName, {1, 4}}, {"Dev", FindMode::ByName, {2}},
        {"甲", FindMode::ByName, {3}},     {"000", FindMode::BySerial, {1, 2, 3, 4}},
        {":00", FindMode::BySerial, {2}},  {"dev", FindMode::BySerial, {}},
        {"nothing", FindMode::ByName, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        // The search text is converted first, because names are held in GBK; "甲" only matches as
        // GBK bytes.
        const std::string text = Gbk(c.utf8);
        EXPECT_EQ(Listed([&](const DeviceRecord& d) { return MatchesFind(d, text, c.mode); }),
                  c.found);
    }
}

TEST_F(DeviceListData, TypeColumnSortsByTypeIdStablyAndTextsByGbkBytes) {
    // Rows built with types A, B, C are replaced right away; only the rebuild under the reordered
    // names matters.
    std::vector<lists::Row> rows = DeviceRows(data.devices, data.deviceTypes, false);
    // Type names would give another order than the ids 3, 1, 2, 1.
    testing_support::SetTypes(data, {"zeta", "alpha", "beta"});
    rows = DeviceRows(data.devices, data.deviceTypes, false);
    // Rows are in id order 1 to 4 with types 3, 1, 2, 1. An ascending stable sort by type id puts
    // type 1 first, with 2 before 4 as they came, then 3 (type 2), then 1 (type 3). Sorting by
    // names (zeta=1, alpha=2, beta=3) would give 3, 1, 2, 4 instead.
    lists::SortRows(rows, DeviceSortKinds(), kColType, true);
    EXPECT_EQ(Ids(rows), (std::vector<int>{2, 4, 3, 1}));  // 2 and 4 keep their order
    // Descending reverses the groups, 1 then 3 then the type-1 pair. Within the pair, 2 still
    // comes before 4, the order they had in the input 2, 4, 3, 1.
    lists::SortRows(rows, DeviceSortKinds(), kColType, false);
    EXPECT_EQ(Ids(rows), (std::vector<int>{1, 3, 2, 4}));
    // Byte order: 'D' (0x44) before 'd' (0x64). Then "dev four" before "dev one", because 'f' <
    // 'o'.
    lists::SortRows(rows, DeviceSortKinds(), kColName, true);
    // Upper case before lower, Chinese (GBK lead bytes above 0x80) last.
    EXPECT_EQ(Ids(rows), (std::vector<int>{2, 4, 1, 3}));
    const std::vector<int> before = Ids(rows);
    // The remark column has SortKind None, so sorting on it must leave the previous order
    // untouched.
    lists::SortRows(rows, DeviceSortKinds(), kColRemark, true);
    EXPECT_EQ(Ids(rows), before);
}

// "-" and "/" are accepted, but not mixed. Month and day may have one or two digits, but not
// three. The year must have four digits. Surrounding blanks and a valid trailing time are allowed.
// Any other trailing text, an hour past 23, or day-first order fails. 2028-02-29 is read (leap
// year); 2027-02-29 is not.
TEST(ServicePeriod, DatesReadWithoutALocale) {
    const struct {
        const char* text;
        std::optional<Date> date;
    } cases[] = {
        {"2027-01-15", Date{2027, 1, 15}},
        {"2027/1/5", Date{2027, 1, 5}},
        {"2027-1-05", Date{2027, 1, 5}},
        {" 2028-02-29 ", Date{2028, 2, 29}},
        {"2027-03-31 23:59:59", Date{2027, 3, 31}},
        {"2027-03-31 8:05", Date{2027, 3, 31}},
        {"", std::nullopt},
        {"never", std::nullopt},
        {"2027-02-29", std::nullopt},
        {"2027-13-01", std::nullopt},
        {"2027-00-10", std::nullopt},
        {"27-01-15", std::nullopt},
        {"2027-01/15", std::nullopt},
        {"2027-001-15", std::nullopt},
        {"2027-01-15x", std::nullopt},
        {"2027-01-15 25:00", std::nullopt},
        {"15.01.2027", std::nullopt},
    };
    // The streamed text names the failing input, because the loop has no SCOPED_TRACE.
    for (const auto& c : cases) EXPECT_EQ(ReadDate(c.text), c.date) << c.text;
}

// Months left are (expiry year − today's year) × 12 + (expiry month − today's month); the day is
// ignored. Entry n lists a device whose months left are below n, so entry 0 means expired.
// Example: 2027-01 against 2026-12 gives 12 + (1 − 12) = 1, which is listed under entry 2 but not
// entry 1.
TEST(ServicePeriod, MonthsLeftAgainstAFixedDate) {
    const Date march15{2026, 3, 15};
    const Date december20{2026, 12, 20};
    const Date january5{2027, 1, 5};
    const struct {
        const char* expiry;
        Date today;
        int monthsLeft;
        bool expired;    // entry 0
        bool withinOne;  // entry 1
        bool withinTwo;  // entry 2
    } cases[] = {
        {"2026-03-31", march15, 0, false, true, true},  // this month's end
        {"2026-03-01", march15, 0, false, true, true},  // the day plays no part
        {"2026-02-28", march15, -1, true, true, true},  // last month
        {"2026-04-01", march15, 1, false, false, true},
        {"2027-01-10", december20, 1, false, false, true},  // December to January
        {"2026-12-31", january5, -1, true, true, true},
        {"2026-12-31", december20, 0, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiry);
        EXPECT_EQ(MonthsLeft(c.expiry, c.today), c.monthsLeft);
        // A device with only an id and this expiry, so that nothing but the expiry text decides
        // the period.
        const auto d = MakeDevice(CachedDevice(1).Expiry(c.expiry));
        EXPECT_EQ(WithinPeriod(*d, 0, c.today), c.expired);
        EXPECT_EQ(WithinPeriod(*d, 1, c.today), c.withinOne);
        EXPECT_EQ(WithinPeriod(*d, 2, c.today), c.withinTwo);
    }
    // Empty or unreadable: year and month -1, listed under every entry.
    for (const char* unreadable : {"", "2026-02-30", "soon"})
        for (int n = 0; n < kPeriodEntryCount; ++n)
            EXPECT_TRUE(WithinPeriod(*MakeDevice(CachedDevice(1).Expiry(unreadable)), n, march15));
    // Year and month −1 against March 2026: (−1 − 2026) × 12 + (−1 − 3) = −24328. That is below
    // every entry's bound.
    EXPECT_EQ(MonthsLeft("", march15), (-1 - 2026) * 12 - 1 - 3);
}

TEST(ServicePeriod, EntryTexts) {
    // Entry 0 has its own fixed text. Later entries put their number into the text, as 1 and 6
    // show.
    EXPECT_EQ(PeriodEntryText(0, false), "Expired device");
    EXPECT_EQ(PeriodEntryText(0, true), "过期设备");
    EXPECT_EQ(PeriodEntryText(1, false), "Due within 1 months");
    EXPECT_EQ(PeriodEntryText(6, true), "6个月以内到期");
}

// Registration is today, and paid service runs to the last day of today's month. 2028 is a leap
// year (29). 2100 is divisible by 100 but not by 400, so February has 28 days. On a month's last
// day both dates are equal.
TEST(DeviceDates, AnAddIsRegisteredTodayAndPaidToTheMonthsEnd) {
    const struct {
        Date today;
        const char* registration;
        const char* expiry;
    } cases[] = {
        {{2026, 1, 31}, "2026-01-31", "2026-01-31"}, {{2026, 1, 1}, "2026-01-01", "2026-01-31"},
        {{2028, 2, 10}, "2028-02-10", "2028-02-29"}, {{2100, 2, 1}, "2100-02-01", "2100-02-28"},
        {{2026, 4, 30}, "2026-04-30", "2026-04-30"},
    };
    for (const auto& c : cases) {
        const AddDates d = DatesOfAdd(c.today);
        EXPECT_EQ(d.registration, c.registration);
        EXPECT_EQ(d.serviceExpiry, c.expiry);
    }
}

// Only ASCII a–z are raised. The lead byte 0x81 takes the next byte as its trail, so that 'a' is
// skipped and only the following 'b' becomes 'B'.
TEST(DeviceForm, TypedSerialIsUpperCasedAndSimTakesDigits) {
    EXPECT_EQ(UpperSerial("abcdef:09"), "ABCDEF:09");
    EXPECT_EQ(UpperSerial("g"), "G");
    // A GBK character whose trail byte is 'a' stays as it is.
    EXPECT_EQ(UpperSerial("\x81"
                          "a"
                          "b"),
              "\x81"
              "a"
              "B");
    EXPECT_TRUE(DigitsOnly("0123456789"));
    // An empty SIM text counts as digits only; blanks and '+' do not.
    EXPECT_TRUE(DigitsOnly(""));
    EXPECT_FALSE(DigitsOnly("138 0000"));
    EXPECT_FALSE(DigitsOnly("+86"));
}

// A valid form against a cache holding "taken" devices; each case changes one thing.
class DeviceOk : public ::testing::Test {
protected:
    // Device 1 holds the name "taken name" and serial "555555"; device 2 holds "second" and
    // "666666". The cases reuse these as taken values.
    void SetUp() override {
        AddDevice(data, CachedDevice(1, "taken name", "555555"));
        AddDevice(data, CachedDevice(2, "second", "666666"));
    }
    // Fields in order: name, serial, SIM, inner name, remark, then type 1, owner 30, unit 100 and
    // group 200. The form passes every check, as the last line of EveryCheckInOrderWithItsMessage
    // confirms.
    static DeviceForm Valid() {
        return {"new device", "86100001", "13800000000", "inner", "remark", 1, 30, 100, 200};
    }
    // The form is taken by value, so the trimming that CheckOk does on success never reaches the
    // caller's copy. The default FormMode is an add.
    std::optional<Refusal> Check(DeviceForm form, const FormMode& mode = {}) {
        return CheckOk(form, mode, data.devices);
    }
    // Maps "no refusal" to −1, so the expectation tables can mark passing forms with −1.
    static int Id(const std::optional<Refusal>& r) { return r ? r->id : -1; }
    ClientData data;
};

// Cases are in check order. From "serial and name taken" on, most changes also break a later check
// (a taken name, a quote in the next field, a zero id), so the expected id proves the earlier
// check is reported first. nullptr skips the message comparison on repeats. Only the illegal
// serial uses the error title.
TEST_F(DeviceOk, EveryCheckInOrderWithItsMessage) {
    const struct {
        const char* what;
        void (*change)(DeviceForm&);
        int id;
        const char* english;
        const char* chinese;
        bool errorTitle;
    } cases[] = {
        {"name of 3 bytes", [](DeviceForm& f) { f.name = "abc"; }, 20019,
         "Please control the device name within 4 characters and 20 characters or less",
         "设备名称请控制在4个字母以上20个汉字以内", false},
        {"name of blanks", [](DeviceForm& f) { f.name = "  ab  "; }, 20019, nullptr, nullptr,
         false},
        {"serial of 5", [](DeviceForm& f) { f.serial = "12345"; }, 20020,
         "Please control the device serial number within 6 ~ 20 alphanumeric characters",
         "设备序号请控制在6~20个数字/字母以内", false},
        {"serial of 21", [](DeviceForm& f) { f.serial = std::string(21, '1'); }, 20020, nullptr,
         nullptr, false},
        {"serial with G", [](DeviceForm& f) { f.serial = "ABCDEFG"; }, 20006,
         "Device ID is not legal", "设备序号不合法", true},
        {"serial lower case", [](DeviceForm& f) { f.serial = "abcdef"; }, 20006, nullptr, nullptr,
         true},
        {"serial taken", [](DeviceForm& f) { f.serial = "555555"; }, 20021,
         "Device serial number already exists", "设备序号已经存在", false},
        {"serial and name taken",
         [](DeviceForm& f) {
             f.serial = "555555";
             f.name = "second";
         },
         20021, nullptr, nullptr, false},
        {"name taken", [](DeviceForm& f) { f.name = "taken name"; }, 20022,
         "The device name already exists", "设备名称已经存在", false},
        {"sim of 31", [](DeviceForm& f) { f.sim = std::string(31, '1'); }, 20024,
         "Please control the SIM card number within 30 digits", "SIM卡号请控制在30个数字以内",
         false},
        {"inner of 41", [](DeviceForm& f) { f.innerName = std::string(41, 'i'); }, 20025,
         "Please control the internal number within 20 Chinese characters",
         "内部编号请控制在20个汉字以内", false},
        {"remark of 101", [](DeviceForm& f) { f.remark = std::string(101, 'r'); }, 20026,
         "Remarks should be controlled within 50 Chinese characters", "备注请控制在50个汉字以内",
         false},
        {"quote in name",
         [](DeviceForm& f) {
             f.name = "it's mine";
             f.innerName = "'";
         },
         20027, "Device name can not have single quotes", "设备名称中不能有单引号", false},
        {"quote in inner name",
         [](DeviceForm& f) {
             f.innerName = "o'k";
             f.remark = "'";
         },
         20028, "No single quotation marks can be used in internal numbers",
         "内部编号中不能有单引号", false},
        {"quote in remark",
         [](DeviceForm& f) {
             f.remark = "'";
             f.type = 0;
         },
         20029, "Remarks can not have single quotes", "备注中不能有单引号", false},
        {"no type",
         [](DeviceForm& f) {
             f.type = 0;
             f.owner = 0;
         },
         20030, "Device Choose a type", "设备选择一个类型", false},
        {"no owner",
         [](DeviceForm& f) {
             f.owner = 0;
             f.unit = 0;
         },
         20031, "The device must be subordinate to a user", "设备必须下属一个用户", false},
        {"no unit",
         [](DeviceForm& f) {
             f.unit = 0;
             f.group = 0;
         },
         20032, "The device must be subordinate to a unit", "设备必须下属一个单位", false},
        {"no group", [](DeviceForm& f) { f.group = 0; }, 20033,
         "The device must be subordinate to a group", "设备必须下属一个分组", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceForm form = Valid();
        c.change(form);
        // Checks 6 to 8 lie behind the edit boxes' own limits; they still run in order.
        const auto r = CheckFields(form, {}, data.devices);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->id, c.id);
        if (c.english) {
            EXPECT_STREQ(r->message.english, c.english);
            EXPECT_STREQ(r->message.chinese, c.chinese);
        }
        // Every refusal except the illegal serial carries the tip title.
        EXPECT_TRUE(r->title == (c.errorTitle ? kTitleError : kTitleTip));
    }
    // The unchanged form passes every check.
    EXPECT_FALSE(Check(Valid()).has_value());
}

// "中文" is 4 GBK bytes and meets the 4-byte minimum; "中" is 2 and is refused. The upper bounds also
// count bytes: 30 letters, or 15 Chinese characters, pass. Blanks are trimmed before counting, so
// "  abcd  " counts 4.
TEST_F(DeviceOk, LengthsAreGbkBytes) {
    const struct {
        std::string name;
        std::string serial;
        int id;  // -1: passes
    } cases[] = {
        {Gbk("中文"), "123456", -1},  // two Chinese characters: 4 bytes
        {Gbk("中"), "123456", 20019},
        {"abcd", std::string(20, 'A'), -1},
        {std::string(30, 'n'), "1234567", -1},
        {Gbk("设备名称十五个汉字一二三四五六"), "123456", -1},  // 30 bytes
        {"  abcd  ", "  123456  ", -1},                         // trimmed
    };
    for (const auto& c : cases) {
        DeviceForm form = Valid();
        form.name = c.name;
        form.serial = c.serial;
        EXPECT_EQ(Id(Check(form)), c.id) << c.name << " " << c.serial;
    }
}

// Printable ASCII from 0x20 to 0x7e is appended to "12345" to make six characters. The legal range
// '0' to 'F' includes ":;<=>?@" as well as digits and A–F. A blank is trimmed away, leaving five
// characters, so it meets the length check (20020) instead of the character check.
TEST_F(DeviceOk, SerialCharactersFromZeroToCapitalF) {
    for (char c = 0x20; c < 0x7f; ++c) {
        DeviceForm form = Valid();
        form.serial = std::string("12345") + c;
        const bool legal = c >= '0' && c <= 'F';
        EXPECT_EQ(Id(Check(form)), legal ? -1 : (c == ' ' ? 20020 : 20006)) << c;
    }
    DeviceForm typed = Valid();
    // The typed "12abcdef:@" becomes "12ABCDEF:@", which is all within range. "12345g" becomes
    // "12345G", and G lies past F.
    typed.serial = UpperSerial("12abcdef:@");
    EXPECT_FALSE(Check(typed).has_value());
    typed.serial = UpperSerial("12345g");
    EXPECT_EQ(Id(Check(typed)), 20006);
}

// CheckOk refuses over-long input with edit-limit messages before any field check. In the serial
// case, the name "x" would fail 20019, yet the limit message for the serial is what comes back.
TEST_F(DeviceOk, OverLongInputIsRefusedFirst) {
    const struct {
        void (*change)(DeviceForm&);
        const char* english;
    } cases[] = {
        {[](DeviceForm& f) { f.name = std::string(31, 'n'); },
         "Please enter no more than 30 bytes in \"Device name\" (a Chinese character counts 2)"},
        {[](DeviceForm& f) {
             f.serial = std::string(31, '1');
             f.name = "x";
         },
         "Please enter no more than 30 bytes in \"Device SN\""},
        {[](DeviceForm& f) { f.sim = std::string(31, '1'); },
         "Please enter no more than 30 digits in \"SIM Number\""},
        {[](DeviceForm& f) { f.innerName = std::string(41, 'i'); },
         "Please enter no more than 40 bytes in \"Inner number\" (a Chinese character counts 2)"},
        {[](DeviceForm& f) { f.remark = std::string(101, 'r'); },
         "Please enter no more than 100 bytes in \"Remark\" (a Chinese character counts 2)"},
    };
    for (const auto& c : cases) {
        DeviceForm form = Valid();
        c.change(form);
        const auto r = Check(form);
        ASSERT_TRUE(r.has_value());
        EXPECT_STREQ(r->message.english, c.english);
    }
    // 16 Chinese characters are 32 GBK bytes, over the 30-byte limit, even though 16 is well under
    // 30 characters.
    DeviceForm sixteen = Valid();
    sixteen.name = Gbk("一二三四五六七八九十一二三四五六");  // 16 characters: 32 bytes
    EXPECT_TRUE(CheckEditLimits(sixteen).has_value());
}

TEST_F(DeviceOk, ModifyLooksUpOnlyWhatChangedAndGuardsTheSerialByLevel) {
    // A modify of the device whose serial is "555555" and name "taken name", edited by a level-3
    // account.
    FormMode mode{true, "555555", "taken name", kLevel3};
    DeviceForm form = Valid();
    form.serial = "555555";
    form.name = "taken name";
    form.remark = "only the remark changed";
    // Serial and name equal the originals, so neither is looked up in the cache, and the device's
    // own entry does not count as taken.
    EXPECT_FALSE(Check(form, mode).has_value());
    form.name = "second";
    // A changed name is looked up; "second" belongs to device 2.
    EXPECT_EQ(Id(Check(form, mode)), 20022);

    const struct {
        int level;
        std::string serial;
        int id;
    } cases[] = {
        {kLevel1, "777777", -1},    {kLevel2, "777777", -1},       {kLevel3, "777777", 20023},
        {kLevel4, "777777", 20023}, {kSuperUser, "777777", 20023}, {kLevel1, "666666", 20021},
        {kLevel3, "555555", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        DeviceForm f = Valid();
        f.serial = c.serial;
        f.name = "taken name";
        // The mode is reused across cases: the original serial and name stay, only the level
        // changes.
        mode.ownLevel = c.level;
        const auto r = Check(f, mode);
        EXPECT_EQ(Id(r), c.id);
        if (c.id == 20023) {
            EXPECT_STREQ(r->message.english, "No permission to change device serial number");
            EXPECT_STREQ(r->message.chinese, "没有权限修改设备序号");
        }
    }
}

// On success, CheckOk writes trimmed name, serial, SIM and inner name back into the form it was
// given. A tab counts as a blank. " 138 " passes the digits check after trimming.
TEST_F(DeviceOk, SuccessTrimsWhatIsSent) {
    DeviceForm form{
        "  new device ", " 86100001\t", " 138 ", "  in  ", "  remark  ", 1, 30, 100, 200};
    ASSERT_FALSE(CheckOk(form, {}, data.devices).has_value());
    EXPECT_EQ(form.name, "new device");
    EXPECT_EQ(form.serial, "86100001");
    EXPECT_EQ(form.sim, "138");
    EXPECT_EQ(form.innerName, "in");
    EXPECT_EQ(form.remark, "  remark  ");  // the remark is not trimmed
    // The add request takes the owner from the form and both dates from DatesOfAdd. On January 31,
    // both dates are that day.
    const DeviceFields add = AddRequestFields(form, DatesOfAdd({2026, 1, 31}));
    EXPECT_EQ(add.owner, 30);
    EXPECT_EQ(add.registrationDate, "2026-01-31");
    EXPECT_EQ(add.serviceExpiry, "2026-01-31");
    // The modify request leaves the owner at 0, while the add request carries 30.
    EXPECT_EQ(ModifyRequestFields(form).owner, 0);
}

TEST(DeviceCommands, RefusalsOfAddAndModify) {
    // Not logged in refuses an add with the error title. When logged in, an add needs nothing
    // more.
    ASSERT_TRUE(CheckAdd(false).has_value());
    EXPECT_STREQ(CheckAdd(false)->message.english, "You are not logged in yet");
    EXPECT_TRUE(CheckAdd(false)->title == kTitleError);
    EXPECT_FALSE(CheckAdd(true).has_value());
    // Modify has its own not-logged-in message, and with no selected device, a refusal under the
    // hints title.
    EXPECT_STREQ(CheckModify(false, true)->message.english, "You're not logged in yet");
    EXPECT_STREQ(CheckModify(false, true)->message.chinese, "你还没有登录");
    const auto none = CheckModify(true, false);
    EXPECT_STREQ(none->message.english, "Please select the equipment you want to modify");
    EXPECT_STREQ(none->message.chinese, "请选中你要修改的设备");
    EXPECT_TRUE(none->title == kTitleHints);
    EXPECT_FALSE(CheckModify(true, true).has_value());
    // Of the levels tried, only level 3 keeps these buttons.
    EXPECT_TRUE(KeepsLevel3Buttons(kLevel3));
    for (int level : {kLevel1, kLevel2, kLevel4, kSuperUser})
        EXPECT_FALSE(KeepsLevel3Buttons(level));
}

TEST_F(DeviceListData, DialogChoicesTypesReversedOwnersLevel3UnitsByOwner) {
    const DialogChoices c = ChoicesFrom(data);
    // Types come in reverse of their list order 1, 2, 3. Owners are the same entries as the user
    // filter.
    EXPECT_EQ(c.types, (std::vector<Choice>{{3, "C"}, {2, "B"}, {1, "A"}}));
    EXPECT_EQ(c.owners, UserFilterEntries(data.users));
    EXPECT_EQ(c.UnitsOf(30), (std::vector<Choice>{{100, Gbk("保安部")}, {101, Gbk("工程部")}}));
    EXPECT_EQ(c.GroupsOf(31), (std::vector<Choice>{{210, "Fleet"}}));
    // An owner with no units, here one not cached, gives an empty list.
    EXPECT_TRUE(c.UnitsOf(99).empty());

    const std::vector<Choice> units = c.UnitsOf(30);
    // An id already in the list, or 0, leaves the list unchanged. Any other id is put in front.
    // With an empty name, its text is the id written in decimal.
    EXPECT_EQ(WithOwnEntry(units, 101, "x"), units);
    EXPECT_EQ(WithOwnEntry(units, 0, "x"), units);
    EXPECT_EQ(WithOwnEntry(units, 150, Gbk("旧部")).front(), (Choice{150, Gbk("旧部")}));
    EXPECT_EQ(WithOwnEntry({}, 7, "").front(), (Choice{7, "7"}));
}

// Events are collected, then resolved against a test for whether an id is shown (here ids below
// 5). Changes to shown rows merge into one update each. Changes to rows not shown are dropped.
// Adds go on top, latest first. An add for a shown id becomes an update. Delete followed by an add
// of a shown id gives both a removal and an insert on top. A delete cancels an earlier change of
// the same id.
TEST(DeviceChanges, ABurstDoesWhatItsEventsDoOneByOne) {
    using K = DeviceChange;
    const struct {
        const char* what;
        std::vector<std::pair<K, int>> events;
        ChangePlan plan;
    } cases[] = {
        {"changes of shown rows",
         {{K::PointCall, 1}, {K::Modified, 2}, {K::Renewed, 1}},
         {{}, {1, 2}, {}}},
        {"changes of rows not shown are ignored", {{K::Modified, 9}, {K::Deleted, 8}}, {}},
        {"adds: the latest on top", {{K::Added, 10}, {K::Added, 11}}, {{}, {}, {11, 10}}},
        {"an add for a shown id rewrites it", {{K::Added, 1}}, {{}, {1}, {}}},
        {"add then delete leaves nothing",
         {{K::Added, 10}, {K::Modified, 10}, {K::Deleted, 10}},
         {}},
        {"delete then add again goes on top", {{K::Deleted, 1}, {K::Added, 1}}, {{1}, {}, {1}}},
        {"a changed row that goes is only removed",
         {{K::Modified, 2}, {K::Deleted, 2}},
         {{2}, {}, {}}},
        {"deleted twice", {{K::Deleted, 1}, {K::Deleted, 1}}, {{1}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChangeBatch batch;
        for (const auto& [kind, id] : c.events) batch.Add(kind, id);
        // Ids 1 and 2 count as shown; 8 to 11 do not.
        const ChangePlan plan = batch.Resolve([](int id) { return id < 5; });
        EXPECT_EQ(plan.remove, c.plan.remove);
        EXPECT_EQ(plan.update, c.plan.update);
        EXPECT_EQ(plan.insertTop, c.plan.insertTop);
    }
    ChangeBatch burst;
    for (int id = 0; id < 10; ++id) burst.Add(K::Added, id);
    // TakeFront moves the first four events into a batch of their own and leaves six behind.
    const ChangeBatch front = burst.TakeFront(4);
    EXPECT_EQ(front.Size(), 4u);
    EXPECT_EQ(burst.Size(), 6u);
    // Nothing is shown, so all four adds go on top, the latest, 3, first.
    EXPECT_EQ(front.Resolve([](int) { return false; }).insertTop, (std::vector<int>{3, 2, 1, 0}));
}

}  // namespace
