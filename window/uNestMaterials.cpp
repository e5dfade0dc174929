#include "window/uNestMaterials.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/IniFile.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "bindings/platform/Services.h"

#include <QString>

#include "i18n/uNestI18n.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace lumbrava::window {

namespace {

constexpr std::string_view kNameKey = "Name";
constexpr std::string_view kWidthKey = "WidthMm";
constexpr std::string_view kHeightKey = "HeightMm";
constexpr const char *kDefaultName = "Material";

// The file read for a change that is then written back whole. MemIniFile reads a file it
// cannot read, or one that is not text, as empty; writing that copy back would erase the
// saved materials, so such a file is refused here and left as it is.
platform::MemIniFile openForUpdate(const std::string &path) {
    int error = 0;
    const auto bytes = platform::readFileBytes(path, &error);
    // A missing file is accepted, because the first save has to create it.
    if (!bytes && error != ENOENT)
        throw FileError("Cannot read file \"" + path + "\". " + std::strerror(error) +
                        "; it is left unchanged");
    // Plain INI text holds no zero byte, whereas UTF-16 text has one in each ASCII character.
    if (bytes && bytes->find('\0') != std::string::npos)
        throw FileError("File \"" + path + "\" is not a text file; it is left unchanged");
    return platform::MemIniFile(path);
}

// Compares through QString so that accented letters fold as well: "É" equals "é", which a bytewise
// comparison of UTF-8 would miss.
bool sameName(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                        Qt::CaseInsensitive) == 0;
}

bool isMaterialSection(std::string_view section) {
    return section.starts_with(kMaterialPrefix);
}

// A count of sheets: a whole number from 0 to 1000000.
std::optional<std::int32_t> wholeCount(std::string_view text) {
    std::int32_t n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 0 ||
        n > 1000000)
        return std::nullopt;
    return n;
}

// A price: digits with at most one full stop or comma.
std::optional<double> plainNumber(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty() || s == "." || std::count(s.begin(), s.end(), '.') > 1 ||
        s.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

std::string materialsFilePath() {
    const std::string appData = platform::appDataFolder();
    if (appData.empty())
        throw FileError("Unable to find the user's application data folder");
    const std::string folder = platform::joinPath(appData, "LumbravaData");
    platform::forceDirectories(folder);
    return platform::joinPath(folder, "materiais.ini");
}

std::vector<SavedMaterial> LoadMaterials(const std::string &path) {
    const platform::MemIniFile ini(path);
    std::vector<SavedMaterial> materials;
    for (const std::string &section : ini.sections()) {
        if (!isMaterialSection(section))
            continue;
        MaterialStock stock;
        if (const auto count = wholeCount(ini.readString(section, kCountKey, "*")))
            stock.count = *count;
        stock.price = plainNumber(ini.readString(section, kPriceKey, ""));
        materials.push_back({section, ini.readString(section, kNameKey, kDefaultName),
                             ini.readFloat(section, kWidthKey, 0),
                             ini.readFloat(section, kHeightKey, 0), stock});
    }
    return materials;
}

std::string materialEntryText(const SavedMaterial &material) {
    std::string text = material.name + " (" + platform::formatGeneral(material.widthMm) + " x " +
                       platform::formatGeneral(material.heightMm) + " mm";
    if (material.stock.count != nesting::kUnlimitedStock)
        text += ", " + platform::formatText(i18n::Translate("material_count"), material.stock.count);
    if (material.stock.price)
        text += ", " + platform::formatText("%.2f", *material.stock.price);
    return text + ")";
}

std::optional<MaterialStock> parseMaterialStock(std::string_view typed) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < typed.size()) {
        while (i < typed.size() && static_cast<unsigned char>(typed[i]) <= ' ')
            ++i;
        const std::size_t start = i;
        while (i < typed.size() && static_cast<unsigned char>(typed[i]) > ' ')
            ++i;
        if (i > start)
            fields.push_back(typed.substr(start, i - start));
    }
    MaterialStock stock;
    if (fields.size() > 2)
        return std::nullopt;
    if (!fields.empty()) {
        if (fields[0] != "*") {
            const auto count = wholeCount(fields[0]);
            if (!count)
                return std::nullopt;
            stock.count = *count;
        }
    }
    if (fields.size() == 2) {
        stock.price = plainNumber(fields[1]);
        if (!stock.price)
            return std::nullopt;
    }
    return stock;
}

bool materialsHaveStock(const std::vector<SavedMaterial> &materials) {
    return std::any_of(materials.begin(), materials.end(), [](const SavedMaterial &m) {
        return m.stock.count != nesting::kUnlimitedStock || m.stock.price;
    });
}

std::vector<nesting::StockEntry> materialsAsStock(const std::vector<SavedMaterial> &materials) {
    std::vector<nesting::StockEntry> stock;
    bool priced = true;
    for (const SavedMaterial &m : materials) {
        if (!(m.widthMm > 0 && m.heightMm > 0 && m.widthMm <= kMaterialMaxMm &&
              m.heightMm <= kMaterialMaxMm))
            continue;
        nesting::StockEntry e;
        e.WidthMm = m.widthMm;
        e.HeightMm = m.heightMm;
        e.Count = m.stock.count;
        e.Price = m.stock.price;
        priced = priced && m.stock.price;
        stock.push_back(e);
    }
    if (!priced)
        for (nesting::StockEntry &e : stock)
            e.Price.reset();
    return stock;
}

