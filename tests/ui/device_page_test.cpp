// The device page offscreen on a port of its own: layout in both languages, the role rule,
// filters and their narrowing, change events and bursts, sort, find, ticks, and the edit
// dialog from opening to the request it leads to.

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/link/link_port.h"
#include "core/link/requests.h"
#include "fake_port.h"
#include "platform/qgbk.h"
#include "resources/text_table.h"
#include "tests/support/device_data.h"
#include "ui/devices/dlg_dev_add.h"
#include "ui/devices/form_device.h"
#include "ui/kit/dlg_input.h"
#include "ui_test_env.h"

namespace {

using devices::kColName;
using devices::kColRemark;
using devices::kColType;
using testing_support::AddAccount;
using testing_support::AddDevice;
using testing_support::AddGroup;
using testing_support::AddUnit;
using testing_support::CachedDevice;

using TestPort = uitest::FakePort;

// Builds a QString from UTF-8 bytes, so expected texts with Chinese characters compare equal to
// widget texts.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Fixture: a FakePort whose own account is 30 at level 3, with units and groups split between
// owners 30 and 31 and four cached devices. Each test builds its CFormDevice from this port and
// the shared services.
class DevicePage : public uitest::ShellTest {
protected:
    void SetUp() override {
        uitest::ShellTest::SetUp();
        // A fixed clock keeps the service-period filter and the dates the add dialog fills in the
        // same on every run.
        services.setNow(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        port.own.id = 30;
        port.own.name = "east3";
        port.own.level = kLevel3;
        ClientData& d = port.data;
        // The add test expects type 3 for the last name here, so type ids count from 1 in this
        // order.
        testing_support::SetTypes(d, {"T320 手持机", "V560 车载台", "D100 调度台"});
        AddAccount(d, 30, "east3", kLevel3);
        AddAccount(d, 31, "east3b", kLevel3);
        AddAccount(d, 20, "east2", kLevel2);
        // Units 100 and 101 and groups 200 and 201 belong to owner 30; unit 110 and group 210
        // belong to owner 31. Choosing a user narrows the unit and group filters along these
        // lines.
        AddUnit(d, 100, "保安部", 30);
        AddUnit(d, 101, "工程部", 30);
        AddUnit(d, 110, "车队", 31);
        AddGroup(d, 200, "调度组", 30);
        AddGroup(d, 201, "巡逻组", 30);
        AddGroup(d, 210, "Fleet", 31);
        // Devices 1, 2 and 4 are owner 30's and device 3 is owner 31's. Expiries fall before, at
        // the end of, and after the clock's month; device 4 has none.
        Device(1, "保安 001", "86100001", 30, 100, 200).Type(2).Expiry("2026-02-28");
        Device(2, "保安 002", "86100002", 30, 101, 201).Type(1).Expiry("2026-03-31");
        Device(3, "车队 003", "86100003", 31, 110, 210).Type(1).Expiry("2026-05-10");
        Device(4, "工程 004", "86100004", 30, 100, 201).Type(3).Expiry("");
        // Device only queues; nothing reaches the cache until this call.
        Cache();
    }

    // Cached by Cache(), so a test may adjust them first.
    CachedDevice& Device(int id, const char* name, const char* serial, int owner, int unit,
                         int group) {
        // The returned reference points into toCache, so the next push_back may move it. Chain the
        // setters in one expression, or use toCache.back() as the modify test does.
        toCache.push_back(CachedDevice(id, name, serial).Owner(owner).Unit(unit).Group(group));
        return toCache.back();
    }
    // Each queued device is copied so its owner name can be filled in: owner 30 gives east3 and
    // any other owner gives east3b. This is right only for owners 30 and 31.
    void Cache() {
        for (const CachedDevice& s : toCache) {
            CachedDevice named = s;
            named.ownerName = s.owner == 30 ? "east3" : "east3b";
            AddDevice(port.data, named);
        }
        // Clearing keeps a later Cache call, such as the one in replaceCache, from adding the
        // fixture devices a second time.
        toCache.clear();
    }

    // A page that has been through the loading sequence.
    std::unique_ptr<CFormDevice> LoadedPage() {
        // The four full lists arrive in the loading order: users, units, groups, then devices. The
        // device list is what fills the rows; a page built without it shows none.
        auto page = std::make_unique<CFormDevice>(services, port);
        page->OnChange(ChangeEvent(UserChange::FullList));
        page->OnChange(ChangeEvent(UnitChange::FullList));
        page->OnChange(ChangeEvent(GroupChange::FullList));
        page->OnChange(ChangeEvent(DeviceChange::FullList));
        return page;
    }

    // Reads the rows in display order, so tests can check sorting and that added rows go on top.
    static std::vector<int> Shown(const CFormDevice& page) {
        std::vector<int> ids;
        for (const lists::Row& r : page.Model().Rows()) ids.push_back(r.id);
        return ids;
    }
    // Returns the combo texts in their order, which checks both the narrowing and the sorting of
    // filter entries.
    static std::vector<QString> Entries(const QComboBox& c) {
        std::vector<QString> texts;
        for (int i = 0; i < c.count(); ++i) texts.push_back(c.itemText(i));
        return texts;
    }
    // Changes a cached device the way the link's handler does, then tells the page.
    void Change(CFormDevice& page, DeviceChange kind, int id, const char* remark = nullptr) {
        {
            // The lock is held only inside this block, so it is released before OnChange runs.
            auto lock = port.data.Lock();
            // A null remark leaves the texts as they are. A given remark is stored as GBK, the
            // form the page's row texts are compared in.
            if (DeviceRecord* d = port.data.devices.Find(id); d && remark) {
                DeviceRecord::Texts texts = d->AllTexts();
                const std::string gbk = platform::utf8ToGbk(remark);
                texts[DeviceRecord::kRemark] = gbk;
                port.data.devices.SetTexts(*d, texts);
            }
            // PointCall flips the flag, so device 1's point-call column shows the on text after
            // one event.
            if (kind == DeviceChange::PointCall)
                if (DeviceRecord* d = port.data.devices.Find(id)) d->pointCall = !d->pointCall;
            // The record is erased before the event, as the link's handler does, so the page
            // cannot read the device back.
            if (kind == DeviceChange::Deleted) port.data.devices.Erase(id);
        }
        page.OnChange(ChangeEvent(kind, id));
    }

    // Every page in a test shares this port; sent collects each frame the page sends.
    TestPort port;
    // Devices queued by Device and not yet added to the cache.
    std::vector<CachedDevice> toCache;
};

TEST_F(DevicePage, ControlsColumnsAndFiltersInBothLanguages) {
    for (bool chinese : {true, false}) {
        SCOPED_TRACE(chinese);
        // The language is set before the page is built in each pass, so each layout is checked on
        // a fresh page.
        SetChineseUi(chinese);
        CFormDevice page(services, port);
        const auto text = [&](const char* name) {
            auto* b = page.findChild<QPushButton*>(name);
            // A missing button gives a text that fails the comparison, so the test does not
            // dereference null.
            return b ? b->text() : QString("<missing>");
        };
        EXPECT_EQ(text("addDevice"), chinese ? U("添加设备") : U("Add device"));
        EXPECT_EQ(text("modifyDevice"), chinese ? U("修改设备") : U("Modify device"));
        EXPECT_EQ(text("findDevice"), chinese ? U("查找设备") : U("Find device"));
        EXPECT_EQ(text("showAll"), chinese ? U("显示全部") : U("Show all"));
        EXPECT_EQ(text("switchGroupsTicked"),
                  chinese ? U("多设备分配切换分组") : U("Multi-device assignment switch packet"));
        EXPECT_EQ(text("deviceFriends"),
                  chinese ? U("设备设置好友") : U("Device settings friends"));
        // Only the Chinese layout has the import button.
        EXPECT_EQ(page.findChild<QPushButton*>("importDevices") != nullptr, chinese);
        QMenu* menu = page.findChild<QMenu*>("singleCallQuick");
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions().at(0)->text(),
                  chinese ? U("开通点呼功能") : U("Open the call function"));
        EXPECT_EQ(page.SelectAll().text(), chinese ? U("全选") : U("Select all"));
        QStringList labels;
        // Only the filter labels have buddies, so this gathers exactly the four filter captions,
        // in creation order.
        for (QLabel* l : page.findChildren<QLabel*>())
            if (l->buddy()) labels << l->text();
        const QStringList expectedLabels =
            chinese ? QStringList{U("服务期过滤："), U("用户名过滤："), U("单位名过滤："),
                                  U("分组名过滤：")}
                    : QStringList{"Service period filter:", "User name filter:",
                                  "Unit name filter:", U("Group filter：")};
        EXPECT_EQ(labels, expectedLabels);
        EXPECT_EQ(page.Model().headerData(0, Qt::Horizontal).toString(),
                  chinese ? U("设备名称") : U("Device name"));
        // Column 12 is the remark header, so the model has at least thirteen columns.
        EXPECT_EQ(page.Model().headerData(12, Qt::Horizontal).toString(),
                  chinese ? U("备注") : U("remark"));
        const std::vector<QString> periods = Entries(page.PeriodFilter());
        ASSERT_EQ(periods.size(), 7u);
        EXPECT_EQ(periods[0], chinese ? U("过期设备") : U("Expired device"));
        EXPECT_EQ(periods[3], chinese ? U("3个月以内到期") : U("Due within 3 months"));
        // No period is chosen at first, so the period filter hides nothing until the user picks an
        // entry.
        EXPECT_EQ(page.PeriodFilter().currentIndex(), -1);
        // The page was built directly, without LoadedPage, so no device list has arrived.
        EXPECT_EQ(page.Model().rowCount(), 0);  // until the device list arrives
    }
}

TEST_F(DevicePage, Level3ButtonsDisappearForGoodAtTheFirstRebuildUnlessTheLevelIs3) {
    for (int level : {kLevel1, kLevel2, kLevel3, kSuperUser}) {
        SCOPED_TRACE(level);
        port.own.level = level;
        CFormDevice page(services, port);
        const auto hidden = [&] {
            int n = 0;
            for (QPushButton* b : page.Level3Buttons()) n += b->isHidden();
            return n;
        };
        // Choosing a period does not count as the rebuild that hides the buttons.
        page.ChoosePeriod(1);  // the service-period filter leaves them alone
        EXPECT_EQ(hidden(), 0);
        page.OnChange(ChangeEvent(DeviceChange::FullList));
        // A full device list hides all three level-3 buttons for every level except kLevel3.
        EXPECT_EQ(hidden(), level == kLevel3 ? 0 : 3);
        // Raising the level later and rebuilding through OnShowAll does not bring them back.
        port.own.level = kLevel3;
        page.OnShowAll();
        EXPECT_EQ(hidden(), level == kLevel3 ? 0 : 3);  // never shown again
    }
}

TEST_F(DevicePage, UserFilterNarrowsUnitsAndGroupsAndShowAllKeepsTheNarrowing) {
    auto page = LoadedPage();
    EXPECT_EQ(Shown(*page), (std::vector<int>{1, 2, 3, 4}));
    // Account 20 (east2) owns no unit, group or device and is not listed.
    EXPECT_EQ(Entries(page->UserFilter()), (std::vector<QString>{"east3", "east3b"}));
    // Entries are not in id order (110 sits between 100 and 101); they are sorted by text, as the
    // group entries below are.
    EXPECT_EQ(Entries(page->UnitFilter()),
              (std::vector<QString>{U("保安部"), U("车队"), U("工程部")}));
    EXPECT_EQ(page->UserFilter().currentIndex(), -1);

    // Entry 0 is east3, so owner 31's device 3 goes and the unit and group entries shrink to owner
    // 30's.
    page->ChooseUser(0);  // east3
    EXPECT_EQ(Shown(*page), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(Entries(page->UnitFilter()), (std::vector<QString>{U("保安部"), U("工程部")}));
    // GBK order: 调 (B5F7) before 巡 (D1B2).
    EXPECT_EQ(Entries(page->GroupFilter()), (std::vector<QString>{U("调度组"), U("巡逻组")}));
    // Narrowing leaves no unit or group chosen.
    EXPECT_EQ(page->UnitFilter().currentIndex(), -1);
    EXPECT_EQ(page->GroupFilter().currentIndex(), -1);

    // Group 201 holds devices 2 and 4. The user combo still shows east3 even though that filter no
    // longer applies.
    page->ChooseGroup(1);  // 巡逻组: only the last choice applies
    EXPECT_EQ(Shown(*page), (std::vector<int>{2, 4}));
    EXPECT_EQ(page->UserFilter().currentText(), "east3");
    // Unit 101 holds only device 2. Device 4 is in unit 100, so the group choice no longer applies
    // either.
    page->ChooseUnit(1);  // 工程部
    EXPECT_EQ(Shown(*page), (std::vector<int>{2}));

    // Show all clears every choice and shows all four devices, but the unit entries stay narrowed
    // to owner 30's two.
    page->OnShowAll();
    EXPECT_EQ(Shown(*page), (std::vector<int>{1, 2, 3, 4}));
    for (QComboBox* c : {&page->UserFilter(), &page->UnitFilter(), &page->GroupFilter()})
        EXPECT_EQ(c->currentIndex(), -1);
    EXPECT_EQ(Entries(page->UnitFilter()), (std::vector<QString>{U("保安部"), U("工程部")}));

    // A new full unit list brings every unit back.
    page->OnChange(ChangeEvent(UnitChange::FullList));
    EXPECT_EQ(page->UnitFilter().count(), 3);
    // Single changes of units leave the filters alone.
    AddUnit(port.data, 102, "新部门", 30);
    // Unit 102 is in the cache but not in the filter, since a single Added event leaves the
    // entries alone.
    page->OnChange(ChangeEvent(UnitChange::Added, 102));
    EXPECT_EQ(page->UnitFilter().count(), 3);
}

TEST_F(DevicePage, ServicePeriodAgainstTheSettableClock) {
    auto page = LoadedPage();
    // Today is 2026-03-15: 1 expired last month, 2 at this month's end, 3 in May, 4 unreadable.
    const std::vector<std::vector<int>> expected = {
        {1, 4}, {1, 2, 4}, {1, 2, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    for (int n = 0; n < 7; ++n) {
        page->ChoosePeriod(n);
        EXPECT_EQ(Shown(*page), expected[static_cast<std::size_t>(n)]) << n;
    }
    // Once the clock passes every expiry, the expired entry must match all four devices.
    services.setNow(QDateTime(QDate(2026, 6, 1), QTime(9, 0)));
    // Calling ChoosePeriod with the entry already chosen filters again rather than being skipped
    // as an unchanged index.
    page->ChoosePeriod(0);  // the same entry again runs again, with the new date
    page->ChoosePeriod(0);
    EXPECT_EQ(Shown(*page), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(DevicePage, ChangesReachOnlyShownRowsAndAddsGoOnTopWhateverTheFilter) {
    auto page = LoadedPage();
    // The tester aborts on any inconsistent row signal while the queued changes are applied.
    QAbstractItemModelTester tester(&page->Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Unit 0 is 保安部 (unit 100).
    page->ChooseUnit(0);  // 保安部: devices 1 and 4
    ASSERT_EQ(Shown(*page), (std::vector<int>{1, 4}));

    // Device 9 is owner 31's and in unit 110, outside the chosen unit, yet it must still appear.
    AddDevice(port.data, CachedDevice(9, "车队 009", "86100009").Owner(31).Unit(110).Group(210));
    Change(*page, DeviceChange::Added, 9);
    Change(*page, DeviceChange::Modified, 4, "新备注");
    Change(*page, DeviceChange::Modified, 2, "not shown");
    Change(*page, DeviceChange::PointCall, 1);
    // Events are queued rather than applied one at a time; ApplyPendingChanges runs the whole
    // burst in one pass.
    EXPECT_GT(page->PendingChanges(), 0u);  // the burst waits for one pass
    page->ApplyPendingChanges();
    // The added device goes on top. Device 2's change was dropped because device 2 is not shown.
    EXPECT_EQ(Shown(*page), (std::vector<int>{9, 1, 4}));
    const lists::ListModel& m = page->Model();
    EXPECT_EQ(m.data(m.index(0, kColName)).toString(), U("车队 009"));
    // Remark texts are kept in GBK, so the comparison converts the expected text.
    EXPECT_EQ(m.RowAt(m.RowOf(4)).Text(kColRemark), platform::utf8ToGbk("新备注"));
    EXPECT_EQ(m.data(m.index(m.RowOf(1), devices::kColPointCall)).toString(), U("开启"));

    Change(*page, DeviceChange::Deleted, 1);
    Change(*page, DeviceChange::Deleted, 3);  // not shown: ignored
    // A second add of a shown id rewrites its row instead of showing it twice.
    Change(*page, DeviceChange::Added, 9);
    // The queued pass is started from the event loop, so waiting applies it without calling
    // ApplyPendingChanges.
    QTest::qWait(10);  // the pass runs from the event loop
    EXPECT_EQ(page->PendingChanges(), 0u);
    EXPECT_EQ(Shown(*page), (std::vector<int>{9, 4}));
}

TEST_F(DevicePage, ABigBurstOfDeletesKeepsTheSelectionTicksAndTopRow) {
    {
        // The devices are added under the cache lock, as the link's handler would do.
        auto lock = port.data.Lock();
        for (int id = 1000; id < 1600; ++id)
            AddDevice(port.data, CachedDevice(id, ("dev " + std::to_string(id)).c_str(),
                                              std::to_string(86200000 + id))
                                     .Owner(30)
                                     .Unit(100)
                                     .Group(200));
    }
    auto page = LoadedPage();
    QAbstractItemModelTester tester(&page->Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The view needs a real size for scrollTo and indexAt(0, 0) to find a top row.
    page->resize(800, 600);
    const lists::ListModel& m = page->Model();
    // The selected, ticked and top devices are all odd ids, so each survives the deletes below.
    page->List().SelectRow(m.RowOf(1301));
    page->Model().SetChecked(m.RowOf(1303), true);
    page->List().scrollTo(m.index(m.RowOf(1251), 0), QAbstractItemView::PositionAtTop);
    // Every other device goes: hundreds of runs, more than row signals should carry.
    for (int id = 1000; id < 1600; id += 2) Change(*page, DeviceChange::Deleted, id);
    page->ApplyPendingChanges();
    // 4 fixture devices plus 600 added, minus 300 deleted, gives 304 rows.
    EXPECT_EQ(m.rowCount(), 4 + 300);
    EXPECT_EQ(m.RowOf(1300), -1);
    EXPECT_EQ(page->List().SelectedId(), 1301);
    EXPECT_EQ(m.CheckedIds(), (std::vector<int>{1303}));
    // Rows above 1251 were removed, yet the view keeps 1251 at the top.
    EXPECT_EQ(m.IdAt(page->List().indexAt(QPoint(0, 0)).row()), 1251);
    // Rows above and below the removed ones keep their texts.
    EXPECT_EQ(m.data(m.index(m.RowOf(1), kColName)).toString(), U("保安 001"));
    EXPECT_EQ(m.data(m.index(m.RowOf(1599), kColName)).toString(), U("dev 1599"));
}

TEST_F(DevicePage, HeaderClicksSortStablyAndTheOrderSurvivesARebuild) {
    auto page = LoadedPage();
    // Ascending by type: devices 2 and 3 (type 1) keep their id order, then 1 (type 2), then 4
    // (type 3).
    page->List().OnHeaderClicked(kColType);  // type ids 2, 1, 1, 3
    EXPECT_EQ(Shown(*page), (std::vector<int>{2, 3, 1, 4}));
    page->List().OnHeaderClicked(kColType);
    // Descending keeps tied devices 2 and 3 in their earlier order rather than reversing them, so
    // the sort is stable.
    EXPECT_EQ(Shown(*page), (std::vector<int>{4, 1, 2, 3}));
    page->ChooseUser(0);
    // Filtering to east3 drops device 3 and keeps the descending type order.
    EXPECT_EQ(Shown(*page), (std::vector<int>{4, 1, 2}));
    page->List().OnHeaderClicked(kColName);
    // GBK order of the names: 保 (B1A3) < 工 (B9A4).
    EXPECT_EQ(Shown(*page), (std::vector<int>{1, 2, 4}));
}

TEST_F(DevicePage, FindRefillsTheListWithMatchesAndStaysEmptyWithoutAMessage) {
    // At level 1 any rebuild hides the level-3 buttons, so their state shows whether a find
    // rebuilt the list.
    port.own.level = kLevel1;
    auto page = std::make_unique<CFormDevice>(services, port);
    // The handler answers the next dialog: it types the text, picks the serial or name radio
    // button and accepts.
    const auto find = [&](const char* text, bool bySerial) {
        services.setNextHandler([=](QDialog& d) {
            auto* input = dynamic_cast<CDlgInput*>(&d);
            EXPECT_NE(input, nullptr);
            if (!input) return int(QDialog::Rejected);
            EXPECT_EQ(d.windowTitle(), U("输入"));
            input->Edit().setText(U(text));
            (bySerial ? input->ById() : input->ByName()).setChecked(true);
            d.accept();
            return d.result();
        });
        page->OnFind();
    };
    find("none such", false);
    // A find with no match shows no message box.
    EXPECT_TRUE(Shown(*page).empty());
    EXPECT_TRUE(services.takeShown().empty());
    EXPECT_FALSE(page->Level3Buttons()[0]->isHidden());  // a find that found nothing
    find("保安", false);
    // Name matching finds 保安 in devices 1 and 2.
    EXPECT_EQ(Shown(*page), (std::vector<int>{1, 2}));
    EXPECT_TRUE(page->Level3Buttons()[0]->isHidden());
    // The serial search matches part of a serial: 0003 is found inside 86100003.
    find("0003", true);
    EXPECT_EQ(Shown(*page), (std::vector<int>{3}));
    // A cancelled find keeps the previous result.
    services.setNextHandler([](QDialog& d) {
        d.reject();
        return d.result();
    });
    page->OnFind();
    EXPECT_EQ(Shown(*page), (std::vector<int>{3}));
}

TEST_F(DevicePage, SelectAllTicksEveryRowIndependentlyOfTheSelection) {
    auto page = LoadedPage();
    // Row 1 is device 2 in load order.
    page->List().SelectRow(1);
    page->SelectAll().click();
    // Ticks are separate from selection: every row is ticked and the selection stays on device 2.
    EXPECT_EQ(page->Model().CheckedIds().size(), 4u);
    EXPECT_EQ(page->List().SelectedIds(), (std::vector<int>{2}));
    // Unticking row 0 through the model removes device 1's tick.
    page->Model().setData(page->Model().index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(page->Model().CheckedIds(), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(page->SelectAll().isChecked());  // not updated when rows change
    // The box was still checked, so this click turns it off and clears every tick.
    page->SelectAll().click();
    EXPECT_TRUE(page->Model().CheckedIds().empty());
}

// ---- the edit dialog

CDlgDevAdd* AsDeviceDialog(QDialog& d) {
    // Returns null after a recorded failure; callers then reject the dialog.
    auto* dialog = dynamic_cast<CDlgDevAdd*>(&d);
    EXPECT_NE(dialog, nullptr) << "expected the device dialog";
    return dialog;
}

// Same as the fixture's Entries, available to the free handlers.
std::vector<QString> ComboTexts(const QComboBox& c) {
    std::vector<QString> texts;
    for (int i = 0; i < c.count(); ++i) texts.push_back(c.itemText(i));
    return texts;
}

TEST_F(DevicePage, AddOpensWithItsListsFollowsTheOwnerAndSendsThirteenElements) {
    // Registration takes this clock's day, and the expected expiry is the last day of that month:
    // the 29th in this leap-year February.
    services.setNow(QDateTime(QDate(2028, 2, 10), QTime(10, 0)));
    auto page = LoadedPage();
    services.setNextHandler([&](QDialog& d) {
        CDlgDevAdd* dialog = AsDeviceDialog(d);
        if (!dialog) return int(QDialog::Rejected);
        EXPECT_EQ(d.windowTitle(), U("设备编辑"));
        // Types in reverse list order, the first (the last type) chosen.
        EXPECT_EQ(ComboTexts(dialog->TypeList()),
                  (std::vector<QString>{U("D100 调度台"), U("V560 车载台"), U("T320 手持机")}));
        // The first entry, which is the last type in the list, is chosen.
        EXPECT_EQ(dialog->TypeList().currentIndex(), 0);
        EXPECT_EQ(ComboTexts(dialog->OwnerList()), (std::vector<QString>{"east3", "east3b"}));
        // The unit list starts with the first owner's units.
        EXPECT_EQ(ComboTexts(dialog->UnitList()), (std::vector<QString>{U("保安部"), U("工程部")}));
        // Changing the owner reloads the unit and group lists with owner 31's entries.
        dialog->OwnerList().setCurrentIndex(1);
        EXPECT_EQ(ComboTexts(dialog->UnitList()), (std::vector<QString>{U("车队")}));
        EXPECT_EQ(ComboTexts(dialog->GroupList()), (std::vector<QString>{"Fleet"}));
        // Serial input is upper-cased as it is typed.
        QTest::keyClicks(&dialog->SerialEdit(), "ab:cd12");
        EXPECT_EQ(dialog->SerialEdit().text(), "AB:CD12");
        // The SIM field keeps digits only; the x and the dash are dropped.
        QTest::keyClicks(&dialog->SimEdit(), "139x-12");
        EXPECT_EQ(dialog->SimEdit().text(), "13912");
        // The name is sent trimmed and in GBK.
        dialog->NameEdit().setText(U("  新车台  "));
        dialog->RemarkEdit().setPlainText(U("备注"));
        d.accept();
        return d.result();
    });
    page->OnAdd();
    ASSERT_EQ(port.sent.size(), 1u);
    DeviceFields expected;
    expected.owner = 31;
    expected.name = platform::utf8ToGbk("新车台");
    expected.serial = "AB:CD12";
    // D100 is the last of the three types, hence type 3.
    expected.type = 3;
    expected.sim = "13912";
    expected.remark = platform::utf8ToGbk("备注");
    expected.unit = 110;
    expected.group = 210;
    expected.registrationDate = "2028-02-10";
    expected.serviceExpiry = "2028-02-29";
    EXPECT_EQ(port.sent[0], requests::AddDevice(expected));
    // The page adds no row for its own request.
    EXPECT_EQ(Shown(*page).size(), 4u);  // the row comes with the server's answer
}

TEST_F(DevicePage, ARefusedOkKeepsTheDialogOpenWithItsMessage) {
    auto page = LoadedPage();
    services.setNextHandler([&](QDialog& d) {
        CDlgDevAdd* dialog = AsDeviceDialog(d);
        if (!dialog) return int(QDialog::Rejected);
        dialog->NameEdit().setText("new device");
        // Serial 86100001 already belongs to device 1 in the cache.
        dialog->SerialEdit().setText("86100001");  // taken
        // accept is refused: the result stays Rejected and one message box is shown.
        d.accept();
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
        const auto shown = services.takeShown();
        EXPECT_EQ(shown.size(), 1u);
        if (!shown.empty()) {
            EXPECT_EQ(shown[0].text, U("设备序号已经存在"));
            EXPECT_EQ(shown[0].title, U("提示"));
        }
        // With a free serial the second accept goes through, so exactly one frame is sent.
        dialog->SerialEdit().setText("86100099");
        d.accept();
        return d.result();
    });
    page->OnAdd();
    EXPECT_EQ(port.sent.size(), 1u);
}

TEST_F(DevicePage, ModifyKeepsTheDevicesOwnIdsAndSendsWithoutOwnerAndDates) {
    // Device 5's unit and type are not offered by the lists (a unit of another owner, a
    // type beyond the list): a change of the remark alone must not move it.
    Device(5, "旧车台 005", "86100005", 30, 110, 200).Type(7);
    // Set through back(), since the reference Device returned may no longer be valid.
    toCache.back().unitName = "车队";
    Cache();
    auto page = LoadedPage();
    page->List().SelectRow(page->Model().RowOf(5));
    services.setNextHandler([&](QDialog& d) {
        CDlgDevAdd* dialog = AsDeviceDialog(d);
        if (!dialog) return int(QDialog::Rejected);
        // A modify cannot change the owner; the request built below carries no owner and no dates.
        EXPECT_FALSE(dialog->OwnerList().isEnabled());
        EXPECT_EQ(dialog->OwnerList().currentText(), "east3");
        // A type id the list does not offer is shown as its number.
        EXPECT_EQ(dialog->TypeList().currentText(), "7");
        EXPECT_EQ(dialog->UnitList().currentText(), U("车队"));
        EXPECT_EQ(dialog->GroupList().currentText(), U("调度组"));
        EXPECT_EQ(dialog->NameEdit().text(), U("旧车台 005"));
        dialog->RemarkEdit().setPlainText("only the remark");
        d.accept();
        return d.result();
    });
    page->OnModify();
    ASSERT_EQ(port.sent.size(), 1u);
    DeviceFields expected;
    expected.name = platform::utf8ToGbk("旧车台 005");
    expected.serial = "86100005";
    expected.type = 7;
    expected.sim = "13800000000";
    // The ASCII remark reads the same in GBK, so no conversion is needed here.
    expected.remark = "only the remark";
    // Unit 110 and type 7 go out unchanged even though neither list offers them.
    expected.unit = 110;
    expected.group = 200;
    EXPECT_EQ(port.sent[0], requests::ModifyDevice(5, expected));
}

TEST_F(DevicePage, ADeviceWithoutATypeGetsNoneChosenUnseen) {
    Device(6, "无型号 006", "86100006", 30, 100, 200).Type(0);
    Cache();
    auto page = LoadedPage();
    page->List().SelectRow(page->Model().RowOf(6));
    services.setNextHandler([&](QDialog& d) {
        CDlgDevAdd* dialog = AsDeviceDialog(d);
        if (!dialog) return int(QDialog::Rejected);
        // Type 0 leaves no type chosen.
        EXPECT_EQ(dialog->TypeList().currentIndex(), -1);
        // The first accept is refused with a message that asks for a type.
        d.accept();
        const auto shown = services.takeShown();
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.empty() ? QString() : shown[0].text, U("设备选择一个类型"));
        // After a type is picked the request goes out, still carrying the device's GBK name.
        dialog->TypeList().setCurrentIndex(dialog->TypeList().findText(U("V560 车载台")));
        d.accept();
        return d.result();
    });
    page->OnModify();
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_NE(port.sent[0].find(platform::utf8ToGbk("无型号 006")), std::string::npos);
}

TEST_F(DevicePage, ADeviceDeletedWhileItsDialogIsOpenIsReportedAndNothingIsSent) {
    auto page = LoadedPage();
    page->List().SelectRow(page->Model().RowOf(2));
    services.setNextHandler([&](QDialog& d) {
        CDlgDevAdd* dialog = AsDeviceDialog(d);
        if (!dialog) return int(QDialog::Rejected);
        dialog->RemarkEdit().setPlainText("too late");
        // Another console deletes it: the handler frees the record, the event follows.
        Change(*page, DeviceChange::Deleted, 2);
        page->ApplyPendingChanges();
        d.accept();
        return d.result();
    });
    page->OnModify();
    EXPECT_TRUE(port.sent.empty());
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, U("该设备已被删除，未发送任何修改"));
    // Device 2's row has gone as well.
    EXPECT_EQ(Shown(*page), (std::vector<int>{1, 3, 4}));
}

// After a reconnection the device list arrives whole and replaces the cache while a
// dialog may be open: the device is looked up again by its id, never through what the
// dialog was opened with.
TEST_F(DevicePage, AReloadWhileTheDialogIsOpenIsLookedUpAgainById) {
    // The whole cache replaced, as the link's handler does with a full list.
    const auto replaceCache = [&](bool withDevice2) {
        {
            auto lock = port.data.Lock();
            // Clearing under the lock and then refilling mirrors a full device list replacing the
            // cache.
            port.data.devices.Clear();
        }
        Device(1, "保安 001", "86100001", 30, 100, 200).Type(2).Expiry("2026-02-28");
        if (withDevice2) Device(2, "保安 002", "86100002", 30, 101, 201).Type(1);
        Cache();
    };
    for (const bool stillThere : {false, true}) {
        SCOPED_TRACE(stillThere ? "still there after the reload" : "gone after the reload");
        // Each pass starts from a cache that holds devices 1 and 2.
        replaceCache(true);
        auto page = LoadedPage();
        // The port outlives each pass, so frames from the previous pass are dropped.
        port.sent.clear();
        page->List().SelectRow(page->Model().RowOf(2));
        services.setNextHandler([&](QDialog& d) {
            CDlgDevAdd* dialog = AsDeviceDialog(d);
            if (!dialog) return int(QDialog::Rejected);
            dialog->RemarkEdit().setPlainText("after the reload");
            replaceCache(stillThere);
            // The full list arrives while the dialog is still open.
            page->OnChange(ChangeEvent(DeviceChange::FullList));
            d.accept();
            return d.result();
        });
        page->OnModify();
        const auto shown = services.takeShown();
        // If device 2 is back after the reload, the edit goes through without a message; if not,
        // nothing is sent and the deletion message is shown.
        if (stillThere) {
            EXPECT_TRUE(shown.empty());
            ASSERT_EQ(port.sent.size(), 1u);
            EXPECT_NE(port.sent[0].find("after the reload"), std::string::npos);
            EXPECT_EQ(Shown(*page), (std::vector<int>{1, 2}));
        } else {
            EXPECT_TRUE(port.sent.empty());
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, U("该设备已被删除，未发送任何修改"));
            EXPECT_EQ(Shown(*page), (std::vector<int>{1}));
        }
    }
}

TEST_F(DevicePage, RefusalsBeforeTheDialog) {
    auto page = LoadedPage();
    // The language is switched after the page is built, yet the messages below are in English, so
    // each message takes the language current when it is shown.
    SetChineseUi(false);
    // With no row selected, modify is refused with a message asking for a selection.
    page->OnModify();
    port.loggedIn = false;
    // Logged out, both add and modify are refused before any dialog opens. Their messages are
    // worded differently.
    page->OnAdd();
    page->List().SelectRow(0);
    page->OnModify();
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Please select the equipment you want to modify");
    EXPECT_EQ(shown[0].title, "Operation hints");
    EXPECT_EQ(shown[1].text, "You are not logged in yet");
    EXPECT_EQ(shown[1].title, "Error");
    EXPECT_EQ(shown[2].text, "You're not logged in yet");
    EXPECT_TRUE(port.sent.empty());
}

TEST_F(DevicePage, MenuCommandsAndReleasingTheRecords) {
    auto page = LoadedPage();
    services.setNextHandler([](QDialog& d) {
        // The find command opens the input dialog, which is cancelled here.
        EXPECT_NE(dynamic_cast<CDlgInput*>(&d), nullptr);
        d.reject();
        return d.result();
    });
    EXPECT_TRUE(page->OnCommand(res::ID_DEVICE_FIND));
    // A user command is not the device page's, so OnCommand returns false.
    EXPECT_FALSE(page->OnCommand(res::ID_USER_ADD));
    Change(*page, DeviceChange::Modified, 1, "pending");
    // Releasing empties the rows and filters and discards the queued change.
    page->ReleaseRecords();
    EXPECT_EQ(page->Model().rowCount(), 0);
    EXPECT_EQ(page->UserFilter().count(), 0);
    EXPECT_EQ(page->PendingChanges(), 0u);
}

}  // namespace
