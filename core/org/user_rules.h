#pragma once
// The account rules of the user page, without a widget: level names and who may create
// which level, the row texts and sort rules of the list, the user export table, the edit
// dialog's checks in order, and the checks of the page's commands. The dialogs and
// `varnexctl user` both call these.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lists/list_rows.h"
#include "core/model/caches.h"
#include "core/model/records.h"
#include "core/text.h"

namespace org {

using varnex::kTitleError;
using varnex::kTitleHints;
using varnex::kTitleTip;
using varnex::Refusal;
using varnex::Text;

// ---- levels

// The name of a level in the language asked for (levels 1..8 and the super user), or "".
const char* LevelName(int level, bool chinese);
// The level whose name (in that language) this is: 1..4 only, as the edit dialog reads
// its list; 0 for anything else.
int LevelFromName(std::string_view utf8Name, bool chinese);
// The levels an account of ownLevel may create, in the order the dialog offers them.
std::vector<int> CreatableLevels(int ownLevel);

// ---- the list

enum UserColumn : int {
    kColId,
    kColName,
    kColPassword,
    kColType,
    kColSuperior,
    kColCreated,
    kColRemark,
    kUserColumnCount
};
std::vector<lists::SortKind> UserSortKinds();
// Column headers in the language asked for.
Text UserColumnHeader(int column);
int UserColumnWidth(int column);

inline constexpr const char* kHiddenPassword = "******";

// The superior column: the first of ancestor 3, 2, 1 that is cached; for a level-1 account
// seen by the super user, the super user's own name. GBK.
std::string SuperiorName(const AccountRecord& a, const UserCache& users, const AccountRecord& own);
// One row of the list (texts GBK). Lock the caches around the call.
lists::Row UserRow(const AccountRecord& a, const UserCache& users, const AccountRecord& own,
                   bool chinese);
// Every cached account, in the cache's order, as rows of the list.
std::vector<lists::Row> UserRows(const UserCache& users, const AccountRecord& own, bool chinese);

// The user export table the device export reads: name, password ("******" for the own
// account), the level's Chinese name, the superior's name, remark. GBK.
using ExportRow = std::vector<std::string>;
ExportRow UserExportRow(const lists::Row& row, const AccountRecord& a);

// Find: mode 0 matches a row whose name contains the text, mode 1 a row whose id text is
// the text. The first match in the rows' order, or -1.
enum class FindMode { ByName = 0, ById = 1 };
int FindUser(const std::vector<lists::Row>& rows, std::string_view gbkText, FindMode mode);

// ---- the edit dialog

inline constexpr std::size_t kUserNameMax = 30;
inline constexpr std::size_t kUserNameMin = 4;
inline constexpr std::size_t kPasswordMax = 30;
inline constexpr std::size_t kPasswordMin = 6;
inline constexpr std::size_t kRemarkMax = 40;

struct AccountForm {
    std::string name;          // GBK, as typed
    std::string password;      // GBK
    std::string confirmation;  // GBK
    std::string remark;        // GBK
    int level = 0;             // the chosen level; 0 when the list's text names none of 1..4
};

// The checks of OK, in order. On success the form's name is trimmed. `storedPassword` is
// the password the account has now (modify mode), which passes the blank check unchanged.
std::optional<Refusal> CheckAccountForm(AccountForm& form,
                                        const std::string* storedPassword = nullptr);

// Step 7 of the checks refuses silently: the dialog stays open without a message.
inline constexpr Text kSilent{"", ""};

// ---- the page's commands

struct UserSelection {
    bool loggedIn = false;
    int ownId = 0;
    int ownLevel = 0;
    const AccountRecord* selected = nullptr;  // null when no row is selected
};

std::optional<Refusal> CheckAdd(bool loggedIn);
std::optional<Refusal> CheckModify(const UserSelection& s);
// After the dialog: the own name may not change.
std::optional<Refusal> CheckModifiedName(const UserSelection& s, std::string_view newName);
std::optional<Refusal> CheckDelete(const UserSelection& s);

// What the role button does for the own level.
enum class RoleAction { None, MoveLevel3, AllocateUnits };
RoleAction RoleFor(int ownLevel);
Text RoleButtonText(int ownLevel);
std::optional<Refusal> CheckRole(const UserSelection& s);

// The level-2 accounts a level-3 account may move under, sorted by name (GBK bytes).
std::vector<const AccountRecord*> Level2Choices(const UserCache& users);
// The superior dialog's result: a level-2 id that differs from the current one.
std::optional<Refusal> CheckNewSuperior(const AccountRecord& moved, int newLevel2,
                                        const UserCache& users);

// The unit dialog's two lists: every cached unit not allocated (left) and the allocated
// units that are cached (right), both sorted by name.
struct UnitChoice {
    int id;
    std::string name;  // GBK
};
struct UnitLists {
    std::vector<UnitChoice> available;
    std::vector<UnitChoice> allocated;
};
UnitLists AllocationLists(const AccountRecord& level4, const UnitCache& units);
void SortChoices(std::vector<UnitChoice>& choices);

// The record a dialog was opened for has been deleted meanwhile.
inline constexpr Text kRecordGone{"The user has been deleted meanwhile; nothing was sent",
                                  "该用户已被删除，未发送任何修改"};

}  // namespace org
