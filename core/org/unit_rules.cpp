/*
 * Builds the unit page's list rows and export table and supplies column headers, widths and sort
 * kinds. It also finds rows by id or name and checks the unit dialog and the page's commands. Rows
 * come from the unit cache, taking owner names from the record's copied field or from the user
 * cache. The export and find functions read those rows by column index.
 */
#include "core/org/unit_rules.h"

#include <algorithm>

namespace org {

std::vector<lists::SortKind> UnitSortKinds() {
    using K = lists::SortKind;
    // Only the id column sorts by number, and UnitRow fills that slot alone.
    return {K::Number, K::Text, K::Text, K::Text};
}

Text UnitColumnHeader(int column) {
    static constexpr Text kHeaders[] = {{"Unit ID", "单位ID"},
                                        {"Unit name", "单位名称"},
                                        {"Owner user", "所属用户"},
                                        {"Remarks", "备注"}};
    return kHeaders[std::clamp(column, 0, kUnitColumnCount - 1)];
}

int UnitColumnWidth(int column) {
    static constexpr int kWidths[] = {80, 150, 150, 300};
    return kWidths[std::clamp(column, 0, kUnitColumnCount - 1)];
}

lists::Row UnitRow(const UnitRecord& u, const UserCache& users) {
    lists::Row row;
    row.id = u.id;
    row.texts.reserve(kUnitColumnCount);
    row.texts.push_back(std::to_string(u.id));
    row.texts.push_back(u.name);
    if (!u.ownerName.empty()) {
        row.texts.push_back(u.ownerName);
    } else {
        const AccountRecord* owner = users.Find(u.owner);
        row.texts.push_back(owner ? owner->name : std::string());
    }
    row.texts.push_back(u.remark);
    // The numbers vector spans all four columns and stays zero except in the id slot.
    row.numbers.assign(kUnitColumnCount, 0);
    row.numbers[kUnitColId] = u.id;
    return row;
}

std::vector<lists::Row> UnitRows(const UnitCache& units, const UserCache& users) {
    std::vector<lists::Row> rows;
    rows.reserve(units.Size());
    units.ForEach([&](const UnitRecord& u) { rows.push_back(UnitRow(u, users)); });
    return rows;
}

std::vector<ExportRow> UnitExportTable(const std::vector<lists::Row>& rows) {
    std::vector<ExportRow> table;
    table.reserve(rows.size());
    for (const lists::Row& r : rows)
        table.push_back({std::string(r.Text(kUnitColName)), std::string(r.Text(kUnitColRemark))});
    return table;
}

int FindUnit(const std::vector<lists::Row>& rows, std::string_view gbkText, FindMode mode) {
    // Searching "7" by id finds id 7 only; the other mode finds the first name holding a 7
    // anywhere.
    return mode == FindMode::ById
               ? lists::FindFirst(rows, kUnitColId, gbkText, lists::Match::Exact)
               : lists::FindFirst(rows, kUnitColName, gbkText, lists::Match::Contains);
}

std::optional<Refusal> CheckUnitForm(UnitForm& form) {
    // String table 20015..20018, every box titled with 20004.
    const auto refuse = [](Text t) { return Refusal{t, kTitleTip}; };
    std::string name = TrimBlanks(form.name);
    if (name.empty() || name.size() > kUnitNameMax)
        return refuse({"Please control the unit name within 20 Chinese characters",
                       "单位名称请控制在20个汉字以内"});
    // Unlike a group's, an empty remark is allowed here; only its untrimmed byte length is capped
    // at 40.
    if (form.remark.size() > kUnitRemarkMax)
        return refuse(
            {"Note Please control within 20 Chinese characters", "备注请控制在20个汉字以内"});
    if (HasSingleQuote(name))
        return refuse({"The unit name can not have single quotes", "单位名称中不能有单引号"});
    if (HasSingleQuote(form.remark))
        return refuse({"Remarks can not have single quotes", "备注中不能有单引号"});
    // An owner of 0 means the list had no level-3 account to choose.
    if (form.owner <= 0) return refuse(kNoLevel3Owner);
    // The trimmed name replaces the typed one only after every check passes.
    form.name = std::move(name);
    return std::nullopt;
}

std::optional<Refusal> CheckUnitAdd(bool loggedIn) {
    return CheckLoggedIn(loggedIn);
}

std::optional<Refusal> CheckUnitModify(bool loggedIn, bool selected) {
    return CheckSelection(loggedIn, selected,
                          {"Please select the units you want to modify", "请选中你要修改的单位"});
}

std::optional<Refusal> CheckUnitDelete(bool loggedIn, bool selected) {
    return CheckSelection(loggedIn, selected,
                          {"Please select the units you want to delete", "请选中你要删除的单位"});
}

std::string UnitDeleteQuestion(std::string_view gbkName) {
    return DeleteQuestion({"Make sure you want to delete this unit:", "确定要删除单位:"}, gbkName,
                          {"? \n this operation is not recoverable!", "？\n此操作不可恢复！"});
}

}  // namespace org
