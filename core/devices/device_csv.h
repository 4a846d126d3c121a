#pragma once
// The console's device CSV file, byte for byte: GBK without a byte-order mark, a fixed
// header line, every cell written as "text" followed by a TAB, cells joined by commas,
// CR LF after each line, 20 cells a row. The writer builds the rows from the caches when
// the file is written; the reader takes a cell as the text between its opening quote and
// the closing quote that a TAB and then a comma or the end of the line follow, so commas
// and quotes inside texts survive.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/caches.h"
#include "core/model/records.h"

namespace devices {

inline constexpr std::size_t kCsvCells = 20;

enum CsvCell : int {
    kCsvName,
    kCsvSerial,
    kCsvInnerName,
    kCsvSim,
    kCsvType,
    kCsvRegistered,
    kCsvRenewal,
    kCsvExpiry,
    kCsvPointCall,
    kCsvRemark,
    kCsvOwner,
    kCsvPassword,
    kCsvLevel,
    kCsvSuperior,
    kCsvUserRemark,
    kCsvUnit,
    kCsvUnitRemark,
    kCsvGroup,
    kCsvRecording,
    kCsvGroupRemark,
};

// The header line without its CR LF (GBK, 178 bytes).
const std::string& CsvHeader();
// What an exported password cell holds for the exporting account's own password.
inline constexpr const char* kCsvOwnPassword = "******";

// The level names the file holds, Chinese whatever the UI language (UTF-8; "" for none).
const char* CsvLevelName(int level);

using CsvRow = std::vector<std::string>;

// Who reads the file. Consoles read it back byte for byte, so Exchange writes cells
// verbatim. A spreadsheet runs a cell beginning with = + - @ (or TAB, CR) as a formula, so
// Spreadsheet puts a single quote before such a cell and doubles the quotes inside cells;
// such a file is for viewing only: the import takes the quote as part of the text.
enum class CsvUse { Exchange, Spreadsheet };

// One line, CR LF included.
void AppendCsvLine(std::string& out, const CsvRow& cells, CsvUse use = CsvUse::Exchange);
// The header line and then every row.
std::string WriteCsv(const std::vector<CsvRow>& rows, CsvUse use = CsvUse::Exchange);

// The 20 cells of a device as the list shows it (point call and recording in the UI
// language), with its owner's, unit's and group's cells taken from the caches by the
// device's ids, so a row added or renamed since the last reload is complete too. Cells of
// a record no longer cached stay empty. Lock the caches around the call.
CsvRow ExportRow(const DeviceRecord& d, const ClientData& data, const AccountRecord& own,
                 bool chinese);
// The rows of the listed device ids, in that order; ids no longer cached are left out.
std::vector<CsvRow> ExportRows(const std::vector<int>& ids, const ClientData& data,
                               const AccountRecord& own, bool chinese);

// The longest line the reader takes, CR LF not counted. A real row is 20 cells of at most
// a few hundred bytes each, far below this; a longer line is not a row of this console's.
inline constexpr std::size_t kCsvMaxLineBytes = 64 * 1024;

// A file read back: the data rows with their line numbers (1 = the header), and the
// numbers of the lines that do not hold 20 cells or are longer than kCsvMaxLineBytes
// (left out of rows). Blank lines are skipped.
struct CsvRead {
    bool headerOk = false;
    struct Line {
        int number = 0;
        CsvRow cells;
    };
    std::vector<Line> rows;
    std::vector<int> malformed;
    std::vector<int> tooLong;
    std::size_t Unread() const { return malformed.size() + tooLong.size(); }
};
CsvRead ReadCsv(std::string_view file);
// What the import says of each line left out, in line order (UTF-8): the short rows in the
// console's Chinese words whatever the language, the over-long ones in the language asked.
std::vector<std::string> UnreadLineNotes(const CsvRead& read, bool chinese);
// The cells of one line (no CR LF). A cell that does not start with a quote (a file from
// elsewhere) runs to the next comma, with its quotes removed, as older consoles read it.
CsvRow SplitCsvLine(std::string_view line);

// The point-call cell as the import reads it: "Close"/"关闭" is off, anything else on.
bool CsvPointCallOn(std::string_view gbkCell);

}  // namespace devices
