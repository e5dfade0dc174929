/*
 * Checks the table of user-visible texts in four languages and the choice of language kept in a
 * settings file. Table and current language are shared by the whole process, so the fixture points
 * APPDATA and the fallback folder at temporary directories and reloads both around its tests. One
 * group of tests compares the table with a hand-kept key list and each translation with its
 * Portuguese text. Another follows a language code from the settings files through LoadLanguage to
 * CurrentLanguage and Translate. SetLanguage writes the per-user file while UseLanguage only
 * switches, so a test that looks at files depends on which of the two it calls.
 */
#include "i18n/uNestI18n.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/Services.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::i18n {
namespace {

using lumbrava::testing::ScopedEnv;
using lumbrava::testing::TempDir;
using lumbrava::testing::writeBytes;

// The table must hold these keys and no others: a key added to or dropped from it has to be added
// or dropped here too. The order is free, since the test sorts a copy, but a key listed twice
// would make this list longer than the table and fail the count.
const std::vector<std::string> kAllKeys = {
    "brand_tagline", "dark", "production", "unit", "material", "sheet_dimensions", "machining",
    "width", "height", "spacing", "margin", "rotation", "origin", "allow_holes", "divide_color",
    "allow_mirror", "sheet_outline", "calculate", "apply", "close", "previous", "next",
    "zoom_fit", "report_pdf", "save_material", "delete_material", "mm", "cm", "inch", "custom",
    "acrylic", "expanded_pvc", "angle_10", "angle_30", "angle_45", "angle_90", "angle_0",
    "angle_auto_fast", "angle_180", "bottom_left", "top_left", "bottom_right", "top_right",
    "angle_fast_hint", "preview_hint", "ready", "settings_changed", "click_calculate",
    "no_selection", "select_first", "pieces_loaded", "sheet_label", "general", "no_color",
    "sheet_stat", "on_sheet", "total_stat", "occupied", "usage", "useful_area", "processing",
    "calculated_rotations", "save_material_title", "material_name", "delete_material_confirm",
    "select_custom_material", "export_first", "exported", "overwrite_files", "report_first",
    "report_saved", "load_error", "apply_error", "language", "smart_divider",
    "smart_divider_done", "smart_divider_error", "time", "part_angle", "report_sheets",
    "report_parts", "report_sheet",
    // Notes of reading SVG drawings.
    "note_legacy_px_per_inch", "note_font_stand_in",
    // The command line's lines, the report's texts and the fixed messages.
    "part_angle_id", "refused_shape", "refused_shape_named", "nothing_to_nest", "exported_files",
    "files_taken_back", "files_kept", "report_title", "report_material", "report_size",
    "report_usage", "report_area", "report_note_area", "report_approximated", "report_note_check",
    "report_unplaced", "report_no_room", "report_too_large", "report_no_id", "report_copy",
    "report_header", "report_page", "report_footer", "report_sheet_title", "report_sheet_usage",
    "entry_failure", "entry_unexpected", "shape_error_named", "shape_error", "refused_rectangle",
    "refused_ellipse", "refused_curve", "refused_polygon", "refused_image", "refused_text",
    "refused_group", "refused_shape_kind", "reason_open_subpath", "reason_text_curves",
    "reason_empty_group", "reason_no_curve", "reason_empty_curve", "error_finite",
    "error_group_depth", "error_empty_geometry", "error_area_contour", "error_area_scans",
    "error_graphics", "error_flatness", "error_mixed_group", "error_dimensions", "error_mask_size",
    "error_pixel", "error_raster_position", "error_mask_outside", "error_collision_check",
    "error_document_changed", "error_part_changed", "error_collision_final", "error_final_check",
    "error_font_damaged", "error_font_missing", "error_pdf_value", "error_pdf_outline",
    "error_pdf_points", "error_pdf_types", "error_export_outline", "error_export_points",
    "error_export_types", "error_no_font", "error_text_value", "error_material_sizes",
    "error_material_range", "divider_group_depth", "divider_no_curves", "divider_hole",
    "divider_no_application", "divider_no_document", "divider_select", "divider_unsupported",
    "host_com", "host_interface", "host_no_widgets", "host_no_display",
    // Shapes lying inside others.
    "inner_shapes", "inner_by_drawing", "inner_keep", "inner_apart", "inner_shapes_hint",
    "inner_shapes_apart", "cutlist_sheet_title", "cutlist_summary_title", "cutlist_label",
    "cutlist_id", "cutlist_size", "cutlist_rotation", "cutlist_mirrored", "cutlist_copies",
    "cutlist_placed", "cutlist_sheets", "cutlist_yes", "cutlist_no", "sheet_group",
    "sheet_group_label", "report_sheet_group", "group_sheets",
    // The window's copies and search.
    "copies_per_part", "copies_invalid", "search_time", "search_time_invalid", "search_start",
    "search_stop", "search_hint", "search_running", "search_done", "search_stopped",
    // plycado's own lines, the option and output checks, the readers' refusals.
    "cli_not_placed", "cli_part_at", "cli_part_copy", "cli_skipped", "cli_all_refused",
    "cli_nothing_to_export", "cli_nothing_to_apply", "cli_optimizing", "cli_optimization",
    "cli_stopped", "cli_optimize_seconds", "cli_seed", "cli_copies_count", "cli_copies_form",
    "cli_copies_twice", "cli_preset", "cli_sheet_and_preset", "cli_seed_needs_optimize",
    "cli_not_a_number", "cli_sheet_width", "cli_sheet_height", "cli_sheet_form", "cli_close_gaps",
    "cli_px_per_inch", "cli_needs_file_name", "cli_needs_value", "cli_unknown_option", "cli_one_drawing",
    "cli_takes_no_value", "cli_one_of", "cli_whole_number", "cli_one_output", "cli_output_name",
    "cli_missing_drawing", "cli_missing_output", "cli_empty_id", "cli_id_twice", "cli_no_part_named", "cli_no_shape_id",
    "cli_unknown_command", "cli_no_command", "cli_see_help", "cli_left_out_shape",
    "cli_left_out_shapes", "cli_hidden", "cli_locked", "cli_shows_nothing", "cli_left_out_entity",
    "cli_left_out_entities", "cli_no_shapes", "cli_older_sheet", "cli_older_sheets",
    "cli_same_file", "cli_unreadable_output", "cli_folder_missing", "cli_folder_unwritable",
    "cli_not_regular", "cli_kind_folder", "cli_kind_device", "cli_kind_fifo", "cli_kind_socket",
    "cli_kind_other", "cli_read_only", "cli_input_drawing", "cli_is_folder", "cli_no_such_folder",
    "file_not_found", "file_is_input", "cli_no_display_window", "cli_no_display_divider",
    "cli_divider_nothing", "cli_divided_saved", "cli_info_drawing", "cli_info_unit",
    "cli_unit_millimetre", "cli_unit_centimetre", "cli_unit_metre", "cli_unit_inch",
    "cli_info_columns", "dxf_binary", "dxf_binary_data", "dxf_no_group_code", "dxf_ends_in_group",
    "dxf_long_line", "dxf_not_finite", "dxf_coordinate_range", "dxf_number_range",
    "dxf_no_section", "dxf_no_eof", "dxf_too_many_entities", "dxf_too_many_segments",
    "dxf_block_itself", "dxf_placed_range", "dxf_unreadable", "svg_entity_loop",
    "svg_entity_growth", "svg_not_xml", "svg_bad_utf8", "svg_text_outside", "svg_second_root",
    "svg_not_svg", "svg_nesting", "svg_attribute_not_finite", "svg_root_size", "svg_unknown_unit",
    "svg_not_positive", "svg_not_length", "svg_geometry_not_finite",
    "svg_clone_limit", "svg_text_limit",

    // Part labels.
    "part_labels",
    // Common-line cutting.
    "common_lines_saved", "cli_kerf_needs_common_lines", "cli_kerf_width",
    "error_points_per_outline",
    // Rules per part and the window's list of parts.
    "cli_rule_bad", "cli_rules_line", "cli_rules_unreadable", "cli_rule_selects_nothing",
    "rule_form", "rule_selector", "rule_colour", "rule_setting", "rule_priority", "rule_copies",
    "parts_list", "parts_part", "parts_rotation", "parts_copies", "parts_as_above",
    // Parts that keep their place, and the states the nesting code rules out.
    "cli_fixed_by_color", "cli_fixed_not_a_part", "cli_fixed_off_sheet", "cli_fixed_too_near",
    "cli_fixed_rider",
    "internal_layout_refused", "internal_layout_incomplete", "internal_off_margin",
    "internal_placed_mask",
    // Stock of several sheet sizes.
    "stock_fields", "stock_size_form", "stock_size_zero", "stock_size_large", "stock_count",
    "stock_price", "stock_prices_partial", "stock_empty", "stock_unreadable",
    "cli_stock_and_sheet", "stock_used", "stock_used_entry", "stock_used_cost", "stock_unlimited",
    "stock_total_cost", "stock_sheet", "material_count", "materials_stock",
    "material_stock_prompt", "error_material_stock",
    "cli_stock_excludes",
    // Shaped sheets and leftovers.
    "cli_sheet_shape_none", "cli_sheet_shape_several", "cli_sheet_shape_large",
    "cli_sheet_shape_and_sheet", "cli_leftover_extension", "cli_leftover", "cli_leftover_none",
    "report_leftover", "report_sheet_shape", "error_outside_sheet",
    // Placement rules.
    "internal_unknown_rule",
    // Fixed parts on a shaped sheet.
    "cli_fixed_off_shape"};

// The printf conversions of a format text, in order ("%d", "%.1f", "%%", ...).
std::vector<std::string> placeholders(const std::string &text) {
    // "%.1f%%" gives "%.1f" and then "%%". Only digits and dots are skipped before the conversion
    // letter, so a flag or a length letter ends the scan early: "%ld" is recorded as "%l". That is
    // still enough to compare two texts with each other.
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        std::size_t j = i + 1;
        // For "%.2f" at position 0, j passes '.' and '2' and stops at 3, on the 'f'.
        while (j < text.size() && (text[j] == '.' || (text[j] >= '0' && text[j] <= '9')))
            ++j;
        // A '%' with nothing but digits and dots up to the end of the text has no conversion
        // letter and is not recorded.
        if (j < text.size())
            found.push_back(text.substr(i, j - i + 1));
        // Continues after the conversion letter. Without this jump the second '%' of "%%" would be
        // taken as the start of another conversion.
        i = j;
    }
    return found;
}

