/*
 * Checks the profile store, the byte format it is saved in, and the saving and loading of settings
 * files. The store tests cover typed values, name rules, deletion and use from several threads.
 * The format tests compare exact images, read them back, and feed the parser damaged ones, which
 * must end in one of two error codes. The file tests work on the one profile that GetProfile
 * returns: a successful save empties it, a failed save or load leaves it as it was, and a
 * successful load replaces it. Their fixture therefore clears that profile around each test.
 */
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"

#include "ShellTestDoubles.h"
#include "foundation/Error.h"
#include "support/SaveSiblings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Joins the parts in order, so an expected image can be written as tags, names and data on
// separate lines.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes without skipping white space. A file that cannot be
    // opened gives an empty result and no error.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ProfileStore, ValuesByTypeWithDefaultsAndCaseInsensitiveNames)
{
    CProfileStore store;
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_TRUE(store.WriteString("Setup", "Type", "7750R"));
    EXPECT_TRUE(store.WriteInt("Setup", "SystemClock", 33330000));
    // The zero in the middle shows that the length comes from the size argument and not from a
    // terminator.
    const uint8_t layout[] = {1, 0, 2};
    // A backslash separates the levels of a section, so this creates Dock inside WindowPos.
    EXPECT_TRUE(store.WriteBinary("WindowPos\\Dock", "State", layout, sizeof layout));

    EXPECT_EQ(store.GetString("setup", "TYPE"), "7750R");
    EXPECT_EQ(store.GetInt("SETUP", "systemclock", 1), 33330000u);
    Bytes read;
    EXPECT_TRUE(store.GetBinary("windowpos\\DOCK", "state", &read));
    EXPECT_EQ(read, Bytes(layout, layout + 3));

    // Missing values and values of another type give the default.
    EXPECT_EQ(store.GetString("Setup", "KeyCode", "none"), "none");
    // Type holds a string here. The number is neither converted nor reported as an error; the
    // caller just gets its default, so HasValue is needed to tell the two situations apart.
    EXPECT_EQ(store.GetInt("Setup", "Type", 5), 5u);
    EXPECT_EQ(store.GetString("Setup", "SystemClock", "d"), "d");
    EXPECT_FALSE(store.GetBinary("Setup", "Type", &read));

    // A null string removes the value; an empty string is a value.
    EXPECT_TRUE(store.WriteString("Setup", "Type", nullptr));
    EXPECT_FALSE(store.HasValue("Setup", "Type"));
    EXPECT_TRUE(store.WriteString("Setup", "Type", ""));
    EXPECT_TRUE(store.HasValue("Setup", "Type"));
}

TEST(ProfileStore, RefusesWhatTheFilesCannotHold)
{
    CProfileStore store;
    // One byte more than a value may hold. The same buffer is passed again below with the limit
    // itself as its size, which is accepted.
    const Bytes big(kProfileDataLimit + 1, 0xAA);
    EXPECT_FALSE(store.WriteBinary("Big", "Blob", big.data(), big.size()));
    EXPECT_TRUE(store.WriteBinary("Big", "Blob", big.data(), kProfileDataLimit));
    // In the file a name is preceded by a single length byte, so 255 is the longest name that can
    // be written. The rule holds for value names and key names alike.
    EXPECT_FALSE(store.WriteInt("Setup", std::string(256, 'n'), 1));
    EXPECT_TRUE(store.WriteInt("Setup", std::string(255, 'n'), 1));
    EXPECT_FALSE(store.WriteInt(std::string(256, 'k'), "x", 1));
    EXPECT_FALSE(store.WriteInt("Setup\\\\Inner", "x", 1));  // an empty key name
}

