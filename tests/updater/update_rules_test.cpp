#include <gtest/gtest.h>

#include "updater/update_rules.h"

namespace {

using updater::isNewerVersion;
using updater::parseSha256;
using updater::progressPercent;
using updater::resolveTarget;
using updater::versionNumber;

TEST(UpdateRules, VersionsCompareByTheirLeadingDecimalNumber) {
    struct Case {
        const char* offered;
        const char* installed;
        bool newer;
    } cases[] = {
        {"1.9", "1.10", true},  // 1.10 reads as 1.1
        {"1.10", "1.9", false}, {"2.0", "2.0", false},   {"2.0 beta", "1.99", true},
        {" 3.1", "3", true},    {"1.2.3", "1.2", false},  // only the leading number counts
        {"", "0.5", false},     {"abc", "0", false},     {"0.1", "abc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " vs " + c.installed);
        EXPECT_EQ(isNewerVersion(QString::fromUtf8(c.offered), QString::fromUtf8(c.installed)),
                  c.newer);
    }
    EXPECT_DOUBLE_EQ(versionNumber(QStringLiteral("1.10")), 1.1);
    EXPECT_DOUBLE_EQ(versionNumber(QStringLiteral("-2.5x")), -2.5);
}

TEST(UpdateRules, TargetJoinsProgramFolderListedFolderAndFileName) {
    const QString root = QStringLiteral("/opt/varnex/");
    struct Case {
        const char* folder;
        const char* objectPath;
        const char* target;  // nullptr: refused
    } cases[] = {
        {"\\", "/files/2.0/Varnex", "/opt/varnex/Varnex"},
        {"\\res\\zh\\", "/files/lang.dat", "/opt/varnex/res/zh/lang.dat"},
        {"/res/zh/", "/files/lang.dat", "/opt/varnex/res/zh/lang.dat"},
        {"res", "/files/lang.dat", "/opt/varnex/res/lang.dat"},
        {"", "lang.dat", "/opt/varnex/lang.dat"},
        {"\\.\\res\\", "/a/b.txt", "/opt/varnex/res/b.txt"},
        {"\\", "\\old\\style.dll", "/opt/varnex/style.dll"},
        {"\\..\\", "/files/a", nullptr},
        {"\\res\\..\\..\\", "/files/a", nullptr},
        {"/../etc/", "/files/a", nullptr},
        {"C:\\Windows\\", "/files/a", nullptr},
        {"\\\\server\\share\\", "/files/a", nullptr},
        {"\\", "/files/..", nullptr},
        {"\\", "/files/", nullptr},
        {"\\", "/files/c:evil", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.objectPath);
        const auto target =
            resolveTarget(root, QString::fromUtf8(c.folder), QString::fromUtf8(c.objectPath));
        if (c.target) {
            ASSERT_TRUE(target.has_value());
            EXPECT_EQ(target->toStdString(), c.target);
        } else {
            EXPECT_FALSE(target.has_value()) << target->toStdString();
        }
    }
}

TEST(UpdateRules, Sha256ValuesAreSixtyFourHexDigits) {
    const QString upper = QString(64, QLatin1Char('A'));
    ASSERT_TRUE(parseSha256(upper).has_value());
    EXPECT_EQ(*parseSha256(upper), QByteArray(64, 'a'));
    EXPECT_TRUE(parseSha256(QStringLiteral(" ") + upper + QStringLiteral(" ")).has_value());
    EXPECT_FALSE(parseSha256(QString(63, QLatin1Char('a'))).has_value());
    EXPECT_FALSE(parseSha256(QString(64, QLatin1Char('g'))).has_value());
}

TEST(UpdateRules, ProgressIsUnknownWithoutALengthAndNeverPassesAHundred) {
    EXPECT_EQ(progressPercent(0, 4096), 0);
    EXPECT_EQ(progressPercent(2048, 4096), 50);
    EXPECT_EQ(progressPercent(4095, 4096), 99);
    EXPECT_EQ(progressPercent(4096, 4096), 100);
    EXPECT_EQ(progressPercent(9000, 4096), 100);
    EXPECT_EQ(progressPercent(10, 0), -1);
    EXPECT_EQ(progressPercent(10, -1), -1);
    EXPECT_EQ(progressPercent(qint64(3) << 40, qint64(4) << 40), 75);  // no overflow
}

}  // namespace
