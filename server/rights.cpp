/*
 * Decides visibility and permissions from levels and ids alone. Accounts are matched through their
 * ancestor1..ancestor3 slots. Data records are matched through a Placement, where level 3 is
 * checked against owner. The bool tests and the Filter builders use the same level-to-field
 * mapping, so a list query and a single-record check agree. The may* checks combine administers
 * with the visibility tests. placeNewAccount fills the ancestor slots that later make an account
 * visible to its creator.
 */
#include "server/rights.h"

namespace server::rights {

bool administers(int level) {
    // Any other level, including 4, returns false. For example, a level-4 viewer can look but
    // never passes a may* check built on this.
    return level == 1 || level == 2 || level == 3 || level == kSuperUser;
}

bool seesAccount(const Viewer& v, const Account& a) {
    // The viewer's own account is visible at any level, even level 4, before the level switch is
    // reached.
    if (a.id == v.id) return true;
    switch (v.level) {
        case kSuperUser:
            return true;
        case 1:
            // A level-1 viewer with id 5 sees every account whose ancestor1 is 5, that is, the
            // level 2, 3 and 4 accounts below it.
            return a.ancestor1 == v.id;
        case 2:
            return a.ancestor2 == v.id;
        case 3:
            return a.ancestor3 == v.id;
        default:
            return false;
    }
}

Filter accountFilter(const Viewer& v) {
    switch (v.level) {
        case kSuperUser:
            return {Reach::All, v.id};
        case 1:
            return {Reach::Ancestor1, v.id};
        case 2:
            return {Reach::Ancestor2, v.id};
        case 3:
            return {Reach::Ancestor3, v.id};
        default:
            return {Reach::Nothing, v.id};
    }
}

// Unlike seesAccount there is no own-id shortcut, and a level-4 viewer sees no data. Level 3 is
// matched on owner, because a Placement has no third ancestor.
bool seesData(const Viewer& v, const Placement& p) {
    switch (v.level) {
        case kSuperUser:
            return true;
        case 1:
            return p.ancestor1 == v.id;
        case 2:
            return p.ancestor2 == v.id;
        case 3:
            return p.owner == v.id;
        default:
            return false;
    }
}

Filter dataFilter(const Viewer& v) {
    switch (v.level) {
        case kSuperUser:
            return {Reach::All, v.id};
        case 1:
            return {Reach::Ancestor1, v.id};
        case 2:
            return {Reach::Ancestor2, v.id};
        case 3:
            return {Reach::Owner, v.id};
        default:
            return {Reach::Nothing, v.id};
    }
}

// Each creator level allows only the listed new levels; an unknown creator level allows none.
bool mayCreateLevel(int creatorLevel, int newLevel) {
    switch (creatorLevel) {
        case kSuperUser:
            return newLevel == 1;
        case 1:
            return newLevel == 2 || newLevel == 3;
        case 2:
            return newLevel == 3;
        case 3:
            return newLevel == 4;
        default:
            return false;
    }
}

// All three slots are zeroed first, so a super user or level-4 creator leaves the new account with
// no ancestors. Example: a level-2 creator with id 7 and ancestor1 3 gives the new account
// ancestor1 3 and ancestor2 7.
void placeNewAccount(const Account& creator, Account& created) {
    created.ancestor1 = created.ancestor2 = created.ancestor3 = 0;
    switch (creator.level) {
        case 1:
            // A level-3 account made by a level-1 user has no level-2 superior until moved.
            created.ancestor1 = creator.id;
            break;
        case 2:
            created.ancestor1 = creator.ancestor1;
            created.ancestor2 = creator.id;
            break;
        case 3:
            created.ancestor1 = creator.ancestor1;
            created.ancestor2 = creator.ancestor2;
            created.ancestor3 = creator.id;
            break;
        default:
            break;
    }
}

bool mayModifyAccount(const Viewer& v, const Account& target) {
    return administers(v.level) && seesAccount(v, target);
}

bool mayDeleteAccount(const Viewer& v, const Account& target) {
    // The id test stops a viewer from deleting its own account, which seesAccount alone would
    // allow.
    return administers(v.level) && target.id != v.id && seesAccount(v, target);
}

bool mayOwnFor(const Viewer& v, const Account& owner) {
    return administers(v.level) && owner.level == 3 && seesAccount(v, owner);
}

bool mayMoveAccount(const Viewer& v, const Account& target, const Account& newSuperior) {
    // The target and the new superior must both sit directly in the viewer's level-1 subtree, so a
    // move never crosses into another level-1 account's tree.
    return v.level == 1 && target.level == 3 && target.ancestor1 == v.id &&
           newSuperior.level == 2 && newSuperior.ancestor1 == v.id;
}

bool mayAllocateUnits(const Viewer& v, const Account& target) {
    return v.level == 3 && target.level == 4 && target.ancestor3 == v.id;
}

bool maySetRecording(const Viewer& v, const Placement& p) {
    return (v.level == 1 || v.level == kSuperUser) && seesData(v, p);
}

bool mayChangeSerial(const Viewer& v) {
    return v.level == 1 || v.level == 2 || v.level == kSuperUser;
}

}  // namespace server::rights