// Every test starts from a freshly built table with APPDATA and the fallback folder in a
// temporary directory, so nothing touches the user's own settings.
class I18nTest : public ::testing::Test {
protected:
    // APPDATA has to be set before the reload, because the reload reads the stored language as
    // well as building the table. Both folders are new and empty for each test, so a test begins
    // in Portuguese unless it writes a file itself.
    void SetUp() override {
        env_.set("APPDATA", appData_.path().string());
        ReloadForTests(moduleFolder_.path().string());
    }
    // gtest calls this before it destroys the fixture's members, so the temporary folders still
    // exist. The reload drops words a test has added, such as extra_key. It reads whatever
    // settings file the test left, so the language afterwards may be any of the four.
    void TearDown() override { ReloadForTests(moduleFolder_.path().string()); }

    // Spelled out here rather than taken from SettingsFilePath, so that the tests can compare the
    // two.
    std::string settingsFile() const { return appData_.file("PlycadoPro/settings.ini"); }
    void writeSettings(const std::string &content) const {
        // The folder does not exist at the start of a test, and some tests check that it stays
        // absent, so it is made only when a file is to go into it.
        std::filesystem::create_directories(appData_.path() / "PlycadoPro");
        writeBytes(settingsFile(), content);
    }
    // The fallback lies directly in the module's folder, which already exists, so no folder has to
    // be made first.
    void writeFallback(const std::string &content) const {
        writeBytes(moduleFolder_.file("language.ini"), content);
    }

