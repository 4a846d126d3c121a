/*
 * Writes and reads the device CSV. ExportRows turns cached device ids into 20-cell rows through
 * ExportRow, and WriteCsv emits the GBK header and then each row through AppendCsvLine. ReadCsv
 * splits a file into lines, checks the header and hands each data line to SplitCsvLine. The writer
 * ends every cell with a quote and then a TAB, and that ending is what the reader's closer search
 * looks for, so the two must change together.
 */
#include "core/devices/device_csv.h"

#include <algorithm>

#include "core/devices/device_rules.h"
#include "platform/gbk.h"

namespace devices {
namespace {

// Entries are looked up by pointer, not by text. Each string literal passed in is converted on its
// first call on this thread, and the stored GBK text is returned after that.
const std::string& Gbk(const char* utf8) {
    // Few distinct texts, each converted once.
    thread_local std::vector<std::pair<const char*, std::string>> converted;
    for (const auto& [key, value] : converted)
        if (key == utf8) return value;
    converted.emplace_back(utf8, platform::utf8ToGbk(utf8));
    return converted.back().second;
}

// The name the user list shows in its superior column: the nearest cached ancestor.
std::string SuperiorName(const AccountRecord& a, const UserCache& users, const AccountRecord& own) {
    // A level-1 account shows the exporting account's name when that account is the super user.
    // Otherwise ancestor3 is tried first, then ancestor2, then ancestor1. Ids of zero or less are
    // skipped, and an empty name results when none of them is cached.
    if (a.level == kLevel1 && own.level == kSuperUser) return own.name;
    for (int ancestor : {a.ancestor3, a.ancestor2, a.ancestor1}) {
        if (ancestor <= 0) continue;
        if (const AccountRecord* s = users.Find(ancestor)) return s->name;
    }
    return {};
}

std::string_view TrimCell(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// These names are part of the file's format, so they live here rather than with the user
// page's texts.
const char* CsvLevelName(int level) {
    switch (level) {
        case kLevel1:
            return "一级用户";
        case kLevel2:
            return "二级用户";
        case kLevel3:
            return "三级用户";
        case kLevel4:
            return "四级用户";
        case kSuperUser:
            return "超级用户";
        default:
            return "";
    }
}

const std::string& CsvHeader() {
    // Converted once, on first use. ReadCsv compares each file's first line against these bytes,
    // so any change here makes earlier exports fail the header check.
    static const std::string header = platform::utf8ToGbk(
        "设备名称,设备序号,内部名称,SIM卡号,设备类型,注册日期,续费日期,服务到期,点呼功能,"
        "设备备注,所属用户,用户密码,用户类型,上级账户,用户备注,所属单位,单位备注,所属分组,"
        "录音状态,分组备注");
    return header;
}

namespace {

// A spreadsheet takes a cell beginning with one of these for a formula.
bool StartsFormula(const std::string& cell) {
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string::npos;
}

void AppendSpreadsheetCell(std::string& out, const std::string& cell) {
    // For example, =1+2 is written as '=1+2 inside the cell's quotes, and a"b is written as a""b.
    if (StartsFormula(cell)) out += '\'';
    // Doubled quotes keep a quote inside a text from closing the cell early, which would
    // leave the rest of the text to be read as a cell of its own, formula included.
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
}

}  // namespace

// Cells a and b give "a" and a TAB, a comma, then "b" and a TAB, and finally CR LF. Exchange
// copies the text unchanged, so a quote inside it stays single; the reader tells it from the
// closing quote by the TAB that follows.
void AppendCsvLine(std::string& out, const CsvRow& cells, CsvUse use) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        out += '"';
        if (use == CsvUse::Spreadsheet)
            AppendSpreadsheetCell(out, cells[i]);
        else
            out += cells[i];
        out += "\"\t";
    }
    out += "\r\n";
}

std::string WriteCsv(const std::vector<CsvRow>& rows, CsvUse use) {
    std::string out;
    out.reserve(CsvHeader().size() + 2 + rows.size() * 200);
    out += CsvHeader();
    out += "\r\n";
    for (const CsvRow& r : rows) AppendCsvLine(out, r, use);
    return out;
}

CsvRow ExportRow(const DeviceRecord& d, const ClientData& data, const AccountRecord& own,
                 bool chinese) {
    CsvRow cells(kCsvCells);
    const CDevType* type = data.deviceTypes.ForTypeId(d.type);
    const AccountRecord* owner = data.users.Find(d.owner);
    // The exporting account may be missing from the user cache, so a device it owns itself takes
    // its owner record from own.
    if (!owner && d.owner == own.id) owner = &own;
    const UnitRecord* unit = data.units.Find(d.unit);
    const GroupRecord* group = data.groups.Find(d.group);
    cells[kCsvName] = d.name();
    cells[kCsvSerial] = d.serial();
    cells[kCsvInnerName] = d.innerName();
    cells[kCsvSim] = d.sim();
    if (type) cells[kCsvType] = type->name;
    cells[kCsvRegistered] = d.registrationDate();
    cells[kCsvRenewal] = d.renewalDate();
    cells[kCsvExpiry] = d.serviceExpiry();
    cells[kCsvPointCall] = Gbk(PointCallText(d.pointCall != 0).In(chinese));
    cells[kCsvRemark] = d.remark();
    // When a record is not cached, the name falls back to the one the device carries. The
    // password, level, superior and remark cells then stay empty.
    cells[kCsvOwner] = owner ? owner->name : std::string(d.ownerName());
    if (owner) {
        cells[kCsvPassword] = owner->id == own.id ? kCsvOwnPassword : owner->password;
        cells[kCsvLevel] = Gbk(CsvLevelName(owner->level));
        cells[kCsvSuperior] = SuperiorName(*owner, data.users, own);
        cells[kCsvUserRemark] = owner->remark;
    }
    cells[kCsvUnit] = unit ? unit->name : std::string(d.unitName());
    if (unit) cells[kCsvUnitRemark] = unit->remark;
    cells[kCsvGroup] = group ? group->name : std::string(d.groupName());
    if (group) {
        // The group list's recording texts are the same pair as the point-call texts.
        cells[kCsvRecording] = Gbk(PointCallText(group->recording).In(chinese));
        cells[kCsvGroupRemark] = group->remark;
    }
    return cells;
}

std::vector<CsvRow> ExportRows(const std::vector<int>& ids, const ClientData& data,
                               const AccountRecord& own, bool chinese) {
    std::vector<CsvRow> rows;
    rows.reserve(ids.size());
    for (int id : ids)
        if (const DeviceRecord* d = data.devices.Find(id))
            rows.push_back(ExportRow(*d, data, own, chinese));
    return rows;
}

CsvRow SplitCsvLine(std::string_view line) {
    // A quote closes a quoted cell when a TAB, then blanks, then a comma or the end follow.
    // Where those quotes are is found once for the line; searching again from each cell's
    // opening quote would read the rest of the line once per cell.
    std::vector<std::size_t> closers;
    // For the line "a,b" TAB , "c" TAB, the quotes at offsets 4 and 9 qualify as closers and those
    // at 0 and 7 do not, so the cells read a,b and c.
    for (std::size_t q = line.find('"'); q != std::string_view::npos; q = line.find('"', q + 1)) {
        if (q + 1 >= line.size() || line[q + 1] != '\t') continue;
        const std::size_t after = line.find_first_not_of(" \t", q + 2);
        if (after == std::string_view::npos || line[after] == ',') closers.push_back(q);
    }
    auto closer = closers.begin();
    CsvRow cells;
    std::size_t pos = 0;
    while (true) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos < line.size() && line[pos] == '"') {
            while (closer != closers.end() && *closer <= pos) ++closer;
            if (closer != closers.end()) {
                const std::size_t q = *closer;
                cells.emplace_back(TrimCell(line.substr(pos + 1, q - pos - 1)));
                // By the closer rule, only blanks can lie between the closer and this comma. When
                // there is no comma, this was the last cell.
                const std::size_t comma = line.find(',', q + 1);
                if (comma == std::string_view::npos) return cells;
                pos = comma + 1;
                continue;
            }
        }
        // Not written by this console's writer: read as older consoles do.
        const std::size_t next = line.find(',', pos);
        std::string_view piece =
            line.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        std::string cell;
        for (char c : piece)
            if (c != '"') cell += c;
        cells.emplace_back(TrimCell(cell));
        if (next == std::string_view::npos) return cells;
        pos = next + 1;
    }
}

