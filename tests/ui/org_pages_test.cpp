// The unit, group and service-device pages offscreen on a link port of their own: the change
// kinds (adds and deletes arriving twice), a record deleted while its dialog or question is
// open, the level-1 recording menu, delete questions, find and sorting.

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

#include "org_page_env.h"
#include "resources/text_table.h"
#include "ui/kit/dlg_input.h"
#include "ui/org/form_depart.h"
#include "ui/org/form_group.h"
#include "ui/org/form_svrdevice.h"

namespace {

using uitest::OrgPageTest;

// Fixture for the page tests: it reads a page's list model and row order, and offers public
// members that forward to the base's cache setters, which the lambdas in Kinds() call.
class OrgPages : public OrgPageTest {
protected:
    // Takes the page's first QTableView child and casts it to lists::ListView to reach its model;
    // every test here relies on each page having that list as its table.
    lists::ListModel& ModelOf(ListPage& page) {
        return static_cast<lists::ListView*>(page.findChild<QTableView*>())->Model();
    }
    // Ids come in model order, top row first, so a check such as {3, 1} tests the order of the
    // rows and not only which rows are present.
    std::vector<int> Ids(ListPage& page) {
        std::vector<int> ids;
        for (const lists::Row& r : ModelOf(page).Rows()) ids.push_back(r.id);
        return ids;
    }

public:
    void CacheUnit(int id, const std::string& name) { Unit(id, name); }
    void CacheGroup(int id, const std::string& name) { Group(id, name); }
    // The serial comes from the id, so id 1 gets "SN001", the serial the service-device modify
    // request in Kinds() expects.
    void CacheSvr(int id, const std::string& name) {
        SvrDevice(id, name, "SN00" + std::to_string(id));
    }
};

// What differs between the three pages for the tests every page must pass.
struct PageKind {
    // Shown through SCOPED_TRACE, so a failure names the page it happened on.
    const char* name;
    // Builds a page on the given services and port; the caller owns it and wraps it in a
    // unique_ptr.
    std::function<ListPage*(ui::Services&, LinkPort&)> make;
    // Puts a record into the port's cache, or replaces the one with that id.
    std::function<void(OrgPages&, int id, const std::string& name)> cache;
    // Removes a record from the client data; every caller holds the data lock while this runs.
    std::function<void(ClientData&, int id)> erase;
    LinkMessage message;
    // The event param values for a full reload, an add, a modify and a delete; all three pages use
    // 0, 1, 2 and 3.
    int full, added, modified, deleted;
    // The column read back to check a name after an add or a modify.
    int nameColumn;
    const char* modifyButton;
    const char* nameEdit;    // the dialog's name box
    const char* gone;        // said when the record went while its dialog was open
    const char* modifySent;  // the request after renaming record 1 to "Renamed"
};

// Builds the change event for this page kind: the kind goes in param and the record id in id, with
// 0 for a full list.
LinkEvent Event(const PageKind& k, int kind, int id = 0) {
    LinkEvent e;
    e.message = k.message;
    e.param = kind;
    e.id = id;
    return e;
}

// The three page kinds in the order units, groups, service devices; each entry gives the page's
// object names, its gone-record hint and the exact request expected after record 1 is renamed to
// "Renamed".
std::vector<PageKind> Kinds() {
    return {
        {"units", [](ui::Services& s, LinkPort& p) -> ListPage* { return new CFormDepart(s, p); },
         [](OrgPages& t, int id, const std::string& n) { t.CacheUnit(id, n); },
         [](ClientData& d, int id) { d.units.Erase(id); }, LinkMessage::WM_UNITS_CHANGED, 0, 1, 2,
         3, org::kUnitColName, "modifyUnit", "unitName",
         "The unit has been deleted meanwhile; nothing was sent", R"([253,2,1,"Renamed",""])"},
        {"groups", [](ui::Services& s, LinkPort& p) -> ListPage* { return new CFormGroup(s, p); },
         [](OrgPages& t, int id, const std::string& n) { t.CacheGroup(id, n); },
         [](ClientData& d, int id) { d.groups.Erase(id); }, LinkMessage::WM_GROUPS_CHANGED, 0, 1, 2,
         3, org::kGroupColName, "modifyGroup", "groupName",
         "The group has been deleted meanwhile; nothing was sent", R"([252,2,1,"Renamed","rm"])"},
        {"service devices",
         [](ui::Services& s, LinkPort& p) -> ListPage* { return new CFormSvrDevice(s, p); },
         [](OrgPages& t, int id, const std::string& n) { t.CacheSvr(id, n); },
         [](ClientData& d, int id) { d.svrDevices.Erase(id); }, LinkMessage::WM_SVRDEVICES_CHANGED,
         0, 1, 2, 3, org::kSvrColName, "modifySvrDevice", "deviceName",
         "The service device has been deleted meanwhile; nothing was sent",
         R"([249,2,1,"Renamed","SN001",1,"13900000000","rm"])"},
    };
}

// For each page a full list of records 1 and 2 is loaded first, then adds, modifies and deletes
// are applied one after another, so each step's expected rows follow from the step before.
TEST_F(OrgPages, ChangeKindsAddsAndDeletesTwice) {
    User(7, kLevel3, "east3");
    for (const PageKind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<ListPage> page(k.make(services, port));
        // With Fatal reporting the tester watches every insert, remove and reset signal the model
        // emits and stops the test at the first inconsistent one, so a duplicate add or delete
        // that emits unbalanced signals fails even when the row count looks right.
        QAbstractItemModelTester tester(&ModelOf(*page),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Records go into the cache before the event, because the event carries only the kind and
        // the id; the page takes the row contents from the cache.
        k.cache(*this, 1, "one");
        k.cache(*this, 2, "two");
        page->OnChange(Event(k, k.full));
        EXPECT_EQ(ModelOf(*page).rowCount(), 2);

        k.cache(*this, 3, "three");
        page->OnChange(Event(k, k.added, 3));
        page->OnChange(Event(k, k.added, 3));  // the same add again: one row
        EXPECT_EQ(Ids(*page).size(), 3u);
        // Added rows go on top: the order is now 3, 1, 2, which is why removing 2 later leaves {3,
        // 1}.
        EXPECT_EQ(Ids(*page).front(), 3);
        EXPECT_EQ(ModelOf(*page).RowAt(0).Text(static_cast<std::size_t>(k.nameColumn)), "three");

        // Caching id 3 again replaces the cached record, and the modify event rewrites row 0 in
        // place instead of adding a row.
        k.cache(*this, 3, "drei");
        page->OnChange(Event(k, k.modified, 3));
        EXPECT_EQ(ModelOf(*page).RowAt(0).Text(static_cast<std::size_t>(k.nameColumn)), "drei");

        {
            // The guard holds the lock only for this block, so it is released before the page
            // handles the delete.
            auto lock = port.data.Lock();
            k.erase(port.data, 2);
        }
        page->OnChange(Event(k, k.deleted, 2));
        page->OnChange(Event(k, k.deleted, 2));  // again: nothing left to remove
        // Id 99 was never listed, so this delete must leave every row in place.
        page->OnChange(Event(k, k.deleted, 99));
        EXPECT_EQ(Ids(*page), (std::vector<int>{3, 1}));

        // An add whose record is gone again by the time it is handled shows nothing.
        page->OnChange(Event(k, k.added, 4));
        // Another page's message with the same kind and id changes nothing here.
        LinkEvent other = ChangeEvent(UserChange::Deleted, 1);
        // Id 1 is still on this page, so the row surviving shows that the page checks the message
        // type and not only the kind and id.
        page->OnChange(other);
        EXPECT_EQ(Ids(*page), (std::vector<int>{3, 1}));

        // The tester above also checks the signals this clearing emits.
        page->ReleaseRecords();
        EXPECT_EQ(ModelOf(*page).rowCount(), 0);
    }
}

// Each page's modify dialog is opened twice on row 0: the first time the record is deleted while
// the dialog is up, the second time it is still cached.
TEST_F(OrgPages, ModifyDialogSendsOnlyWhileItsRecordIsCached) {
    User(7, kLevel3, "east3");
    for (const PageKind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<ListPage> page(k.make(services, port));
        page->show();
        k.cache(*this, 1, "one");
        page->OnChange(Event(k, k.full));
        auto* list = static_cast<lists::ListView*>(page->findChild<QTableView*>());
        auto* modify = page->findChild<QPushButton*>(k.modifyButton);
        // True runs first and leaves the list empty, so that branch caches and adds record 1 again
        // to give the false pass a row to select.
        for (bool deleteMeanwhile : {true, false}) {
            list->SelectRow(0);
            // The services run this handler when the page opens its dialog; it types the new name,
            // may delete the record, then accepts and returns the dialog's result code.
            services.setNextHandler([&](QDialog& d) {
                d.findChild<QLineEdit*>(k.nameEdit)->setText("Renamed");
                if (deleteMeanwhile) {
                    {
                        auto lock = port.data.Lock();
                        k.erase(port.data, 1);
                    }
                    // The delete is handled before accept, so record 1 is gone from both the cache
                    // and the model by the time the page acts on the closed dialog.
                    page->OnChange(Event(k, k.deleted, 1));
                }
                d.accept();
                return d.result();
            });
            modify->click();
            if (deleteMeanwhile) {
                // Shown() returns the messages shown so far as "title|text" strings; taking them
                // here leaves only new ones for the next check.
                EXPECT_EQ(Shown(),
                          (std::vector<std::string>{std::string("Operation hints|") + k.gone}));
                EXPECT_TRUE(port.TakeSent().empty());
                EXPECT_EQ(ModelOf(*page).rowCount(), 0);
                k.cache(*this, 1, "one");
                page->OnChange(Event(k, k.added, 1));
            } else {
                EXPECT_EQ(Shown(), std::vector<std::string>());
                EXPECT_EQ(port.TakeSent(), (std::vector<std::string>{k.modifySent}));
            }
        }
    }
}

// A Cancel answer must show the page's question and send nothing; an Ok answer then sends a delete
// carrying the selected record's id, 5, 6 or 8.
TEST_F(OrgPages, DeleteAsksFirstAndCancelSendsNothing) {
    User(7, kLevel3, "east3");
    Unit(5, "保安部");
    Group(6, "G6");
    SvrDevice(8, "Centre", "SN008");
    CFormDepart units(services, port);
    CFormGroup groups(services, port);
    CFormSvrDevice devices(services, port);
    // Each page holds exactly one record, so SelectRow(0) selects it.
    units.OnChange(ChangeEvent(UnitChange::FullList));
    groups.OnChange(ChangeEvent(GroupChange::FullList));
    devices.OnChange(ChangeEvent(SvrDeviceChange::FullList));
    units.List().SelectRow(0);
    groups.List().SelectRow(0);
    devices.List().SelectRow(0);

    // The question texts are compared exactly, spacing and line breaks included, because each page
    // words its question differently.
    const struct {
        std::function<void()> click;
        const char* question;
        const char* sent;
    } cases[] = {
        {[&] { units.OnDelete(); },
         "Make sure you want to delete this unit:保安部? \n this operation is not recoverable!",
         "[253,3,5]"},
        {[&] { groups.OnDelete(); },
         "Make sure you want to delete groups:G6?\nThis operation is not recoverable!",
         "[252,3,6]"},
        {[&] { devices.OnDelete(); },
         "Make sure you want to delete device:Centre?\nThis operation is not recoverable!",
         "[249,3,8]"},
    };
    for (const auto& c : cases) {
        services.setNextAnswer(QMessageBox::Cancel);
        c.click();
        EXPECT_EQ(Shown(),
                  (std::vector<std::string>{std::string("Operation hints|") + c.question}));
        EXPECT_TRUE(port.TakeSent().empty());
        services.setNextAnswer(QMessageBox::Ok);
        c.click();
        // The same question is shown again; it is taken here so that only the sent request is
        // checked.
        Shown();
        EXPECT_EQ(port.TakeSent(), (std::vector<std::string>{c.sent}));
    }

    // Gone from the cache before its delete reaches the page: nothing is asked or sent.
    {
        // Unit 5 is erased with no change event, so its row still shows and stays selected;
        // OnDelete finds the record missing from the cache and reports that instead of asking.
        auto lock = port.data.Lock();
        port.data.units.Erase(5);
    }
    services.setNextAnswer(QMessageBox::Ok);
    units.OnDelete();
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{
                  "Operation hints|The unit has been deleted meanwhile; nothing was sent"}));
    EXPECT_TRUE(port.TakeSent().empty());
}