    ScopedEnv env_;
    TempDir appData_;
    TempDir moduleFolder_;
};

TEST_F(I18nTest, TableHoldsExactlyTheKnownKeysWithFourTexts) {
    // A sorted copy, because the comparison with WordKeys goes element by element and needs both
    // lists in the same order.
    std::vector<std::string> expected = kAllKeys;
    std::sort(expected.begin(), expected.end());
    // Checked apart from the keys so that a failure shows at once how many keys are missing or too
    // many.
    EXPECT_EQ(WordCount(), expected.size());
    EXPECT_EQ(WordKeys(), expected);
    for (const auto &key : kAllKeys) {
        const TWords *w = FindWords(key);
        // Ends the test at a missing key, since the lines below read through the pointer. The
        // checks on the four texts let the loop go on and so report each empty text in one run.
        ASSERT_NE(w, nullptr) << key;
        EXPECT_FALSE(w->Pt.empty()) << key;
        EXPECT_FALSE(w->Es.empty()) << key;
        EXPECT_FALSE(w->En.empty()) << key;
        EXPECT_FALSE(w->Ru.empty()) << key;
    }
}

// Callers pass the same arguments whatever the language is, so a translation with another
// conversion, or the same ones in another order, would make printf read the wrong argument. A text
// that ends in a blank has a value put after it, as in "Relatório salvo em: ", and would run into
// that value if a translation lost the blank.
TEST_F(I18nTest, EveryTranslationKeepsThePortuguesePlaceholdersAndPrefixBlank) {
    for (const auto &key : WordKeys()) {
        // Needs no null check, as the key comes from the table itself.
        const TWords &w = *FindWords(key);
        const auto pt = placeholders(w.Pt);
        EXPECT_EQ(placeholders(w.Es), pt) << key << " (es): " << w.Es;
        EXPECT_EQ(placeholders(w.En), pt) << key << " (en): " << w.En;
        EXPECT_EQ(placeholders(w.Ru), pt) << key << " (ru): " << w.Ru;
        // back() is defined only for a text that is not empty, a rule that the table test above
        // checks for all four languages.
        const bool prefix = w.Pt.back() == ' ';
        EXPECT_EQ(w.Es.back() == ' ', prefix) << key;
        EXPECT_EQ(w.En.back() == ' ', prefix) << key;
        EXPECT_EQ(w.Ru.back() == ' ', prefix) << key;
    }
}

