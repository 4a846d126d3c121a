// The unit, group and service-device pages of the real console against the real reference
// server with the demo data: changes made on the pages come back as rows and are seen by
// `varnexctl dump` as the owner; a server refusal changes nothing and shows its log line.

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "reference_server.h"
#include "resources/text_table.h"
#include "ui/org/dlg_dep_add.h"
#include "ui/org/dlg_dev_svr_add.h"
#include "ui/org/form_depart.h"
#include "ui/org/form_group.h"
#include "ui/org/form_svrdevice.h"
#include "ui/shell/child_view.h"
#include "ui/shell/main_frame.h"
#include "ui/shell/operation_log.h"
#include "ui_test_env.h"

namespace {

// Each test runs against a freshly started reference server, with the console logged in as east1
// and the link's initial loading finished.
class OrgPagesEndToEnd : public uitest::ShellTest {
protected:
    void SetUp() override {
        uitest::ShellTest::SetUp();
        SetChineseUi(false);
        server.Start();
        ASSERT_GT(server.Port(), 0);

        // The ini files are written before the frame is built, pointing the console at the
        // server's loopback port.
        WriteIni("cfg.ini", "服务器", "oem", "1");
        WriteIni("app.ini", "程序配置", "ip0", "127.0.0.1");
        WriteIni("app.ini", "程序配置", "port0", std::to_string(server.Port()));
        shellcfg::ShellTimings timings;
        // A short reconnect wait.
        timings.link.reconnectWait = std::chrono::milliseconds(100);
        frame = std::make_unique<CMainFrame>(services, timings);
        // Answers the login dialog that Create opens.
        services.setNextHandler([](QDialog& d) {
            d.findChild<QLineEdit*>("userEdit")->setText("east1");
            d.findChild<QLineEdit*>("passwordEdit")->setText("demo2026");
            d.findChild<QPushButton*>("loginButton")->click();
            return d.result();
        });
        ASSERT_EQ(frame->Create(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Link().LoadingComplete(); }, 15000));
        // Delivers queued updates after loading completes, so the page models are filled before
        // the test reads them.
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        if (frame) {
            // Closing the frame may ask for confirmation; Ok is queued for it. The frame is reset
            // before the server stops.
            services.setNextAnswer(QMessageBox::Ok);
            frame->close();
            frame.reset();
        }
        server.Stop();
        uitest::ShellTest::TearDown();
    }

    // What `varnexctl dump KIND` prints as `user`.
    QString Dump(const QString& user, const QString& kind) {
        // .second is the command's printed output.
        return server.Varnexctl(user, {"dump", kind}).second;
    }

    // Returns the first row whose cell in that column equals the name, or -1 if there is none.
    static int RowNamed(const lists::ListModel& model, int column, const QString& name) {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.data(model.index(r, column)).toString() == name) return r;
        return -1;
    }

    uitest::ReferenceServer server;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(OrgPagesEndToEnd, UnitAddedOnThePageAndARefusedDelete) {
    CFormDepart& page = frame->View().Units();
    services.setNextHandler([](QDialog& d) {
        auto& dialog = dynamic_cast<CDlgDepAdd&>(d);
        dialog.OwnerList().setCurrentIndex(dialog.OwnerList().findText("east3"));
        dialog.NameEdit().setText(QString::fromUtf8("页面单位 Page"));
        dialog.RemarkEdit().setPlainText("r");
        dialog.accept();
        return dialog.result();
    });
    frame->OnCommand(res::ID_UNIT_ADD);
    const QString name = QString::fromUtf8("页面单位 Page");
    // The test expects the new unit in row 0, with its owner's name in column 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowNamed(page.Model(), 1, name) == 0; }, 10000));
    EXPECT_EQ(page.Model().data(page.Model().index(0, 2)).toString(), "east3");
    // Only the owner's dump lists the unit; another account's dump does not.
    EXPECT_TRUE(Dump("east3", "units").contains(name));
    EXPECT_FALSE(Dump("west1", "units").contains(name));

    // The demo's security unit still has devices: the server refuses, the row stays and the
    // operation log says why.
    const int used = RowNamed(page.Model(), 1, QString::fromUtf8("保安部 Security"));
    ASSERT_GE(used, 0);
    const int rows = page.Model().rowCount();
    // Counting log rows first lets the wait below detect the new line, which is read from row 0.
    const int logLines = frame->View().Log().rowCount();
    page.List().SelectRow(used);
    // Confirms the delete prompt.
    services.setNextAnswer(QMessageBox::Ok);
    page.OnDelete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->View().Log().rowCount() > logLines; }, 10000));
    const ui::OperationLogModel& log = frame->View().Log();
    EXPECT_TRUE(log.data(log.index(0, 1)).toString().contains("61"))
        << log.data(log.index(0, 1)).toString().toStdString();
    EXPECT_EQ(page.Model().rowCount(), rows);
    // After the refusal the view switches to the log page.
    EXPECT_EQ(frame->View().CurrentPage(), CChildView::kLog);
}

