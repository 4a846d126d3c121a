// The device page's operations on ticked devices, offscreen on a port of its own: delete
// with its questions, point call, the renewal dialog and its pump, and the CSV export.

#include <QFile>
#include <QFileInfo>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "core/devices/device_csv.h"
#include "core/link/link_port.h"
#include "core/link/requests.h"
#include "tests/support/device_data.h"
#include "ui/devices/dlg_dev_add_mult.h"
#include "ui/devices/dlg_pair_lists.h"
#include "ui/devices/dlg_pay.h"
#include "ui/devices/form_device.h"
#include "ui_test_env.h"

namespace {

using testing_support::CachedDevice;

class TestPort : public LinkPort {
public:
    ClientData& Data() override { return data; }
    bool IsLoggedIn() const override { return true; }
    AccountRecord OwnAccount() const override { return own; }
    bool Send(const std::string& frame) override {
        sent.push_back(frame);
        return true;
    }
    ClientData data;
    AccountRecord own;
    std::vector<std::string> sent;
};

// Each test starts from one level-3 account (id 30) that owns unit 100 and group 200, with a
// single device type, and a page wired to TestPort.
class DeviceBulkPage : public uitest::ShellTest {
protected:
    void SetUp() override {
        uitest::ShellTest::SetUp();
        // A fixed clock keeps dates computed by the page the same on every run.
        services.setNow(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        port.own.id = 30;
        port.own.name = "east3";
        // The page's own account matches the cached account 30, so the devices added below count
        // as its own.
        port.own.level = kLevel3;
        testing_support::SetTypes(port.data, {"T320"});
        testing_support::AddAccount(port.data, 30, "east3", kLevel3);
        testing_support::AddUnit(port.data, 100, "保安部", 30);
        testing_support::AddGroup(port.data, 200, "调度组", 30);
    }

    // `count` devices with ids 1.., all ticked, on a loaded page.
    std::unique_ptr<CFormDevice> PageWithTicked(int count) {
        // Ids run 1..count, each with the name "dev N" and serial "S" followed by 100000 + N, so
        // id 7 is "dev 7" with serial S100007; all sit in unit 100 and group 200.
        for (int id = 1; id <= count; ++id)
            testing_support::AddDevice(port.data, CachedDevice(id, "dev " + std::to_string(id),
                                                               "S" + std::to_string(100000 + id))
                                                      .Owner(30)
                                                      .Unit(100)
                                                      .Group(200));
        auto page = std::make_unique<CFormDevice>(services, port);
        // A full-list change makes the page load its rows from the caches; only then can every row
        // be ticked.
        page->OnChange(ChangeEvent(DeviceChange::FullList));
        page->Model().SetAllChecked(true);
        return page;
    }

    // A server refusal event; the pages put errorText into their reports, as the batch and import
    // tests check.
    static LinkEvent ErrorReply(const char* text) {
        LinkEvent e;
        e.message = LinkMessage::WM_LOG_LINE;
        e.serverError = true;
        e.errorCode = 7;
        e.errorText = text;
        return e;
    }

    TestPort port;
};

TEST_F(DeviceBulkPage, DeleteAboveAHundredAsksAndSendsTheTopHundredKeepingTheTicks) {
    auto page = PageWithTicked(150);
    // The displayed order is captured first, because the frames below follow the rows' order on
    // the page, not the ids.
    const std::vector<int> shown = [&] {
        std::vector<int> ids;
        for (const lists::Row& r : page->Model().Rows()) ids.push_back(r.id);
        return ids;
    }();
    // The first attempt is answered Cancel, so nothing may be sent.
    services.setNextAnswer(QMessageBox::Cancel);
    page->OnDelete();
    EXPECT_TRUE(port.sent.empty());
    services.setNextAnswer(QMessageBox::Ok);
    page->OnDelete();
    // Two boxes: the question that was cancelled and the one answered Ok.
    const auto shownBoxes = services.takeShown();
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes[1].title, QString::fromUtf8("提示"));
    EXPECT_TRUE(shownBoxes[1].text.startsWith(QString::fromUtf8("选中的设备太多(大于100)")));
    ASSERT_EQ(port.sent.size(), 100u);
    // Only the first 100 rows in display order are sent, one delete frame each.
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(port.sent[i], requests::DeleteDevice(shown[i]));
    // Sending does not clear any tick, not even on the 100 rows just sent.
    EXPECT_EQ(page->Model().CheckedIds().size(), 150u);
}

TEST_F(DeviceBulkPage, PointCallSendsOneRequestPerTickedDevice) {
    auto page = PageWithTicked(3);
    // The menu's second action sends one frame per ticked device with point call off; the first
    // frame is for serial S100001.
    page->PointCallMenu().actions().at(1)->trigger();
    ASSERT_EQ(port.sent.size(), 3u);
    EXPECT_EQ(port.sent[0], requests::SetPointCall("S100001", false));
}

TEST_F(DeviceBulkPage, RenewalPumpsTenPerTickAndCompletesOnlyWhenAllAreConfirmed) {
    struct Case {
        bool refuseOne;
        const char* label;
    } cases[] = {{false, "续费完成"}, {true, "已发送 25，已确认 24，被拒绝 1，未应答 0"}};
    for (const Case& c : cases) {
        port.sent.clear();
        // The second run starts from empty caches and a clean send log, so its counts are its own.
        port.data.devices.Clear();
        auto page = PageWithTicked(25);
        services.setNextHandler([](QDialog& d) {
            auto& pay = static_cast<CDlgPay&>(d);
            pay.MonthsEdit().setText("3");
            pay.FeeEdit().setText("20");
            // The total covers every ticked device: 3 months × 20 × 25 devices = 1500.
            EXPECT_EQ(pay.TotalEdit().text(), "1500");
            pay.accept();
            return pay.result();
        });
        page->OnRenew();
        // Unlike delete, starting a renewal clears the ticks at once, and the button stays off
        // until the run ends.
        EXPECT_TRUE(page->Model().CheckedIds().empty());
        EXPECT_TRUE(page->RenewalRunning());
        EXPECT_FALSE(page->findChild<QPushButton*>("renewDevice")->isEnabled());
        // Each pump sends at most 10: after three pumps 10, 20 and then the last 5.
        page->PumpRenewals();
        EXPECT_EQ(port.sent.size(), 10u);
        page->ShowRenewalProgress();
        // After the first pump 25 − 10 = 15 devices are still waiting.
        EXPECT_EQ(page->ProgressLabel().text(), QString::fromUtf8("续费剩余设备数:15"));
        page->PumpRenewals();
        EXPECT_EQ(port.sent.size(), 20u);
        page->PumpRenewals();
        ASSERT_EQ(port.sent.size(), 25u);
        EXPECT_EQ(port.sent[0], requests::RenewDevice(page->Model().IdAt(0), 3, 60, 1500));
        for (int id = 1; id <= 25; ++id) {
            if (c.refuseOne && id == 7)
                page->OnChange(ErrorReply("no"));
            else
                page->OnChange(ChangeEvent(DeviceChange::Renewed, id));
        }
        EXPECT_FALSE(page->RenewalRunning());
        EXPECT_TRUE(page->findChild<QPushButton*>("renewDevice")->isEnabled());
        EXPECT_EQ(page->ProgressLabel().text(), QString::fromUtf8(c.label));
        // A refusal also opens one message box; a clean run opens none.
        EXPECT_EQ(services.takeShown().size(), c.refuseOne ? 1u : 0u);
    }
}

TEST_F(DeviceBulkPage, RenewalMonthsZeroIsRefusedAndTheDialogStaysOpen) {
    auto page = PageWithTicked(2);
    bool stayedOpen = false;
    services.setNextHandler([&](QDialog& d) {
        auto& pay = static_cast<CDlgPay&>(d);
        pay.MonthsEdit().setText("0");
        // With 0 months the dialog declines to accept and stays open; the handler then rejects it
        // so OnRenew can return.
        pay.accept();
        stayedOpen = pay.result() != QDialog::Accepted;
        pay.reject();
        return pay.result();
    });
    page->OnRenew();
    EXPECT_TRUE(stayedOpen);
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8("续费月数不能为0"));
    EXPECT_TRUE(port.sent.empty());
    EXPECT_FALSE(page->RenewalRunning());
}

