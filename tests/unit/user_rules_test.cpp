// The user page's rules without a window: the edit dialog's checks in order, levels,
// the superior column, sorting, find and the role checks.

#include <gtest/gtest.h>

#include "core/lists/list_rows.h"
#include "core/model/language.h"
#include "core/org/user_rules.h"
#include "platform/gbk.h"

namespace {

using platform::utf8ToGbk;

// Builds a cached account; the name is converted to GBK, the password is fixed, and a1..a3 are the
// three ancestor ids, 0 meaning none.
std::unique_ptr<AccountRecord> Account(int id, const char* name, int level, int a1 = 0, int a2 = 0,
                                       int a3 = 0) {
    auto a = std::make_unique<AccountRecord>();
    a->id = id;
    a->name = utf8ToGbk(name);
    a->password = "secret1";
    a->level = level;
    a->ancestor1 = a1;
    a->ancestor2 = a2;
    a->ancestor3 = a3;
    return a;
}

class UserRules : public ::testing::Test {
protected:
    // The English UI is chosen so that each refusal can be compared with its English message.
    void SetUp() override { SetChineseUi(false); }
};

TEST_F(UserRules, EditDialogChecksRunInOrder) {
    struct Case {
        const char* what;
        std::string name, password, confirmation, remark;
        int level;
        const char* message;  // English message, "" for the silent refusal, nullptr: accepted
    };
    // Fifteen Chinese characters are 30 GBK bytes, so lengths are counted in GBK bytes and this
    // name sits exactly at the limit.
    const std::string chinese15 = utf8ToGbk("一二三四五六七八九十一二三四五");
    // The cases fix the order of the checks: name length after trimming first, then password
    // length, so the 5-byte 12345 fails on length before the forbidden list; the 31-byte password
    // fails before its empty confirmation is compared.
    const Case cases[] = {
        {"name too short after trimming", "  abc  ", "secret1", "secret1", "", 2,
         "User name length is not valid, please control in 6 ~ 30 characters (English)"},
        {"31-byte name", std::string(31, 'n'), "x", "x", "", 2,
         "User name length is not valid, please control in 6 ~ 30 characters (English)"},
        {"short password beats the forbidden one", "user1", "12345", "12345", "", 2,
         "Password length is not valid, please control in 6 ~ 30 characters (English)"},
        {"31-byte password", "user1", std::string(31, 'p'), "", "", 2,
         "Password length is not valid, please control in 6 ~ 30 characters (English)"},
        {"password with a leading blank", "user1", " secret", " secret", "", 2,
         "The password can not begin or end with a blank"},
        {"forbidden password", "user1", "123456", "123456", "", 2,
         "The password is illegal. It is forbidden to use a continuous numeric password similar "
         "to 123456"},
        {"41-byte remark", "user1", "secret1", "secret1", std::string(41, 'r'), 2,
         "Note length is not valid, please control within 40 characters (English)"},
        {"quote in the name", "o'neil", "secret1", "secret1", "", 2,
         "User name can not have single quotes"},
        {"quote in the password", "user1", "sec'ret", "sec'ret", "", 2,
         "The password can not have single quotes"},
        {"quote in the remark", "user1", "secret1", "secret1", "it's", 2,
         "Remarks can not have single quotes"},
        {"no level 1..4 chosen", "user1", "secret1", "secret1", "", 0, ""},
        {"confirmation differs", "user1", "secret1", "secret2", "", 2,
         "Double password input is different"},
        {"15 Chinese characters are 30 bytes", chinese15, "secret1", "secret1", "", 3, nullptr},
        {"a seven-digit password not in the list", "east1", "1234568", "1234568", "", 4, nullptr},
    };
    for (const Case& c : cases) {
        org::AccountForm form{c.name, c.password, c.confirmation, c.remark, c.level};
        const auto refusal = org::CheckAccountForm(form);
        if (!c.message) {
            EXPECT_FALSE(refusal) << c.what << ": " << (refusal ? refusal->message.english : "");
            continue;
        }
        ASSERT_TRUE(refusal) << c.what;
        EXPECT_STREQ(refusal->message.english, c.message) << c.what;
        // The level refusal has an empty message and its title is not checked; every other refusal
        // is titled Error.
        if (*c.message) {
            EXPECT_STREQ(refusal->title.english, "Error") << c.what;
        }
    }
    // The check trims the form's name in place, tab included, and writes the result back.
    org::AccountForm trimmed{"  admin \t", "secret1", "secret1", "", 1};
    EXPECT_FALSE(org::CheckAccountForm(trimmed));
    EXPECT_EQ(trimmed.name, "admin");
}

TEST_F(UserRules, AStoredPasswordWithBlanksPassesUnchangedInModifyMode) {
    // In modify mode the stored password is passed in; unchanged, it keeps its leading blank,
    // while a changed password must obey the blank rule.
    const std::string stored = " legacy1";
    org::AccountForm same{"user1", stored, stored, "", 2};
    EXPECT_FALSE(org::CheckAccountForm(same, &stored));
    org::AccountForm changed{"user1", " legacy2", " legacy2", "", 2};
    ASSERT_TRUE(org::CheckAccountForm(changed, &stored));
}

TEST_F(UserRules, LevelsOfferedAndReadBack) {
    // Each level creates only the levels listed: the super user creates level 1, level 1 creates 2
    // and 3, and level 4 creates none.
    EXPECT_EQ(org::CreatableLevels(kSuperUser), std::vector<int>{1});
    EXPECT_EQ(org::CreatableLevels(1), (std::vector<int>{2, 3}));
    EXPECT_EQ(org::CreatableLevels(2), std::vector<int>{3});
    EXPECT_EQ(org::CreatableLevels(3), std::vector<int>{4});
    EXPECT_TRUE(org::CreatableLevels(4).empty());
    // Levels outside 1..4 still get text: 9 the super user's name, 7 a generic English name, and 0
    // an empty string.
    EXPECT_STREQ(org::LevelName(9, true), "超级用户");
    EXPECT_STREQ(org::LevelName(7, false), "7 level user");
    EXPECT_STREQ(org::LevelName(0, false), "");
    // Reading a name back matches only names in the chosen language.
    EXPECT_EQ(org::LevelFromName("二级用户", true), 2);
    EXPECT_EQ(org::LevelFromName("Super user", false), 0);   // only 1..4 pass the dialog
    EXPECT_EQ(org::LevelFromName("2 level user", true), 0);  // the other language's name
}

TEST_F(UserRules, RowTextsAndTheSuperiorColumn) {
    UserCache users;
    users.InsertOrReplace(Account(1, "admin", kSuperUser));
    users.InsertOrReplace(Account(2, "east1", 1));
    users.InsertOrReplace(Account(4, "east2", 2, 2));
    users.InsertOrReplace(Account(7, "east3", 3, 2, 4));
    users.InsertOrReplace(Account(8, "east4", 4, 2, 4, 7));
    // Ancestors 77 and 66 are not cached, so this account's superior column stays empty.
    users.InsertOrReplace(Account(9, "orphan", 4, 0, 77, 66));  // superiors not cached
    users.InsertOrReplace(Account(10, "odd", 6));
    const AccountRecord super = *users.Find(1);
    const AccountRecord east1 = *users.Find(2);
    struct Case {
        int id;
        const AccountRecord* own;
        const char* superior;
    };
    // The superior is the deepest non-zero ancestor, so account 8 with ancestors 2, 4 and 7 shows
    // id 7's name; the level 1 account with no ancestors shows the viewer's name when the viewer
    // is the super user, and nothing when it views its own row.
    const Case cases[] = {{8, &east1, "east3"}, {7, &east1, "east2"}, {4, &east1, "east1"},
                          {9, &east1, ""},      {2, &super, "admin"}, {2, &east1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(org::SuperiorName(*users.Find(c.id), users, *c.own), c.superior) << c.id;

    // The last argument true masks the password, and the type column holds the level name in GBK.
    const lists::Row own = org::UserRow(*users.Find(2), users, east1, true);
    EXPECT_EQ(own.texts[org::kColPassword], "******");
    EXPECT_EQ(own.texts[org::kColType], utf8ToGbk("一级用户"));
    // With false the password stays visible; level 6 gets no type text.
    const lists::Row other = org::UserRow(*users.Find(10), users, east1, false);
    EXPECT_EQ(other.texts[org::kColPassword], "secret1");
    EXPECT_EQ(other.texts[org::kColType], "");  // levels 5..8 have a name but no type
    // The export row takes the masked password and the type from the displayed row.
    EXPECT_EQ(org::UserExportRow(own, *users.Find(2)),
              (org::ExportRow{"east1", "******", utf8ToGbk("一级用户"), "", ""}));
}

TEST_F(UserRules, ColumnsSortStablyInBothDirections) {
    std::vector<lists::Row> rows;
    auto add = [&](int id, const char* name, int level, const char* superior) {
        lists::Row r;
        r.id = id;
        r.texts = {std::to_string(id), name, "pw", "", superior, "", ""};
        // numbers holds each column's sort value; index 3, the type column, carries the level.
        r.numbers = {id, 0, 0, level, 0, 0, 0};
        rows.push_back(r);
    };
    add(3, "b", 3, "zed");
    add(1, "a", 4, "");
    add(2, "B", 3, "zed");
    add(10, "\xB0\xA1", 2, "abc");  // a Chinese name sorts after ASCII by its GBK bytes
    const auto kinds = org::UserSortKinds();
    auto ids = [&] {
        std::vector<int> out;
        for (const auto& r : rows) out.push_back(r.id);
        return out;
    };
    lists::SortRows(rows, kinds, org::kColId, true);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 10}));
    lists::SortRows(rows, kinds, org::kColName, true);
    // Names compare byte by byte with case, so B (0x42) sorts before a (0x61), then b.
    EXPECT_EQ(ids(), (std::vector<int>{2, 1, 3, 10}));
    lists::SortRows(rows, kinds, org::kColType, false);  // equal levels keep their order
    // Descending by level gives 4, 3, 3, 2, and ids 2 and 3 keep their order from the name sort.
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 10}));
    lists::SortRows(rows, kinds, org::kColSuperior, true);
    // Ascending by superior gives empty, abc, zed, zed.
    EXPECT_EQ(ids(), (std::vector<int>{1, 10, 2, 3}));
    lists::SortRows(rows, kinds, org::kColSuperior, false);
    // Descending reverses the keys but not the tie, so ids 2 and 3 still keep their earlier order.
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 10, 1}));
    lists::SortRows(rows, kinds, org::kColPassword, true);  // the password column never sorts
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 10, 1}));
}

