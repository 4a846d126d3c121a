#pragma once
// What the unit, group and service-device pages share, without a widget: the owner lists
// of their dialogs, trimming, the refusals of their commands and the delete question.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/caches.h"
#include "core/org/user_rules.h"

namespace org {

// One entry of a dialog's owner list.
struct OwnerChoice {
    int id = 0;
    std::string name;  // GBK
};

// The level-3 accounts of the cache (the only owners of units and groups), sorted by name in
// GBK byte order; equal names by id, so the list comes out the same whatever the cache order.
std::vector<OwnerChoice> Level3Owners(const UserCache& users);
// Every cached account, whatever its level, sorted the same way.
std::vector<OwnerChoice> AllOwners(const UserCache& users);

// Leading and trailing blanks (space, tab, line breaks) cut off. GBK trail bytes are never
// blanks, so this is safe on GBK text.
std::string TrimBlanks(std::string_view text);
bool HasSingleQuote(std::string_view text);

// A fixed text of a row in GBK, converted once per text and language.
const std::string& GbkText(const Text& text, bool chinese);

inline constexpr Text kNotLoggedIn{"You're not logged in yet", "你还没有登录"};

// Add: only the login. Modify, delete and the like: the login, then a selected row.
std::optional<Refusal> CheckLoggedIn(bool loggedIn);
std::optional<Refusal> CheckSelection(bool loggedIn, bool selected, const Text& selectMessage);

// The delete question in the UI language (UTF-8): lead, the record's name, tail.
std::string DeleteQuestion(const Text& lead, std::string_view gbkName, const Text& tail);

// A unit or group dialog cannot be confirmed without an owner; with no level-3 account
// cached there is none to choose, and the dialog says so instead of closing silently.
inline constexpr Text kNoLevel3Owner{"There is no three level user to choose as the owner",
                                     "没有可选择的三级用户作为所属用户"};

// Said after a dialog or a question when what it was opened for has gone meanwhile.
inline constexpr Text kOwnerGone{"The owner user has been deleted meanwhile; nothing was sent",
                                 "所属用户已被删除，未发送任何修改"};
inline constexpr Text kRequestNotSent{
    "The request could not be sent: the connection to the server is down",
    "请求未能发送：与服务器的连接已断开"};

}  // namespace org