CsvRead ReadCsv(std::string_view file) {
    CsvRead read;
    int number = 0;
    std::size_t pos = 0;
    // Line numbers count every line, blank ones included, so the numbers in the notes match the
    // file. A final LF adds no empty line, because pos then moves past the end.
    while (pos < file.size()) {
        std::size_t end = file.find('\n', pos);
        if (end == std::string_view::npos) end = file.size();
        std::string_view line = file.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        // A wrong header stops the read with no rows, so nothing is imported from a file of
        // another layout.
        if (number == 1) {
            read.headerOk = line == CsvHeader();
            if (!read.headerOk) return read;
            continue;
        }
        // The length test comes before the split, so an over-long line is never scanned.
        if (line.size() > kCsvMaxLineBytes) {
            read.tooLong.push_back(number);
            continue;
        }
        if (TrimCell(line).empty()) continue;
        CsvRow cells = SplitCsvLine(line);
        if (cells.size() != kCsvCells)
            read.malformed.push_back(number);
        else
            read.rows.push_back({number, std::move(cells)});
    }
    return read;
}

std::vector<std::string> UnreadLineNotes(const CsvRead& read, bool chinese) {
    std::vector<std::pair<int, std::string>> notes;
    for (int line : read.malformed)
        notes.emplace_back(line, "第" + std::to_string(line) + "行: 不是20列，未导入");
    const std::string limit = std::to_string(kCsvMaxLineBytes);
    for (int line : read.tooLong)
        notes.emplace_back(line, chinese
                                     ? "第" + std::to_string(line) + "行: 超过" + limit +
                                           "字节，不是导出的行，未导入"
                                     : "line " + std::to_string(line) + ": longer than " + limit +
                                           " bytes, not a row of an export; not imported");
    std::sort(notes.begin(), notes.end());
    std::vector<std::string> out;
    out.reserve(notes.size());
    for (auto& [line, note] : notes) out.push_back(std::move(note));
    return out;
}

bool CsvPointCallOn(std::string_view gbkCell) {
    // Only the off text, in either language, reads as off. An empty or unknown cell reads as on.
    return gbkCell != Gbk(PointCallText(false).chinese) &&
           gbkCell != Gbk(PointCallText(false).english);
}

}  // namespace devices