// The rows are built a slice per turn of the event loop: the file holds the devices listed
// at the click, in that order, each as the caches hold it when its slice is built, and the
// window runs between the slices.
TEST_F(DeviceBulkPage, ExportWritesTheListedRowsByteForByteWhileTheWindowGoesOn) {
    // Twice the slice size plus 5 rows gives three slices, the last one partial.
    auto page = PageWithTicked(static_cast<int>(ExportJob::kRowsPerPass) * 2 + 5);
    std::vector<int> ids;
    for (const lists::Row& r : page->Model().Rows()) ids.push_back(r.id);
    QTemporaryDir dir;
    const QString path = dir.filePath("devices");
    // The name has no suffix; ".csv" is appended, as the file opened below shows.
    services.setNextFileName(path);
    page->OnExport();
    auto* button = page->findChild<QPushButton*>("exportDevices");
    ASSERT_NE(page->RunningExport(), nullptr);
    EXPECT_FALSE(button->isEnabled());
    // After the click: a device deleted, one renamed, the list sorted another way.
    port.data.devices.Erase(ids.back());
    ids.pop_back();
    port.data.devices.SetName(*port.data.devices.Find(ids.front()), "renamed");
    page->Model().sort(devices::kColName, Qt::DescendingOrder);
    bool ranBetween = false;
    // A zero-delay timer fires only on a turn of the event loop; if the export ran to the end in
    // one go, it would already be gone and ranBetween would be false.
    QTimer::singleShot(0, [&] { ranBetween = page->RunningExport() != nullptr; });
    QTRY_VERIFY(page->RunningExport() == nullptr);
    EXPECT_TRUE(ranBetween);
    EXPECT_TRUE(button->isEnabled());
    QFile file(path + ".csv");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string bytes = file.readAll().toStdString();
    // Built from the click-time ids with the deleted one dropped: the rename shows up and the new
    // sort order does not.
    EXPECT_EQ(bytes, devices::WriteCsv(devices::ExportRows(ids, port.data, port.own, true)));
    EXPECT_NE(bytes.find("\"renamed\""), std::string::npos);
    EXPECT_TRUE(services.takeShown().empty());
}

