/*
 * Checks reading, editing and saving of INI files through an object that holds the sections in
 * memory. Loading drops what it can't use rather than failing, lookups ignore case and fall back
 * to the caller's default, and edits reach the disk through updateFile. Tests read a shared data
 * file, copied before one of them saves to it, or make their own in a temporary folder. The
 * decimal separator is state outside the object and affects floats while it is set.
 */
#include "bindings/platform/IniFile.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"

#include "platform/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumbrava::platform {
namespace {

using lumbrava::testing::readBytes;
using lumbrava::testing::TempDir;
using lumbrava::testing::writeBytes;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

const std::string kFixture = std::string(LUMBRAVA_TEST_DATA) + "/materiais.ini";

class IniFile : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a separator set by one test can't change how the next
    // one handles floats.
    void TearDown() override { setDecimalSeparatorOverride(std::nullopt); }
    TempDir tmp_;
};

TEST_F(IniFile, ReadsSectionsAndKeysWithoutRegardToCase) {
    const MemIniFile ini(kFixture);
    // Sections come in order of first appearance and with the spelling found there; a repeat adds
    // its keys to the existing section and no second entry to this list.
    EXPECT_THAT(ini.sections(),
                ElementsAre("Material_{0A1B2C3D-0000-4000-8000-000000000001}", "layout",
                            "Material_{0A1B2C3D-0000-4000-8000-000000000002}"));
    EXPECT_EQ(ini.readString("material_{0a1b2c3d-0000-4000-8000-000000000001}", "NAME", "?"),
              "MDF cliente");
    EXPECT_EQ(ini.readString("Material_{0A1B2C3D-0000-4000-8000-000000000002}", "Name", "?"),
              "Acrílico fumê");
    EXPECT_EQ(ini.readInteger("Layout", "Dark", 0), 1);
    EXPECT_EQ(ini.readString("Layout", "extra", ""), "merged"); // repeated section merged
    EXPECT_DOUBLE_EQ(ini.readFloat("Material_{0A1B2C3D-0000-4000-8000-000000000002}", "WidthMm", 0),
                     1000.5);
    // This section has no HeightMm, as the saved text in the next test shows, so the default comes
    // back.
    EXPECT_DOUBLE_EQ(
        ini.readFloat("Material_{0A1B2C3D-0000-4000-8000-000000000002}", "HeightMm", 2440), 2440);
    EXPECT_TRUE(ini.sectionExists("LAYOUT"));
    EXPECT_FALSE(ini.sectionExists("General"));
    EXPECT_THAT(ini.keys("layout"), ElementsAre("dark", "Extra"));
}

TEST_F(IniFile, WritesBackWholeWithBomAndCrLfDroppingComments) {
    const std::string path = tmp_.file("materiais.ini");
    // Saving replaces the file, so the test works on a copy and leaves the shared data as it is.
    fs::copy_file(kFixture, path);
    MemIniFile ini(path);
    // This finds the existing key in spite of its case and keeps the spelling from the file: the
    // result is dark=0 and not a second key named Dark.
    ini.writeString("Layout", "Dark", "0");
    ini.updateFile();
    // A line without an equals sign is kept as it stands, and a blank line follows each section,
    // the last one included.
    EXPECT_EQ(readBytes(path), "\xEF\xBB\xBF"
                               "[Material_{0A1B2C3D-0000-4000-8000-000000000001}]\r\n"
                               "Name=MDF cliente\r\nWidthMm=1830\r\nHeightMm=2750\r\n\r\n"
                               "[layout]\r\ndark=0\r\nExtra=merged\r\n\r\n"
                               "[Material_{0A1B2C3D-0000-4000-8000-000000000002}]\r\n"
                               "Name=Acrílico fumê\r\nWidthMm=1000.5\r\nbare line\r\n\r\n");
    // What was written reads back the same.
    const MemIniFile again(path);
    EXPECT_EQ(again.sections(), ini.sections());
    EXPECT_EQ(again.readString("Material_{0A1B2C3D-0000-4000-8000-000000000002}", "Name", ""),
              "Acrílico fumê");
    EXPECT_EQ(again.readInteger("layout", "dark", 7), 0);
}

TEST_F(IniFile, NewFileGetsSectionsInOrderOfWriting) {
    const std::string path = tmp_.file("new.ini");
    MemIniFile ini(path);
    EXPECT_TRUE(ini.sections().empty());
    ini.writeInteger("Layout", "Dark", 1);
    setDecimalSeparatorOverride(',');
    ini.writeString("Material_X", "Name", "PVC");
    // 1220 / 25.4 is 48.031496062992126, saved with 15 significant digits as 48,0314960629921. The
    // loss is about 2.6e-14, just under the four units in the last place (about 2.8e-14) that
    // EXPECT_DOUBLE_EQ allows when the value is read back.
    ini.writeFloat("Material_X", "WidthMm", 1220 / 25.4);
    ini.writeFloat("Material_X", "HeightMm", 2440);
    EXPECT_DOUBLE_EQ(ini.readFloat("Material_X", "WidthMm", 0), 1220 / 25.4);
    ini.updateFile();
    EXPECT_EQ(readBytes(path),
              "\xEF\xBB\xBF[Layout]\r\nDark=1\r\n\r\n"
              "[Material_X]\r\nName=PVC\r\nWidthMm=48,0314960629921\r\nHeightMm=2440\r\n\r\n");
    // Sizes written under a comma are no numbers under a full stop.
    setDecimalSeparatorOverride('.');
    // The text is rejected as a whole, giving the default and not the leading 48. 2440 has no
    // separator and reads the same under either setting.
    EXPECT_DOUBLE_EQ(MemIniFile(path).readFloat("Material_X", "WidthMm", 0), 0);
    EXPECT_DOUBLE_EQ(MemIniFile(path).readFloat("Material_X", "HeightMm", 0), 2440);
}

