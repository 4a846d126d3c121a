#pragma once
// Who sees what and who may change what. Plain functions of levels and ids, so the whole
// rule set is table-tested without a database or a socket.

#include "server/records.h"

namespace server {

inline constexpr int kSuperUser = 9;

// The logged-in account as the rules need it.
struct Viewer {
    int id = 0;
    int level = 0;
};

// How a list query is narrowed for a viewer; the store turns it into SQL.
enum class Reach { All, Ancestor1, Ancestor2, Ancestor3, Owner, Nothing };
struct Filter {
    Reach reach = Reach::Nothing;
    int id = 0;
};

namespace rights {

// Levels 1, 2, 3 and the super user administer; level 4 may log in but changes nothing.
bool administers(int level);

// Accounts below the viewer (its subtree). The viewer's own account counts as visible
// for notifications, but the user list leaves it out: the console builds that record
// from the login reply.
bool seesAccount(const Viewer& v, const Account& a);
Filter accountFilter(const Viewer& v);

// Units, groups, devices and service devices.
bool seesData(const Viewer& v, const Placement& p);
Filter dataFilter(const Viewer& v);

// Level-1 users create levels 2 and 3, level 2 creates 3, level 3 creates 4, the super
// user creates level 1.
bool mayCreateLevel(int creatorLevel, int newLevel);
// Ancestors of a new account created by creator with the given level.
void placeNewAccount(const Account& creator, Account& created);

bool mayModifyAccount(const Viewer& v, const Account& target);
bool mayDeleteAccount(const Viewer& v, const Account& target);

// An owner of data: a level-3 account the viewer sees (for a level-3 viewer, itself).
bool mayOwnFor(const Viewer& v, const Account& owner);

// Moving a level-3 account under another level-2 account: level 1, within its subtree.
bool mayMoveAccount(const Viewer& v, const Account& target, const Account& newSuperior);
// Allocating units to a level-4 account: its level-3 superior.
bool mayAllocateUnits(const Viewer& v, const Account& target);
// Switching group recording: level 1 (the console offers it there) and the super user.
bool maySetRecording(const Viewer& v, const Placement& p);
// Changing a device's serial: levels 1 and 2 and the super user.
bool mayChangeSerial(const Viewer& v);

}  // namespace rights
}  // namespace server