TEST_F(DeviceBulkPage, ExportEndedByTheLogoutStillWritesTheWholeFile) {
    // Five rows more than one slice, so rows are still waiting when the records are released.
    auto page = PageWithTicked(static_cast<int>(ExportJob::kRowsPerPass) + 5);
    std::vector<int> ids;
    for (const lists::Row& r : page->Model().Rows()) ids.push_back(r.id);
    // The expected bytes are computed before the caches are cleared below.
    const std::string expected =
        devices::WriteCsv(devices::ExportRows(ids, port.data, port.own, true));
    QTemporaryDir dir;
    const QString path = dir.filePath("devices.csv");
    services.setNextFileName(path);
    page->OnExport();
    // The frame lets the pages go before it empties the caches.
    page->ReleaseRecords();
    port.data.Clear();
    // Releasing finishes the export at once, and the file already holds every row.
    EXPECT_EQ(page->RunningExport(), nullptr);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), expected);
    EXPECT_TRUE(page->findChild<QPushButton*>("exportDevices")->isEnabled());
}

TEST_F(DeviceBulkPage, ExportToAFolderThatCannotHoldTheFileSaysSo) {
    auto page = PageWithTicked(3);
    QTemporaryDir dir;
    // The parent folder does not exist, so the write fails; the user is told, and no file is left
    // behind.
    services.setNextFileName(dir.filePath("missing/devices.csv"));
    page->OnExport();
    QTRY_VERIFY(page->RunningExport() == nullptr);
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QString::fromUtf8("文件写入失败：")))
        << shown[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/devices.csv")));
}