geometry::TamanhoChapa materialSize(const std::string &path, const std::string &section) {
    const platform::MemIniFile ini(path);
    return {ini.readFloat(section, kWidthKey, geometry::kPadraoLarguraMm),
            ini.readFloat(section, kHeightKey, geometry::kPadraoAlturaMm)};
}

geometry::TamanhoChapa validateMaterialSize(std::string_view widthText, std::string_view heightText,
                                            double unitFactor) {
    const auto width = platform::tryParseFloat(widthText);
    const auto height = platform::tryParseFloat(heightText);
    if (!width || !height)
        throw ConvertError("Informe largura e altura válidas.");
    // The limits apply after conversion: with a factor of 25.4, a width of 400 becomes 10160 mm
    // and is refused, while 390 gives 9906 and passes.
    const double widthMm = *width * unitFactor;
    const double heightMm = *height * unitFactor;
    const auto inRange = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaterialMaxMm; };
    if (!inRange(widthMm) || !inRange(heightMm))
        throw ArgumentError("As medidas devem estar entre 0 e 10000 mm.");
    return {widthMm, heightMm};
}

std::string trimMaterialName(std::string_view typed) {
    // Without the cast, the bytes of accented UTF-8 letters would be negative where char is
    // signed, and would be trimmed as blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!typed.empty() && blank(typed.front()))
        typed.remove_prefix(1);
    while (!typed.empty() && blank(typed.back()))
        typed.remove_suffix(1);
    return std::string(typed);
}

std::optional<std::string> saveMaterial(const std::string &path,
                                        const std::vector<std::string> &materialSections,
                                        std::string_view name,
                                        const geometry::TamanhoChapa &sizeMm,
                                        const MaterialStock *stock) {
    const std::string trimmed = trimMaterialName(name);
    if (trimmed.empty())
        return std::nullopt;
    platform::MemIniFile ini = openForUpdate(path);
    std::string target;
    for (const std::string &section : materialSections) {
        if (sameName(ini.readString(section, kNameKey, ""), trimmed))
            target = section;
    }
    if (target.empty())
        target = std::string(kMaterialPrefix) + platform::guidToString(platform::createGuid());
    ini.writeString(target, kNameKey, trimmed);
    ini.writeFloat(target, kWidthKey, sizeMm.LarguraMm);
    ini.writeFloat(target, kHeightKey, sizeMm.AlturaMm);
    if (stock) {
        if (stock->count == nesting::kUnlimitedStock)
            ini.deleteKey(target, kCountKey);
        else
            ini.writeString(target, kCountKey, std::to_string(stock->count));
        if (stock->price)
            ini.writeString(target, kPriceKey, platform::formatFixedShort(*stock->price, 6));
        else
            ini.deleteKey(target, kPriceKey);
    }
    ini.updateFile();
    return target;
}

void deleteMaterial(const std::string &path, const std::string &section) {
    // Opened with the check because the whole file is rewritten, including the materials that
    // stay.
    platform::MemIniFile ini = openForUpdate(path);
    ini.eraseSection(section);
    ini.updateFile();
}

bool readDarkTheme(const std::string &path) {
    // Nothing is written here, so an unreadable file may simply count as empty and give the light
    // theme.
    return platform::MemIniFile(path).readInteger(kLayoutSection, kDarkKey, 0) != 0;
}

void writeDarkTheme(const std::string &path, bool dark) {
    platform::MemIniFile ini = openForUpdate(path);
    ini.writeString(kLayoutSection, kDarkKey, dark ? "1" : "0");
    ini.updateFile();
}

int readInnerShapes(const std::string &path) {
    const int choice = platform::MemIniFile(path).readInteger(kLayoutSection, kInnerShapesKey, 0);
    return choice >= 0 && choice <= 2 ? choice : 0;
}

bool readGroupSheets(const std::string &path) {
    return platform::MemIniFile(path).readInteger(kLayoutSection, kGroupSheetsKey, 0) != 0;
}

void writeGroupSheets(const std::string &path, bool group) {
    platform::MemIniFile ini = openForUpdate(path);
    ini.writeString(kLayoutSection, kGroupSheetsKey, group ? "1" : "0");
    ini.updateFile();
}

void writeInnerShapes(const std::string &path, int choice) {
    platform::MemIniFile ini = openForUpdate(path);
    ini.writeString(kLayoutSection, kInnerShapesKey, std::to_string(choice));
    ini.updateFile();
}

int readSearchSeconds(const std::string &path) {
    const int seconds = platform::MemIniFile(path).readInteger(kLayoutSection, kSearchSecondsKey,
                                                               kSearchSecondsDefault);
    return seconds >= 1 && seconds <= kSearchSecondsMax ? seconds : kSearchSecondsDefault;
}

void writeSearchSeconds(const std::string &path, int seconds) {
    platform::MemIniFile ini = openForUpdate(path);
    ini.writeString(kLayoutSection, kSearchSecondsKey, std::to_string(seconds));
    ini.updateFile();
}

} // namespace lumbrava::window