// No list has been loaded, so nothing is selected and each command shows its selection hint; the
// fixture starts logged in, which is why these hints appear and no login error does.
TEST_F(OrgPages, CommandsNeedALoginAndASelection) {
    CFormDepart units(services, port);
    CFormGroup groups(services, port);
    CFormSvrDevice devices(services, port);
    units.OnModify();
    groups.OnDelete();
    devices.OnModify();
    groups.OnRecording(true);
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{
                  "Operation hints|Please select the units you want to modify",
                  "Operation hints|Please select the group you want to delete",
                  "Operation hints|Please select the device to modify",
                  "Operation hints|Please select the group you want to set the recording"}));
    port.loggedIn = false;
    units.OnAdd();
    groups.OnAdd();
    devices.OnDelete();
    // devices.OnDelete has no selection and still reports the login error, so for these commands
    // the login check comes before the selection check.
    EXPECT_EQ(Shown(), std::vector<std::string>(3, "Error|You're not logged in yet"));
    // The service-device add opens its dialog without a login check.
    bool opened = false;
    services.setNextHandler([&](QDialog&) {
        opened = true;
        return int(QDialog::Rejected);
    });
    // The add command id opens the device dialog even while logged out; the handler rejects it, so
    // nothing is sent.
    devices.OnCommand(res::ID_SVRDEVICE_ADD);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(port.TakeSent().empty());
}