TEST_F(IniFile, EraseSectionAndDeleteKey) {
    MemIniFile ini(kFixture);
    ini.eraseSection("MATERIAL_{0A1B2C3D-0000-4000-8000-000000000001}");
    ini.deleteKey("Layout", "DARK");
    ini.deleteKey("Missing", "Dark"); // nothing to do
    // Deleting from Missing has not created a section of that name. Without a call to updateFile
    // the edits stay in memory and the data file is unchanged.
    EXPECT_THAT(ini.sections(),
                ElementsAre("layout", "Material_{0A1B2C3D-0000-4000-8000-000000000002}"));
    EXPECT_FALSE(ini.valueExists("Layout", "Dark"));
    EXPECT_EQ(ini.readInteger("Layout", "Dark", 5), 5);
    EXPECT_TRUE(ini.valueExists("Layout", "Extra"));
}

TEST_F(IniFile, ReadIntegerAcceptsDecimalAndHexOnly) {
    // No valid row yields 99, so that default marks a rejected text. Decimal input must fit a
    // signed int: 2147483647 passes and 2147483648 doesn't. Hex input may fill 32 bits and is
    // taken as a bit pattern, so 0xFFFFFFFF is -1, while 0x100000000 needs a 33rd bit and is
    // rejected. There is no partial parse: 12a doesn't give 12.
    const struct {
        const char *text;
        int expected;
    } cases[] = {
        {"1", 1},
        {"0", 0},
        {"-7", -7},
        {"+3", 3},
        {"0x1F", 31},
        {"0XfF", 255},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 99},
        {"0x100000000", 99},
        {"true", 99},
        {"1.5", 99},
        {"", 99},
        {"0x", 99},
        {"12a", 99},
        {"--1", 99},
        {"$10", 99},
    };
    const std::string path = tmp_.file("ints.ini");
    std::string text = "[S]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
    writeBytes(path, text);
    const MemIniFile ini(path);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.readInteger("S", "k" + std::to_string(i), 99), cases[i].expected)
            << cases[i].text;
    EXPECT_EQ(ini.readInteger("S", "missing", 99), 99);
}

TEST_F(IniFile, UnusableFilesReadAsEmpty) {
    // The explicit lengths are needed where the data holds zero bytes, since a string built from a
    // plain literal would end at the first one.
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"binary", std::string("\x00\x01\xFF[Layout]\nDark=1\n", 17)},
        {"utf-16", std::string("\xFF\xFE[\0L\0]\0", 8)},
        {"missing ']'", "[Layout\r\nDark=1\r\n"},
        {"keys before any section", "Dark=1\r\n"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp_.file("bad.ini");
        writeBytes(path, c.bytes);
        const MemIniFile ini(path);
        // A header without its bracket opens no section, so the key after it is dropped, just like
        // a key ahead of the first section.
        EXPECT_EQ(ini.readInteger("Layout", "Dark", 0), 0);
        EXPECT_FALSE(ini.sectionExists("Layout"));
    }
    // Paths that give no readable file act like an empty file, and the constructor doesn't throw.
    EXPECT_TRUE(MemIniFile(tmp_.file("missing.ini")).sections().empty());
    EXPECT_TRUE(MemIniFile(tmp_.path().string()).sections().empty()); // a folder
    EXPECT_TRUE(MemIniFile("").sections().empty());
}

TEST_F(IniFile, InvalidUtf8IsReplacedAndTheRestKept) {
    const std::string path = tmp_.file("latin1.ini");
    // 0xED opens a three-byte UTF-8 sequence, but the l after it is no continuation byte. That
    // single byte becomes U+FFFD (EF BF BD), the l is kept and the next line still parses.
    writeBytes(path, "[Material_A]\nName=Acr\xEDlico\nWidthMm=1220\n");
    const MemIniFile ini(path);
    EXPECT_EQ(ini.readString("Material_A", "Name", ""), "Acr\xEF\xBF\xBDlico");
    EXPECT_DOUBLE_EQ(ini.readFloat("Material_A", "WidthMm", 0), 1220);
}

TEST_F(IniFile, RefusesNamesAndValuesThatCannotBeReadBack) {
    MemIniFile ini(tmp_.file("x.ini"));
    // Such names would change meaning on the next load: a=b would split at its equals sign, ;k
    // would read as a comment and [k] as a section header, and a line break would cut the name in
    // two.
    const std::pair<const char *, const char *> badNames[] = {
        {"", "k"}, {"S\n", "k"}, {"S", ""}, {"S", "a=b"}, {"S", ";k"}, {"S", "[k]"}, {"S", "k\r"},
    };
    for (const auto &[section, key] : badNames)
        EXPECT_THROW(ini.writeString(section, key, "v"), ArgumentError) << section << "/" << key;
    EXPECT_THROW(ini.writeString("S", "k", "two\r\nlines"), ArgumentError);
    // The checks come before anything is stored, so a refused key or value doesn't leave even the
    // valid section S behind.
    EXPECT_TRUE(ini.sections().empty());
}

TEST_F(IniFile, UpdateFailureThrowsFileErrorAndLeavesNoFile) {
    const std::string path = tmp_.file("no/such/folder/materiais.ini");
    MemIniFile ini(path);
    // This succeeds although the folder is missing, because it changes memory alone; the error
    // comes with the save.
    ini.writeInteger("Layout", "Dark", 1);
    try {
        ini.updateFile();
        FAIL() << "expected FileError";
    } catch (const FileError &e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(path));
    }
    // A count of zero means that neither a partial file nor the missing parent folders were
    // created.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), 0);
}

} // namespace
} // namespace lumbrava::platform
