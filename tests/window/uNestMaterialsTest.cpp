/*
 * Checks the materials INI file through the functions that list, save and delete materials, test
 * sizes, read stock texts and keep the dark-theme flag in the same file. Each test works in its
 * own temporary folder, with the decimal separator fixed to a full stop unless the test changes
 * it. Some tests write raw bytes and see how they are read; others save through the functions and
 * then check the raw bytes, the reloaded list or both. A save needs the sections now in the file,
 * because that is where an existing name is looked up, and it gives back the section name that
 * later lookups and deletions use.
 */
#include "window/uNestMaterials.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "i18n/uNestI18n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace lumbrava::window {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The UTF-8 byte order mark, which a file created by a theme write starts with.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

class MaterialsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id separates test programs running at once and the counter separates tests
        // within one run, so no test finds another's file.
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("materials-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(dir_);
        // Only the path is set. The file does not exist until a test writes it, which lets a
        // refused save be checked by the file's absence.
        path_ = (dir_ / "materiais.ini").string();
        // Sizes below are typed with a full stop whatever the user's locale.
        platform::setDecimalSeparatorOverride('.');
    }
    void TearDown() override {
        // The override outlives the fixture object, so it is cleared here, also after a test that
        // switched it to a comma.
        platform::setDecimalSeparatorOverride(std::nullopt);
        fs::remove_all(dir_);
    }

    // The view carries its own length, so a zero byte inside the content is written too. The
    // stream is a temporary that closes at the end of the statement, so the bytes can be read back
    // at once.
    void writeRaw(std::string_view bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string readRaw() const { return platform::readFileBytes(path_).value_or("<missing>"); }
    std::vector<std::string> sectionsOf(const std::vector<SavedMaterial> &materials) const {
        std::vector<std::string> out;
        for (const SavedMaterial &m : materials)
            out.push_back(m.section);
        return out;
    }
    // Saves as the window does: validate, then write, then list again.
    std::string save(std::string_view name, std::string_view width, std::string_view height,
                     double unitFactor = 1) const {
        // A refused size throws here, before the file is touched. The factor converts to
        // millimetres: "122" with factor 10 gives 1220.
        const auto size = validateMaterialSize(width, height, unitFactor);
        // A blank name gives an empty optional, and value() then throws, so a test that expects a
        // save cannot go on without a section.
        return saveMaterial(path_, sectionsOf(LoadMaterials(path_)), name, size).value();
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(MaterialsFile, PathIsUnderAppDataAndItsFolderIsCreated) {
    const char *old = std::getenv("APPDATA");
    // Copied because the setenv below may invalidate the text that getenv points to.
    const std::string saved = old ? old : "";
    ::setenv("APPDATA", dir_.c_str(), 1);
    const std::string path = materialsFilePath();
    // Restored right after the call; a variable that was not set is removed again rather than left
    // empty.
    if (old)
        ::setenv("APPDATA", saved.c_str(), 1);
    else
        ::unsetenv("APPDATA");
    EXPECT_EQ(path, (dir_ / "LumbravaData" / "materiais.ini").string());
    EXPECT_TRUE(fs::is_directory(dir_ / "LumbravaData"));
}

TEST_F(MaterialsFile, CentimetreBoxesAreStoredInMillimetres) {
    const std::string section = save("MDF cliente", "122", "244", 10);
    EXPECT_TRUE(section.starts_with("Material_{")) << section;
    EXPECT_EQ(section.size(), std::string("Material_").size() + 38);

    const auto materials = LoadMaterials(path_);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].section, section);
    EXPECT_EQ(materialEntryText(materials[0]), "MDF cliente (1220 x 2440 mm)");
    // The file holds the converted numbers, not the centimetres that were typed.
    EXPECT_NE(readRaw().find("WidthMm=1220\r\nHeightMm=2440\r\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(materialSize(path_, section).AlturaMm, 2440);
}

TEST_F(MaterialsFile, SavingAnExistingNameInOtherLetterCaseReplacesIt) {
    struct Row {
        const char *stored;
        const char *typed;
    };
    // The rows cover plain ASCII, an accented Latin name typed with blanks around it, and
    // Cyrillic, so matching must ignore letter case beyond A to Z and trim first.
    for (const Row row :
         {Row{"MDF", "mdf"}, Row{"ACRÍLICO", "  acrílico "}, Row{"Фанера", "ФАНЕРА"}}) {
        // Each row starts without a file; materials left by the row before would break the count
        // of two.
        fs::remove(path_);
        const std::string first = save(row.stored, "1000", "2000");
        const std::string other = save("Outro", "500", "500");
        // Getting the first section name back shows a replacement in place. The stored name then
        // takes the newly typed spelling, and the second material keeps its position and size.
        EXPECT_EQ(save(row.typed, "1830", "2750"), first) << row.typed;
        const auto materials = LoadMaterials(path_);
        ASSERT_EQ(materials.size(), 2u) << row.typed;
        EXPECT_EQ(materials[0].name, trimMaterialName(row.typed));
        EXPECT_DOUBLE_EQ(materials[0].widthMm, 1830);
        EXPECT_EQ(materials[1].section, other);
        EXPECT_DOUBLE_EQ(materials[1].widthMm, 500);
    }
}

TEST_F(MaterialsFile, LastSectionOfTheSameNameIsTheTarget) {
    writeRaw("[Material_A]\r\nName=MDF\r\nWidthMm=1\r\nHeightMm=1\r\n"
             "[Material_B]\r\nName=mdf\r\nWidthMm=2\r\nHeightMm=2\r\n");
    // Both sections match "Mdf" when case is ignored. The later one takes the new size, while the
    // first keeps its width of 1.
    EXPECT_EQ(save("Mdf", "30", "40"), "Material_B");
    const auto materials = LoadMaterials(path_);
    EXPECT_DOUBLE_EQ(materials[0].widthMm, 1);
    EXPECT_DOUBLE_EQ(materials[1].widthMm, 30);
}

TEST_F(MaterialsFile, SizesOutsideTheRangeOrNotNumbersAreRefused) {
    struct Row {
        const char *width;
        const char *height;
        double unitFactor;
        const char *message; // nullptr: accepted
        double widthMm = 0;  // when accepted
    };
    constexpr const char *kRange = "As medidas devem estar entre 0 e 10000 mm.";
    constexpr const char *kNumbers = "Informe largura e altura válidas.";
    // The range is tested after conversion: 394 x 25.4 is 10007.6 and is refused, while 0.5 x 10
    // gives 5 and passes. Zero is refused but exactly 10000 is accepted. "1e400" is too large for
    // a double and gets the message for invalid numbers, not the one for the range.
    const Row rows[] = {
        {"0", "2440", 1, kRange},          {"-1", "2440", 1, kRange},
        {"1220", "10000.5", 1, kRange},    {"394", "100", 25.4, kRange},
        {"1e400", "100", 1, kNumbers},     {"12a", "2440", 1, kNumbers},
        {"1220", "", 1, kNumbers},         {"10000", "10000", 1, nullptr, 10000},
        {" 0.5 ", "1000", 10, nullptr, 5},
    };
    for (const Row &row : rows) {
        try {
            const auto size = validateMaterialSize(row.width, row.height, row.unitFactor);
            // This line is reached only when nothing was thrown, so a row expecting a message
            // fails here. An accepted row that throws fails in the handler, where its null message
            // matches no text.
            EXPECT_EQ(row.message, nullptr) << row.width << " x " << row.height;
            EXPECT_DOUBLE_EQ(size.LarguraMm, row.widthMm);
        } catch (const Error &error) {
            EXPECT_STREQ(error.what(), row.message) << row.width << " x " << row.height;
        }
    }
    EXPECT_FALSE(fs::exists(path_)) << "validation writes nothing";
}

TEST_F(MaterialsFile, BlankNameSavesNothing) {
    // A blank name is not an error: the result is empty, nothing is thrown and no file appears.
    EXPECT_EQ(saveMaterial(path_, {}, " \t ", {1000, 2000}), std::nullopt);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(MaterialsFile, ListsOnlyMaterialSectionsInFileOrder) {
    writeRaw("; a comment\r\n[Layout]\r\nDark=1\r\n"
             "[Material_Z]\r\nName=Zinco\r\nWidthMm=1000\r\nHeightMm=500\r\n"
             "[material_x]\r\nName=Lower\r\n"
             "[Material_A]\r\nWidthMm=12,5\r\n"
             "[Outro]\r\nName=Outro\r\n");
    // The section prefix is matched with its letter case, so [material_x] is left out, as is
    // [Outro] although it has a Name. Z stays before A because the list is not sorted.
    const auto materials = LoadMaterials(path_);
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materialEntryText(materials[0]), "Zinco (1000 x 500 mm)");
    EXPECT_EQ(materialEntryText(materials[1]), "Material (0 x 0 mm)")
        << "missing name and sizes, and a size in another decimal format";
    // Looking up one size falls back to 1220 x 2440 where the list shows 0 x 0 for the same
    // section.
    const auto size = materialSize(path_, "Material_A");
    EXPECT_DOUBLE_EQ(size.LarguraMm, 1220);
    EXPECT_DOUBLE_EQ(size.AlturaMm, 2440);
    EXPECT_TRUE(LoadMaterials((dir_ / "none.ini").string()).empty());
}

TEST_F(MaterialsFile, SizesFollowTheLocaleDecimalSeparator) {
    platform::setDecimalSeparatorOverride(',');
    const std::string section = save("Chapa", "1220,5", "2440");
    // Sizes are stored with the separator in force, so the comma must still be set when they are
    // read back as 1220.5.
    EXPECT_NE(readRaw().find("WidthMm=1220,5\r\n"), std::string::npos);
    EXPECT_EQ(materialEntryText(LoadMaterials(path_)[0]), "Chapa (1220,5 x 2440 mm)");
    EXPECT_DOUBLE_EQ(materialSize(path_, section).LarguraMm, 1220.5);
}

TEST_F(MaterialsFile, DeletingErasesOnlyThatSection) {
    const std::string a = save("A", "100", "100");
    const std::string b = save("B", "200", "200");
    // The theme flag lives in the same file and must outlast the deletion of a material.
    writeDarkTheme(path_, true);
    deleteMaterial(path_, a);
    const auto materials = LoadMaterials(path_);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].section, b);
    EXPECT_TRUE(readDarkTheme(path_));
}

