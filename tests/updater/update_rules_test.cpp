/*
 * Checks the updater's pure rules without a server or dialog: version comparison, joining a listed
 * folder and object path to a target under the program folder, parsing SHA-256 values and turning
 * byte counts into a percentage. Each rule is driven by a table of cases with SCOPED_TRACE naming
 * the failing case.
 */
#include <gtest/gtest.h>

#include "updater/update_rules.h"

namespace {

using updater::compareVersions;
using updater::isNewerVersion;
using updater::parseSha256;
using updater::progressPercent;
using updater::resolveTarget;

// Parts split on dots are compared as numbers, so "1.10" vs "1.9" gives 1 = 1, then 10 > 9, and
// "1.25" vs "1.3" gives 25 > 3.
TEST(UpdateRules, VersionsCompareNumericallyPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // sign of a compared with b
    } cases[] = {
        {"1.10", "1.9", 1},  // a product going from 1.9 to 1.10 keeps updating
        {"1.9", "1.2.3", 1},
        {"1.2.3", "1.2", 1},
        {"1.2", "1.2.0", 0},  // a missing part counts 0
        {"1.09", "1.9", 0},
        {"2.0 beta", "2.0", 0},  // non-numeric tails are ignored
        {"1.2.3-rc1", "1.2.3", 0},
        {"3.1.", "3.1", 0},
        {" 3.1", "3", 1},
        {"1.2a.5", "1.2", 0},
        {"99999999999999999999.1", "99999999999999999998.9", 1},  // beyond any integer type
        {"0010", "9", 1},
        {"1.25", "1.3", 1},  // hence 1.30 after 1.25, never 1.3
        {"", "0.0", 0},
        {"abc", "0", 0},  // no leading number counts 0
        {"-2", "0", 0},
        {"0.1", "abc", 1},
        {"１.5", "0", 0},  // only ASCII digits count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(compareVersions(a, b), c.order);
        // Swapping the arguments must flip the sign, so the comparison is antisymmetric.
        EXPECT_EQ(compareVersions(b, a), -c.order);
        // isNewerVersion holds only for a strictly greater version, never for equal ones.
        EXPECT_EQ(isNewerVersion(a, b), c.order > 0);
    }
}

// The target is root plus the listed folder plus the last segment of the object path; either slash
// works, "." segments vanish, and anything climbing above root, drive letters, UNC shares, empty
// or ".." names, or names with a colon are refused.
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
            // The stream runs only if the check fails, that is when a value exists to print.
            EXPECT_FALSE(target.has_value()) << target->toStdString();
        }
    }
}

// Accepts 64 hex digits in either case with surrounding spaces trimmed, and returns the lowercase
// text.
TEST(UpdateRules, Sha256ValuesAreSixtyFourHexDigits) {
    const QString upper = QString(64, QLatin1Char('A'));
    ASSERT_TRUE(parseSha256(upper).has_value());
    EXPECT_EQ(*parseSha256(upper), QByteArray(64, 'a'));
    EXPECT_TRUE(parseSha256(QStringLiteral(" ") + upper + QStringLiteral(" ")).has_value());
    EXPECT_FALSE(parseSha256(QString(63, QLatin1Char('a'))).has_value());
    EXPECT_FALSE(parseSha256(QString(64, QLatin1Char('g'))).has_value());
}

// A total of zero or below means the length is unknown and gives -1; any count past the total is
// capped at 100.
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
