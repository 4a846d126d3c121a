// The device CSV file byte for byte, and reading it back: files of this console, files
// of older consoles, texts with commas and quotes, short and blank rows.

#include <gtest/gtest.h>

#include "core/devices/device_csv.h"
#include "platform/gbk.h"
#include "tests/support/device_data.h"

namespace {

using devices::CsvRow;
using platform::utf8ToGbk;

TEST(DeviceCsv, HeaderIsTheFixedGbkLine) {
    const std::string& h = devices::CsvHeader();
    EXPECT_EQ(h.size(), 178u);
    EXPECT_EQ(platform::gbkToUtf8(h),
              "设备名称,设备序号,内部名称,SIM卡号,设备类型,注册日期,续费日期,服务到期,点呼功能,"
              "设备备注,所属用户,用户密码,用户类型,上级账户,用户备注,所属单位,单位备注,所属分组,"
              "录音状态,分组备注");
    // An empty list writes the header line alone; no byte-order mark.
    EXPECT_EQ(devices::WriteCsv({}), h + "\r\n");
}

TEST(DeviceCsv, LineIsQuotedCellsWithTabsJoinedByCommas) {
    std::string out;
    devices::AppendCsvLine(out, {"a", "b,c", "d\"e"});
    EXPECT_EQ(out, "\"a\"\t,\"b,c\"\t,\"d\"e\"\t\r\n");
}

TEST(DeviceCsv, SplitTable) {
    struct Case {
        const char* line;
        std::vector<std::string> cells;
    } cases[] = {
        {"\"a\"\t,\"b\"\t,\"c\"\t", {"a", "b", "c"}},
        // Commas and quotes inside a text survive.
        {"\"x,y\"\t,\"say \"hi\"\"\t,\"\"\t", {"x,y", "say \"hi\"", ""}},
        {"\"a\"\t,\"b\",\"c\"\t", {"a", "b\",\"c"}},
        // A file from elsewhere: split at commas, quotes removed, blanks trimmed.
        {"a, \"b\" ,c", {"a", "b", "c"}},
        {" \"a\"\t , \"b\"\t", {"a", "b"}},
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(devices::SplitCsvLine(c.line), c.cells) << c.line;
}

CsvRow Cells(const std::string& first) {
    CsvRow r(devices::kCsvCells, "v");
    r[0] = first;
    return r;
}

TEST(DeviceCsv, ReadSkipsBlankLinesAndReportsShortRows) {
    std::string file = devices::WriteCsv({Cells(utf8ToGbk("甲,\"乙\"")), Cells("two")});
    file += "\"only\"\t,\"three\"\t\r\n";
    file += "   \r\n\n";
    devices::AppendCsvLine(file, Cells("four"));
    file += "\r\n";
    const devices::CsvRead read = devices::ReadCsv(file);
    ASSERT_TRUE(read.headerOk);
    ASSERT_EQ(read.rows.size(), 3u);
    EXPECT_EQ(read.rows[0].cells, Cells(utf8ToGbk("甲,\"乙\"")));
    EXPECT_EQ(read.rows[1].cells[0], "two");
    EXPECT_EQ(read.rows[2].number, 7);
    EXPECT_EQ(read.rows[2].cells[0], "four");
    EXPECT_EQ(read.malformed, std::vector<int>{4});
}

TEST(DeviceCsv, LfEndingsReadAndAHeaderOneByteOffIsRefused) {
    std::string file = devices::CsvHeader() + "\n";
    devices::AppendCsvLine(file, Cells("x"));
    EXPECT_TRUE(devices::ReadCsv(file).headerOk);
    std::string wrong = file;
    wrong[3] = static_cast<char>(wrong[3] ^ 1);
    const devices::CsvRead read = devices::ReadCsv(wrong);
    EXPECT_FALSE(read.headerOk);
    EXPECT_TRUE(read.rows.empty());
}

// A cell is found from its opening quote without reading the rest of the line again: a
// line of millions of cells that are not closed the console's way is read in linear time
// (reading the rest of the line per cell would take hours here).
TEST(DeviceCsv, SplittingIsLinearInTheLineLength) {
    std::string line;
    for (int i = 0; i < 2'000'000; ++i) line += "\"x\",";
    const CsvRow cells = devices::SplitCsvLine(line);
    ASSERT_EQ(cells.size(), 2'000'001u);
    EXPECT_EQ(cells.front(), "x");
    EXPECT_EQ(cells.back(), "");
}

// A line longer than any real row is left out with its number, and the lines after it are
// read; a row at the limit is still a row.
TEST(DeviceCsv, LinesOverTheLimitAreLeftOutWithTheirNumbers) {
    CsvRow atLimit = Cells("limit");
    std::string probe;
    devices::AppendCsvLine(probe, atLimit);
    atLimit[devices::kCsvRemark] +=
        std::string(devices::kCsvMaxLineBytes - (probe.size() - 2), 'r');
    std::string file = devices::WriteCsv({atLimit});
    file += std::string(devices::kCsvMaxLineBytes + 1, 'x') + "\r\n";
    file += "\"short\"\t\r\n";
    devices::AppendCsvLine(file, Cells("after"));
    const devices::CsvRead read = devices::ReadCsv(file);
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].cells[0], "limit");
    EXPECT_EQ(read.rows[1].number, 5);
    EXPECT_EQ(read.tooLong, std::vector<int>{3});
    EXPECT_EQ(read.malformed, std::vector<int>{4});
    EXPECT_EQ(read.Unread(), 2u);
    EXPECT_EQ(devices::UnreadLineNotes(read, true),
              (std::vector<std::string>{"第3行: 超过65536字节，不是导出的行，未导入",
                                        "第4行: 不是20列，未导入"}));
    EXPECT_EQ(devices::UnreadLineNotes(read, false)[0],
              "line 3: longer than 65536 bytes, not a row of an export; not imported");
}