TEST_F(MaterialsFile, DarkIsReadAsAnInteger) {
    struct Row {
        const char *file;
        bool dark;
    };
    // Any integer other than zero means dark: 2 and 0x10 do, while "true" and an empty value count
    // as zero. The section and key names match in any letter case, and Dark in another section is
    // ignored.
    const Row rows[] = {
        {"[Layout]\r\nDark=true\r\n", false}, {"[Layout]\r\nDark=2\r\n", true},
        {"[layout]\r\ndark=1\r\n", true},     {"[Layout]\r\nDark=0x10\r\n", true},
        {"[Layout]\r\nDark=0\r\n", false},    {"[Layout]\r\nDark=\r\n", false},
        {"[Other]\r\nDark=1\r\n", false},
    };
    for (const Row &row : rows) {
        writeRaw(row.file);
        EXPECT_EQ(readDarkTheme(path_), row.dark) << row.file;
    }
    fs::remove(path_);
    EXPECT_FALSE(readDarkTheme(path_));
}

TEST_F(MaterialsFile, FirstThemeWriteCreatesAFileHoldingOnlyLayout) {
    // Even the light setting is written out, so the file is created with Dark=0.
    writeDarkTheme(path_, false);
    EXPECT_EQ(readRaw(), std::string(kBom) + "[Layout]\r\nDark=0\r\n\r\n");
}