// The file holds subordinate accounts' passwords: owner-only, also when it replaces a file
// that others could read, whatever the umask.
TEST_F(DeviceBulkPage, ExportedFileIsReadableByItsOwnerOnly) {
    auto page = PageWithTicked(3);
    QTemporaryDir dir;
    const QString path = dir.filePath("devices.csv");
    {
        // A file with group and other read bits is already there and must be replaced with tighter
        // permissions.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    services.setNextFileName(path);
    page->OnExport();
    QTRY_VERIFY(page->RunningExport() == nullptr);
    EXPECT_TRUE(services.takeShown().empty());
    // Larger than the 3 bytes of "old", so the export replaced the file's contents.
    EXPECT_GT(QFileInfo(path).size(), 3);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // No group or other bit at all, read, write or execute.
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);
}

// Rows that could not be read are problems too: the closing words never say success then,
// and a file of which nothing could be read says that nothing was imported.
TEST_F(DeviceBulkPage, ImportOfUnreadableRowsClosesWithNothingImported) {
    auto page = PageWithTicked(0);
    page->SetBulkTimings({50, 500, 60000, 0});
    QTemporaryDir dir;
    const QString path = dir.filePath("in.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string bytes = devices::WriteCsv({}) + "\"short\"\t\r\n" +
                                  std::string(devices::kCsvMaxLineBytes + 1, 'x') + "\r\n";
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    services.setNextFileName(path);
    page->OnImport();
    // The import runs on the event loop, so QTRY polls until it ends.
    QTRY_VERIFY(page->RunningImport() == nullptr);
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    const QString text = shown[0].text;
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("第2行: 不是20列，未导入\n第3行: 超过65536字节")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("没有导入任何设备"))) << text.toStdString();
    // Neither row was usable, so no frame was sent.
    EXPECT_TRUE(port.sent.empty());
}

TEST_F(DeviceBulkPage, SwitchGroupsOfTheSelectedDeviceKeepTheirOrderAndTickedOnesShareOneList) {
    testing_support::AddGroup(port.data, 5, "E", 30);
    testing_support::AddGroup(port.data, 2, "B", 30);
    auto page = PageWithTicked(3);
    // Device 1's switch groups are 5 then 2, "E" before "B", which is not name order; they should
    // show in that order.
    port.data.devices.Find(1)->switchGroups = {5, 2};
    page->List().SelectRow(page->Model().RowOf(1));
    services.setNextHandler([](QDialog& d) -> int {
        auto& dlg = static_cast<CDlgPairLists&>(d);
        EXPECT_EQ(dlg.RightList().count(), 2);
        EXPECT_EQ(dlg.RightList().item(0)->text(), "E");
        EXPECT_EQ(dlg.LeftList().count(), 1);
        // Guards item(0) when the count check above has already failed.
        if (dlg.LeftList().count() == 1) {
            EXPECT_EQ(dlg.LeftList().item(0)->text(), QString::fromUtf8("调度组"));
        }
        dlg.LeftList().setCurrentRow(0);
        // Moving group 200 from the left appends it at the end, giving {5, 2, 200}.
        dlg.OnAdd();
        dlg.accept();
        return dlg.result();
    });
    page->OnSwitchGroups();
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0], requests::SetSwitchGroups("S100001", {5, 2, 200}));

    port.sent.clear();
    services.setNextHandler([](QDialog& d) {
        d.accept();
        return d.result();
    });
    // For ticked devices the dialog edits one shared list; accepted untouched, it goes as an empty
    // list to each of the three.
    page->OnSwitchGroupsTicked();
    ASSERT_EQ(port.sent.size(), 3u);
    EXPECT_EQ(port.sent[2],
              requests::SetSwitchGroups(
                  std::string(port.data.devices.Find(page->Model().IdAt(2))->serial()), {}));
}

