// The list model under Qt's model tester, and the user page driven through its change
// events, its dialogs and its message boxes, with a port that records what it sends.

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/link/requests.h"
#include "fake_port.h"
#include "platform/qgbk.h"
#include "ui/kit/dlg_input.h"
#include "ui/kit/list_model.h"
#include "ui/org/dlg_account_add.h"
#include "ui/org/dlg_child_set.h"
#include "ui/org/dlg_mod_user_admin.h"
#include "ui/org/form_account.h"
#include "ui_test_env.h"

namespace {

// The id fills the first text and number columns and the text the second, so sorting on column 0
// orders by id and on column 1 by text.
lists::Row MakeRow(int id, const std::string& text) {
    lists::Row r;
    r.id = id;
    r.texts = {std::to_string(id), text};
    r.numbers = {id, 0};
    return r;
}

TEST(ListModel, PassesTheModelTesterThroughEveryChange) {
    uitest::App();
    lists::ListModel model(
        {{"ID", 50, lists::SortKind::Number}, {"Name", 100, lists::SortKind::Text}}, true);
    // In Fatal mode the tester stops the test at the first model signal or answer that breaks Qt's
    // model rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Rows arrive out of id order (3, 1, 2), so the sort below must really move them.
    model.Reset({MakeRow(3, "c"), MakeRow(1, "a"), MakeRow(2, "b")});
    const QPersistentModelIndex kept = model.index(model.RowOf(1), 1);
    // Ascending by id gives 1, 2, 3: id 1 moves from row 1 to row 0 and id 3 ends at row 2.
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(kept.row(), 0);  // persistent indexes follow their rows
    EXPECT_EQ(model.IdAt(2), 3);
    model.InsertTop(MakeRow(9, "z"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "z");
    model.InsertTop(MakeRow(9, "z2"));  // the same id again: rewritten, not a second row
    // Rows are now 9, 1, 2, 3.
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "z2");
    // The tick is set through the check-state role of column 0, as a view would set it.
    model.setData(model.index(model.RowOf(2), 0), Qt::Checked, Qt::CheckStateRole);
    model.Update(MakeRow(2, "b2"));  // keeps its tick
    EXPECT_EQ(model.CheckedIds(), std::vector<int>{2});
    // Remove reports whether the id was there: true once, then false for the same id.
    EXPECT_TRUE(model.Remove(1));
    EXPECT_FALSE(model.Remove(1));
    // After removing 1 the rows are 9, 2, 3.
    EXPECT_EQ(model.RowOf(3), 2);
    // Descending by name orders z2, c, b2, so id 9 comes first.
    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(model.IdAt(0), 9);
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}

// Adds on top, bursts, single and bulk deletes and sorts in any order: every id still
// finds its own row.
TEST(ListModel, EveryIdFindsItsRowThroughAddsOnTopDeletesAndSorts) {
    uitest::App();
    lists::ListModel model(
        {{"ID", 50, lists::SortKind::Number}, {"Name", 100, lists::SortKind::Text}}, true);
    // For every row, looking up the id shown there must lead back to that row.
    const auto consistent = [&] {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.RowOf(model.IdAt(r)) != r) return false;
        return true;
    };
    // Ids 1 to 3 are taken, so new ids start at 4 and never repeat.
    model.Reset({MakeRow(1, "a"), MakeRow(2, "b"), MakeRow(3, "c")});
    int next = 4;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // Each round adds one row on top and then a two-row burst, three new ids in all.
        model.InsertTop(MakeRow(next++, "t"));
        model.InsertTop({MakeRow(next, "u"), MakeRow(next + 1, "v")});
        next += 2;
        ASSERT_TRUE(consistent());
        // Rounds that are multiples of 3 remove the middle row, multiples of 5 bulk-remove rows 0
        // and 2, multiples of 7 sort by name; round 0 does all three.
        if (round % 3 == 0) model.Remove(model.IdAt(model.rowCount() / 2));
        if (round % 5 == 0) model.Remove(std::vector<int>{model.IdAt(0), model.IdAt(2)});
        if (round % 7 == 0) model.sort(1, Qt::AscendingOrder);
        ASSERT_TRUE(consistent());
        // An id 1000 above the highest one used never existed and must give -1.
        EXPECT_EQ(model.RowOf(next - 1 + 1000), -1);
    }
    model.InsertTop(MakeRow(next, "w"));
    // After all the churn, an insert on top still lands at row 0.
    EXPECT_EQ(model.RowOf(next), 0);
}

using uitest::FakePort;

