#pragma once
// The unit page's rules, without a widget: row texts and sort rules of the list, the unit
// export table, find, the unit dialog's checks in order and the refusals of the page's
// commands. The dialog, the page and `varnexctl unit` call these.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lists/list_rows.h"
#include "core/model/caches.h"
#include "core/org/record_rules.h"

namespace org {

// ---- the list

enum UnitColumn : int { kUnitColId, kUnitColName, kUnitColOwner, kUnitColRemark, kUnitColumnCount };
std::vector<lists::SortKind> UnitSortKinds();
Text UnitColumnHeader(int column);
int UnitColumnWidth(int column);

// One row: id, name, owner's name, remark (GBK). The owner's name is the one copied into
// the record when it arrived; when none was copied, the cached owner's. Lock the caches.
lists::Row UnitRow(const UnitRecord& u, const UserCache& users);
// Every cached unit, in the cache's order.
std::vector<lists::Row> UnitRows(const UnitCache& units, const UserCache& users);

// The unit export table the device export reads: unit name, remark; one row per list row
// in list order.
std::vector<ExportRow> UnitExportTable(const std::vector<lists::Row>& rows);

// Mode 0: the first row whose name contains the text; mode 1: whose id text is the text.
int FindUnit(const std::vector<lists::Row>& rows, std::string_view gbkText, FindMode mode);

// ---- the unit dialog

inline constexpr std::size_t kUnitNameMax = 40;    // typing stops here
inline constexpr std::size_t kUnitRemarkMax = 40;  // typing stops here

struct UnitForm {
    std::string name;    // GBK, as typed
    std::string remark;  // GBK
    int owner = 0;       // the owner list's choice; 0 when the list is empty
};

// The checks of OK, in order; on success the name is trimmed.
std::optional<Refusal> CheckUnitForm(UnitForm& form);

// ---- the page's commands

std::optional<Refusal> CheckUnitAdd(bool loggedIn);
std::optional<Refusal> CheckUnitModify(bool loggedIn, bool selected);
std::optional<Refusal> CheckUnitDelete(bool loggedIn, bool selected);
// "Make sure you want to delete this unit:NAME? ..." in the UI language (UTF-8); its box is
// titled kTitleHints.
std::string UnitDeleteQuestion(std::string_view gbkName);

inline constexpr Text kUnitGone{"The unit has been deleted meanwhile; nothing was sent",
                                "该单位已被删除，未发送任何修改"};

}  // namespace org