TEST_F(I18nTest, SampleTextsAreExact) {
    struct Row {
        const char *key;
        const char *pt;
        const char *en;
    };
    // Pins texts with accents, arrows, quotes, degree signs and conversions, where a wrong file
    // encoding or a lost escape would show.
    const Row rows[] = {
        {"production", "Configurar produção", "Production settings"},
        {"sheet_dimensions", "Dimensões da Chapa (%s)", "Sheet dimensions (%s)"},
        {"previous", "◀ Anterior", "◀ Previous"},
        {"next", "Próxima ▶", "Next ▶"},
        {"click_calculate", "Clique em \"Calcular Pré-Montagem\".", "Click Calculate nesting."},
        {"angle_10", "De 10° em 10° (36 posições)", "Every 10° (36 positions)"},
        {"angle_180", "De 180° em 180° (fio do material)", "Every 180° (material grain)"},
        {"bottom_right", "Inferior Direito (Bottom-Right)", "Bottom right"},
        {"useful_area", "Área útil: %.2f m²", "Useful area: %.2f m²"},
        {"report_saved", "Relatório salvo em: ", "Report saved to: "},
        {"apply", "Aplicar no desenho", "Apply to the drawing"},
        {"apply_error", "Erro ao aplicar no desenho: ", "Could not apply to the drawing: "},
        {"report_sheet", "Chapa %d | Peças: %d | Aproveitamento: %.2f%% | Área: %.3f m²",
         "Sheet %d | Parts: %d | Usage: %.2f%% | Area: %.3f m²"},
        {"general", "Geral", "All colors"},
    };
    for (const auto &row : rows) {
        // Reads Portuguese through Translate, since the fixture leaves that language current.
        // English is read from the entry itself, so the language need not be switched and no file
        // is written.
        EXPECT_EQ(Translate(row.key), row.pt) << row.key;
        EXPECT_EQ(FindWords(row.key)->En, row.en) << row.key;
    }

    char line[64];
    // Takes a translated text through a real format call: 73.26 is rounded to one decimal, 73.3,
    // and the doubled percent sign prints as one. The result fits well within the 64 bytes, beyond
    // which snprintf would cut it.
    std::snprintf(line, sizeof line, Translate("usage").c_str(), 73.26);
    EXPECT_STREQ(line, "Aproveitamento: 73.3%");
}