class UserPage : public uitest::ShellTest {
protected:
    // Accounts: 2 east1 (level 1); 4 east2 and 5 east2b (level 2, under 2); 7 east3 (level 3,
    // under 2 and 4); 8 east4 (level 4, under 2, 4 and 7). east1 is logged in and the page built
    // by a full-list event.
    void SetUp() override {
        ShellTest::SetUp();
        SetChineseUi(false);
        Add(2, "east1", 1);
        Add(4, "east2", 2, 2);
        Add(5, "east2b", 2, 2);
        Add(7, "east3", 3, 2, 4);
        Add(8, "east4", 4, 2, 4, 7);
        LogIn(2);
        page = std::make_unique<CFormAccount>(services, port);
        page->OnChange(ChangeEvent(UserChange::FullList));
    }

    // The three trailing ids are the account's superiors at levels 1 to 3, zero where there is
    // none; the superior column showing east3 for id 8 bears this out.
    void Add(int id, const char* name, int level, int a1 = 0, int a2 = 0, int a3 = 0) {
        auto a = std::make_unique<AccountRecord>();
        *a = AccountRecord{name, "secret1", id, level, a1, a2, a3, "", "2026-01-01", "", {}};
        // The page reads this data under the same lock, so every change here takes it.
        auto lock = port.data.Lock();
        port.data.users.InsertOrReplace(std::move(a));
    }
    void Erase(int id) {
        auto lock = port.data.Lock();
        port.data.users.Erase(id);
    }
    void LogIn(int id) {
        auto lock = port.data.Lock();
        // Copies the record into the port's own account, which the page reads on its next
        // full-list event.
        port.own = *port.data.users.Find(id);
    }
    void Select(int id) { page->List().SelectRow(page->Model().RowOf(id)); }
    QString Cell(int id, int column) {
        return page->Model().data(page->Model().index(page->Model().RowOf(id), column)).toString();
    }
    std::vector<QString> Shown() {
        // takeShown hands over and clears the message-box texts shown so far, so each call sees
        // only the new ones.
        std::vector<QString> texts;
        for (const auto& s : services.takeShown()) texts.push_back(s.text);
        return texts;
    }

    FakePort port;
    std::unique_ptr<CFormAccount> page;
};

TEST_F(UserPage, FullReloadShowsEveryAccountAndTheRoleButton) {
    EXPECT_EQ(page->Model().rowCount(), 5);
    // Only the logged-in account's password is masked; others show in plain text.
    EXPECT_EQ(Cell(2, org::kColPassword), "******");
    EXPECT_EQ(Cell(4, org::kColPassword), "secret1");
    EXPECT_EQ(Cell(8, org::kColSuperior), "east3");
    // A level-1 login gets a visible role button for assigning level-3 users.
    EXPECT_EQ(Cell(7, org::kColType), "3 level user");
    EXPECT_FALSE(page->RoleButton().isHidden());
    EXPECT_EQ(page->RoleButton().text(), "Assignment of three level user");
    // The export table has one entry per account row.
    EXPECT_EQ(page->ExportTable().size(), 5u);

    LogIn(4);  // a level-2 login has no role button
    page->OnChange(ChangeEvent(UserChange::FullList));
    EXPECT_TRUE(page->RoleButton().isHidden());
}

TEST_F(UserPage, AddsAndDeletesArrivingTwiceShowOneRowAndNeverCrash) {
    Add(20, "newbie", 2, 2);
    page->OnChange(ChangeEvent(UserChange::Added, 20));
    page->OnChange(ChangeEvent(UserChange::Added, 20));
    // The second Added event for the same id must not make a second row: five accounts plus one.
    EXPECT_EQ(page->Model().rowCount(), 6);
    EXPECT_EQ(page->Model().IdAt(0), 20);  // new accounts go on top
    Erase(20);
    page->OnChange(ChangeEvent(UserChange::Deleted, 20));
    page->OnChange(ChangeEvent(UserChange::Deleted, 20));
    EXPECT_EQ(page->Model().RowOf(20), -1);
    EXPECT_EQ(page->Model().rowCount(), 5);
    // A change for an account already gone (its delete is on the way) changes nothing.
    page->OnChange(ChangeEvent(UserChange::Modified, 20));
    // Id 21 is not in the data, so its Added event adds nothing.
    page->OnChange(ChangeEvent(UserChange::Added, 21));
    EXPECT_EQ(page->Model().rowCount(), 5);
}

