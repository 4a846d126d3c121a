// The visibility and rights rules, as tables.

#include "server/rights.h"

#include <gtest/gtest.h>

using namespace server;

namespace {

// A small hierarchy: super user 1; level 1: 10, 11; level 2: 20 (under 10), 21 (under 11);
// level 3: 30 (under 10/20), 31 (under 10, no level 2), 32 (under 11/21);
// level 4: 40 (under 30).
Account acc(int id, int level, int a1, int a2, int a3) {
    // Account with an id, a level and three ancestor ids, where 0 means no ancestor at that level.
    Account a;
    a.id = id;
    a.level = level;
    a.ancestor1 = a1;
    a.ancestor2 = a2;
    a.ancestor3 = a3;
    return a;
}

// The super user has level 9 in this table.
const Account kAccounts[] = {acc(1, 9, 0, 0, 0),   acc(10, 1, 0, 0, 0),   acc(11, 1, 0, 0, 0),
                             acc(20, 2, 10, 0, 0), acc(21, 2, 11, 0, 0),  acc(30, 3, 10, 20, 0),
                             acc(31, 3, 10, 0, 0), acc(32, 3, 11, 21, 0), acc(40, 4, 10, 20, 30)};

// An unknown id throws, so a mistyped id in a table fails the test instead of matching nothing.
const Account& find(int id) {
    for (const Account& a : kAccounts)
        if (a.id == id) return a;
    throw std::out_of_range("no account");
}

// A Viewer carries only id and level; the rights functions get the other side's ancestors from the
// record passed.
Viewer viewer(int id) {
    return Viewer{id, find(id).level};
}

TEST(ServerRights, AccountsSeenByEachLevel) {
    struct Case {
        int viewer;
        std::vector<int> sees;  // besides itself
    };
    // seen is built by walking kAccounts in order, so each expected list must follow that order
    // for EXPECT_EQ.
    const Case cases[] = {
        {1, {10, 11, 20, 21, 30, 31, 32, 40}},
        {10, {20, 30, 31, 40}},
        {11, {21, 32}},
        {20, {30, 40}},
        {30, {40}},
        {31, {}},
        {40, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.viewer);
        std::vector<int> seen;
        for (const Account& a : kAccounts)
            if (a.id != k.viewer && rights::seesAccount(viewer(k.viewer), a)) seen.push_back(a.id);
        EXPECT_EQ(seen, k.sees);
        // Every viewer also sees itself; this is checked apart from the lists, which leave the
        // viewer out.
        EXPECT_TRUE(rights::seesAccount(viewer(k.viewer), find(k.viewer)));
    }
}

TEST(ServerRights, DataSeenByEachLevel) {
    // Data of owner 30 (10/20) and of owner 31 (10, no level 2).
    const Placement of30{30, 10, 20}, of31{31, 10, 0}, of32{32, 11, 21};
    struct Case {
        int viewer;
        bool sees30, sees31, sees32;
    };
    // 20 sees owner 30 through its level-2 ancestor but not 31, which has none; level 3 sees only
    // its own data, and level 4 sees nothing.
    const Case cases[] = {{1, true, true, true},    {10, true, true, false},
                          {11, false, false, true}, {20, true, false, false},
                          {30, true, false, false}, {31, false, true, false},
                          {40, false, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.viewer);
        EXPECT_EQ(rights::seesData(viewer(k.viewer), of30), k.sees30);
        EXPECT_EQ(rights::seesData(viewer(k.viewer), of31), k.sees31);
        EXPECT_EQ(rights::seesData(viewer(k.viewer), of32), k.sees32);
    }
}

TEST(ServerRights, FiltersMatchTheSinglePredicates) {
    // For accounts, level 3 reaches by Ancestor3, the accounts under it, whereas for data it
    // reaches by Owner; the filter's id is always the viewer's id.
    const std::pair<int, Reach> accountReach[] = {{1, Reach::All},
                                                  {10, Reach::Ancestor1},
                                                  {20, Reach::Ancestor2},
                                                  {30, Reach::Ancestor3},
                                                  {40, Reach::Nothing}};
    for (const auto& [id, reach] : accountReach) {
        EXPECT_EQ(rights::accountFilter(viewer(id)).reach, reach);
        EXPECT_EQ(rights::accountFilter(viewer(id)).id, id);
    }
    const std::pair<int, Reach> dataReach[] = {{1, Reach::All},
                                               {10, Reach::Ancestor1},
                                               {20, Reach::Ancestor2},
                                               {30, Reach::Owner},
                                               {40, Reach::Nothing}};
    for (const auto& [id, reach] : dataReach)
        EXPECT_EQ(rights::dataFilter(viewer(id)).reach, reach);
}

TEST(ServerRights, WhoCreatesWhichLevel) {
    // Levels are tried in this order, so each allowed list is written ascending with 9 last.
    const int levels[] = {1, 2, 3, 4, 9};
    // The super user creates only level 1, level 1 creates levels 2 and 3, and level 4 creates
    // nothing.
    const std::pair<int, std::vector<int>> cases[] = {
        {9, {1}}, {1, {2, 3}}, {2, {3}}, {3, {4}}, {4, {}}};
    for (const auto& [creator, allowed] : cases) {
        std::vector<int> got;
        for (int level : levels)
            if (rights::mayCreateLevel(creator, level)) got.push_back(level);
        EXPECT_EQ(got, allowed) << creator;
    }
}

TEST(ServerRights, NewAccountsHangUnderTheirCreator) {
    struct Case {
        int creator, level, a1, a2, a3;
    };
    const Case cases[] = {{1, 1, 0, 0, 0},
                          {10, 2, 10, 0, 0},
                          {10, 3, 10, 0, 0},
                          {20, 3, 10, 20, 0},
                          {30, 4, 10, 20, 30}};
    for (const Case& k : cases) {
        Account a;
        a.level = k.level;
        // Presetting 99 makes a field the function fails to write show up, since every expected
        // value is 0 or a real id.
        a.ancestor1 = a.ancestor2 = a.ancestor3 = 99;
        // For example, creator 20 (ancestor1 10) making a level-3 account gives 10, 20, 0: the
        // creator's own chain plus the creator's id at its level.
        rights::placeNewAccount(find(k.creator), a);
        EXPECT_EQ(a.ancestor1, k.a1) << k.creator;
        EXPECT_EQ(a.ancestor2, k.a2) << k.creator;
        EXPECT_EQ(a.ancestor3, k.a3) << k.creator;
    }
}

TEST(ServerRights, SpecialOperations) {
    // Moving level-3 accounts: level 1, within its own subtree, to one of its level 2s.
    EXPECT_TRUE(rights::mayMoveAccount(viewer(10), find(31), find(20)));
    EXPECT_FALSE(rights::mayMoveAccount(viewer(10), find(32), find(20)));
    EXPECT_FALSE(rights::mayMoveAccount(viewer(10), find(31), find(21)));
    EXPECT_FALSE(rights::mayMoveAccount(viewer(1), find(31), find(20)));
    EXPECT_FALSE(rights::mayMoveAccount(viewer(20), find(30), find(20)));
    EXPECT_FALSE(rights::mayMoveAccount(viewer(10), find(40), find(20)));
    // Allocating units: the level-3 superior of the level-4 account.
    EXPECT_TRUE(rights::mayAllocateUnits(viewer(30), find(40)));
    EXPECT_FALSE(rights::mayAllocateUnits(viewer(20), find(40)));
    EXPECT_FALSE(rights::mayAllocateUnits(viewer(31), find(40)));
    // Owners of data are level-3 accounts in sight.
    EXPECT_TRUE(rights::mayOwnFor(viewer(10), find(31)));
    EXPECT_TRUE(rights::mayOwnFor(viewer(30), find(30)));
    EXPECT_FALSE(rights::mayOwnFor(viewer(30), find(31)));
    EXPECT_FALSE(rights::mayOwnFor(viewer(10), find(20)));
    EXPECT_FALSE(rights::mayOwnFor(viewer(40), find(30)));
    // Deleting: never oneself, only in sight.
    EXPECT_FALSE(rights::mayDeleteAccount(viewer(10), find(10)));
    EXPECT_TRUE(rights::mayDeleteAccount(viewer(10), find(40)));
    EXPECT_FALSE(rights::mayDeleteAccount(viewer(11), find(40)));
    EXPECT_TRUE(rights::mayModifyAccount(viewer(30), find(30)));
    // Recording and serials.
    EXPECT_TRUE(rights::maySetRecording(viewer(10), Placement{30, 10, 20}));
    EXPECT_FALSE(rights::maySetRecording(viewer(20), Placement{30, 10, 20}));
    EXPECT_FALSE(rights::maySetRecording(viewer(11), Placement{30, 10, 20}));
    EXPECT_TRUE(rights::mayChangeSerial(viewer(20)));
    EXPECT_FALSE(rights::mayChangeSerial(viewer(30)));
    EXPECT_FALSE(rights::administers(4));
}

}  // namespace