// For consoles the cells go out verbatim; for a spreadsheet a cell it would run as a formula
// gets a quote in front, and quotes inside are doubled so no text can close its cell.
TEST(DeviceCsv, SpreadsheetExportGuardsFormulaCellsAndTheDefaultStaysVerbatim) {
    struct Case {
        std::string cell;
        std::string spreadsheet;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"\"x\"\")"},
        {"+8613900000000", "'+8613900000000"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\r=1", "'\r=1"},
        {"a\",=1+1,\"b", "a\"\",=1+1,\"\"b"},
        {"2026-01-01", "2026-01-01"},
        {utf8ToGbk("=中文"), "'" + utf8ToGbk("=中文")},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string exchange, spreadsheet;
        devices::AppendCsvLine(exchange, {c.cell, "v"});
        devices::AppendCsvLine(spreadsheet, {c.cell, "v"}, devices::CsvUse::Spreadsheet);
        EXPECT_EQ(exchange, "\"" + c.cell + "\"\t,\"v\"\t\r\n") << c.cell;
        EXPECT_EQ(spreadsheet, "\"" + c.spreadsheet + "\"\t,\"v\"\t\r\n") << c.cell;
    }
    EXPECT_EQ(devices::WriteCsv({}, devices::CsvUse::Spreadsheet), devices::WriteCsv({}));
}

TEST(DeviceCsv, PointCallCellTable) {
    const std::pair<const char*, bool> cases[] = {
        {"关闭", false}, {"Close", false}, {"开启", true}, {"Open", true}, {"", true}};
    for (const auto& [text, on] : cases)
        EXPECT_EQ(devices::CsvPointCallOn(utf8ToGbk(text)), on) << text;
}

class DeviceCsvExport : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace testing_support;
        SetTypes(data, {"手持机", "车载台"});
        AddAccount(data, 2, "north2", kLevel2);
        AddAccount(data, 7, "east3", kLevel3);
        data.users.Find(7)->ancestor1 = 2;
        data.users.Find(7)->password = "pw,7\"";
        data.users.Find(7)->remark = utf8ToGbk("东区");
        AddUnit(data, 1, "一队", 7);
        data.units.Find(1)->remark = "u-remark";
        AddGroup(data, 3, "G,3", 7);
        data.groups.Find(3)->recording = true;
        AddDevice(data, CachedDevice(10, "对讲,1", "AB12")
                            .Type(2)
                            .Owner(7)
                            .Unit(1)
                            .Group(3)
                            .PointCall(0)
                            .Inner("内")
                            .Remark("r\"q")
                            .Names("stale", "old unit", "old group"));
        AddDevice(data, CachedDevice(11, "gone", "CD34")
                            .Owner(99)
                            .Unit(98)
                            .Group(97)
                            .Names("nobody", "u?", "g?"));
    }
    ClientData data;
};

TEST_F(DeviceCsvExport, CellsComeFromTheCachesByIdAndRoundTrip) {
    AccountRecord own;
    own.id = 2;
    own.level = kLevel2;
    const std::vector<CsvRow> rows = devices::ExportRows({10, 11, 12}, data, own, true);
    ASSERT_EQ(rows.size(), 2u);
    const CsvRow expected = {utf8ToGbk("对讲,1"),
                             "AB12",
                             utf8ToGbk("内"),
                             "13800000000",
                             utf8ToGbk("车载台"),
                             "2026-01-05",
                             "2026-02-01",
                             "2027-01-31",
                             utf8ToGbk("关闭"),
                             "r\"q",
                             "east3",
                             "pw,7\"",
                             utf8ToGbk("三级用户"),
                             "north2",
                             utf8ToGbk("东区"),
                             utf8ToGbk("一队"),
                             "u-remark",
                             "G,3",
                             utf8ToGbk("开启"),
                             ""};
    EXPECT_EQ(rows[0], expected);
    // Owner, unit and group no longer cached: their names as the device last had them,
    // the other cells empty, still 20 cells.
    EXPECT_EQ(rows[1].size(), devices::kCsvCells);
    EXPECT_EQ(rows[1][devices::kCsvOwner], "nobody");
    EXPECT_EQ(rows[1][devices::kCsvPassword], "");
    EXPECT_EQ(rows[1][devices::kCsvGroup], "g?");

    const devices::CsvRead read = devices::ReadCsv(devices::WriteCsv(rows));
    ASSERT_TRUE(read.headerOk);
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].cells, expected);
    EXPECT_TRUE(read.malformed.empty());
}

TEST_F(DeviceCsvExport, OwnPasswordIsHiddenAndEnglishTextsFollowTheUi) {
    AccountRecord own = *data.users.Find(7);
    const CsvRow row = devices::ExportRows({10}, data, own, false).at(0);
    EXPECT_EQ(row[devices::kCsvPassword], "******");
    EXPECT_EQ(row[devices::kCsvPointCall], "Close");
    EXPECT_EQ(row[devices::kCsvRecording], "Open");
    // The level names stay Chinese in every UI language.
    EXPECT_EQ(row[devices::kCsvLevel], utf8ToGbk("三级用户"));
}

}  // namespace
