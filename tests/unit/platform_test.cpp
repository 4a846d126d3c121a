// GBK conversion and the private-profile files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

using platform::gbkToUtf8;
using platform::utf8ToGbk;

// The section name is stored as GBK bytes, so the profile functions below must find a section
// whose name is not ASCII by its encoded bytes.
const std::string kProgramConfig = utf8ToGbk("程序配置");

class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own folder, named from the run's random seed and the test's name, so
        // no two tests share app.ini; TearDown deletes the whole folder.
        dir =
            std::filesystem::temp_directory_path() /
            ("varnex-profile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        file = (dir / "app.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Binary mode keeps the \r\n line ends byte for byte, which the write tests compare exactly.
    void write(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    std::string read() {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    std::string file;
};

TEST(Gbk, RoundTripAndLengths) {
    EXPECT_EQ(utf8ToGbk("中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(gbkToUtf8("\xD6\xD0\xCE\xC4"), "中文");
    // The argument is UTF-8, but the count is in GBK bytes: 1 + 1 for the letters and 2 + 2 for
    // the two characters gives 6, where the UTF-8 form is 8 bytes.
    EXPECT_EQ(platform::gbkLength("ab中文"), 6u);
    EXPECT_EQ(utf8ToGbk("€"), "\x80");  // code page 936 has the euro sign at 0x80
    // A character with no GBK form, here an emoji, becomes a single question mark.
    EXPECT_EQ(utf8ToGbk("a😀b"), "a?b");
    // A byte that starts no GBK character becomes U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(gbkToUtf8("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(Gbk, TruncateNeverSplitsACharacter) {
    const std::string text = utf8ToGbk("a中文");  // 1 + 2 + 2 bytes
    EXPECT_EQ(platform::gbkTruncate(text, 5), text);
    // A limit of 4 would end inside the second character, whose bytes are the 3rd and 4th, so the
    // cut falls back to 3 bytes; a limit of 2 likewise keeps only the letter.
    EXPECT_EQ(platform::gbkTruncate(text, 4), text.substr(0, 3));
    EXPECT_EQ(platform::gbkTruncate(text, 2), "a");
    EXPECT_EQ(platform::gbkTruncate(text, 0), "");
}

TEST_F(Profile, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(platform::readProfileInt("a", "b", 7, file), 7);
    EXPECT_EQ(platform::readProfileString("a", "b", "def", file), "def");
    // The file now exists, but the config section is absent and the other section lacks the key,
    // so both reads still return the default.
    write("[other]\r\nlang=1\r\n");
    EXPECT_EQ(platform::readProfileInt("config", "lang", 3, file), 3);
    EXPECT_EQ(platform::readProfileInt("other", "missing", 3, file), 3);
}

TEST_F(Profile, NamesCompareWithoutCaseAndValuesAreGbkBytes) {
    // The comment line is skipped and the blanks around key and value are trimmed, so Lang reads
    // as 1; section and key names match in any case.
    write("; comment\r\n[" + kProgramConfig + "]\r\n  Lang = 1 \r\nNAME=" + utf8ToGbk("东区") +
          "\r\n[Next]\r\nlang=5\r\n");
    EXPECT_EQ(platform::readProfileInt(kProgramConfig, "LANG", 0, file), 1);
    EXPECT_EQ(platform::readProfileString(kProgramConfig, "name", "", file), utf8ToGbk("东区"));
    EXPECT_EQ(platform::readProfileInt("next", "Lang", 0, file), 5);
}

TEST_F(Profile, IntegerReadsTheLeadingNumber) {
    write("[s]\na=42abc\nb=abc\nc=-7\nd=\n");
    EXPECT_EQ(platform::readProfileInt("s", "a", 1, file), 42);
    // A value with no leading digits reads as 0, not the default; the default only applies when
    // the key itself is missing, as the empty d also shows.
    EXPECT_EQ(platform::readProfileInt("s", "b", 1, file), 0);
    EXPECT_EQ(platform::readProfileInt("s", "c", 1, file), -7);
    EXPECT_EQ(platform::readProfileInt("s", "d", 1, file), 0);
}

TEST_F(Profile, LongValuesAreCutAtACharacterBoundary) {
    std::string chinese;
    // 600 two-byte characters make 1200 bytes, more than a read returns.
    for (int i = 0; i < 600; ++i) chinese += "\xD6\xD0";
    write("[s]\nv=a" + chinese + "\n");
    std::string v = platform::readProfileString("s", "v", "", file);
    // With the leading letter the value is 1 + 1200 bytes; the read stops at 1023, and 1 + 511 * 2
    // = 1023 ends on a character boundary.
    EXPECT_EQ(v.size(), 1023u);
    write("[s]\nv=" + chinese + "\n");
    // Without the letter, 1023 bytes would cut the 512th character in half, so the read stops at
    // 511 * 2 = 1022.
    EXPECT_EQ(platform::readProfileString("s", "v", "", file).size(), 1022u);
}

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
    const std::string original =
        "; keep me\r\n[" + kProgramConfig + "]\r\nlang=1\r\nother=x\r\n\r\n[b]\r\nk=v\r\n";
    write(original);
    // The existing line is replaced in place, with the key spelled as the caller gave it, so
    // lang=1 becomes LANG=0.
    ASSERT_TRUE(platform::writeProfileInt(kProgramConfig, "LANG", 0, file));
    EXPECT_EQ(read(),
              "; keep me\r\n[" + kProgramConfig + "]\r\nLANG=0\r\nother=x\r\n\r\n[b]\r\nk=v\r\n");
    // A new key goes after the section's last entry, before the blank line that separates it from
    // [b].
    ASSERT_TRUE(platform::writeProfileString(kProgramConfig, "new", utf8ToGbk("值"), file));
    EXPECT_EQ(read(), "; keep me\r\n[" + kProgramConfig + "]\r\nLANG=0\r\nother=x\r\nnew=" +
                          utf8ToGbk("值") + "\r\n\r\n[b]\r\nk=v\r\n");
    // A missing section is added without disturbing the others, as the read of [b] confirms.
    ASSERT_TRUE(platform::writeProfileString("c", "x", "1", file));
    EXPECT_EQ(platform::readProfileString("c", "x", "", file), "1");
    EXPECT_EQ(platform::readProfileString("b", "k", "", file), "v");
    // Deletion matches the key name in any case.
    ASSERT_TRUE(platform::deleteProfileKey("b", "K", file));
    EXPECT_EQ(platform::readProfileString("b", "k", "gone", file), "gone");
}

TEST_F(Profile, WriteCreatesAMissingFileAndRefusesLineBreaks) {
    ASSERT_TRUE(platform::writeProfileString("config", "ip", "127.0.0.1", file));
    // The missing file is created holding just the new section, with \r\n line ends.
    EXPECT_EQ(read(), "[config]\r\nip=127.0.0.1\r\n");
    // A value with a line break is refused, and the stored value stays as it was.
    EXPECT_FALSE(platform::writeProfileString("config", "ip", "a\nb", file));
    EXPECT_EQ(platform::readProfileString("config", "ip", "", file), "127.0.0.1");
    EXPECT_FALSE(
        platform::writeProfileString("config", "ip", "x", (dir / "no/such/dir/a.ini").string()));
}

TEST(Paths, ProgramFolderAndFileExists) {
    const std::string folder = platform::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The folder ends with a slash and holds the test binary itself.
    EXPECT_TRUE(platform::fileExists(folder + "platform_test"));
    EXPECT_FALSE(platform::fileExists(folder));  // a folder is not a file
    // The override gains the trailing slash it lacks, and an empty override restores the real
    // folder.
    platform::setProgramFolderForTesting("/tmp/x");
    EXPECT_EQ(platform::programFolder(), "/tmp/x/");
    platform::setProgramFolderForTesting("");
    EXPECT_EQ(platform::programFolder(), folder);
}

}  // namespace