TEST_F(DeviceBulkPage, FriendsAddAllStopsAtAHundred) {
    auto page = PageWithTicked(130);
    page->List().SelectRow(page->Model().RowOf(1));
    services.setNextHandler([](QDialog& d) {
        auto& dlg = static_cast<CDlgPairLists&>(d);
        // The left list offers every device but the selected one: 130 − 1 = 129.
        EXPECT_EQ(dlg.LeftList().count(), 129);
        dlg.OnAddAll();
        dlg.LeftList().setCurrentRow(0);
        // Add-all stops at 100; the single add after it is refused too, so the right list keeps
        // 100.
        dlg.OnAdd();
        EXPECT_EQ(dlg.RightList().count(), 100);
        dlg.accept();
        return dlg.result();
    });
    page->OnFriends();
    ASSERT_EQ(port.sent.size(), 1u);
    // The left list is in name order ("dev 10" before "dev 2"): its first 100 move.
    std::vector<std::pair<std::string, int>> byName;
    for (int id = 2; id <= 130; ++id) byName.push_back({"dev " + std::to_string(id), id});
    std::sort(byName.begin(), byName.end());
    std::vector<std::string> first100;
    for (int i = 0; i < 100; ++i)
        first100.push_back("S" +
                           std::to_string(100000 + byName[static_cast<std::size_t>(i)].second));
    EXPECT_EQ(port.sent[0], requests::SetFriends("S100001", first100));
}

TEST_F(DeviceBulkPage, BatchAddSendsGoodLinesReportsTheOthersAndCountsAnswers) {
    auto page = PageWithTicked(1);
    services.setNextHandler([](QDialog& d) {
        auto& dlg = static_cast<CDlgDevAddMult&>(d);
        dlg.Lines().setPlainText(
            "n1,S9,1,30,100,200\nbad'q,S8,1,30,100,200\nshort,1\n\nn2,S7,1,30,100,200");
        dlg.accept();
        return dlg.result();
    });
    page->OnBatchAdd();
    ASSERT_EQ(port.sent.size(), 2u);
    EXPECT_TRUE(page->BatchRunning());
    // The added device is put into the caches before the Added change arrives for it.
    testing_support::AddDevice(port.data, CachedDevice(50, "n1", "S9"));
    page->OnChange(ChangeEvent(DeviceChange::Added, 50));
    // The second send is refused; the batch ends once each sent line has an answer, and its report
    // lists the counts, the server's text and the rejected lines.
    page->OnChange(ErrorReply("serial taken"));
    EXPECT_FALSE(page->BatchRunning());
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(
        QString::fromUtf8("已发送 2，已确认 1，被拒绝 1，未应答 0\nserial taken\n")))
        << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8("第2行: 名称或序号含单引号，未添加")));
    EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8("第3行: 少于6个字段，未添加")));
}