TEST_F(UserPage, AddSendsTheDialogsValues) {
    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAccountAdd&>(d);
        EXPECT_EQ(dlg.LevelList().count(), 2);  // level 1 creates levels 2 and 3
        // The padded name must go out trimmed as "newbie", and index 1 of the level list goes out
        // as level 3.
        dlg.NameEdit().setText("  newbie ");
        dlg.PasswordEdit().setText("secret99");
        dlg.ConfirmationEdit().setText("secret9");
        dlg.RemarkEdit().setPlainText(QString::fromUtf8("备注"));
        dlg.LevelList().setCurrentIndex(1);
        dlg.accept();  // refused: the confirmation differs, the dialog stays open
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        dlg.ConfirmationEdit().setText("secret99");
        dlg.accept();
        return dlg.result();
    });
    page->OnAdd();
    // Only the first, refused accept produced a message.
    EXPECT_EQ(Shown(), std::vector<QString>{"Double password input is different"});
    ASSERT_EQ(port.sent.size(), 1u);
    // The remark is sent in GBK.
    EXPECT_EQ(port.sent[0],
              requests::AddUser("newbie", "secret99", platform::utf8ToGbk("备注"), 3));
}

TEST_F(UserPage, ModifyAndDeleteRefusals) {
    // With nothing selected, modify and delete each show a message and send nothing.
    page->OnModify();
    page->OnDelete();
    Select(2);
    page->OnDelete();
    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAccountAdd&>(d);
        EXPECT_FALSE(dlg.LevelList().isEnabled());
        // Modifying the own account opens with the level list disabled and the confirmation filled
        // with the current password.
        EXPECT_EQ(dlg.ConfirmationEdit().text(), "secret1");
        dlg.NameEdit().setText("east1x");
        dlg.accept();
        return dlg.result();
    });
    page->OnModify();
    EXPECT_EQ(Shown(), (std::vector<QString>{"Please select the user you want to modify",
                                             "Please select the user you want to delete",
                                             "You can't delete yourself",
                                             "You cannot modify your own name"}));
    // None of the four refusals sent anything; only the later delete of east2 reaches the port.
    EXPECT_TRUE(port.sent.empty());
    Select(4);
    page->OnDelete();
    EXPECT_EQ(port.sent, std::vector<std::string>{requests::DeleteUser(4)});
}

// The list never moves the selection onto another account by itself: once the deleted
// row goes, a second click asks for a selection instead of deleting the next account.
TEST_F(UserPage, ASecondDeleteClickAsksForASelectionInsteadOfDeletingTheNextRow) {
    Select(4);
    page->OnDelete();
    ASSERT_EQ(port.sent, std::vector<std::string>{requests::DeleteUser(4)});
    // The data loses the record before the Deleted event, in the same order as the server's
    // changes arrive.
    Erase(4);
    page->OnChange(ChangeEvent(UserChange::Deleted, 4));
    EXPECT_EQ(page->List().SelectedId(), 0);
    page->OnDelete();
    EXPECT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(Shown(), std::vector<QString>{"Please select the user you want to delete"});

    // Another console's delete of a row the user did not select keeps the selection.
    Select(7);
    // Account 5 was not selected, so its delete must leave account 7 selected.
    Erase(5);
    page->OnChange(ChangeEvent(UserChange::Deleted, 5));
    EXPECT_EQ(page->List().SelectedId(), 7);
    // ... and its delete of the selected row leaves nothing selected.
    Erase(7);
    page->OnChange(ChangeEvent(UserChange::Deleted, 7));
    EXPECT_EQ(page->List().SelectedId(), 0);
    EXPECT_TRUE(page->List().selectionModel()->selectedRows().isEmpty());
}

TEST_F(UserPage, ARecordDeletedWhileItsDialogIsOpenIsReportedAndNothingIsSent) {
    Select(4);
    services.setNextHandler([this](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAccountAdd&>(d);
        // The server deletes the account while the user edits it.
        Erase(4);
        page->OnChange(ChangeEvent(UserChange::Deleted, 4));
        dlg.RemarkEdit().setPlainText("late");
        dlg.accept();
        return dlg.result();
    });
    page->OnModify();
    // The edit of a record deleted meanwhile ends in the record-gone message instead of a request.
    EXPECT_EQ(Shown(), std::vector<QString>{QString::fromUtf8(org::kRecordGone.english)});
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(page->Model().RowOf(4), -1);
}

