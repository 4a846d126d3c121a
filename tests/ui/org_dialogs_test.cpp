// The unit, group and service-device edit dialogs offscreen: owner lists, typing filters in
// GBK bytes, modify mode, the type list by value, and what their pages send on OK.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QValidator>

#include "org_page_env.h"
#include "resources/text_table.h"
#include "ui/org/dlg_dep_add.h"
#include "ui/org/dlg_dev_svr_add.h"
#include "ui/org/dlg_group_add.h"
#include "ui/org/form_depart.h"
#include "ui/org/form_group.h"
#include "ui/org/form_svrdevice.h"

namespace {

using uitest::OrgPageTest;

// Combo texts in display order, so the tests can compare whole lists.
QStringList Items(const QComboBox& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items << list.itemText(i);
    return items;
}

class OrgDialogs : public OrgPageTest {
protected:
    // The owner lists are built from the shared users cache, so the cache lock is held while they
    // are read.
    std::vector<org::OwnerChoice> Level3() {
        auto lock = port.data.Lock();
        return org::Level3Owners(port.data.users);
    }
    std::vector<org::OwnerChoice> Everyone() {
        auto lock = port.data.Lock();
        return org::AllOwners(port.data.users);
    }
};

// Each dialog is built in add mode (no owners, no record) after the language switch, because
// titles and labels are set when the dialog is constructed.
TEST_F(OrgDialogs, TitlesAndNotesInBothLanguages) {
    for (bool chinese : {false, true}) {
        SetChineseUi(chinese);
        CDlgDepAdd unit(services, {}, std::nullopt);
        CDlgGroupAdd group(services, {}, std::nullopt);
        CDlgDevSvrAdd device(services, port.data, {}, std::nullopt);
        EXPECT_EQ(unit.windowTitle(), chinese ? "单位编辑" : "Departmetn Edit");
        EXPECT_EQ(group.windowTitle(), chinese ? "分组编辑" : "Edit group");
        EXPECT_EQ(device.windowTitle(), chinese ? "中心设备编辑" : "Edit center equipment");
        EXPECT_EQ(unit.findChild<QLabel*>("note")->text(),
                  chinese ? "注:单位只能属于三级用户" : "Remarks:User must be level three");
        EXPECT_EQ(group.findChild<QLabel*>("note")->text(),
                  chinese ? "注:分组只能属于三级用户"
                          : "Note: groupcan only belong to three level users");
        EXPECT_EQ(Items(device.TypeList()),
                  chinese ? QStringList({"单呼设备", "广播设备"})
                          : QStringList({"Single call device", "Broadcast device"}));
    }
}

// With no level-3 account cached the unit and group dialogs say so on OK and stay open.
TEST_F(OrgDialogs, EmptyOwnerListIsSaidAndNothingSent) {
    // Only a level-1 account is cached, so both dialogs get an empty level-3 owner list.
    User(2, kLevel1, "east1");
    Group(1, "G1");
    SetChineseUi(true);
    CFormDepart units(services, port);
    CFormGroup groups(services, port);
    for (const char* nameBox : {"unitName", "groupName"}) {
        // The handler runs instead of the modal loop. accept() is refused by the dialog's own
        // check, so the result stays Rejected and the page has nothing to send.
        services.setNextHandler([&](QDialog& d) {
            EXPECT_EQ(d.findChild<QComboBox*>("owner")->count(), 0);
            d.findChild<QLineEdit*>(nameBox)->setText("Ops");
            d.findChild<QPlainTextEdit*>("remark")->setPlainText("r");
            d.accept();
            EXPECT_EQ(d.result(), QDialog::Rejected);  // still open
            return d.result();
        });
        // One pass opens the unit dialog, the other opens the group dialog.
        std::string(nameBox) == "unitName" ? units.OnAdd() : groups.OnAdd();
        // Shown drains the boxes after each pass, so each dialog shows the hint exactly once.
        EXPECT_EQ(Shown(), (std::vector<std::string>{"提示|没有可选择的三级用户作为所属用户"}));
    }
    EXPECT_TRUE(port.TakeSent().empty());
}

TEST_F(OrgDialogs, UnitAddSendsTheTrimmedNameForTheChosenLevel3Owner) {
    // The users are inserted out of order and mixed with level 1 and 4 accounts. Only the two
    // level-3 accounts reach the owner list, as east3 then lake3.
    User(2, kLevel1, "east1");
    User(9, kLevel3, "lake3");
    User(7, kLevel3, "east3");
    User(8, kLevel4, "east4");
    CFormDepart page(services, port);
    QStringList owners;
    services.setNextHandler([&](QDialog& d) {
        auto& dialog = dynamic_cast<CDlgDepAdd&>(d);
        owners = Items(dialog.OwnerList());
        EXPECT_EQ(dialog.OwnerList().currentIndex(), 0);
        EXPECT_TRUE(dialog.OwnerList().isEnabled());
        // Index 1 is lake3 (id 9), which appears as 9 in the sent request.
        dialog.OwnerList().setCurrentIndex(1);
        dialog.NameEdit().setText("  Ops  ");
        dialog.RemarkEdit().setPlainText(" r ");
        dialog.accept();
        return dialog.result();
    });
    page.OnCommand(res::ID_UNIT_ADD);
    EXPECT_EQ(owners, QStringList({"east3", "lake3"}));
    // The name is sent trimmed ("Ops") and the remark exactly as typed (" r ").
    EXPECT_EQ(port.TakeSent(), (std::vector<std::string>{R"([253,1,9,"Ops"," r "])"}));

    // The chosen owner deleted while the dialog was open: said, nothing sent.
    services.setNextHandler([&](QDialog& d) {
        // The default owner at index 0 is east3 (id 7). Erasing it while the dialog is open shows
        // that the page looks the owner up again when OK is pressed.
        auto& dialog = dynamic_cast<CDlgDepAdd&>(d);
        dialog.NameEdit().setText("Ops");
        {
            auto lock = port.data.Lock();
            port.data.users.Erase(7);
        }
        dialog.accept();
        return dialog.result();
    });
    page.OnAdd();
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{
                  "Operation hints|The owner user has been deleted meanwhile; nothing was sent"}));
    EXPECT_TRUE(port.TakeSent().empty());
}

