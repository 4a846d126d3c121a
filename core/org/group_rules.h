#pragma once
// The group page's rules, without a widget: row texts and sort rules of the list, the group
// export table, find, who may switch recording, the group dialog's checks in order and the
// refusals of the page's commands. The dialog, the page and `varnexctl group` call these.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lists/list_rows.h"
#include "core/model/caches.h"
#include "core/org/record_rules.h"

namespace org {

// ---- the list

enum GroupColumn : int {
    kGroupColId,
    kGroupColName,
    kGroupColOwner,
    kGroupColRecording,
    kGroupColRemark,
    kGroupColumnCount
};
std::vector<lists::SortKind> GroupSortKinds();
Text GroupColumnHeader(int column);
int GroupColumnWidth(int column);

// "Open" / "开启" when recording is on, else "Close" / "关闭".
Text RecordingText(bool on);

// One row: id, name, owner's name, recording text, remark (GBK); the recording column sorts
// by the flag. Lock the caches.
lists::Row GroupRow(const GroupRecord& g, const UserCache& users, bool chinese);
std::vector<lists::Row> GroupRows(const GroupCache& groups, const UserCache& users, bool chinese);

// The group export table the device export reads: group name, recording text as shown,
// remark; one row per list row in list order.
std::vector<ExportRow> GroupExportTable(const std::vector<lists::Row>& rows);

int FindGroup(const std::vector<lists::Row>& rows, std::string_view gbkText, FindMode mode);

// ---- recording

// The recording menu is a level-1 account's.
bool MaySetRecording(int ownLevel);
std::optional<Refusal> CheckRecording(bool loggedIn, bool selected);

// ---- the group dialog

inline constexpr std::size_t kGroupNameMax = 40;    // typing stops here
inline constexpr std::size_t kGroupRemarkMax = 40;  // enforced on OK only

struct GroupForm {
    std::string name;    // GBK, as typed
    std::string remark;  // GBK
    int owner = 0;       // the owner list's choice; 0 when the list is empty
};

// The checks of OK, in order; on success the name is trimmed. A group must have a remark.
std::optional<Refusal> CheckGroupForm(GroupForm& form);

// ---- the page's commands

std::optional<Refusal> CheckGroupAdd(bool loggedIn);
std::optional<Refusal> CheckGroupModify(bool loggedIn, bool selected);
std::optional<Refusal> CheckGroupDelete(bool loggedIn, bool selected);
// "Make sure you want to delete groups:NAME?..." in the UI language (UTF-8); titled
// kTitleHints.
std::string GroupDeleteQuestion(std::string_view gbkName);

inline constexpr Text kGroupGone{"The group has been deleted meanwhile; nothing was sent",
                                 "该分组已被删除，未发送任何修改"};

}  // namespace org
