// The real console's device page against the real reference server with the demo data:
// its rows are what `varnexctl dump` loads, a device another console adds appears on top,
// and what the edit dialog adds and changes is what another account then dumps.

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <map>

#include "platform/qgbk.h"
#include "reference_server.h"
#include "ui/devices/dlg_dev_add.h"
#include "ui/devices/form_device.h"
#include "ui/shell/child_view.h"
#include "ui/shell/dlg_login.h"
#include "ui/shell/main_frame.h"
#include "ui_test_env.h"

namespace {

// id -> "serial|name|owner name|unit name|group name|expiry|remark" of each dumped device.
using DeviceTexts = std::map<int, QString>;

class DevicePageEndToEnd : public uitest::ShellTest {
protected:
    void SetUp() override {
        uitest::ShellTest::SetUp();
        ASSERT_TRUE(QFile::exists(qEnvironmentVariable("VARNEX_BIN_DIR") + "/varnexctl"))
            << "varnexctl not built";
        server.Start();
        ASSERT_GT(server.Port(), 0);

        WriteIni("cfg.ini", "服务器", "oem", "1");
        WriteIni("app.ini", "程序配置", "ip0", "127.0.0.1");
        WriteIni("app.ini", "程序配置", "port0", std::to_string(server.Port()));
        shellcfg::ShellTimings timings;
        timings.link.reconnectWait = std::chrono::milliseconds(100);
        frame = std::make_unique<CMainFrame>(services, timings);
        services.setNextHandler([](QDialog& d) {
            d.findChild<QLineEdit*>("userEdit")->setText("east3");
            d.findChild<QLineEdit*>("passwordEdit")->setText("demo2026");
            d.findChild<QPushButton*>("loginButton")->click();
            return d.result();
        });
        ASSERT_EQ(frame->Create(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Link().LoadingComplete(); }, 15000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Page().Model().rowCount() > 0; }, 5000));
    }
    void TearDown() override {
        frame.reset();
        server.Stop();
        uitest::ShellTest::TearDown();
    }

    CFormDevice& Page() const { return frame->View().Devices(); }

    // Runs varnexctl as user; its stdout (UTF-8).
    QString Varnexctl(const QString& user, const QStringList& command, int* exitCode = nullptr) {
        const auto [code, out] = server.Varnexctl(user, command);
        if (exitCode) *exitCode = code;
        return out;
    }

    // A field of a dump line (one JSON object), numbers as their digits.
    static QString Field(const QString& line, const char* key) {
        const QJsonValue v =
            QJsonDocument::fromJson(line.toUtf8()).object().value(QLatin1String(key));
        return v.isString() ? v.toString() : QString::number(v.toInteger());
    }

    DeviceTexts Dumped(const QString& user) {
        DeviceTexts out;
        for (const QString& line : Varnexctl(user, {"dump", "devices"}).split('\n')) {
            if (line.isEmpty()) continue;
            QStringList texts;
            for (const char* key : {"serial", "name", "owner_name", "unit_name", "group_name",
                                    "service_expiry", "remark"})
                texts << Field(line, key);
            out[Field(line, "id").toInt()] = texts.join('|');
        }
        return out;
    }

    DeviceTexts Shown() const {
        using namespace devices;
        DeviceTexts out;
        const lists::ListModel& m = Page().Model();
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList texts;
            for (int c :
                 {kColSerial, kColName, kColOwner, kColUnit, kColGroup, kColExpiry, kColRemark})
                texts << m.data(m.index(r, c)).toString();
            out[m.IdAt(r)] = texts.join('|');
        }
        return out;
    }

    uitest::ReferenceServer server;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(DevicePageEndToEnd, RowsAreTheDumpAndChangesFromAnywhereArrive) {
    EXPECT_EQ(Shown(), Dumped("east3"));
    EXPECT_EQ(Page().Model().rowCount(), 100);

    // Another console (a level-1 account) adds a device for east3 (id 7, units and groups
    // 1 to 3): it arrives on top while a filter shows other devices.
    Page().ChooseUnit(Page().UnitFilter().findText(QString::fromUtf8("客服部 Service desk")));
    int rc = -1;
    Varnexctl("east1",
              {"device", "add", "--owner", "7", "--name", "外来 e2e-1", "--serial", "99000001",
               "--type", "1", "--unit", "1", "--group", "1"},
              &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Page().Model().RowAt(0).Text(devices::kColSerial) == "99000001"; }, 5000));

    // The dialog adds one; east1 then dumps it.
    services.setNextHandler([](QDialog& d) {
        auto* dialog = dynamic_cast<CDlgDevAdd*>(&d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return int(QDialog::Rejected);
        dialog->NameEdit().setText(QString::fromUtf8("对话框 e2e-2"));
        QTest::keyClicks(&dialog->SerialEdit(), "abc:0002");
        QTest::keyClicks(&dialog->SimEdit(), "13912345678");
        dialog->UnitList().setCurrentIndex(
            dialog->UnitList().findText(QString::fromUtf8("工程部 Engineering")));
        d.accept();
        return d.result();
    });
    Page().OnAdd();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Page().Model().RowAt(0).Text(devices::kColSerial) == "ABC:0002"; }, 5000));
    const int added = Page().Model().IdAt(0);
    EXPECT_TRUE(Dumped("east1").at(added).startsWith(
        QString::fromUtf8("ABC:0002|对话框 e2e-2|east3|工程部 Engineering|")));

    // The dialog changes only its remark; the unit stays.
    Page().List().SelectRow(0);
    services.setNextHandler([](QDialog& d) {
        auto* dialog = dynamic_cast<CDlgDevAdd*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        dialog->RemarkEdit().setPlainText(QString::fromUtf8("改过 changed"));
        d.accept();
        return d.result();
    });
    Page().OnModify();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Shown().at(added).endsWith(QString::fromUtf8("|改过 changed")); }, 5000));
    EXPECT_EQ(Dumped("east1").at(added), Shown().at(added));

    // After a show-all the page lists what the dump lists again.
    Page().OnShowAll();
    EXPECT_EQ(Shown(), Dumped("east3"));
    services.setNextAnswer(QMessageBox::Ok);
    frame->close();
}