TEST_F(I18nTest, TranslateFollowsTheCurrentLanguageAndReturnsUnknownKeys) {
    // The indices 7 and -1 belong to no language and must give the Portuguese text instead of
    // reading outside the four.
    const std::pair<int, const char *> cases[] = {
        {kLanguagePt, "Fechar"}, {kLanguageEs, "Cerrar"}, {kLanguageEn, "Close"},
        {kLanguageRu, "Закрыть"}, {7, "Fechar"},          {-1, "Fechar"}};
    for (const auto &[index, text] : cases) {
        SetLanguage(index);
        EXPECT_EQ(Translate("close"), text) << index;
    }
    SetLanguage(kLanguageRu);
    EXPECT_EQ(CurrentLanguage(), kLanguageRu);
    // A key without an entry comes back as it was given, so a forgotten text shows up as its key
    // instead of as a blank. Russian is current here, which shows that this does not depend on
    // Portuguese.
    EXPECT_EQ(Translate("no_such_key"), "no_such_key");
    EXPECT_EQ(Translate(""), "");
    EXPECT_EQ(Translate("Close"), "Close"); // keys are case-sensitive
}

// Fixed messages are found by their Portuguese wording, their values kept, the messages they
// quote translated too; any other text, and every text in Portuguese, comes back as it is.
TEST_F(I18nTest, TranslateMessageFindsFixedTextsByTheirPortugueseWording) {
    // Three messages lie inside one another: the part, the refused shape and the reason. The
    // part's name, "p (1): x", itself contains "): ", so a search that stopped at the first such
    // mark would cut the name to "p (1" and fail to find the message quoted after it.
    const std::string refusal =
        "Peça 12 (p (1): x): Não foi possível ler o contorno real de um objeto (tipo 7): grupo "
        "vazio. Converta esse objeto em curvas fechadas e recalcule. Nenhuma caixa substituta "
        "será usada.";
    struct Row {
        const char *name;
        // Serves both as the input and as the result expected while Portuguese is current.
        std::string pt;
        std::string en;
    };
    // Type 7 is replaced by the word for a group, while type 9 has no word and keeps its number. A
    // fixed text has to match from start to end: with "Mais" added it is left alone. "Fechar" is
    // in the table under "close", yet it is a caption and not a message, so it stays as well. A
    // quoted part that is no message is kept while the text around it is still translated.
    const Row rows[] = {
        {"plain", "Contorno inválido para calcular área.",
         "The outline cannot be measured for its area."},
        {"numbers", "Colisão detectada na chapa 2 entre as peças 10 e -3. Aplicação cancelada.",
         "Collision found on sheet 2 between parts 10 and -3. Nothing was applied."},
        {"a shape type named, a message quoted, a name with brackets", refusal,
         "Part 12 (p (1): x): Cannot read the real outline of a group: the group is empty. "
         "Convert it to closed curves and calculate again; no bounding box is used in its "
         "place."},
        {"an unknown type keeps its number",
         "Não foi possível ler o contorno real de um objeto (tipo 9): curva vazia. Converta esse "
         "objeto em curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
         "Cannot read the real outline of a shape (kind 9): the curve is empty. Convert it to "
         "closed curves and calculate again; no bounding box is used in its place."},
        {"a quoted text that is no message", "Peça 3: something else", "Part 3: something else"},
        {"a text value", "Fonte do relatório indisponível: /x/y.ttf.",
         "The report's font is not available: /x/y.ttf."},
        {"no fixed text", "Cannot create file \"a.pdf\". No space left on device",
         "Cannot create file \"a.pdf\". No space left on device"},
        {"only a fixed text's start", "Contorno inválido para calcular área. Mais",
         "Contorno inválido para calcular área. Mais"},
        {"a caption is no message", "Fechar", "Fechar"},
        {"empty", "", ""},
    };
    for (const Row &row : rows) {
        // UseLanguage is enough here, as only the current language matters and nothing needs to be
        // stored.
        UseLanguage(kLanguagePt);
        EXPECT_EQ(TranslateMessage(row.pt), row.pt) << row.name;
        UseLanguage(kLanguageEn);
        EXPECT_EQ(TranslateMessage(row.pt), row.en) << row.name;
    }
    UseLanguage(kLanguageRu);
    EXPECT_EQ(TranslateMessage("Erro GDI+ na geometria: 4"), "Графическая ошибка в геометрии: 4");
    // The value holds a letter as well as digits, so this placeholder must take more than decimal
    // numbers.
    EXPECT_EQ(TranslateMessage("Falha ao inicializar COM: 8001010e"),
              "Не удалось запустить COM: 8001010e");
}

