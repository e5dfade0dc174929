#pragma once
// The materials file: the user's saved sheet sizes, the theme and the inner-shapes choice, kept in
// APPDATA/LumbravaData/materiais.ini. No controls here: the window reads its boxes, asks
// its questions between the steps below and rebuilds its preset list from what they return.
// Every write refuses to replace a file that exists but could not be read (FileError), so
// that saved materials are never lost to a write made from an empty copy.

#include "geometry/uNestUnits.h"
#include "nesting/uNestStock.h"

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::window {

// Sections whose name starts with exactly this (same letter case) are materials.
inline constexpr std::string_view kMaterialPrefix = "Material_";
inline constexpr std::string_view kLayoutSection = "Layout";
inline constexpr std::string_view kDarkKey = "Dark";
inline constexpr std::string_view kSearchSecondsKey = "SearchSeconds";
// The search time of the window: default and bounds, in whole seconds.
inline constexpr int kSearchSecondsDefault = 30;
inline constexpr int kSearchSecondsMax = 86400;
inline constexpr std::string_view kInnerShapesKey = "InnerShapes";
inline constexpr std::string_view kGroupSheetsKey = "GroupSheets";

// Largest sheet side a material may have, in millimetres.
inline constexpr double kMaterialMaxMm = 10000;

// FSettingsFile: APPDATA joined with "LumbravaData" and "materiais.ini". Creates the folder;
// throws FileError when it cannot.
std::string materialsFilePath();

inline constexpr std::string_view kCountKey = "Count";
inline constexpr std::string_view kPriceKey = "Price";

// The stock of a material: sheets in stock and the price of one.
struct MaterialStock {
    std::int32_t count = nesting::kUnlimitedStock; // Count: a whole number, or "*" / none
    std::optional<double> price;                     // Price, with a full stop; none when absent
    bool operator==(const MaterialStock &) const = default;
};

// One saved material as the preset list shows it.
struct SavedMaterial {
    std::string section; // section name, "Material_{GUID}" when made here
    std::string name;    // Name, "Material" when missing
    double widthMm = 0;  // WidthMm, 0 when missing or not a number in the locale's format
    double heightMm = 0; // HeightMm, likewise
    MaterialStock stock{}; // Count and Price; unlimited and none when missing or not numbers
};

// "COUNT|* [PRICE]" as typed when saving a material (blank: unlimited, no price; a full stop
// or a comma in the price); nullopt for anything else.
std::optional<MaterialStock> parseMaterialStock(std::string_view typed);

// True when some saved material has a count or a price: the preset list then offers their
// stock.
bool materialsHaveStock(const std::vector<SavedMaterial> &materials);

// Every saved material of a usable size as a stock list, in file order; priced only when
// every one has a price.
std::vector<nesting::StockEntry> materialsAsStock(const std::vector<SavedMaterial> &materials);

// The materials of the file at `path` in file order; none when the file is missing.
std::vector<SavedMaterial> LoadMaterials(const std::string &path);

// The preset-list entry: "MDF cliente (1830 x 2750 mm)", sizes in the general number format,
// with the count and the price when the material has them ("MDF (1830 x 2750 mm, 3 in
// stock, 25.50)").
std::string materialEntryText(const SavedMaterial &material);

// The size a chosen material puts into the sheet boxes: WidthMm and HeightMm of `section`,
// 1220 and 2440 when missing or not numbers.
geometry::TamanhoChapa materialSize(const std::string &path, const std::string &section);

// The first steps of saving: both box texts must be numbers in the locale's format
// (ConvertError "Informe largura e altura válidas." otherwise); times `unitFactor`, both must
// be finite, above 0 and at most 10000 mm (ArgumentError "As medidas devem estar entre 0 e
// 10000 mm." otherwise). Returns the size in millimetres; nothing is written.
geometry::TamanhoChapa validateMaterialSize(std::string_view widthText, std::string_view heightText,
                                            double unitFactor);

// The name typed for a material with blanks and control characters trimmed from both ends.
std::string trimMaterialName(std::string_view typed);

// The last steps of saving: `name` is trimmed; an empty name writes nothing and gives
// nullopt. Otherwise the target is the last section of `materialSections` (FMaterialNames,
// in list order) whose Name matches the name without regard to letter case, or else a new
// "Material_" + GUID section; Name, WidthMm and HeightMm are written there and the file is
// written back. Returns the target's section name. Throws FileError when the file cannot be
// read or written. With `stock`, its Count and Price are written too (keys of an unlimited
// count or no price removed); without, the target keeps the ones it has.
std::optional<std::string> saveMaterial(const std::string &path,
                                        const std::vector<std::string> &materialSections,
                                        std::string_view name,
                                        const geometry::TamanhoChapa &sizeMm,
                                        const MaterialStock *stock = nullptr);

// Erases the whole section and writes the file back. Throws FileError as saveMaterial.
void deleteMaterial(const std::string &path, const std::string &section);

// The stored theme: Dark in section Layout read as an integer (decimal or "0x" hex), non-zero
// meaning dark; false when the file, the key or an integer is missing.
bool readDarkTheme(const std::string &path);

// Stores Dark as "1" or "0" in section Layout and writes the file back, carrying the
// materials through. Creates the file when it is missing. Throws FileError as saveMaterial.
void writeDarkTheme(const std::string &path, bool dark);

// The stored inner-shapes choice: InnerShapes in section Layout, 0 by the drawing, 1 with
// their part, 2 apart (geometry::TInternas); 0 when the file, the key or such a number is
// missing.
int readInnerShapes(const std::string &path);

// Stores InnerShapes in section Layout as writeDarkTheme stores Dark.
void writeInnerShapes(const std::string &path, int choice);

// The stored "group identical sheets" choice: GroupSheets in section Layout, "1" on; off when
// the file or the key is missing.
bool readGroupSheets(const std::string &path);

// Stores GroupSheets in section Layout as writeDarkTheme stores Dark.
void writeGroupSheets(const std::string &path, bool group);

// The stored search time: SearchSeconds in section Layout, whole seconds from 1 to
// kSearchSecondsMax; anything else gives kSearchSecondsDefault.
int readSearchSeconds(const std::string &path);

// Stores SearchSeconds in section Layout as writeDarkTheme stores Dark.
void writeSearchSeconds(const std::string &path, int seconds);

} // namespace lumbrava::window