TEST_F(MaterialsFile, MaterialsSurviveThemeWrites) {
    save("MDF cliente", "1830", "2750");
    save("Acrílico", "1000", "2000");
    const auto before = LoadMaterials(path_);
    // The first pass adds the Layout section and the later ones change its value. Ending on true
    // is what the check for Dark=1 in the raw text relies on.
    for (bool dark : {true, false, true}) {
        writeDarkTheme(path_, dark);
        EXPECT_EQ(readDarkTheme(path_), dark);
    }
    const auto after = LoadMaterials(path_);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].section, before[i].section);
        EXPECT_EQ(materialEntryText(after[i]), materialEntryText(before[i]));
    }
    EXPECT_NE(readRaw().find("Dark=1\r\n"), std::string::npos);
}

TEST_F(MaterialsFile, CountAndPriceAreKeptBesideTheSizeAndReadAsAStock) {
    // A file of an older build: no Count, no Price.
    writeRaw("[Material_A]\r\nName=MDF\r\nWidthMm=1830\r\nHeightMm=2750\r\n");
    auto materials = LoadMaterials(path_);
    ASSERT_EQ(materials.size(), 1u);
    // Missing keys read as the default stock, which has no price and a count that materialsAsStock
    // hands on as kUnlimitedStock.
    EXPECT_EQ(materials[0].stock, MaterialStock{});
    EXPECT_EQ(materialEntryText(materials[0]), "MDF (1830 x 2750 mm)");
    EXPECT_FALSE(materialsHaveStock(materials));

    const MaterialStock three{3, 25.5};
    saveMaterial(path_, sectionsOf(materials), "mdf", {1830, 2750}, &three);
    EXPECT_NE(readRaw().find("Count=3\r\nPrice=25.5\r\n"), std::string::npos) << readRaw();
    // Saved again without a stock, it keeps its own.
    saveMaterial(path_, sectionsOf(LoadMaterials(path_)), "MDF", {1830, 2750});
    const MaterialStock plain{};
    // The empty section list is enough here because "ACM" is a new name with nothing to replace.
    saveMaterial(path_, {}, "ACM", {1220, 2440}, &plain);
    materials = LoadMaterials(path_);
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0].stock, three);
    EXPECT_EQ(materials[1].stock, MaterialStock{});
    // A star is how an unlimited count is typed, but it is not how one is stored.
    EXPECT_EQ(readRaw().find("Count=*"), std::string::npos);
    i18n::UseLanguage(i18n::kLanguageEn);
    EXPECT_EQ(materialEntryText(materials[0]), "MDF (1830 x 2750 mm, 3 in stock, 25.50)");
    i18n::UseLanguage(i18n::kLanguagePt);
    EXPECT_EQ(materialEntryText(materials[0]), "MDF (1830 x 2750 mm, 3 em estoque, 25.50)");
    EXPECT_TRUE(materialsHaveStock(materials));
    // Priced only when every material has a price.
    auto stock = materialsAsStock(materials);
    ASSERT_EQ(stock.size(), 2u);
    EXPECT_EQ(stock[0].WidthMm, 1830);
    EXPECT_EQ(stock[0].Count, 3);
    EXPECT_FALSE(stock[0].Price);
    EXPECT_EQ(stock[1].Count, nesting::kUnlimitedStock);
    const MaterialStock priced{nesting::kUnlimitedStock, 10};
    // With a price of 10 on "ACM" both materials are priced, so the 25.5 that was held back above
    // appears in the stock.
    saveMaterial(path_, sectionsOf(materials), "ACM", {1220, 2440}, &priced);
    stock = materialsAsStock(LoadMaterials(path_));
    EXPECT_EQ(stock[0].Price.value_or(-1), 25.5);
    EXPECT_EQ(stock[1].Price.value_or(-1), 10);
}

