/*
 * Builds the group page's list rows from the group and user caches and supplies each column's
 * header, width and sort kind. It also runs the checks of the group dialog and the page's
 * commands. GroupRows calls GroupRow once per cached group. FindGroup and GroupExportTable then
 * read those rows by column index, so texts must be pushed in the column enum's order. Each check
 * returns an optional refusal, and an empty one lets the caller go on.
 */
#include "core/org/group_rules.h"

#include <algorithm>

namespace org {

std::vector<lists::SortKind> GroupSortKinds() {
    using K = lists::SortKind;
    // One kind per column in enum order: id and recording sort by the numbers GroupRow stores, the
    // other three columns by their texts.
    return {K::Number, K::Text, K::Text, K::Number, K::Text};
}

Text GroupColumnHeader(int column) {
    static constexpr Text kHeaders[] = {{"Group ID", "分组ID"},
                                        {"Group name", "分组名称"},
                                        {"Owner user", "所属用户"},
                                        {"Recording status", "录音状态"},
                                        {"Remark", "备注"}};
    // Out-of-range columns are clamped, not rejected: column 9 gives the remark header and column
    // -1 gives the id header.
    return kHeaders[std::clamp(column, 0, kGroupColumnCount - 1)];
}

int GroupColumnWidth(int column) {
    static constexpr int kWidths[] = {80, 150, 150, 100, 300};
    return kWidths[std::clamp(column, 0, kGroupColumnCount - 1)];
}

Text RecordingText(bool on) {
    return on ? Text{"Open", "开启"} : Text{"Close", "关闭"};
}

lists::Row GroupRow(const GroupRecord& g, const UserCache& users, bool chinese) {
    lists::Row row;
    row.id = g.id;
    row.texts.reserve(kGroupColumnCount);
    row.texts.push_back(std::to_string(g.id));
    row.texts.push_back(g.name);
    // A name copied into the record wins; otherwise the user cache is asked, and an owner missing
    // there leaves the cell empty.
    if (!g.ownerName.empty()) {
        row.texts.push_back(g.ownerName);
    } else {
        const AccountRecord* owner = users.Find(g.owner);
        row.texts.push_back(owner ? owner->name : std::string());
    }
    // The recording text is fixed in the chosen language when the row is built, so only rows built
    // later show a language change.
    row.texts.push_back(GbkText(RecordingText(g.recording), chinese));
    row.texts.push_back(g.remark);
    // Only the id and recording slots are filled, the flag as 0 or 1. That column therefore orders
    // by the flag, not by the Open/Close text, in either language.
    row.numbers.assign(kGroupColumnCount, 0);
    row.numbers[kGroupColId] = g.id;
    row.numbers[kGroupColRecording] = g.recording ? 1 : 0;
    return row;
}

std::vector<lists::Row> GroupRows(const GroupCache& groups, const UserCache& users, bool chinese) {
    std::vector<lists::Row> rows;
    rows.reserve(groups.Size());
    groups.ForEach([&](const GroupRecord& g) { rows.push_back(GroupRow(g, users, chinese)); });
    return rows;
}

std::vector<ExportRow> GroupExportTable(const std::vector<lists::Row>& rows) {
    std::vector<ExportRow> table;
    table.reserve(rows.size());
    for (const lists::Row& r : rows)
        table.push_back({std::string(r.Text(kGroupColName)),
                         std::string(r.Text(kGroupColRecording)),
                         std::string(r.Text(kGroupColRemark))});
    return table;
}

int FindGroup(const std::vector<lists::Row>& rows, std::string_view gbkText, FindMode mode) {
    // ById needs the whole id text to match, so "12" finds id 12 but not 123; the other mode finds
    // the first name containing the text.
    return mode == FindMode::ById
               ? lists::FindFirst(rows, kGroupColId, gbkText, lists::Match::Exact)
               : lists::FindFirst(rows, kGroupColName, gbkText, lists::Match::Contains);
}

bool MaySetRecording(int ownLevel) {
    return ownLevel == kLevel1;
}

std::optional<Refusal> CheckRecording(bool loggedIn, bool selected) {
    return CheckSelection(
        loggedIn, selected,
        {"Please select the group you want to set the recording", "请选中你要设置录音的分组"});
}

std::optional<Refusal> CheckGroupForm(GroupForm& form) {
    std::string name = TrimBlanks(form.name);
    // The name is trimmed before its byte length is taken: "  Sales  " counts as 5, and a name of
    // only blanks is refused as empty.
    if (name.empty() || name.size() > kGroupNameMax)
        return Refusal{{"Group should be controlled in less than 40 characters!",
                        "分组名称请控制在20个汉字以内！"},
                       kTitleTip};
    // The remark is measured untrimmed and only has to be non-empty, so a remark of blanks passes.
    if (form.remark.empty() || form.remark.size() > kGroupRemarkMax)
        return Refusal{
            {"Remarks should be controlled within 40  characters!", "备注请控制在20个汉字以内！"},
            kTitleTip};
    if (HasSingleQuote(name))
        return Refusal{{"Group name can not have single quotes", "分组名称中不能有单引号"},
                       kTitleError};
    if (HasSingleQuote(form.remark))
        return Refusal{{"Remarks can not have single quotes", "备注中不能有单引号"}, kTitleError};
    if (form.owner <= 0) return Refusal{kNoLevel3Owner, kTitleTip};
    // The trimmed name is written back only when every check passes; a refused form keeps its text
    // as typed.
    form.name = std::move(name);
    return std::nullopt;
}

std::optional<Refusal> CheckGroupAdd(bool loggedIn) {
    return CheckLoggedIn(loggedIn);
}

std::optional<Refusal> CheckGroupModify(bool loggedIn, bool selected) {
    return CheckSelection(loggedIn, selected,
                          {"Please select the group you want to modify", "请选中你要修改的分组"});
}

std::optional<Refusal> CheckGroupDelete(bool loggedIn, bool selected) {
    return CheckSelection(loggedIn, selected,
                          {"Please select the group you want to delete", "请选中你要删除的分组"});
}

std::string GroupDeleteQuestion(std::string_view gbkName) {
    return DeleteQuestion({"Make sure you want to delete groups:", "确定要删除分组:"}, gbkName,
                          {"?\nThis operation is not recoverable!", "？\n此操作不可恢复！"});
}

}  // namespace org