// Runs without the fixture, so both lookups have to give these results whatever language or
// settings an earlier test left behind.
TEST(LanguageCodes, IndexAndCodeTables) {
    // Case is ignored but the whole code must match: "en " and "eng" count as unknown. Unknown
    // codes give 0, the same index as "pt", so a caller cannot tell the two apart by the result.
    const std::pair<const char *, std::uint8_t> indices[] = {
        {"pt", 0}, {"es", 1}, {"en", 2}, {"ru", 3}, {"EN", 2}, {"Es", 1},
        {"RU", 3}, {"fr", 0}, {"", 0},   {"en ", 0}, {"eng", 0}, {"PT", 0}};
    for (const auto &[code, index] : indices)
        EXPECT_EQ(LanguageIndex(code), index) << '"' << code << '"';

    // Both -1 and 255 are tried because they become the same value once narrowed to std::uint8_t.
    const std::pair<int, const char *> codes[] = {{0, "pt"}, {1, "es"}, {2, "en"},
                                                  {3, "ru"}, {4, "pt"}, {-1, "pt"},
                                                  {255, "pt"}};
    for (const auto &[index, code] : codes)
        EXPECT_EQ(LanguageCode(index), code) << index;
}

TEST_F(I18nTest, AddWordsAddsNewKeysAndRefusesDuplicates) {
    // Changes the shared table. The texts come in the order Portuguese, Spanish, English, Russian,
    // and the reload in TearDown removes the key again.
    AddWords("extra_key", "pt text", "es text", "en text", "ru text");
    SetLanguage(kLanguageEn);
    EXPECT_EQ(Translate("extra_key"), "en text");

    // Caught by hand instead of with EXPECT_THROW because the message is checked too: it must name
    // the key that was refused.
    try {
        AddWords("extra_key", "a", "b", "c", "d");
        FAIL() << "duplicate key accepted";
    } catch (const ArgumentError &e) {
        EXPECT_NE(std::string(e.what()).find("extra_key"), std::string::npos) << e.what();
    }
    // The refused call must leave the first texts in place, not "c", its own English text.
    EXPECT_EQ(Translate("extra_key"), "en text");
    EXPECT_THROW(AddWords("calculate", "a", "b", "c", "d"), ArgumentError);
    // Building adds the same keys again and so meets its own entries as duplicates. A second build
    // therefore needs an emptied table.
    EXPECT_THROW(BuildWords(), ArgumentError);
    EXPECT_EQ(FindWords("calculate")->Pt, "Calcular encaixe");
}