TEST_F(MaterialsFile, StockTextsAsTypedWhenSaving) {
    // The text is a count followed by an optional price. Blank or a star means unlimited, and 0 is
    // a valid count. The price may use a comma although the separator is a full stop here. A word,
    // a negative count or a third part makes the whole text invalid.
    const std::pair<const char *, std::optional<MaterialStock>> rows[] = {
        {"", MaterialStock{}},
        {"  *  ", MaterialStock{}},
        {"4", MaterialStock{4, std::nullopt}},
        {"0 12,75", MaterialStock{0, 12.75}},
        {"* 60", MaterialStock{nesting::kUnlimitedStock, 60}},
        {"two", std::nullopt},
        {"-1", std::nullopt},
        {"3 cheap", std::nullopt},
        {"3 1 2", std::nullopt},
    };
    for (const auto &[typed, expected] : rows)
        EXPECT_EQ(parseMaterialStock(typed), expected) << typed;
}

TEST_F(MaterialsFile, AFileThatIsNoTextIsNeverWrittenOver) {
    // The s suffix keeps the zero byte and what follows it; a string built from the plain literal
    // would stop there.
    const std::string content = "[Material_A]\r\nName=MDF\r\nWidthMm=1\0\r\nHeightMm=1\r\n"s;
    writeRaw(content);
    EXPECT_TRUE(LoadMaterials(path_).empty()) << "read as an empty file";
    // Listing tolerates such a file, but the three writers must throw: writing on from an empty
    // reading would lose the user's content.
    EXPECT_THROW(writeDarkTheme(path_, true), FileError);
    EXPECT_THROW(saveMaterial(path_, {}, "Novo", {100, 100}), FileError);
    EXPECT_THROW(deleteMaterial(path_, "Material_A"), FileError);
    EXPECT_EQ(readRaw(), content);
}

TEST_F(MaterialsFile, AFileThatCannotBeReadIsNeverWrittenOver) {
    fs::create_directory(path_); // a folder in the file's place reads as an error, even as root
    EXPECT_THROW(writeDarkTheme(path_, true), FileError);
    EXPECT_TRUE(fs::is_directory(path_));
}

} // namespace
} // namespace lumbrava::window