// Group 5 has recording on and group 6 has it off; a new page is built for each account level.
TEST_F(OrgPages, RecordingMenuIsALevelOneAccountsOnly) {
    User(7, kLevel3, "east3");
    Group(5, "G5", true);
    Group(6, "G6", false);
    for (int level : {kLevel1, kLevel2, kLevel3, kSuperUser}) {
        SCOPED_TRACE(level);
        // The own account's level is set before the page is built, so each pass sees only its own
        // level.
        port.own.level = level;
        CFormGroup page(services, port);
        EXPECT_TRUE(page.RecordingButton().isHidden());  // before the group list
        page.OnChange(ChangeEvent(GroupChange::FullList));
        // The button appears only after a full group list and only for kLevel1; ReleaseRecords
        // hides it again.
        EXPECT_EQ(!page.RecordingButton().isHidden(), level == kLevel1);
        page.ReleaseRecords();
        EXPECT_TRUE(page.RecordingButton().isHidden());
    }

    port.own.level = kLevel1;
    CFormGroup page(services, port);
    page.OnChange(ChangeEvent(GroupChange::FullList));
    EXPECT_EQ(page.RecordingButton().text(), "Group recording settings");
    const QList<QAction*> items = page.RecordingMenu().actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Open the recording function");
    EXPECT_EQ(items[1]->text(), "Close the recording function");
    EXPECT_EQ(items[0]->data().toInt(), 32803);
    EXPECT_EQ(items[1]->data().toInt(), 32804);
    EXPECT_EQ(page.RecordingButton().menu(), &page.RecordingMenu());

    // RowOf finds group 5's row whatever the sort order, so the selection goes by id.
    page.List().SelectRow(page.Model().RowOf(5));
    // Each action sends a request for the selected group, and the request carries 1 for open and 0
    // for close whatever the group's current state.
    items[0]->trigger();  // already on: sent again all the same
    items[1]->trigger();
    EXPECT_EQ(port.TakeSent(), (std::vector<std::string>{"[252,4,5,1]", "[252,4,5,0]"}));

    // The recording change arrives as a modification of the row.
    {
        auto lock = port.data.Lock();
        // Find returns the cached record, which is changed under the lock; the Modified event then
        // makes the page show "Close" in the recording column.
        port.data.groups.Find(5)->recording = false;
    }
    page.OnChange(ChangeEvent(GroupChange::Modified, 5));
    EXPECT_EQ(page.Model().RowAt(page.Model().RowOf(5)).Text(org::kGroupColRecording), "Close");
}

