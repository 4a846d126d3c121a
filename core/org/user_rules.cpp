/*
 * Implements the user page's account rules as free functions over the user and unit caches. Fixed
 * tables turn levels into names, headers and widths. UserRow and UserRows build each list row's
 * GBK texts and sort numbers from an account, its cached superiors and the viewing account. The
 * Check functions each return the first refusal they meet, or nothing. Level names reach rows
 * through a per-thread GBK conversion cache keyed by the name's pointer. CheckAccountForm alone
 * changes its argument, and it writes the trimmed name back only when every check passes.
 */
#include "core/org/user_rules.h"

#include <algorithm>
#include <cstring>

#include "core/model/language.h"
#include "platform/gbk.h"

namespace org {
namespace {

struct LevelEntry {
    int level;
    const char* english;
    const char* chinese;
};

// String table 25009..25017: levels 1..8 and the super user.
constexpr LevelEntry kLevels[] = {
    {1, "1 level user", "一级用户"},        {2, "2 level user", "二级用户"},
    {3, "3 level user", "三级用户"},        {4, "4 level user", "四级用户"},
    {5, "5 level user", "五级用户"},        {6, "6 level user", "六级用户"},
    {7, "7 level user", "七级用户"},        {8, "8 level user", "八级用户"},
    {kSuperUser, "Super user", "超级用户"},
};

// The entries are compared for exact equality, so a listed sequence with any extra character,
// blank or digit passes this check.
constexpr const char* kForbiddenPasswords[] = {
    "123456",    "1234567",    "12345678", "123456789", "012345", "0123456", "01234567",
    "012345678", "0123456789", "000000",   "111111",    "666666", "888888",  "999999"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Trims only the six ASCII blanks, so bytes of GBK text are never taken for blanks. For example, "
// ab \n" gives "ab", and input made only of blanks gives an empty string.
std::string TrimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

const std::string& Gbk(const char* utf8) {
    // The few fixed texts that go into rows are converted once per text.
    thread_local std::vector<std::pair<const char*, std::string>> converted;
    // The lookup compares pointers, not contents. The same literal from kLevels hits the cache,
    // but an equal string at another address is converted again.
    for (const auto& [key, value] : converted)
        if (key == utf8) return value;
    converted.emplace_back(utf8, platform::utf8ToGbk(utf8));
    return converted.back().second;
}

// The type column: levels 5..8 have names but no rules, and show nothing.
const std::string& GbkLevelName(int level, bool chinese) {
    static const std::string kNone;
    // Only levels 1..4 and the super user show a type. For example, level 6 gets the shared empty
    // string, even though LevelName knows its name.
    const bool typed = (level >= kLevel1 && level <= kLevel4) || level == kSuperUser;
    return typed ? Gbk(LevelName(level, chinese)) : kNone;
}

}  // namespace

// A linear search of kLevels. An unknown level, such as 0 or 9, gives "".
const char* LevelName(int level, bool chinese) {
    for (const LevelEntry& e : kLevels)
        if (e.level == level) return chinese ? e.chinese : e.english;
    return "";
}

// Only levels 1..4 are compared. The super user's name or a name for levels 5..8 gives 0, and
// CheckAccountForm then refuses that silently.
int LevelFromName(std::string_view utf8Name, bool chinese) {
    for (int level = kLevel1; level <= kLevel4; ++level)
        if (utf8Name == LevelName(level, chinese)) return level;
    return 0;
}

// For example, level 1 is offered level 2 and then level 3. Level 4 and any unknown level may
// create nothing.
std::vector<int> CreatableLevels(int ownLevel) {
    switch (ownLevel) {
        case kSuperUser:
            return {kLevel1};
        case kLevel1:
            return {kLevel2, kLevel3};
        case kLevel2:
            return {kLevel3};
        case kLevel3:
            return {kLevel4};
        default:
            return {};
    }
}

// There is one entry per column, in UserColumn order. Type is Number, matching the level that
// UserRow stores in numbers[kColType].
std::vector<lists::SortKind> UserSortKinds() {
    using K = lists::SortKind;
    // The superior column sorts by its shown text: the ancestor id it used to compare
    // does not exist for every level and gave no consistent order.
    return {K::Number, K::Text, K::None, K::Number, K::Text, K::Text, K::Text};
}

Text UserColumnHeader(int column) {
    static constexpr Text kHeaders[] = {{"ID", "ID"},
                                        {"User", "用户名"},
                                        {"Password", "密码"},
                                        {"Type", "类型"},
                                        {"Superior account", "上级帐户"},
                                        {"Create date", "创建日期"},
                                        {"Remark", "备注"}};
    // An index out of range falls to the nearest column: -1 gives the ID header and 9 gives
    // Remark.
    return kHeaders[std::clamp(column, 0, kUserColumnCount - 1)];
}

int UserColumnWidth(int column) {
    static constexpr int kWidths[] = {50, 120, 120, 80, 120, 140, 400};
    return kWidths[std::clamp(column, 0, kUserColumnCount - 1)];
}

std::string SuperiorName(const AccountRecord& a, const UserCache& users, const AccountRecord& own) {
    // The super user is not one of a level-1 account's ancestors, so the viewer's own name stands
    // in for it.
    if (a.level == kLevel1 && own.level == kSuperUser) return own.name;
    // The nearest ancestor is tried first. For example, with ancestor3 = 12 not cached and
    // ancestor2 = 5 cached, the name of 5 is returned. Ids of 0 or below are skipped.
    for (int ancestor : {a.ancestor3, a.ancestor2, a.ancestor1}) {
        if (ancestor <= 0) continue;
        if (const AccountRecord* s = users.Find(ancestor)) return s->name;
    }
    return {};
}

lists::Row UserRow(const AccountRecord& a, const UserCache& users, const AccountRecord& own,
                   bool chinese) {
    lists::Row row;
    row.id = a.id;
    row.texts.reserve(kUserColumnCount);
    row.texts.push_back(std::to_string(a.id));
    row.texts.push_back(a.name);
    // Only the viewer's own row hides its password; every other row shows the stored text.
    row.texts.push_back(a.id == own.id ? std::string(kHiddenPassword) : a.password);
    row.texts.push_back(GbkLevelName(a.level, chinese));
    row.texts.push_back(SuperiorName(a, users, own));
    row.texts.push_back(a.created);
    row.texts.push_back(a.remark);
    // Columns without a numeric key stay 0. Only the ID and Type columns carry numbers.
    row.numbers.assign(kUserColumnCount, 0);
    row.numbers[kColId] = a.id;
    row.numbers[kColType] = a.level;
    return row;
}

std::vector<lists::Row> UserRows(const UserCache& users, const AccountRecord& own, bool chinese) {
    std::vector<lists::Row> rows;
    rows.reserve(users.Size());
    // Each row is built with the same users and own, so superiors resolve against the cache as it
    // is during this one pass.
    users.ForEach([&](const AccountRecord& a) { rows.push_back(UserRow(a, users, own, chinese)); });
    return rows;
}

ExportRow UserExportRow(const lists::Row& row, const AccountRecord& a) {
    // The password and superior are read from the finished row, so the own account exports
    // "******". The level is always the Chinese name, and it is empty for levels 5..8.
    return {a.name, std::string(row.Text(kColPassword)), GbkLevelName(a.level, true),
            std::string(row.Text(kColSuperior)), a.remark};
}

// By id, the text must equal the whole ID cell. By name, any substring of the name cell matches.
int FindUser(const std::vector<lists::Row>& rows, std::string_view gbkText, FindMode mode) {
    return mode == FindMode::ById
               ? lists::FindFirst(rows, kColId, gbkText, lists::Match::Exact)
               : lists::FindFirst(rows, kColName, gbkText, lists::Match::Contains);
}

std::optional<Refusal> CheckAccountForm(AccountForm& form, const std::string* storedPassword) {
    const auto refuse = [](Text t) { return Refusal{t, kTitleError}; };
    // Only the trimmed name is measured and checked for quotes. The form keeps the typed name
    // until every check has passed.
    std::string name = TrimBlanks(form.name);
    // Lengths are counted in bytes of the GBK text, after trimming. For example, "  abcdef "
    // counts 6 bytes.
    if (name.size() > kUserNameMax || name.size() < kUserNameMin)
        return refuse(
            {"User name length is not valid, please control in 6 ~ 30 characters (English)",
             "用户名长度不合法，请控制在6~30个字符内（英文）"});
    // The password is measured untrimmed, so outer blanks count toward its length before the blank
    // check below refuses them.
    if (form.password.size() < kPasswordMin || form.password.size() > kPasswordMax)
        return refuse(
            {"Password length is not valid, please control in 6 ~ 30 characters (English)",
             "密码长度不合法，请控制在6~30个字符内（英文）"});
    // The login trims what is typed, so a password with outer blanks could never be used.
    const bool unchanged = storedPassword && *storedPassword == form.password;
    if (!unchanged && TrimBlanks(form.password) != form.password)
        return refuse(
            {"The password can not begin or end with a blank", "密码的开头和结尾不能有空格"});
    // The forbidden list is checked after the length checks, so "12345" is refused for its length
    // rather than as a forbidden password.
    for (const char* forbidden : kForbiddenPasswords)
        if (form.password == forbidden)
            return refuse(
                {"The password is illegal. It is forbidden to use a continuous numeric "
                 "password similar to 123456",
                 "密码不合法，禁止使用类似123456的连续数字密码"});
    if (form.remark.size() > kRemarkMax)
        return refuse({"Note length is not valid, please control within 40 characters (English)",
                       "备注长度不合法，请控制在40个字符内（英文）"});
    // Single quotes are checked after all lengths. A long remark containing a quote is therefore
    // refused for its length first.
    if (name.find('\'') != std::string::npos)
        return refuse({"User name can not have single quotes", "用户名中不能有单引号"});
    if (form.password.find('\'') != std::string::npos)
        return refuse({"The password can not have single quotes", "密码中不能有单引号"});
    if (form.remark.find('\'') != std::string::npos)
        return refuse({"Remarks can not have single quotes", "备注中不能有单引号"});
    // Reached only after the text checks pass, so a form with both bad text and level 0 shows the
    // text refusal.
    if (form.level < kLevel1 || form.level > kLevel4) return Refusal{kSilent, kTitleError};
    // The confirmation is compared last. A forbidden password with a mismatched confirmation
    // reports the forbidden password.
    if (form.password != form.confirmation)
        return refuse({"Double password input is different", "两次密码输入不一样"});
    // Written back only on success, so a refused form keeps the name as it was typed.
    form.name = std::move(name);
    return std::nullopt;
}

std::optional<Refusal> CheckAdd(bool loggedIn) {
    if (!loggedIn) return Refusal{{"You are not logged in yet", "你还没有登录"}, kTitleError};
    return std::nullopt;
}

std::optional<Refusal> CheckModify(const UserSelection& s) {
    if (!s.loggedIn) return Refusal{{"You're not logged in yet", "你还没有登录"}, kTitleError};
    if (!s.selected)
        return Refusal{{"Please select the user you want to modify", "请选中你要修改的用户"},
                       kTitleHints};
    return std::nullopt;
}

std::optional<Refusal> CheckModifiedName(const UserSelection& s, std::string_view newName) {
    // Only the viewer's own row is restricted. With no selection, or with another account's row
    // selected, any name passes.
    if (s.selected && s.selected->id == s.ownId && newName != s.selected->name)
        return Refusal{{"You cannot modify your own name", "不能修改自己的名称"}, kTitleHints};
    return std::nullopt;
}

std::optional<Refusal> CheckDelete(const UserSelection& s) {
    if (!s.loggedIn) return Refusal{{"You're not logged in yet", "你还没有登录"}, kTitleError};
    if (!s.selected)
        return Refusal{{"Please select the user you want to delete", "请选中你要删除的用户"},
                       kTitleHints};
    // The order of checks means an unselected page asks for a selection before the self check can
    // apply.
    if (s.selected->id == s.ownId)
        return Refusal{{"You can't delete yourself", "你不能删除自己"}, kTitleHints};
    return std::nullopt;
}

RoleAction RoleFor(int ownLevel) {
    if (ownLevel == kLevel1) return RoleAction::MoveLevel3;
    if (ownLevel == kLevel3) return RoleAction::AllocateUnits;
    return RoleAction::None;
}

// Every level other than 1 gets the units label, including levels for which RoleFor gives None.
// CheckRole refuses those levels.
Text RoleButtonText(int ownLevel) {
    if (ownLevel == kLevel1) return {"Assignment of three level user", "三级用户设置归属"};
    return {"Four levels of user allocation units", "四级用户分配单位"};
}

std::optional<Refusal> CheckRole(const UserSelection& s) {
    if (!s.loggedIn) return Refusal{{"You are not logged in yet", "你还没有登录"}, kTitleError};
    // Login is checked first, then the role. With the wrong level, the selection is never looked
    // at.
    switch (RoleFor(s.ownLevel)) {
        case RoleAction::MoveLevel3:
            if (!s.selected)
                return Refusal{{"Please select the three level user you want to set up",
                                "请选中你要设置归属的三级用户"},
                               kTitleHints};
            if (s.selected->level != kLevel3)
                return Refusal{
                    {"The selected user is not a three level user", "选中的用户不是三级用户"},
                    kTitleHints};
            return std::nullopt;
        case RoleAction::AllocateUnits:
            if (!s.selected)
                return Refusal{{"Please select the four users you want to assign units",
                                "请选中你要分配单位的四级用户"},
                               kTitleHints};
            if (s.selected->level != kLevel4)
                return Refusal{
                    {"The selected user is not a Level 4 user", "选中的用户不是四级用户"},
                    kTitleHints};
            return std::nullopt;
        case RoleAction::None:
            break;
    }
    // Reached for RoleAction::None, which covers the super user and levels 2 and 4.
    return Refusal{
        {"Your account may not move users or allocate units", "你的帐户不能设置用户归属或分配单位"},
        kTitleHints};
}

std::vector<const AccountRecord*> Level2Choices(const UserCache& users) {
    std::vector<const AccountRecord*> choices;
    users.ForEach([&](const AccountRecord& a) {
        if (a.level == kLevel2) choices.push_back(&a);
    });
    // Names compare as raw GBK bytes. Equal names are ordered by ascending id, so the result does
    // not depend on the cache's order.
    std::stable_sort(choices.begin(), choices.end(), [](const auto* a, const auto* b) {
        return a->name != b->name ? a->name < b->name : a->id < b->id;
    });
    return choices;
}

std::optional<Refusal> CheckNewSuperior(const AccountRecord& moved, int newLevel2,
                                        const UserCache& users) {
    const AccountRecord* target = users.Find(newLevel2);
    // An unknown id and a cached account of another level both get the same refusal.
    if (!target || target->level != kLevel2)
        return Refusal{{"There is no level 2 user to move the user to", "没有可选择的二级用户"},
                       kTitleHints};
    // Compared only with ancestor2, after the target was found to be a level-2 account.
    if (newLevel2 == moved.ancestor2)
        return Refusal{{"The user has not changed", "所属用户没有改变"}, kTitleHints};
    return std::nullopt;
}

// A stable sort, so entries with equal names keep the order they had before the call.
void SortChoices(std::vector<UnitChoice>& choices) {
    std::stable_sort(choices.begin(), choices.end(),
                     [](const UnitChoice& a, const UnitChoice& b) { return a.name < b.name; });
}

UnitLists AllocationLists(const AccountRecord& level4, const UnitCache& units) {
    UnitLists lists;
    // Allocated units keep the account's order until they are sorted. Ids missing from the cache
    // are left out.
    for (int id : level4.units)
        if (const UnitRecord* u = units.Find(id)) lists.allocated.push_back({u->id, u->name});
    std::vector<const UnitRecord*> all;
    units.ForEach([&](const UnitRecord& u) { all.push_back(&u); });
    // The cache has no order of its own: by id first, so equal names always come out alike.
    std::sort(all.begin(), all.end(), [](const auto* a, const auto* b) { return a->id < b->id; });
    // Each cached unit is looked up in the account's unit list; a unit appears on the left only if
    // its id is not there.
    for (const UnitRecord* u : all)
        if (std::find(level4.units.begin(), level4.units.end(), u->id) == level4.units.end())
            lists.available.push_back({u->id, u->name});
    // Sorting by name after the id sort leaves equal names in ascending id order.
    SortChoices(lists.available);
    SortChoices(lists.allocated);
    return lists;
}

}  // namespace org