TEST_F(DeviceBulkPage, ImportRunsOnTheEventLoopAndReportsARefusalWithItsReason) {
    auto page = PageWithTicked(0);
    page->SetBulkTimings({50, 500, 60000, 0});
    // A full row as the export would write it; text cells are converted with utf8ToGbk before the
    // file is written.
    devices::CsvRow row(devices::kCsvCells);
    row[devices::kCsvName] = "imported";
    row[devices::kCsvSerial] = "IMP1";
    row[devices::kCsvType] = "T320";
    row[devices::kCsvPointCall] = platform::utf8ToGbk("开启");
    row[devices::kCsvOwner] = "east3";
    row[devices::kCsvPassword] = "******";
    row[devices::kCsvLevel] = platform::utf8ToGbk("三级用户");
    row[devices::kCsvUnit] = platform::utf8ToGbk("保安部");
    row[devices::kCsvGroup] = platform::utf8ToGbk("调度组");
    QTemporaryDir dir;
    const QString path = dir.filePath("in.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string bytes = devices::WriteCsv({row}) + "\"short\"\t\r\n";
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    services.setNextFileName(path);
    page->OnImport();
    // The import starts at once, with a progress dialog, and turns the import button off.
    ASSERT_NE(page->RunningImport(), nullptr);
    ASSERT_NE(page->RunningImport()->Progress(), nullptr);
    EXPECT_FALSE(page->findChild<QPushButton*>("importDevices")->isEnabled());
    QTRY_COMPARE(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0].find("IMP1") != std::string::npos, true);
    testing_support::AddDevice(port.data, CachedDevice(60, "imported", "IMP1").Unit(100));
    // Confirming the add is what triggers the point call frame, sent with point call on as the row
    // asks.
    page->OnChange(ChangeEvent(DeviceChange::Added, 60));
    QTRY_COMPARE(port.sent.size(), 2u);
    EXPECT_EQ(port.sent[1], requests::SetPointCall("IMP1", true));
    // The point call is refused; the summary then counts it, quotes the reason and does not say
    // the import succeeded.
    page->OnChange(ErrorReply("no point call for you"));
    QTRY_VERIFY(page->RunningImport() == nullptr);
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    const QString text = shown[0].text;
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("第3行: 不是20列，未导入")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("设备: 已添加 1")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("点呼: 已添加 0，已存在 0，被拒绝 1")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("no point call for you")));
    EXPECT_FALSE(text.contains(QString::fromUtf8("导入设备成功")));
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("导入完成，但有错误"))) << text.toStdString();
    EXPECT_TRUE(page->findChild<QPushButton*>("importDevices")->isEnabled());
}

TEST_F(DeviceBulkPage, CancelDuringAnImportEndsItAtOnceWithItsSummary) {
    auto page = PageWithTicked(0);
    page->SetBulkTimings({50, 500, 60000, 0});
    std::vector<devices::CsvRow> rows;
    for (const char* serial : {"A1", "A2"}) {
        devices::CsvRow row(devices::kCsvCells);
        row[devices::kCsvSerial] = serial;
        row[devices::kCsvType] = "T320";
        row[devices::kCsvPassword] = "******";
        row[devices::kCsvLevel] = platform::utf8ToGbk("三级用户");
        row[devices::kCsvUnit] = platform::utf8ToGbk("保安部");
        row[devices::kCsvGroup] = platform::utf8ToGbk("调度组");
        rows.push_back(row);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("in.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string bytes = devices::WriteCsv(rows);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    services.setNextFileName(path);
    page->OnImport();
    QTRY_COMPARE(port.sent.size(), 1u);
    // Pressing the progress dialog's only button cancels; the import object is gone right after
    // the click.
    page->RunningImport()->Progress()->findChild<QPushButton*>()->click();
    EXPECT_EQ(page->RunningImport(), nullptr);
    // One more turn of the event loop sends nothing else, so the second row never goes out.
    QTest::qWait(0);
    EXPECT_EQ(port.sent.size(), 1u);
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QString::fromUtf8("导入已取消。")));
    EXPECT_TRUE(
        shown[0].text.contains(QString::fromUtf8("设备: 已添加 0，已存在 0，被拒绝 0，未应答 1")));
}

TEST_F(DeviceBulkPage, ImportRefusesAWrongHeaderBeforeSendingAnything) {
    auto page = PageWithTicked(0);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A two-cell comma header is not the export's header, so the file is refused before any
        // import object exists.
        f.write("name,serial\r\n");
    }
    services.setNextFileName(path);
    page->OnImport();
    EXPECT_EQ(page->RunningImport(), nullptr);
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8("文件格式不对，请确认选择的是导出的文件"));
    EXPECT_TRUE(port.sent.empty());
}

}  // namespace
