#pragma once
// Display units of the parameter boxes, the document unit factor, the sheet presets and the
// rules for reading and writing the four parameter boxes. Lengths in millimetres unless a
// name says otherwise.

#include "bindings/platform/Com.h"
#include "bindings/vgcore/VGCore.h"
#include "geometry/SheetDefaults.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lumbrava::geometry {

// Display unit indices of the unit list.
inline constexpr int kUnidadeMm = 0;
inline constexpr int kUnidadeCm = 1;
inline constexpr int kUnidadePolegada = 2;

// Millimetres per display unit: 0 -> 1, 1 -> 10, 2 -> 25.4, any other index (no selection) -> 1.
double FatorUnidade(int unidade);

// The suffix of the display unit: "mm", "cm" or "in" ("mm" for any other index).
std::string SiglaUnidade(int unidade);

// Millimetres per unit of the application's active document: inch 25.4, millimetre 1,
// centimetre 10, metre 1000, any other code 1; 1 when there is no application or no
// document. A failing host call throws its HostError.
double FatorUnidadeDocumento(const platform::ComPtr<vgcore::IVGApplication> &application);

// The texts of the four parameter boxes, in the display unit.
struct CaixasParametros {
    std::string Largura = "1220";
    std::string Altura = "2440";
    std::string Espacamento = "15";
    std::string Margem = "15";

    friend bool operator==(const CaixasParametros &, const CaixasParametros &) = default;
};

// A box read in millimetres as the run, the preview and apply read it: the text as a number
// in the locale's format times the unit factor; text that is not a number counts as
// `padrao` in the display unit (so 1220 with centimetres in force gives 12200 mm).
double LerCaixaMm(std::string_view texto, int unidade, double padrao);

// The same without a default: nullopt when the text is not a number.
std::optional<double> TentarLerCaixaMm(std::string_view texto, int unidade);

// The same for commands that stop on bad text (export, report): throws ConvertError with the
// number conversion's own message.
double LerCaixaMmEstrito(std::string_view texto, int unidade);

// The text written into a box: the general 15-digit number text with the locale's separator.
std::string TextoCaixa(double valor);

// The four boxes rewritten for a change of display unit from `unidadeAnterior` to
// `unidadeNova`: every value is converted unrounded; a box that does not hold a number
// takes its millimetre default.
CaixasParametros ConverterUnidade(const CaixasParametros &textos, int unidadeAnterior,
                                  int unidadeNova);

// Captions of the two group boxes, with the suffix of the display unit.
std::string LegendaChapa(int unidade);
std::string LegendaUsinagem(int unidade);

// One fixed entry of the preset list. `Chave` is the translation key of a translated entry
// (empty when `Texto` is the same in every language).
struct PresetChapa {
    std::string_view Chave;
    std::string_view Texto;
    double LarguraMm = 0;
    double AlturaMm = 0;
};

// Number of fixed entries of the preset list; saved materials follow from this index on.
inline constexpr int FMaterialCount = 6;

// Entry 0 ("custom") changes no size; its sizes are not used.
inline constexpr std::array<PresetChapa, FMaterialCount> kPresetsChapa{{
    {"custom", "Personalizado...", 0, 0},
    {"", "ACM 122 x 244", 1220, 2440},
    {"", "ACM 150 x 500", 1500, 5000},
    {"acrylic", "Acrílico 100 x 200", 1000, 2000},
    {"", "MDF 185 x 275", 1850, 2750},
    {"expanded_pvc", "PVC Expandido 122 x 244", 1220, 2440},
}};

// The text of fixed entry `indice` (0 to 5) in the current language.
std::string TextoPreset(int indice);

// A sheet size in millimetres; the defaults stand for a saved material lacking its keys.
struct TamanhoChapa {
    double LarguraMm = kPadraoLarguraMm;
    double AlturaMm = kPadraoAlturaMm;
};

// The width and height texts a choice in the preset list writes, in the display unit:
// nullopt for entry 0 (the boxes stay as they are); the table's size for entries 1 to 5;
// `material` (the saved material's size, read by the caller) from FMaterialCount on;
// 1220 x 2440 for any other index.
std::optional<std::array<std::string, 2>> TextosPreset(int indice, int unidade,
                                                       const TamanhoChapa &material = {});

} // namespace lumbrava::geometry