TEST(ProfileStore, DeleteSectionKeepsSectionsWithSubKeys)
{
    CProfileStore store;
    store.WriteInt("BreakInfo", "0", 1);
    store.WriteInt("Layout\\Inner", "x", 1);
    store.WriteInt("Layout", "y", 1);
    EXPECT_TRUE(store.DeleteSection("breakinfo"));
    EXPECT_FALSE(store.HasSection("BreakInfo"));
    // Refused while Inner exists, and the section's own value survives the attempt. Inner has to
    // be deleted first, after which the same call succeeds.
    EXPECT_FALSE(store.DeleteSection("Layout"));
    EXPECT_EQ(store.GetInt("Layout", "y", 0), 1u);
    EXPECT_TRUE(store.DeleteSection("Layout\\Inner"));
    EXPECT_TRUE(store.DeleteSection("Layout"));
    EXPECT_FALSE(store.DeleteSection("Missing"));
    EXPECT_TRUE(store.IsEmpty());
}

TEST(ProfileStore, ConcurrentWritersAndReaders)
{
    CProfileStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The four threads share the sections S0 to S6 but each writes an entry name of its own,
        // so they compete for the same keys without overwriting each other's numbers.
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 500; ++i) {
                const std::string section = "S" + std::to_string(i % 7);
                store.WriteInt(section, "T" + std::to_string(t), static_cast<uint32_t>(i));
                store.GetInt(section, "T0", 0);
                store.Snapshot();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The last round that writes to S2 is the largest i below 500 with i % 7 equal to 2: 71 * 7 +
    // 2 = 499.
    EXPECT_EQ(store.GetInt("S2", "T3", 0), 499u);
}

