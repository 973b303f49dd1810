/*
 * Runs the number parsers and path helpers over tables of inputs with the results they must give,
 * and tries the file-system helpers in a scratch directory. An empty optional or a null relative
 * path in a table stands for a call that has to fail. The loops preset their outputs, so a written
 * result can be told from an argument left alone. The table of doubles has a function of its own
 * because it runs a second time under a decimal-comma locale.
 */
#include "foundation/Numbers.h"
#include "foundation/Path.h"
#include "foundation/TestFiles.h"
#include "foundation/ToolRunner.h"
#include "support/DecimalCommaLocale.h"
#include "support/RequiredTool.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <optional>

namespace {

// Appears in none of the expected values, so finding it after a call shows that nothing was
// written.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// Blanks may come before the digits or between prefix and digits, but not before the prefix: "  7"
// gives 7, " 0x1" fails. A comma or a blank ends the number, and a bare "0x" fails while "0x,"
// gives 0.
TEST(NumbersTest, HexValues)
{
    struct SCase {
        const char* text;
        std::optional<uint32_t> value;
    } const cases[] = {
        {"0x1F", 31},
        {"1f,", 31},
        {"123456789", std::nullopt},
        {"0x", std::nullopt},
        {"12G", std::nullopt},
        {"  7", 7},
        {"0X  ab", 0xAB},
        {"0x,", 0},
        {"", std::nullopt},
        {" 0x1", std::nullopt},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"1 garbage", 1},
        {"\t1", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& test : cases) {
        uint32_t value = kUntouched;
        EXPECT_EQ(ParseHexValue(&value, test.text), test.value.has_value()) << test.text;
        EXPECT_EQ(value, test.value.value_or(kUntouched)) << test.text;
    }
    uint64_t wide = 0;
    EXPECT_TRUE(ParseHexValue64(&wide, "0x123456789ABCDEF0"));
    EXPECT_EQ(wide, 0x123456789ABCDEF0ull);
    EXPECT_FALSE(ParseHexValue64(&wide, "123456789ABCDEF01"));
}

TEST(NumbersTest, DecimalAndValues)
{
    struct SCase {
        const char* text;
        std::optional<uint32_t> decimal;  // ParseDecimal32
        std::optional<uint32_t> value;    // ParseValue32 (0 on failure)
    } const cases[] = {
        {"4294967295", 4294967295u, 4294967295u},
        {"4294967296", std::nullopt, std::nullopt},
        {"12.5", 12, 12},
        {"12a", std::nullopt, std::nullopt},
        {"", 0, 0},
        {"   ", 0, 0},
        {" 0X10", 0, 16},  // the decimal reader stops at the blank
        {"-1", std::nullopt, std::nullopt},
        {"7,8", 7, 7},
        {"99999999999999999999", std::nullopt, std::nullopt},
    };
    for (const auto& test : cases) {
        uint32_t decimal = kUntouched;
        EXPECT_EQ(ParseDecimal32(&decimal, test.text), test.decimal.has_value()) << test.text;
        EXPECT_EQ(decimal, test.decimal.value_or(kUntouched)) << test.text;
        uint32_t value = kUntouched;
        EXPECT_EQ(ParseValue32(&value, test.text), test.value.has_value()) << test.text;
        // Unlike ParseDecimal32, this one does not leave the output alone on failure, so only
        // successes are compared here.
        if (test.value) {
            EXPECT_EQ(value, *test.value) << test.text;
        }
    }
    uint64_t wide = 1;
    EXPECT_TRUE(ParseValue64(wide, "18446744073709551615"));
    EXPECT_EQ(wide, UINT64_MAX);
    EXPECT_FALSE(ParseValue64(&wide, "18446744073709551616"));
    EXPECT_TRUE(ParseValue64(&wide, "  0xFFFF0000FFFF0000"));
    EXPECT_EQ(wide, 0xFFFF0000FFFF0000ull);
    // Blank text counts as zero; wide still holds the previous number, so the 0 has to come from
    // this call.
    EXPECT_TRUE(ParseValue64(&wide, "  "));
    EXPECT_EQ(wide, 0u);
}

// Text with the 0x prefix gives the bits of the double, not its numeric value: 0x3FF0000000000000
// is 1.0. Blanks may stand around a number, but other text after it makes the call fail.
void ExpectDoubles()
{
    struct SCase {
        const char* text;
        std::optional<double> value;
    } const cases[] = {
        {"1.5e3", 1500.0},     {"0x3FF0000000000000", 1.0}, {"abc", std::nullopt},
        {"1.5", 1.5},          {"  -2.25  ", -2.25},        {"", 0.0},
        {"   ", 0.0},          {"1,5", std::nullopt},       {"1.5abc", std::nullopt},
        {"\t1", std::nullopt}, {"0x1G", std::nullopt},
    };
    for (const auto& test : cases) {
        double value = 99.0;
        EXPECT_EQ(ParseDoubleValue(&value, test.text), test.value.has_value()) << test.text;
        // On failure value is compared with itself, so only the return value counts then.
        EXPECT_EQ(value, test.value.value_or(value)) << test.text;
    }
}

TEST(NumbersTest, DoubleValues) { ExpectDoubles(); }

// A user interface switches LC_NUMERIC to the user's locale; numbers must not follow it.
TEST(NumbersTest, DoubleValuesIgnoreADecimalCommaLocale)
{
    CDecimalCommaLocale locale(LC_ALL);
    if (!locale.Name())
        TEVRIN_SKIP_WITHOUT("no locale with a decimal comma available (Debian package locales)");
    const char* chosen = locale.Name();
    // Makes sure the comma is really in force; otherwise the table would pass without testing
    // anything new.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << chosen;
    ExpectDoubles();
}

TEST(PathTest, PartsOfAPath)
{
    // An array, not a literal, because FindFileName returns a pointer into it and the test cuts
    // the path there.
    char path[] = "C:\\x\\y.out";
    EXPECT_STREQ(FindFileName(path), "y.out");
    *FindFileName(path) = '\0';
    EXPECT_STREQ(path, "C:\\x\\");
    EXPECT_STREQ(FindFileName("prog.elf"), "prog.elf");
    EXPECT_STREQ(FindFileName("D:prog.elf"), "prog.elf");
    // A colon ends a drive at the start of a path, as in "D:prog.elf", but is an ordinary
    // character inside a directory name.
    EXPECT_STREQ(FindFileName("/home/u/a:b/prog.elf"), "prog.elf");
    EXPECT_STREQ(FindFileName("dir/"), "");

    const char* text = "a.b\\c";
    // The dot belongs to the directory, since a backslash separates too. Without an extension the
    // result points at the terminating zero and is not null.
    EXPECT_EQ(FindExtension(text), text + std::strlen(text));
    EXPECT_STREQ(FindExtension("/src/main.c"), ".c");
    EXPECT_STREQ(FindExtension("/src.d/archive.tar.gz"), ".gz");

    std::string out = "old";
    GetDirectoryPart(out, "/home/u/prog.elf");
    EXPECT_EQ(out, "/home/u/");
    GetDirectoryPart(out, "C:\\work\\prog.elf");
    EXPECT_EQ(out, "C:\\work\\");
    GetDirectoryPart(out, "prog.elf");
    EXPECT_EQ(out, "");

    ToForwardSlashes(out, "C:\\a\\b/c");
    EXPECT_EQ(out, "C:/a/b/c");
    ToBackslashes(out, "/a/b\\c");
    EXPECT_EQ(out, "\\a\\b\\c");
}

TEST(PathTest, JoinPath)
{
    // A slash is added only where the directory is not empty and lacks a separator.
    struct SCase {
        const char* directory;
        const char* name;
        const char* joined;
    } const cases[] = {
        {"C:\\dir\\", "f.c", "C:\\dir\\f.c"}, {"C:/dir", "f.c", "C:/dir/f.c"},
        {"/src/", "f.c", "/src/f.c"},         {"", "f.c", "f.c"},
        {"/src", nullptr, "/src/"},
    };
    for (const auto& test : cases) {
        std::string out = "old";
        EXPECT_TRUE(JoinPath(out, test.directory, test.name));
        EXPECT_EQ(out, test.joined) << test.directory;
    }
    std::string out = "/base/";
    // A null directory means that out already holds it, so the name is appended.
    JoinPath(out, nullptr, "name");
    EXPECT_EQ(out, "/base/name");
}

TEST(PathTest, RelativePaths)
{
    // The shared leading directories drop out: /a/b/c and /a/x share only /a, which takes two
    // steps up and then x. Drive letters compare without regard to case, and . and .. are
    // resolved, so /a/./b/../c counts as /a/c.
    struct SCase {
        const char* from;
        const char* to;
        const char* relative;  // null: no relative path
    } const cases[] = {
        {"/a/b", "/a/b", "."},
        {"/a/b", "/a/b/c/d", "./c/d"},
        {"/a/b/c", "/a/x", "../../x"},
        {"/a/b/", "/a/b/c/", "./c"},
        {"C:\\src\\app", "C:\\src\\lib", "../lib"},
        {"c:\\src", "C:\\src\\lib", "./lib"},
        {"C:\\src", "D:\\src", nullptr},
        {"/a", "relative/b", nullptr},
        {"/a/./b/../c", "/a/c/d", "./d"},
        {"/", "/usr", "./usr"},
    };
    for (const auto& test : cases) {
        std::string out = "untouched";
        EXPECT_EQ(MakeRelativePath(out, test.from, test.to), test.relative != nullptr)
            << test.from << " " << test.to;
        EXPECT_EQ(out, test.relative ? test.relative : "untouched") << test.from << " " << test.to;
    }
}

TEST(PathTest, FileSystem)
{
    CScratchDirectory dir;
    const std::string file = dir.WriteText("f.txt", "x");
    EXPECT_TRUE(FileExists(file.c_str()));
    EXPECT_TRUE(FileExists(dir.path.c_str()));
    EXPECT_FALSE(FileExists(dir.File("missing").c_str()));
    EXPECT_FALSE(FileExists(""));
    // The working directory belongs to the whole process, so it is saved here and put back for
    // later tests. With a null buffer getcwd allocates the result, which is freed below.
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    EXPECT_NE(SetWorkingDirectory(dir.path), 0);
    EXPECT_TRUE(FileExists("f.txt"));
    EXPECT_EQ(SetWorkingDirectory(dir.File("missing")), 0);
    EXPECT_NE(SetWorkingDirectory(previous), 0);
    free(previous);
}

}  // namespace
