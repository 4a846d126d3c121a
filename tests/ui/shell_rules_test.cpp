// The shell's rules without windows: settings, server choice, OK decisions, stored
// password, status texts, text table, input limits and looks.

#include <QSet>
#include <QStyle>

#include "core/link/link_event.h"
#include "platform/qgbk.h"
#include "resources/builtin_servers.h"
#include "resources/text_table.h"
#include "ui/kit/gbk_validator.h"
#include "ui/shell/frame_rules.h"
#include "ui/shell/login_rules.h"
#include "ui/shell/looks.h"
#include "ui_test_env.h"

namespace {

using uitest::ShellTest;

// Only 0 selects Chinese; "abc" reads as 0 and is Chinese too, while negative and positive values
// select English.
TEST_F(ShellTest, LangPicksChineseOnlyForZeroOrAbsent) {
    EXPECT_EQ(shellcfg::ReadLang(), 0);  // no cfg.ini at all
    const struct {
        const char* value;
        bool chinese;
    } cases[] = {{"0", true}, {"1", false}, {"7", false}, {"-1", false}, {"abc", true}};
    for (const auto& c : cases) {
        WriteIni("cfg.ini", "程序配置", "lang", c.value);
        EXPECT_EQ(shellcfg::IsChineseLang(shellcfg::ReadLang()), c.chinese) << c.value;
    }
}

// The cfg title replaces the default only in Chinese; English always uses its fixed title.
TEST_F(ShellTest, WindowTitleComesFromCfgOnlyInChinese) {
    EXPECT_EQ(shellcfg::WindowTitle(true), QStringLiteral("设备管理系统"));
    WriteIni("cfg.ini", "程序配置", "title", "东区调度台");
    EXPECT_EQ(shellcfg::WindowTitle(true), QStringLiteral("东区调度台"));
    EXPECT_EQ(shellcfg::WindowTitle(false), QStringLiteral("Equipment management system"));
}

TEST_F(ShellTest, OemModeComesFromTheServerSection) {
    EXPECT_EQ(shellcfg::ReadOemMode(), 0);
    WriteIni("cfg.ini", "服务器", "oem", "2");
    EXPECT_EQ(shellcfg::ReadOemMode(), 2);
}

// A fresh store loads an empty user and password with port 51040 and look 210.
TEST_F(ShellTest, UserStoreKeepsNamesTypesAndDefaults) {
    const shellcfg::UserStore store;
    shellcfg::StoredLogin empty = store.Load();
    EXPECT_TRUE(empty.user.isEmpty());
    EXPECT_TRUE(empty.password.isEmpty());
    EXPECT_EQ(empty.port, 51040);
    EXPECT_EQ(store.Look(), 210);

    store.SaveCredentials(QStringLiteral("east1"), QStringLiteral("密码pw"), true);
    store.SaveServer("127.0.0.3", 51050);
    QSettings raw(shellcfg::kOrganisation, shellcfg::kApplication);
    EXPECT_EQ(raw.value("config/user").toString(), QStringLiteral("east1"));
    // Base64 of the password's GBK bytes.
    EXPECT_EQ(raw.value("config/pwd").toString().toLatin1(),
              QByteArray::fromStdString(platform::utf8ToGbk("密码pw")).toBase64());
    EXPECT_EQ(raw.value("config/ip").toString(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(raw.value("config/port").toInt(), 51050);
    EXPECT_EQ(store.Load().password, QStringLiteral("密码pw"));

    // Saving without remembering clears the loaded user and the stored password.
    store.SaveCredentials(QStringLiteral("east1"), QStringLiteral("x"), false);
    EXPECT_TRUE(store.Load().user.isEmpty());
    EXPECT_TRUE(raw.value("config/pwd").toString().isEmpty());
}

TEST(PasswordCoding, RoundTripsAndToleratesWhitespaceAndZeros) {
    EXPECT_EQ(login::EncodePassword("demo2026"), QByteArray("ZGVtbzIwMjY="));
    // Encoding stops at the first zero byte, so "ab\0cd" encodes the same as "ab".
    EXPECT_EQ(login::EncodePassword(std::string("ab\0cd", 5)), QByteArray("YWI="));
    const struct {
        QByteArray in;
        std::string out;
    } cases[] = {
        {"ZGVtbzIwMjY=", "demo2026"},
        {"ZGVt\r\nbzIw\tMjY=", "demo2026"},
        {" ZGVtbzIwMjY= ", "demo2026"},
        {"YWIAY2Q=", "ab"},  // "ab\0cd": cut at the zero
        {"", ""},
    };
    // Decoding skips whitespace anywhere in the text, cuts the result at a decoded zero, and turns
    // empty input into an empty string.
    for (const auto& c : cases) EXPECT_EQ(login::DecodePassword(c.in), c.out) << c.in.constData();
}

TEST_F(ShellTest, BuiltinChoiceHasAutoServerFirstAndLoopbackServers) {
    const login::ServerChoice english = login::BuildServerChoice(0, false, Path("app.ini"));
    // 11 rows: the auto row followed by the ten servers, while entries lists only the ten servers,
    // each on port 51040.
    ASSERT_EQ(english.rows.size(), 11);
    EXPECT_EQ(english.rows[0], QStringLiteral("Auto server"));
    EXPECT_EQ(english.rows[1], QStringLiteral("11华中服务器"));
    EXPECT_EQ(english.rows[10], QStringLiteral("1华中服务器"));
    EXPECT_EQ(english.selected, 0);
    EXPECT_EQ(english.entries[0].ip, "127.0.0.1");
    EXPECT_EQ(english.entries[9].ip, "127.0.0.10");
    for (const ServerEntry& e : english.entries) EXPECT_EQ(e.port, 51040);
    const ServerEntry dispatcher = res::AutoServer();
    // The dispatcher shares the last entry's address but uses port 51041, so it never matches a
    // server row.
    EXPECT_EQ(dispatcher.ip, english.entries[9].ip);
    EXPECT_EQ(dispatcher.port, 51041);

    const login::ServerChoice chinese = login::BuildServerChoice(0, true, Path("app.ini"));
    EXPECT_EQ(chinese.rows[0], QStringLiteral("自动服务器"));
}

TEST_F(ShellTest, OemChoiceReadsConfiguredSlots) {
    WriteIni("app.ini", "程序配置", "ip0", "10.0.0.1");
    WriteIni("app.ini", "程序配置", "name0", "总部");
    WriteIni("app.ini", "程序配置", "name0E", "Head office");
    WriteIni("app.ini", "程序配置", "port1", "6000");  // a port without an address: empty slot
    WriteIni("app.ini", "程序配置", "ip3", "10.0.0.3");
    WriteIni("app.ini", "程序配置", "port3", "6003");
    WriteIni("app.ini", "程序配置", "ip4", "255.255.255.255");
    WriteIni("app.ini", "程序配置", "ip49", "10.0.0.49");
    WriteIni("app.ini", "程序配置", "ip50", "10.0.0.50");  // past the last slot

    const login::ServerChoice zh = login::BuildServerChoice(1, true, Path("app.ini"));
    EXPECT_EQ(zh.rows, QStringList({"选择服务器", "总部", "3号服务器", "49号服务器"}));
    EXPECT_EQ(zh.selected, 1);
    ASSERT_EQ(zh.entries.size(), 3u);
    // Slot 0 has no port set, so it takes 51040; slot 3 keeps its configured 6003.
    EXPECT_EQ(zh.entries[0].port, 51040);
    EXPECT_EQ(zh.entries[1].port, 6003);

    const login::ServerChoice en = login::BuildServerChoice(1, false, Path("app.ini"));
    EXPECT_EQ(en.rows,
              QStringList({"Select one server", "Head office", "No. 3 server", "No. 49 server"}));

    const login::ServerChoice none = login::BuildServerChoice(1, false, Path("missing.ini"));
    EXPECT_EQ(none.rows.size(), 1);
    // With no configured servers only the prompt row is left and nothing is selected.
    EXPECT_EQ(none.selected, -1);
}

TEST_F(ShellTest, RestoreMatchesAddressAndPortFromRowOne) {
    const login::ServerChoice c = login::BuildServerChoice(0, false, Path("app.ini"));
    EXPECT_EQ(login::RestoreRow(c, "127.0.0.3", 51040), 3);
    EXPECT_EQ(login::RestoreRow(c, "127.0.0.3", 51041), 0);   // same address, other port
    EXPECT_EQ(login::RestoreRow(c, "127.0.0.10", 51041), 0);  // the dispatcher is no row
    EXPECT_EQ(login::RestoreRow(c, "", 51040), 0);
}

TEST_F(ShellTest, OkDecisionPicksServerDispatcherOrRefuses) {
    const login::ServerChoice builtin = login::BuildServerChoice(0, false, Path("app.ini"));
    login::OkDecision d = login::DecideServer(builtin, 2, 0);
    EXPECT_EQ(d.problem, login::OkProblem::None);
    EXPECT_EQ(d.ip, "127.0.0.2");
    EXPECT_EQ(d.port, 51040);
    for (int row : {0, -1}) {
        d = login::DecideServer(builtin, row, 0);
        EXPECT_EQ(d.ip, "127.0.0.10");
        EXPECT_EQ(d.port, 51041);
    }
    const login::ServerChoice oem = login::BuildServerChoice(1, false, Path("app.ini"));
    EXPECT_EQ(login::DecideServer(oem, 0, 1).problem, login::OkProblem::NoServer);
    EXPECT_EQ(login::DecideServer(oem, -1, 1).problem, login::OkProblem::NoServer);

    // FieldsFilled trims both fields, so text made only of spaces or tabs counts as empty.
    EXPECT_FALSE(login::FieldsFilled("  ", "pw"));
    EXPECT_FALSE(login::FieldsFilled("admin", "\t "));
    EXPECT_TRUE(login::FieldsFilled(" admin ", " pw "));
}

TEST(LoginLayout, ControlsKeepTheirDistanceToTheBottomRight) {
    // With third argument 1 or 0 the shift is the size change, for example 1024-400=624 and
    // 600-300=300; with 2 the x part differs for the same sizes.
    EXPECT_EQ(login::ResizeShift({400, 300}, {1024, 600}, 1), QPoint(624, 300));
    EXPECT_EQ(login::ResizeShift({400, 300}, {1024, 600}, 2), QPoint(390, 300));
    EXPECT_EQ(login::ResizeShift({500, 400}, {450, 380}, 0), QPoint(-50, -20));
}

TEST(StatusTexts, LoggedInTextUsesFirstNameForTheAddress) {
    const std::vector<ServerEntry> servers = {{platform::utf8ToGbk("华东"), "10.0.0.1", 1},
                                              {"second", "10.0.0.1", 2},
                                              {"other", "10.0.0.2", 1}};
    // The first server with the address supplies the name, so "华东" wins over "second"; an unknown
    // address shows the address itself.
    EXPECT_EQ(frame::LoggedInText("10.0.0.1", servers, true), QStringLiteral("华东:已登录"));
    EXPECT_EQ(frame::LoggedInText("10.0.0.2", servers, false), QStringLiteral("other:Logged in"));
    EXPECT_EQ(frame::LoggedInText("10.0.0.9", servers, false),
              QStringLiteral("10.0.0.9:Logged in"));
    // "华东:已登录" takes 11 GBK bytes (five two-byte characters and one colon), and 11 × 8 gives 88.
    EXPECT_EQ(frame::LinkPaneWidth(QStringLiteral("华东:已登录")), 8 * 11);
}

TEST(StatusTexts, CountPanesAndTexts) {
    // Users go to pane 1 and devices to pane 4; service devices have no count pane, so they map to
    // 0.
    EXPECT_EQ(frame::CountPane(LinkMessage::WM_USERS_CHANGED), 1);
    EXPECT_EQ(frame::CountPane(LinkMessage::WM_DEVICES_CHANGED), 4);
    EXPECT_EQ(frame::CountPane(LinkMessage::WM_SVRDEVICES_CHANGED), 0);
    EXPECT_EQ(frame::CountText(1, 12, false), QStringLiteral("User number:12"));
    EXPECT_EQ(frame::CountText(2, 0, true), QStringLiteral("单位数:0"));
    EXPECT_EQ(frame::CountText(3, 7, true), QStringLiteral("分组数:7"));
    EXPECT_EQ(frame::CountText(4, 100000, false), QStringLiteral("Device number:100000"));
    EXPECT_TRUE(frame::MayMigrate(3));
    // Of the levels tried, only 3 may migrate.
    for (int level : {1, 2, 4, 9}) EXPECT_FALSE(frame::MayMigrate(level));
}

TEST(TextTable, EveryEntryHasBothLanguagesAndPicksByLanguage) {
    for (int id :
         {int(res::IDS_LOG_TIME), int(res::IDS_PAGE_SVRDEVICES), int(res::IDS_PANE_DEVICES),
          int(res::ID_VIEW_LOG), int(res::ID_APP_ABOUT), int(res::ID_LOOK_OFFICE_2007_AQUA)}) {
        const res::TextEntry* e = res::Find(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_STRNE(e->english, "");
        EXPECT_STRNE(e->chinese, "");
    }
    SetChineseUi(false);
    EXPECT_EQ(res::Text(res::IDS_PAGE_USERS), "User Management");
    EXPECT_EQ(res::Text(res::ID_VIEW_LOG), "Operate Information");
    SetChineseUi(true);
    EXPECT_EQ(res::Text(res::IDS_PANE_LINK), "连接状态:未登录");
    EXPECT_EQ(res::Text(res::ID_APP_ABOUT), "关于 后台管理(&A)...");
    // This look id has no menu item, so its text is empty.
    EXPECT_EQ(res::Text(res::ID_LOOK_WINDOWS_7), "");  // no menu item
}

TEST_F(ShellTest, ValidatorCountsGbkBytes) {
    ui::GbkLengthValidator v(30, nullptr);
    int pos = 0;
    // Each 中 takes two GBK bytes, so fifteen of them fill the 30-byte limit exactly and any one
    // more character makes the text invalid.
    QString fifteenChinese(15, QChar(0x4E2D));  // 中 x 15 = 30 bytes
    EXPECT_EQ(v.validate(fifteenChinese, pos), QValidator::Acceptable);
    QString tooLong = fifteenChinese + "a";
    EXPECT_EQ(v.validate(tooLong, pos), QValidator::Invalid);
    QString thirtyOne(31, QChar('a'));
    EXPECT_EQ(v.validate(thirtyOne, pos), QValidator::Invalid);
    QString cut = QStringLiteral("a") + fifteenChinese;  // 31 bytes: the last character goes
    // "a" plus fifteen 中 is 31 bytes; a two-byte character cannot be split, so fixup removes the
    // last 中 and leaves 29 bytes.
    v.fixup(cut);
    EXPECT_EQ(platform::gbkLength(cut), 29u);
}

TEST_F(ShellTest, LooksAreElevenDistinctOnesWithADefault) {
    ASSERT_EQ(looks::All().size(), 11u);
    QSet<QString> seen;
    for (const looks::Look& l : looks::All()) {
        // Two looks count as the same when they share a style, a window colour and a highlight
        // colour.
        const QString key = QString::fromLatin1(l.style) +
                            l.palette.color(QPalette::Window).name() +
                            l.palette.color(QPalette::Highlight).name();
        EXPECT_FALSE(seen.contains(key)) << l.id;
        seen.insert(key);
    }
    EXPECT_TRUE(looks::IsLook(219));
    EXPECT_FALSE(looks::IsLook(211));
    // An unknown look id falls back to look 210, the same default the user store loads.
    EXPECT_EQ(looks::Find(4711).id, 210);
    // Apply sets both the application palette and the style: look 216 uses Fusion, and look 205
    // switches to Windows.
    looks::Apply(216);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              looks::Find(216).palette.color(QPalette::Window));
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    looks::Apply(205);
    EXPECT_EQ(QApplication::style()->name().toLower(), "windows");
}

}  // namespace