TEST_F(I18nTest, LoadLanguagePrefersThePerUserFileOverTheFallback) {
    struct Case {
        const char *name;
        // No value means that the file does not exist, while an empty string means that it exists
        // with nothing in it. The two give different results below.
        std::optional<std::string> perUser;
        std::optional<std::string> fallback;
        std::uint8_t expected;
    };
    // The fallback counts only when there is no per-user file. A per-user file that is empty or
    // lacks the key still hides it: with "en" in the fallback the result is Portuguese, not
    // English.
    const Case cases[] = {
        {"neither file", std::nullopt, std::nullopt, kLanguagePt},
        {"fallback only", std::nullopt, "[General]\r\nLanguage=en\r\n", kLanguageEn},
        {"per-user wins", "[General]\r\nLanguage=ru\r\n", "[General]\r\nLanguage=en\r\n",
         kLanguageRu},
        {"per-user without the key", "[Other]\r\nLanguage=es\r\n",
         "[General]\r\nLanguage=en\r\n", kLanguagePt},
        {"unknown code", "[General]\r\nLanguage=fr\r\n", std::nullopt, kLanguagePt},
        {"upper-case code", "[General]\r\nLanguage=EN\r\n", std::nullopt, kLanguageEn},
        {"names in any case", "[general]\nLANGUAGE=Es\n", std::nullopt, kLanguageEs},
        {"empty per-user file", "", "[General]\r\nLanguage=en\r\n", kLanguagePt},
    };
    for (const auto &c : cases) {
        // Start from another language, so that the load must change it.
        SetLanguage(c.expected == kLanguageRu ? kLanguageEs : kLanguageRu);
        // Must come after SetLanguage above, which has just written a per-user file that would
        // otherwise decide the case. It also clears the files of the case before; remove only
        // returns false when a file is not there.
        std::filesystem::remove(settingsFile());
        std::filesystem::remove(moduleFolder_.file("language.ini"));
        if (c.perUser)
            writeSettings(*c.perUser);
        if (c.fallback)
            writeFallback(*c.fallback);
        // Reads the files again but leaves the table as it is.
        LoadLanguage();
        EXPECT_EQ(CurrentLanguage(), c.expected) << c.name;
    }
}

TEST_F(I18nTest, SetLanguageCreatesThePerUserFileWhichThenOverridesTheFallback) {
    // Has to be written before the reload, which is when the fallback is read.
    writeFallback("[General]\r\nLanguage=en\r\n");
    ReloadForTests(moduleFolder_.path().string());
    ASSERT_EQ(CurrentLanguage(), kLanguageEn);
    // Reading the language must not create the settings folder; only storing a choice may.
    ASSERT_FALSE(std::filesystem::exists(appData_.path() / "PlycadoPro"));

    SetLanguage(kLanguageEs);
    EXPECT_EQ(CurrentLanguage(), kLanguageEs);
    EXPECT_EQ(SettingsFilePath(), settingsFile());
    ASSERT_TRUE(std::filesystem::is_regular_file(settingsFile()));
    // The default is an empty text, so a missing entry cannot pass for "es".
    EXPECT_EQ(platform::readProfileString("General", "Language", "", settingsFile()), "es");
    // Compared byte for byte: the choice goes to the per-user file, and the fallback must keep its
    // "en".
    EXPECT_EQ(lumbrava::testing::readBytes(moduleFolder_.file("language.ini")),
              "[General]\r\nLanguage=en\r\n");

    // Stands for a new start of the program. Both files now exist, "es" per user and "en" as
    // fallback, and the per-user one must win.
    ReloadForTests(moduleFolder_.path().string());
    EXPECT_EQ(CurrentLanguage(), kLanguageEs);
    EXPECT_EQ(Translate("close"), "Cerrar");

    // An index without a language is stored as "pt", so the file never receives a code that the
    // next load would not know.
    SetLanguage(9);
    EXPECT_EQ(platform::readProfileString("General", "Language", "", settingsFile()), "pt");
}