// Find deselects the rows it passes, selects the match and leaves the rows below alone; with
// no match nothing stays selected.
TEST_F(OrgPages, FindScansFromTheTop) {
    User(7, kLevel3, "east3");
    for (int id = 1; id <= 4; ++id) Unit(id, "Unit " + std::to_string(id));
    CFormDepart page(services, port);
    page.OnChange(ChangeEvent(UnitChange::FullList));
    // Sorting by id puts the rows in the order 1 to 4, so the row positions in the expected
    // selections match the ids.
    page.List().OnHeaderClicked(org::kUnitColId);  // 1, 2, 3, 4 from the top
    // Queues a handler that checks the input dialog's title and that the by-name option is
    // visible, types the text, picks by id or by name and accepts; the helper then returns the ids
    // selected after OnFind.
    const auto find = [&](const QString& text, bool byId) {
        services.setNextHandler([=](QDialog& d) {
            auto& input = dynamic_cast<CDlgInput&>(d);
            EXPECT_EQ(input.windowTitle(), QStringLiteral("输入"));
            EXPECT_TRUE(input.ByName().isVisibleTo(&input));
            input.Edit().setText(text);
            (byId ? input.ById() : input.ByName()).setChecked(true);
            input.accept();
            return input.result();
        });
        page.OnFind();
        return page.List().SelectedIds();
    };
    // All four rows start selected; finding id 3 deselects 1 and 2, selects 3 and leaves 4
    // selected, and the current row is 2, the match.
    page.List().selectAll();
    EXPECT_EQ(find("3", true), (std::vector<int>{3, 4}));
    EXPECT_EQ(page.List().currentIndex().row(), 2);
    page.List().selectAll();
    // Again from all selected, "Unit 2" matches row 1, so only row 0 loses its selection: {2, 3,
    // 4}.
    EXPECT_EQ(find("Unit 2", false), (std::vector<int>{2, 3, 4}));
    // No row matches, so the selection {2, 3, 4} is cleared completely.
    EXPECT_EQ(find("unit", false), std::vector<int>());  // case-sensitive: no match
    // "Unit" also matches "Unit 1" partway, so the scan stops at row 0 and leaves rows 1 to 3
    // unselected, as the previous find left them.
    EXPECT_EQ(find("Unit", false), (std::vector<int>{1}));
}

