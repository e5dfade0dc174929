#include "window/uNestMaterials.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/IniFile.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "bindings/platform/Services.h"

#include <QString>

#include <cerrno>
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
    if (!bytes && error != ENOENT)
        throw FileError("Cannot read file \"" + path + "\". " + std::strerror(error) +
                        "; it is left unchanged");
    if (bytes && bytes->find('\0') != std::string::npos)
        throw FileError("File \"" + path + "\" is not a text file; it is left unchanged");
    return platform::MemIniFile(path);
}

bool sameName(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                        Qt::CaseInsensitive) == 0;
}

bool isMaterialSection(std::string_view section) {
    return section.starts_with(kMaterialPrefix);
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
        materials.push_back({section, ini.readString(section, kNameKey, kDefaultName),
                             ini.readFloat(section, kWidthKey, 0),
                             ini.readFloat(section, kHeightKey, 0)});
    }
    return materials;
}

std::string materialEntryText(const SavedMaterial &material) {
    return material.name + " (" + platform::formatGeneral(material.widthMm) + " x " +
           platform::formatGeneral(material.heightMm) + " mm)";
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
    const double widthMm = *width * unitFactor;
    const double heightMm = *height * unitFactor;
    const auto inRange = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaterialMaxMm; };
    if (!inRange(widthMm) || !inRange(heightMm))
        throw ArgumentError("As medidas devem estar entre 0 e 10000 mm.");
    return {widthMm, heightMm};
}

std::string trimMaterialName(std::string_view typed) {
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
                                        const geometry::TamanhoChapa &sizeMm) {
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
    ini.updateFile();
    return target;
}

void deleteMaterial(const std::string &path, const std::string &section) {
    platform::MemIniFile ini = openForUpdate(path);
    ini.eraseSection(section);
    ini.updateFile();
}

bool readDarkTheme(const std::string &path) {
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