TEST_F(UserRules, FindByNameSubstringOrExactId) {
    std::vector<lists::Row> rows(3);
    rows[0].texts = {"120", "nobody"};
    rows[1].texts = {"12", "admin"};
    rows[2].texts = {"7", "readme"};
    // By id the text must match whole: 12 finds row 1, not the 120 in row 0, and 1 finds nothing.
    EXPECT_EQ(org::FindUser(rows, "12", org::FindMode::ById), 1);
    EXPECT_EQ(org::FindUser(rows, "1", org::FindMode::ById), -1);
    // By name a case-sensitive substring match returns the first matching row; readme also
    // contains ad, but it comes later.
    EXPECT_EQ(org::FindUser(rows, "ad", org::FindMode::ByName), 1);
    EXPECT_EQ(org::FindUser(rows, "AD", org::FindMode::ByName), -1);
}

TEST_F(UserRules, CommandChecks) {
    const AccountRecord own = *Account(2, "east1", 1);
    const AccountRecord level3 = *Account(7, "east3", 3, 2, 4);
    const AccountRecord level4 = *Account(8, "east4", 4, 2, 4, 7);
    using S = org::UserSelection;
    // The cases pair each selection's id and level with its viewer, own as id 2 at level 1 and
    // level3 as id 7 at level 3, after the login flag and before the selected record or null.
    auto msg = [](const std::optional<org::Refusal>& r) { return r ? r->message.english : "ok"; };
    EXPECT_STREQ(msg(org::CheckAdd(false)), "You are not logged in yet");
    EXPECT_STREQ(msg(org::CheckModify(S{false, 2, 1, &level3})), "You're not logged in yet");
    EXPECT_STREQ(msg(org::CheckModify(S{true, 2, 1, nullptr})),
                 "Please select the user you want to modify");
    // A rename is refused only for the viewer's own record; another record may be renamed.
    EXPECT_STREQ(msg(org::CheckModifiedName(S{true, 2, 1, &own}, "east1x")),
                 "You cannot modify your own name");
    EXPECT_STREQ(msg(org::CheckModifiedName(S{true, 2, 1, &level3}, "east3x")), "ok");
    EXPECT_STREQ(msg(org::CheckDelete(S{true, 2, 1, nullptr})),
                 "Please select the user you want to delete");
    EXPECT_STREQ(msg(org::CheckDelete(S{true, 2, 1, &own})), "You can't delete yourself");
    EXPECT_STREQ(msg(org::CheckDelete(S{true, 2, 1, &level3})), "ok");
    // A level 1 viewer's role command needs a level 3 selection, and a level 3 viewer's needs a
    // level 4 selection.
    EXPECT_STREQ(msg(org::CheckRole(S{true, 2, 1, &level4})),
                 "The selected user is not a three level user");
    EXPECT_STREQ(msg(org::CheckRole(S{true, 7, 3, &level3})),
                 "The selected user is not a Level 4 user");
    EXPECT_STREQ(msg(org::CheckRole(S{true, 7, 3, nullptr})),
                 "Please select the four users you want to assign units");
    EXPECT_STREQ(msg(org::CheckRole(S{true, 7, 3, &level4})), "ok");
    // The button's text depends on the viewer's level.
    EXPECT_STREQ(org::RoleButtonText(1).chinese, "三级用户设置归属");
    EXPECT_STREQ(org::RoleButtonText(9).english, "Four levels of user allocation units");
}