// The unit name stops at 40 bytes. With ASCII that is 40 characters of the 45 typed.
TEST_F(OrgDialogs, TypingStopsAtTheByteLimits) {
    CDlgDepAdd unit(services, {}, std::nullopt);
    unit.show();
    QTest::keyClicks(&unit.NameEdit(), QString(45, 'x'));
    EXPECT_EQ(unit.NameEdit().text().size(), 40);
    // 20 Chinese characters are 40 bytes: one more does not go in.
    QString twenty = QString::fromUtf8("一二三四五六七八九十一二三四五六七八九十");
    QString more = twenty + QString::fromUtf8("一");
    int at = 0;
    EXPECT_EQ(unit.NameEdit().validator()->validate(twenty, at), QValidator::Acceptable);
    EXPECT_EQ(unit.NameEdit().validator()->validate(more, at), QValidator::Invalid);
    // Even a programmatic set is cut to 40 for the unit remark, unlike the group remark below.
    unit.RemarkEdit().setPlainText(QString(41, 'r'));
    EXPECT_EQ(unit.RemarkEdit().toPlainText().size(), 40);

    // The group's remark and the service device's texts take any length while typing.
    CDlgGroupAdd group(services, {}, std::nullopt);
    // The group remark is only limited when OK is pressed (see GroupNeedsARemarkThenSends).
    group.RemarkEdit().setPlainText(QString(41, 'r'));
    EXPECT_EQ(group.RemarkEdit().toPlainText().size(), 41);
    group.show();
    QTest::keyClicks(&group.NameEdit(), QString(45, 'x'));
    EXPECT_EQ(group.NameEdit().text().size(), 40);

    CDlgDevSvrAdd device(services, port.data, {}, std::nullopt);
    device.show();
    // The SIM box drops every non-digit as it is typed, and the next check caps it at 21 digits.
    QTest::keyClicks(&device.SimEdit(), "12a3-4 5");
    EXPECT_EQ(device.SimEdit().text(), "12345");
    device.SimEdit().clear();
    QTest::keyClicks(&device.SimEdit(), QString(25, '9'));
    EXPECT_EQ(device.SimEdit().text().size(), 21);
    QTest::keyClicks(&device.NameEdit(), QString(45, 'x'));
    // The service device name has no typing limit.
    EXPECT_EQ(device.NameEdit().text().size(), 45);
}

// OK is pressed three times: with no remark, with a 41-character remark, then with a valid one.
// The first two give the same message, and only the third sends.
TEST_F(OrgDialogs, GroupNeedsARemarkThenSends) {
    User(7, kLevel3, "east3");
    CFormGroup page(services, port);
    services.setNextHandler([&](QDialog& d) {
        auto& dialog = dynamic_cast<CDlgGroupAdd&>(d);
        dialog.NameEdit().setText(" Team ");
        dialog.accept();
        dialog.RemarkEdit().setPlainText(QString(41, 'r'));
        dialog.accept();
        dialog.RemarkEdit().setPlainText("night shift");
        dialog.accept();
        return dialog.result();
    });
    page.OnAdd();
    EXPECT_EQ(Shown(), std::vector<std::string>(
                           2, "Tip|Remarks should be controlled within 40  characters!"));
    // The name is trimmed and the owner is 7, the only level-3 account.
    EXPECT_EQ(port.TakeSent(), (std::vector<std::string>{R"([252,1,7,"Team","night shift"])"}));
}