TEST_F(I18nTest, UseLanguageSwitchesWithoutStoring) {
    UseLanguage(kLanguageRu);
    EXPECT_EQ(CurrentLanguage(), kLanguageRu);
    UseLanguage(7);
    // The index is replaced when it is set, so CurrentLanguage reports 0 and not the 7 that was
    // passed.
    EXPECT_EQ(CurrentLanguage(), kLanguagePt);
    // Looks for the folder rather than the file, since even an empty folder would show that a
    // store had been tried.
    EXPECT_FALSE(std::filesystem::exists(appData_.path() / "PlycadoPro"));
}

TEST_F(I18nTest, FailedStoreStillSwitchesTheLanguage) {
    // APPDATA names a file, so the settings folder cannot be created.
    writeBytes(appData_.file("not-a-folder"), "x");
    // Takes effect without a reload, so the settings path must be worked out from the environment
    // at each call.
    env_.set("APPDATA", appData_.file("not-a-folder"));
    // The switch has to happen even though the store throws: the user sees the chosen language,
    // and the caller still learns that it was not kept.
    EXPECT_THROW(SetLanguage(kLanguageEn), FileError);
    EXPECT_EQ(CurrentLanguage(), kLanguageEn);

    // With all three variables gone there is no folder to build a path from, so the path is empty
    // and a store must fail instead of writing to some other place.
    env_.unset("APPDATA");
    env_.unset("XDG_CONFIG_HOME");
    env_.unset("HOME");
    EXPECT_EQ(SettingsFilePath(), "");
    EXPECT_THROW(SetLanguage(kLanguageRu), FileError);
    EXPECT_EQ(CurrentLanguage(), kLanguageRu);
    // With no per-user path and no fallback file the load ends in Portuguese. Russian was current
    // just before, so the load must really have changed it.
    LoadLanguage();
    EXPECT_EQ(CurrentLanguage(), kLanguagePt);
}

TEST_F(I18nTest, SwitchingToEnglishAndBackRestoresEveryPortugueseText) {
    // Keeps copies of the texts as they are before any switch, to compare with after the way back.
    std::vector<std::string> portuguese;
    for (const auto &key : kAllKeys)
        portuguese.push_back(Translate(key));
    SetLanguage(kLanguageEn);
    // Proves that the switch took place; without it the comparison below would pass even if
    // SetLanguage did nothing.
    EXPECT_EQ(Translate("calculate"), "Calculate nesting");
    SetLanguage(kLanguagePt);
    for (std::size_t i = 0; i < kAllKeys.size(); ++i) {
        // The first check compares with the text before the switch, the second with the entry's
        // Portuguese text, so a change made to the table itself would not go unseen.
        EXPECT_EQ(Translate(kAllKeys[i]), portuguese[i]) << kAllKeys[i];
        EXPECT_EQ(Translate(kAllKeys[i]), FindWords(kAllKeys[i])->Pt) << kAllKeys[i];
    }
}

TEST_F(I18nTest, FallbackFileSitsBesideTheModule) {
    // Called without a folder, the reload goes back to the default place instead of the temporary
    // one.
    ReloadForTests();
    // On Linux this link leads to the running program, here the test program, whose folder is
    // where the fallback is expected. Only the path is compared, so the file need not exist.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(std::filesystem::path(LanguageFallbackPath()), exe.parent_path() / "language.ini");
}

} // namespace
} // namespace lumbrava::i18n