TEST_F(UserRules, MovingALevel3UserNeedsACachedLevel2User) {
    UserCache users;
    users.InsertOrReplace(Account(7, "east3", 3, 2, 4));
    users.InsertOrReplace(Account(4, "east2", 2, 2));
    users.InsertOrReplace(Account(5, "apple", 2, 2));
    const AccountRecord& moved = *users.Find(7);
    // The choices are the cached level 2 accounts sorted by name, so apple (id 5) comes before
    // east2.
    ASSERT_EQ(org::Level2Choices(users).size(), 2u);
    EXPECT_EQ(org::Level2Choices(users)[0]->id, 5);  // sorted by name
    // Choosing the moved account's current level 2 ancestor, id 4, is refused as no change.
    EXPECT_STREQ(org::CheckNewSuperior(moved, 4, users)->message.english,
                 "The user has not changed");
    EXPECT_FALSE(org::CheckNewSuperior(moved, 5, users));
    // An empty choice (0) or an account that is not level 2 never goes out.
    EXPECT_TRUE(org::CheckNewSuperior(moved, 0, users));
    EXPECT_TRUE(org::CheckNewSuperior(moved, 7, users));
}

TEST_F(UserRules, UnitListsOfTheAllocationDialog) {
    UnitCache units;
    for (auto [id, name] : {std::pair{1, "zeta"}, {2, "alpha"}, {3, "mid"}, {4, "beta"}}) {
        auto u = std::make_unique<UnitRecord>();
        u->id = id;
        u->name = name;
        units.InsertOrReplace(std::move(u));
    }
    AccountRecord level4 = *Account(8, "east4", 4);
    level4.units = {3, 99, 1};  // 99 is not cached: left out
    // allocated holds the cached units the account has, and available holds the other cached
    // units, each sorted by name.
    const org::UnitLists lists = org::AllocationLists(level4, units);
    auto names = [](const std::vector<org::UnitChoice>& c) {
        std::vector<std::string> out;
        for (const auto& u : c) out.push_back(u.name);
        return out;
    };
    EXPECT_EQ(names(lists.available), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(names(lists.allocated), (std::vector<std::string>{"mid", "zeta"}));
}

}  // namespace