TEST_F(OrgDialogs, ModifyModeFixesTheOwner) {
    User(7, kLevel3, "east3");
    User(8, kLevel3, "lake3");
    // The record's owner id 8 is lake3, which the disabled owner list must show.
    UnitRecord unit{4, "Ops", 8, 0, 0, "r", "lake3"};
    CDlgDepAdd dialog(services, Level3(), unit);
    EXPECT_TRUE(dialog.ModifyMode());
    EXPECT_FALSE(dialog.OwnerList().isEnabled());
    EXPECT_EQ(dialog.OwnerList().currentText(), "lake3");
    EXPECT_EQ(dialog.NameEdit().text(), "Ops");

    // An owner that is not cached any more is still named, by its copied name.
    GroupRecord group{5, 99, "G", 0, 0, "rm", false, "gone3"};
    // Owner 99 is in no cache. The list shows the record's copied name, and OK keeps the owner id
    // 99 in the result.
    CDlgGroupAdd groupDialog(services, Level3(), group);
    EXPECT_EQ(groupDialog.OwnerList().currentText(), "gone3");
    groupDialog.accept();
    EXPECT_EQ(groupDialog.result(), QDialog::Accepted);
    EXPECT_EQ(groupDialog.Result().owner, 99);
}

TEST_F(OrgDialogs, ServiceTypeIsSelectedByValue) {
    User(7, kLevel3, "east3");
    User(2, kLevel1, "east1");
    const struct {
        int type;
        int index;
    } cases[] = {{1, 0}, {2, 1}, {3, -1}, {0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ServiceDeviceRecord d{10, "Centre", "SN010", c.type, "139", "rm", 7, 0, 0, 0};
        // Everyone() includes the level-1 account, so this list holds east1 as well as east3. The
        // record's owner 7 preselects east3.
        CDlgDevSvrAdd dialog(services, port.data, Everyone(), d);
        EXPECT_EQ(dialog.TypeList().currentIndex(), c.index);
        EXPECT_EQ(Items(dialog.OwnerList()), QStringList({"east1", "east3"}));
        EXPECT_EQ(dialog.OwnerList().currentText(), "east3");
        EXPECT_FALSE(dialog.OwnerList().isEnabled());
        dialog.accept();
        EXPECT_EQ(dialog.result(), c.index >= 0 ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(Shown(), c.index >= 0 ? std::vector<std::string>()
                                        : std::vector<std::string>{"Error|Device choose a type"});
    }
}

TEST_F(OrgDialogs, ServiceDeviceSerialsAreUniqueAcrossBothIndexes) {
    User(7, kLevel3, "east3");
    Device(1, "DEV01");
    SvrDevice(10, "Centre", "SVR10");
    SvrDevice(11, "Other", "SVR11");
    CFormSvrDevice page(services, port);
    // Loads the cached service devices into the page model, so RowOf(10) finds a row for the
    // modify steps.
    page.OnChange(ChangeEvent(SvrDeviceChange::FullList));
    // Each call fills every field with type index 1 and presses OK once; only the serial differs.
    const auto add = [&](const char* serial) {
        services.setNextHandler([=](QDialog& d) {
            auto& dialog = dynamic_cast<CDlgDevSvrAdd&>(d);
            EXPECT_EQ(dialog.OwnerList().currentText(), "east3");
            dialog.NameEdit().setText("New");
            dialog.SerialEdit().setText(serial);
            dialog.SimEdit().setText("139");
            dialog.TypeList().setCurrentIndex(1);
            dialog.RemarkEdit().setPlainText("rm");
            dialog.accept();
            return dialog.result();
        });
        page.OnAdd();
    };
    // DEV01 clashes with an ordinary device and SVR11 with service device 11, so each gets its own
    // message and neither sends.
    add("DEV01");
    add("SVR11");
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{
                  "Tip|This equipment serial number has been registered as ordinary equipment!",
                  "Tip|This equipment serial number has been registered as a service equipment!"}));
    // The serial is sent trimmed, and type index 1 is sent as value 2, matching
    // ServiceTypeIsSelectedByValue.
    add(" NEW01 ");
    EXPECT_EQ(port.TakeSent(),
              (std::vector<std::string>{R"([249,1,7,"New","NEW01",2,"139","rm"])"}));

    // Only the serial changes. The name, type 1 and SIM 13900000000 come from the cached record of
    // device 10.
    const auto modifyTo = [&](const char* serial) {
        page.List().SelectRow(page.Model().RowOf(10));
        services.setNextHandler([=](QDialog& d) {
            auto& dialog = dynamic_cast<CDlgDevSvrAdd&>(d);
            dialog.SerialEdit().setText(serial);
            dialog.accept();
            return dialog.result();
        });
        page.OnModify();
    };
    // The modify path words its refusals differently from the add path.
    modifyTo("DEV01");
    modifyTo("SVR11");
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{
                  "TavikManage|This equipment serial number has been registered as a common "
                  "equipment.",
                  "TavikManage|This equipment serial number has been registered."}));
    // The uniqueness check skips the record being edited.
    modifyTo("SVR10");  // its own serial passes
    EXPECT_EQ(port.TakeSent(),
              (std::vector<std::string>{R"([249,2,10,"Centre","SVR10",1,"13900000000","rm"])"}));
}

}  // namespace