TEST_F(UserPage, ChangingTheOwnPasswordKeepsItHidden) {
    Select(2);
    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAccountAdd&>(d);
        dlg.PasswordEdit().setText("another1");
        dlg.ConfirmationEdit().setText("another1");
        dlg.accept();
        return dlg.result();
    });
    page->OnModify();
    // The request carries an empty remark because the remark was left as it opened.
    ASSERT_EQ(port.sent,
              std::vector<std::string>{requests::ModifyUser(2, "east1", "another1", "")});
    {
        auto lock = port.data.Lock();
        // The port's data is updated the way the server's change would update it, before the
        // Modified event.
        port.data.users.Find(2)->password = "another1";
    }
    page->OnChange(ChangeEvent(UserChange::Modified, 2));
    // Even after the change, the own password stays masked.
    EXPECT_EQ(Cell(2, org::kColPassword), "******");
}

TEST_F(UserPage, MoveALevel3UserUnderAnotherLevel2User) {
    Select(8);
    // Account 8 is level 4, so the move is refused with a message.
    page->OnRole();
    Select(7);
    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgModUserAdmin&>(d);
        // Both level-2 accounts are offered, with the current superior preselected.
        EXPECT_EQ(dlg.List().count(), 2);
        EXPECT_EQ(dlg.List().currentText(), "east2");
        dlg.accept();  // the current superior: nothing changes
        return dlg.result();
    });
    page->OnRole();
    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgModUserAdmin&>(d);
        // Index 1 is east2b (id 5), so the one request moves 7 under 5.
        dlg.List().setCurrentIndex(1);
        dlg.accept();
        return dlg.result();
    });
    page->OnRole();
    EXPECT_EQ(Shown(), (std::vector<QString>{"The selected user is not a three level user",
                                             "The user has not changed"}));
    EXPECT_EQ(port.sent, std::vector<std::string>{requests::SetSuperior(7, 5)});
}

TEST_F(UserPage, MovingWithoutAnyLevel2UserSendsNothing) {
    Erase(4);
    Erase(5);
    // Without any level-2 account there is nowhere to move east3: one message, and no request.
    Select(7);
    services.setNextHandler([](QDialog& d) {
        d.accept();
        return d.result();
    });
    page->OnRole();
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(port.sent.empty());
}

TEST_F(UserPage, AllocateUnitsToALevel4User) {
    // Units 1 "zeta" and 2 "alpha"; east4 already holds unit 1.
    for (auto [id, name] : {std::pair{1, "zeta"}, {2, "alpha"}}) {
        auto u = std::make_unique<UnitRecord>();
        u->id = id;
        u->name = name;
        auto lock = port.data.Lock();
        port.data.units.InsertOrReplace(std::move(u));
    }
    {
        auto lock = port.data.Lock();
        port.data.users.Find(8)->units = {1};
    }
    // A level-3 login turns the role button into unit allocation for level-4 users.
    LogIn(7);
    page->OnChange(ChangeEvent(UserChange::FullList));
    EXPECT_EQ(page->RoleButton().text(), "Four levels of user allocation units");
    Select(8);
    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgChildSet&>(d);
        // Only the unit east4 does not hold is offered as available.
        EXPECT_EQ(dlg.Available().count(), 1);
        EXPECT_EQ(dlg.Allocated().item(0)->text(), "zeta");
        dlg.Allocated().setCurrentRow(0);
        dlg.OnRemove();  // the right list ends empty: an empty list goes out
        dlg.accept();
        return dlg.result();
    });
    page->OnRole();
    EXPECT_EQ(port.sent, std::vector<std::string>{requests::AllocateUnits(8, {})});
}

TEST_F(UserPage, FindSelectsTheFirstMatchOrNothing) {
    auto find = [this](const QString& text, bool byId) {
        services.setNextHandler([=](QDialog& d) {
            auto& dlg = dynamic_cast<CDlgInput&>(d);
            EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("输入"));
            dlg.Edit().setText(text);
            dlg.ById().setChecked(byId);
            dlg.accept();
            return dlg.result();
        });
        page->OnFind();
        return page->List().SelectedId();
    };
    // Finding by name selects east4 (8), finding by id selects 7, and a find with no match leaves
    // nothing selected.
    EXPECT_EQ(find("east4", false), 8);
    EXPECT_EQ(find("7", true), 7);
    EXPECT_EQ(find("nobody", false), 0);
    EXPECT_EQ(find("   ", false), 0);  // refused: the dialog stays open, then the test ends it
    // The no-match find showed no message; only the blank input did.
    EXPECT_EQ(Shown(), std::vector<QString>{"The input can not be empty"});
}

}  // namespace