TEST_F(OrgPagesEndToEnd, RecordingFromTheGroupMenu) {
    CFormGroup& page = frame->View().Groups();
    ASSERT_FALSE(page.RecordingButton().isHidden());  // east1 is a level-1 account
    const int row = RowNamed(page.Model(), 1, QString::fromUtf8("一组 Team 1"));
    ASSERT_GE(row, 0);
    // The id is kept because the row may move once the update arrives; it is looked up again with
    // RowOf.
    const int id = page.Model().IdAt(row);
    const bool wasOn = page.Model().RowAt(row).Number(org::kGroupColRecording) != 0;
    page.List().SelectRow(row);
    // Action 0 turns recording on and action 1 turns it off, so the one picked flips the current
    // state.
    page.RecordingMenu().actions().at(wasOn ? 1 : 0)->trigger();
    const char* expected = wasOn ? "Close" : "Open";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page.Model().RowAt(page.Model().RowOf(id)).Text(org::kGroupColRecording) ==
                   expected;
        },
        10000));
    // The dump prints groups as JSON, so the id and name are matched as adjacent fields.
    EXPECT_TRUE(Dump("east3", "groups")
                    .contains(QString("\"id\":%1,").arg(id) +
                              QString::fromUtf8("\"name\":\"一组 Team 1\"")));
    EXPECT_TRUE(
        Dump("east3", "groups").contains(wasOn ? "\"recording\":false" : "\"recording\":true"));
}

TEST_F(OrgPagesEndToEnd, ServiceDeviceAddModifyDelete) {
    CFormSvrDevice& page = frame->View().SvrDevices();
    services.setNextHandler([](QDialog& d) {
        auto& dialog = dynamic_cast<CDlgDevSvrAdd&>(d);
        dialog.OwnerList().setCurrentIndex(dialog.OwnerList().findText("east3"));
        dialog.NameEdit().setText("Page centre");
        dialog.SerialEdit().setText("PAGE0001");
        dialog.SimEdit().setText("13912345678");
        dialog.TypeList().setCurrentIndex(1);
        dialog.RemarkEdit().setPlainText("r");
        dialog.accept();
        return dialog.result();
    });
    // Type index 1 is shown on the page by its type column text.
    frame->OnCommand(res::ID_SVRDEVICE_ADD);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return RowNamed(page.Model(), 0, "Page centre") == 0; }, 10000));
    EXPECT_EQ(page.Model().data(page.Model().index(0, org::kSvrColType)).toString(),
              "Broardcast device");
    EXPECT_TRUE(Dump("east3", "svrdevices").contains("PAGE0001"));

    // The new device was found in row 0 above.
    page.List().SelectRow(0);
    services.setNextHandler([](QDialog& d) {
        auto& dialog = dynamic_cast<CDlgDevSvrAdd&>(d);
        dialog.NameEdit().setText("Page centre 2");
        dialog.accept();
        return dialog.result();
    });
    page.OnModify();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return RowNamed(page.Model(), 0, "Page centre 2") == 0; }, 10000));

    page.List().SelectRow(0);
    // Confirms the delete prompt.
    services.setNextAnswer(QMessageBox::Ok);
    page.OnDelete();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return RowNamed(page.Model(), 0, "Page centre 2") < 0; }, 10000));
    // After the delete the owner's dump no longer lists the serial.
    EXPECT_FALSE(Dump("east3", "svrdevices").contains("PAGE0001"));
}

}  // namespace