TEST_F(OrgPages, HeadersSortUnitsAndGroupsButNotServiceDevices) {
    User(7, kLevel3, "east3");
    Unit(1, "中");
    Unit(2, "a");
    Unit(3, "B");
    CFormDepart units(services, port);
    units.OnChange(ChangeEvent(UnitChange::FullList));
    const auto names = [&] {
        std::string s;
        for (const lists::Row& r : units.Model().Rows())
            s += platform::gbkToUtf8(r.Text(org::kUnitColName)) + " ";
        return s;
    };
    // The first click sorts ascending: uppercase "B" comes before lowercase "a", and "中" comes
    // last; the second click reverses that order.
    units.List().OnHeaderClicked(org::kUnitColName);
    EXPECT_EQ(names(), "B a 中 ");
    units.List().OnHeaderClicked(org::kUnitColName);
    EXPECT_EQ(names(), "中 a B ");
    QStringList headers;
    for (int c = 0; c < units.Model().columnCount(); ++c)
        headers << units.Model().headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Unit ID", "Unit name", "Owner user", "Remarks"}));
    EXPECT_EQ(units.List().selectionMode(), QAbstractItemView::ExtendedSelection);

    // The service-device header cannot be clicked, so that list has no header sorting, and its
    // remark column is 300 wide.
    CFormSvrDevice devices(services, port);
    EXPECT_FALSE(devices.List().horizontalHeader()->sectionsClickable());
    EXPECT_EQ(devices.List().columnWidth(org::kSvrColRemark), 300);
}

// Export tables are built from the rows as they stand when read: "Sales", added after the full
// list, comes first because adds go on top, and the group's recording flag exports as "Open".
TEST_F(OrgPages, ExportTablesAreCurrentWhenRead) {
    User(7, kLevel3, "east3");
    Unit(1, "Ops", 7, "r1");
    Group(1, "G1", true, "g1");
    CFormDepart units(services, port);
    CFormGroup groups(services, port);
    units.OnChange(ChangeEvent(UnitChange::FullList));
    groups.OnChange(ChangeEvent(GroupChange::FullList));
    // The unit is cached after the page loaded its list, so the Added event must be handled before
    // ExportTable for the unit to appear.
    Unit(2, "Sales", 7, "r2");
    units.OnChange(ChangeEvent(UnitChange::Added, 2));
    EXPECT_EQ(units.ExportTable(), (std::vector<org::ExportRow>{{"Sales", "r2"}, {"Ops", "r1"}}));
    EXPECT_EQ(groups.ExportTable(), (std::vector<org::ExportRow>{{"G1", "Open", "g1"}}));
}

}  // namespace