// Ticked devices renewed through the fee dialog and the pump, then deleted with the
// too-many question: another account's dump shows the renewal, and exactly the top 100
// ticked devices go.
TEST_F(DevicePageEndToEnd, RenewalAndDeleteOfTickedDevicesReachTheServer) {
    CFormDevice& page = Page();
    page.SetBulkTimings({1, 1, 20000, 0});
    lists::ListModel& model = page.Model();
    const int first = model.IdAt(0), second = model.IdAt(1);
    model.SetChecked(0, true);
    model.SetChecked(1, true);
    services.setNextHandler([](QDialog& d) {
        d.findChild<QLineEdit*>("months")->setText("2");
        d.findChild<QLineEdit*>("monthlyFee")->setText("5");
        d.accept();
        return d.result();
    });
    page.OnRenew();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page.ProgressLabel().text() == QString::fromUtf8("续费完成"); }, 15000))
        << page.ProgressLabel().text().toStdString();
    const QString today = services.now().date().toString("yyyy-MM-dd");
    for (const QString& line : Varnexctl("east1", {"dump", "devices"}).split('\n')) {
        const int id = Field(line, "id").toInt();
        if (id == first || id == second) {
            EXPECT_EQ(Field(line, "renewal_date"), today) << id;
        }
    }

    // 50 more devices, so 150 can be ticked.
    QTemporaryFile lines;
    ASSERT_TRUE(lines.open());
    for (int i = 0; i < 50; ++i)
        lines.write(QString("e2e-%1,E2E%2,1,7,1,1\n").arg(1000 + i).arg(100000 + i).toUtf8());
    lines.close();
    int rc = -1;
    Varnexctl("east3", {"device", "batch", lines.fileName()}, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            page.ApplyPendingChanges();
            return model.rowCount() >= 150;
        },
        15000));
    std::vector<int> kept;
    for (int r = 0; r < model.rowCount(); ++r) {
        if (r < 150) model.SetChecked(r, true);
        if (r >= 100) kept.push_back(model.IdAt(r));
    }
    services.setNextAnswer(QMessageBox::Ok);
    page.OnDelete();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            page.ApplyPendingChanges();
            return model.rowCount() == static_cast<int>(kept.size());
        },
        15000))
        << model.rowCount();
    std::vector<int> left;
    for (int r = 0; r < model.rowCount(); ++r) left.push_back(model.IdAt(r));
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
    const DeviceTexts dumped = Dumped("east1");
    for (int id : kept) EXPECT_EQ(dumped.count(id), 1u) << id;
}

}  // namespace