TEST(SettingsFileFormat, VariableLengthNumbers)
{
    // Seven bits go into each byte, lowest group first, with the top bit set, and a zero byte ends
    // the number. 300 is 2 * 128 + 44, so 44 becomes AC, 2 becomes 82, then 00. In 128 the low
    // group is 0 and is written as 80, so it cannot be mistaken for the end.
    const struct {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {5, {0x85, 0x00}},
        {127, {0xFF, 0x00}},
        {128, {0x80, 0x81, 0x00}},
        {200, {0xC8, 0x81, 0x00}},
        {300, {0xAC, 0x82, 0x00}},
        {2048, {0x80, 0x90, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes out;
        WriteVarLength(&out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
    }
}

TEST(SettingsFileFormat, ImagesOfSmallProfiles)
{
    // An empty profile is the end tag alone, not an empty file.
    EXPECT_EQ(SerializeProfile(SProfileKey{}), Bytes{0x03});
    EXPECT_TRUE(ParseProfile(Bytes{0x03}.data(), 1).IsEmpty());

    CProfileStore store;
    store.WriteString("Setup", "Type", "ab");
    store.WriteInt("Setup", "Endian", 0x01020304);
    store.WriteInt("context", "BeforeDownload", 1);  // sorts before "Setup" whatever its case
    store.WriteInt("Setup\\Inner", "x", 0);          // sub-keys come before the values
    // Tag 00 opens a sub-key and 01 closes it, 02 starts a value and 03 ends the image. Names
    // follow a length byte; a value then has its type, its length and its data. Numbers are stored
    // lowest byte first, so 0x01020304 becomes 04 03 02 01. The string "ab" has length 3 because
    // its closing zero is counted. Keys are sorted, but values keep the order of writing: Type
    // stands before Endian.
    const Bytes expected = Concat({
        {0x00, 0x07},
        ToBytes("context"),
        {0x02, 0x0E},
        ToBytes("BeforeDownload"),
        {0x04, 0x84, 0x00, 0x01, 0x00, 0x00, 0x00},
        {0x01},
        {0x00, 0x05},
        ToBytes("Setup"),
        {0x00, 0x05},
        ToBytes("Inner"),
        {0x02, 0x01},
        ToBytes("x"),
        {0x04, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x01},
        {0x02, 0x04},
        ToBytes("Type"),
        {0x01, 0x83, 0x00, 0x61, 0x62, 0x00},
        {0x02, 0x06},
        ToBytes("Endian"),
        {0x04, 0x84, 0x00, 0x04, 0x03, 0x02, 0x01},
        {0x01},
        {0x03},
    });
    const Bytes image = SerializeProfile(store.Snapshot());
    EXPECT_EQ(image, expected);
    EXPECT_EQ(ParseProfile(image.data(), image.size()), store.Snapshot());

    // A 200-byte value announces its length as C8 81 00.
    SProfileKey root;
    root.SetValue("Blob", PROFILE_TYPE_BINARY, Bytes(200, 0x5A));
    const Bytes blob = SerializeProfile(root);
    // Tag, name length, the four letters of Blob and the type take seven bytes, so the length
    // starts at offset 7. 200 is 128 + 72, which gives C8 and 81 before the closing zero.
    EXPECT_EQ(Bytes(blob.begin() + 7, blob.begin() + 10), (Bytes{0xC8, 0x81, 0x00}));
}

TEST(SettingsFileFormat, ReaderAcceptsShortLengthsAndTheDefaultValueName)
{
    // The length here is a plain 05 with its top bit clear, and no zero follows. The writer would
    // have written 85 00, so the reader has to accept both forms. The value's name has length 0,
    // which is allowed for a value though not for a key.
    const Bytes image = Concat({{0x02, 0x00, 0x03, 0x05}, ToBytes("12345"), {0x03}});
    const SProfileKey root = ParseProfile(image.data(), image.size());
    ASSERT_EQ(root.values.size(), 1u);
    EXPECT_EQ(root.values[0].name, "");
    EXPECT_EQ(root.values[0].data, ToBytes("12345"));
}

// Gives the code of the error that parsing throws, or 0 when the image is accepted. Another kind
// of exception is not caught and would fail the test.
int ParseErrorCode(const Bytes& image)
{
    try {
        ParseProfile(image.data(), image.size());
    } catch (const CError& error) {
        return error.GetCode();
    }
    return 0;
}

TEST(SettingsFileFormat, CorruptImagesGiveTheirErrorCodes)
{
    // 4000 data bytes announced (A0 9F 00) are refused before the data is read.
    EXPECT_EQ(ParseErrorCode(Concat({{0x02, 0x01, 'x', 0x03, 0xA0, 0x9F, 0x00}, Bytes(4000, 0), {0x03}})),
              ERR_FILE_IO);
    EXPECT_EQ(ParseErrorCode(Bytes{}), ERR_FILE_IO);
    // Six groups of seven set bits are 42 bits, more than a 32-bit length can hold.
    EXPECT_EQ(ParseErrorCode(Bytes{0x02, 0x01, 'x', 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
              ERR_FILE_IO);
    EXPECT_EQ(ParseErrorCode(Concat({{0x00, 0x00}, {0x01, 0x03}})), ERR_REGISTRY_ACCESS);  // empty key name
    // 600 keys opened inside each other and never closed. The image is also cut short, which alone
    // would give ERR_FILE_IO; the other code shows that the nesting is refused before the end is
    // reached.
    Bytes deep;
    for (int i = 0; i < 600; ++i)
        deep.insert(deep.end(), {0x00, 0x01, 'k'});
    EXPECT_EQ(ParseErrorCode(deep), ERR_REGISTRY_ACCESS);

    // Not a profile at all, or one that does not end where it should: the whole image must parse.
    const Bytes notProfiles[] = {
        ToBytes("[Setup]\nType=SH7750\n"),                           // a text file
        Bytes{0x05},                                                 // an unknown tag
        Bytes{0x01},                                                 // a sub-key's end at the top
        Concat({{0x00, 0x01, 'k'}, {0x03}}),                         // a sub-key closed by tag 3
        Concat({{0x02, 0x01, 'x', 0x04, 0x84, 0x00}, Bytes(4, 1)}),  // no closing tag 3
        Bytes{0x03, 0x03},                                           // bytes after the end
        Concat({{0x02, 0x01, 'x', 0x04, 0x84, 0x00}, Bytes(4, 1), {0x03, 0x00}}),
    };
    for (const Bytes& image : notProfiles)
        EXPECT_EQ(ParseErrorCode(image), ERR_FILE_IO) << ::testing::PrintToString(image);
    // A fixed seed gives the same noise in every run, so a failing round can be repeated. Which of
    // the two codes comes out depends on where the noise stops making sense.
    std::mt19937 random(4000);
    for (int round = 0; round < 200; ++round) {
        Bytes noise(4000);
        for (uint8_t& byte : noise)
            byte = static_cast<uint8_t>(random());
        const int code = ParseErrorCode(noise);
        EXPECT_TRUE(code == ERR_FILE_IO || code == ERR_REGISTRY_ACCESS) << round;
    }

    // Cut anywhere before the final tag: a record cut short.
    CProfileStore store;
    store.WriteString("LastPath", "SessionFile", "/home/user/demo.tvs");
    store.WriteInt("Setup", "JTAGClock", 2);
    const Bytes image = SerializeProfile(store.Snapshot());
    // Tries the lengths from 0 up to two bytes short of the whole; an image that lacks just its
    // end tag is among the cases above. Adding 1 on the left avoids subtracting from an unsigned
    // size.
    for (size_t length = 0; length + 1 < image.size(); ++length)
        EXPECT_EQ(ParseErrorCode(Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length))),
                  ERR_FILE_IO)
            << length;
}

TEST(SettingsFileFormat, RandomProfilesRoundTripAndMutatedImagesNeverCrash)
{
    std::mt19937 random(20240607);
    for (int round = 0; round < 50; ++round) {
        CProfileStore store;
        for (int i = 0; i < 30; ++i) {
            const std::string section = "S" + std::to_string(random() % 5) +
                (random() % 3 ? "" : "\\N" + std::to_string(random() % 3));
            const std::string entry = "E" + std::to_string(random() % 9);
            switch (random() % 3) {
            case 0: store.WriteString(section, entry, std::string(random() % 300, 'a')); break;
            case 1: store.WriteInt(section, entry, static_cast<uint32_t>(random())); break;
            default: {
                // The sizes run from 0 up to and including the limit, so neither empty nor full
                // values are ruled out.
                const Bytes data(random() % (kProfileDataLimit + 1), static_cast<uint8_t>(random()));
                store.WriteBinary(section, entry, data.data(), data.size());
            }
            }
        }
        const SProfileKey tree = store.Snapshot();
        Bytes image = SerializeProfile(tree);
        // The comparison covers the order of keys and values as well as their contents. The image
        // has to be good before it is damaged below, hence the assertion.
        ASSERT_EQ(ParseProfile(image.data(), image.size()), tree);

        for (int mutation = 0; mutation < 200; ++mutation) {
            Bytes mutated = image;
            // Overwrites one to four bytes at random places. The image holds at least its end tag,
            // so the remainder by its size is never a division by zero.
            for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
                mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
            if (random() % 4 == 0)
                mutated.resize(random() % mutated.size());
            // A damaged image may still be a valid one, for example when a data byte changed, so
            // returning normally is accepted. If it throws, the error must carry one of the two
            // codes.
            try {
                ParseProfile(mutated.data(), mutated.size());
            } catch (const CError& error) {
                EXPECT_TRUE(error.GetCode() == ERR_FILE_IO || error.GetCode() == ERR_REGISTRY_ACCESS);
            }
        }
    }
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameFacade();
        GetProfile().Clear();
        // The process number and the test's name keep tests that run at the same time apart. A
        // folder left by an earlier run with the same name is removed first, because some tests
        // count what the folder holds.
        folder = std::filesystem::temp_directory_path() /
            ("tevrin-settings-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        GetProfile().Clear();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    CScriptedMessageBox boxes;
};

TEST_F(SettingsFileTest, SaveWritesTheProfileOwnerOnlyAndEmptiesIt)
{
    GetProfile().WriteString("Setup", "KeyCode", "0123456789ABCDEF");
    GetProfile().WriteInt("Setup", "EtherPort", 50000);
    // Taken before the save, since a successful save leaves nothing to compare with.
    const SProfileKey saved = GetProfile().Snapshot();
    const std::filesystem::path path = folder / "tevrin.tvi";
    // An existing file with other contents and wider access rights, to show that the save replaces
    // both.
    WriteFile(path, Bytes(10, 0xEE));
    ::chmod(path.c_str(), 0644);

    ASSERT_TRUE(SaveSettingsFile(path.string()));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(GetProfile().IsEmpty());
    EXPECT_EQ(ReadFile(path), SerializeProfile(saved));
    struct stat status { };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // One entry in the folder means that no temporary file was left beside the saved one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    ASSERT_TRUE(LoadSettingsFile(path.string()));
    EXPECT_EQ(GetProfile().Snapshot(), saved);
}

// The settings file and a session file are saved beside their names and renamed over them: the
// user's own files named after them stay, what a save killed before its rename left goes at the
// next save of that file (a leftover of another file stays).
TEST_F(SettingsFileTest, SaveRemovesWhatAKilledSaveLeftAndKeepsTheUsersFiles)
{
    const CSaveSiblings other((folder / "other.tvi").string());
    for (const char* name : {"s.tvi", "work.tvs"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = folder / name;
        WriteFile(path, Bytes(3, 1));
        const CSaveSiblings siblings(path.string());
        // Written anew for each name, because the save of the round before emptied the profile.
        GetProfile().WriteInt("Setup", "EtherPort", 50000);
        const SProfileKey saved = GetProfile().Snapshot();
        ASSERT_TRUE(SaveSettingsFile(path.string()));
        EXPECT_EQ(ReadFile(path), SerializeProfile(saved));
        siblings.ExpectKeptAndLeftoverRemoved();
    }
    size_t otherLeftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        otherLeftovers += entry.path().filename().string().rfind(".other.tvi.tevrin-tmp-", 0) == 0;
    EXPECT_EQ(otherLeftovers, 1u);
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheProfileAndShowsTheError)
{
    GetProfile().WriteInt("Setup", "EtherPort", 50000);
    // The folder named missing does not exist, so the file cannot be created there. The profile
    // must survive, as it is then the one copy of the settings.
    EXPECT_FALSE(SaveSettingsFile((folder / "missing" / "tevrin.tvi").string()));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Initial File was not found");
    EXPECT_EQ(GetProfile().GetInt("Setup", "EtherPort", 0), 50000u);
}

TEST_F(SettingsFileTest, LoadReplacesTheProfileOnlyWhenTheWholeFileIsRead)
{
    CProfileStore other;
    other.WriteString("LastPath", "TargetFile", "/work/demo.elf");
    other.WriteInt("Setup", "JTAGClock", 1);
    const Bytes image = SerializeProfile(other.Snapshot());
    const std::filesystem::path path = folder / "session.tvs";

    GetProfile().WriteString("Setup", "Type", "7750R");
    const SProfileKey before = GetProfile().Snapshot();

    // Missing file: nothing changes, nothing is shown.
    EXPECT_FALSE(LoadSettingsFile((folder / "none.tvs").string()));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(GetProfile().Snapshot(), before);

    // Truncated file: "File Read Error", the previous profile stays whole.
    WriteFile(path, Bytes(image.begin(), image.end() - 5));
    EXPECT_FALSE(LoadSettingsFile(path.string()));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "File Read Error");
    EXPECT_EQ(boxes.shown[0].style, MESSAGE_BOX_ICON_ERROR);
    EXPECT_EQ(GetProfile().Snapshot(), before);

    // Random bytes or a text file in place of a session: "File Read Error", nothing changes.
    std::mt19937 random(9);
    Bytes noise(4000);
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>(random());
    for (const Bytes& notSession : {noise, ToBytes("two lines\nof text\n")}) {
        // Cleared so that the single box counted below belongs to this file.
        boxes.shown.clear();
        WriteFile(path, notSession);
        EXPECT_FALSE(LoadSettingsFile(path.string()));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "File Read Error");
        EXPECT_EQ(GetProfile().Snapshot(), before);
    }

    // A folder of that name cannot be read either.
    EXPECT_FALSE(LoadSettingsFile(folder.string()));
    EXPECT_EQ(GetProfile().Snapshot(), before);

    WriteFile(path, image);
    EXPECT_TRUE(LoadSettingsFile(path.string()));
    EXPECT_EQ(GetProfile().GetString("lastpath", "targetfile"), "/work/demo.elf");
    EXPECT_FALSE(GetProfile().HasSection("Setup\\Type"));
    // The loaded file has a Setup section without Type. The earlier 7750R is gone, so loading
    // replaces the whole profile and does not merge into it.
    EXPECT_EQ(GetProfile().GetString("Setup", "Type"), "");
}

}  // namespace
