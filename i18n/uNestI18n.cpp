#include "i18n/uNestI18n.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/Services.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace lumbrava::i18n {

namespace {

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

using WordTable = std::unordered_map<std::string, TWords, KeyHash, std::equal_to<>>;

struct State {
    WordTable table;
    std::uint8_t language = kLanguagePt;
    std::string fallbackFolderForTests;
};

struct BuiltInWords {
    const char *key;
    const char *pt;
    const char *es;
    const char *en;
    const char *ru;
};

// Texts ending in a blank are prefixes followed by an error message or a path.
constexpr BuiltInWords kBuiltInWords[] = {
    {"brand_tagline", "Planejamento inteligente", "Anidado inteligente", "Smart nesting",
     "Умный раскрой"},
    {"dark", "Modo escuro", "Modo oscuro", "Dark mode", "Тёмная тема"},
    {"production", "Configurar produção", "Ajustes de producción", "Production settings",
     "Настройки производства"},
    {"unit", "Unidade:", "Unidad:", "Unit:", "Единицы:"},
    {"material", "Material:", "Material:", "Material:", "Материал:"},
    {"sheet_dimensions", "Dimensões da Chapa (%s)", "Dimensiones de la plancha (%s)",
     "Sheet dimensions (%s)", "Размеры листа (%s)"},
    {"machining", "Parâmetros de Usinagem (%s)", "Parámetros de corte (%s)",
     "Cutting settings (%s)", "Параметры резки (%s)"},
    {"width", "Largura (X):", "Ancho (X):", "Width (X):", "Ширина (X):"},
    {"height", "Altura (Y):", "Alto (Y):", "Height (Y):", "Высота (Y):"},
    {"spacing", "Espaçamento Peças:", "Separación entre piezas:", "Part spacing:",
     "Зазор между деталями:"},
    {"margin", "Borda da Chapa:", "Margen de la plancha:", "Sheet margin:",
     "Отступ от края листа:"},
    {"rotation", "Rotação:", "Rotación:", "Rotation:", "Поворот:"},
    {"origin", "Origem:", "Origen:", "Origin:", "Начало:"},
    {"allow_holes", "Permitir peças dentro de vazados", "Permitir piezas dentro de los calados",
     "Allow parts inside cutouts", "Разрешить детали внутри вырезов"},
    {"divide_color", "Separar chapas por cor do objeto",
     "Separar planchas por color del objeto", "Separate sheets by object color",
     "Разделять листы по цвету объекта"},
    {"allow_mirror", "Permitir espelhar peças individualmente",
     "Permitir reflejar piezas individualmente", "Allow individual part mirroring",
     "Разрешить зеркалить детали"},
    {"sheet_outline", "Incluir contorno da chapa", "Incluir contorno de la plancha",
     "Include sheet outline", "Включить контур листа"},
    {"calculate", "Calcular encaixe", "Calcular anidado", "Calculate nesting",
     "Рассчитать раскладку"},
    {"apply", "Aplicar no CorelDRAW", "Aplicar en CorelDRAW", "Apply in CorelDRAW",
     "Применить в CorelDRAW"},
    {"close", "Fechar", "Cerrar", "Close", "Закрыть"},
    {"previous", "◀ Anterior", "◀ Anterior", "◀ Previous", "◀ Назад"},
    {"next", "Próxima ▶", "Siguiente ▶", "Next ▶", "Далее ▶"},
    {"zoom_fit", "Ajustar", "Ajustar", "Fit", "Вписать"},
    {"report_pdf", "Relatório PDF", "Informe PDF", "PDF report", "Отчёт PDF"},
    {"save_material", "Salvar material", "Guardar material", "Save material",
     "Сохранить материал"},
    {"delete_material", "Excluir material", "Eliminar material", "Delete material",
     "Удалить материал"},
    {"mm", "Milímetros (mm)", "Milímetros (mm)", "Millimeters (mm)", "Миллиметры (mm)"},
    {"cm", "Centímetros (cm)", "Centímetros (cm)", "Centimeters (cm)", "Сантиметры (cm)"},
    {"inch", "Polegadas (in)", "Pulgadas (in)", "Inches (in)", "Дюймы (in)"},
    {"custom", "Personalizado...", "Personalizado...", "Custom...", "Пользовательский..."},
    {"acrylic", "Acrílico 100 x 200", "Acrílico 100 x 200", "Acrylic 100 x 200",
     "Акрил 100 x 200"},
    {"expanded_pvc", "PVC Expandido 122 x 244", "PVC expandido 122 x 244",
     "Expanded PVC 122 x 244", "Вспененный ПВХ 122 x 244"},
    {"angle_10", "De 10° em 10° (36 posições)", "Cada 10° (36 posiciones)",
     "Every 10° (36 positions)", "Каждые 10° (36 положений)"},
    {"angle_30", "De 30° em 30° (12 posições)", "Cada 30° (12 posiciones)",
     "Every 30° (12 positions)", "Каждые 30° (12 положений)"},
    {"angle_45", "De 45° em 45° (8 posições)", "Cada 45° (8 posiciones)",
     "Every 45° (8 positions)", "Каждые 45° (8 положений)"},
    {"angle_90", "Ortogonal (90°)", "Ortogonal (90°)", "Orthogonal (90°)",
     "Ортогонально (90°)"},
    {"angle_0", "Fixo (0° - Sem Rotação)", "Fijo (0° - Sin rotación)",
     "Fixed (0° - No rotation)", "Фиксированно (0° - без поворота)"},
    {"angle_auto_fast", "Automático (rápido)", "Automático (rápido)", "Automatic (fast)",
     "Автоматически (быстро)"},
    {"angle_180", "De 180° em 180° (fio do material)", "Cada 180° (veta del material)",
     "Every 180° (material grain)", "Каждые 180° (по волокну материала)"},
    {"bottom_left", "Inferior Esquerdo (Bottom-Left)", "Inferior izquierda", "Bottom left",
     "Снизу слева"},
    {"top_left", "Superior Esquerdo (Top-Left)", "Superior izquierda", "Top left",
     "Сверху слева"},
    {"bottom_right", "Inferior Direito (Bottom-Right)", "Inferior derecha", "Bottom right",
     "Снизу справа"},
    {"top_right", "Superior Direito (Top-Right)", "Superior derecha", "Top right",
     "Сверху справа"},
    {"angle_fast_hint",
     "O modo rápido testa menos ângulos em chapas parcialmente ocupadas. Pode usar mais "
     "chapas.",
     "El modo rápido prueba menos ángulos en planchas parcialmente ocupadas. Puede usar más "
     "planchas.",
     "Fast mode tests fewer angles on partly occupied sheets. It may use more sheets.",
     "Быстрый режим проверяет меньше углов на частично занятых листах. Может потребоваться "
     "больше листов."},
    {"preview_hint", "Roda: zoom | Arrastar: mover | Duplo clique: ajustar",
     "Rueda: zoom | Arrastrar: mover | Doble clic: ajustar",
     "Wheel: zoom | Drag: pan | Double-click: fit",
     "Колесо: масштаб | Перетаскивание: сдвиг | Двойной щелчок: вписать"},
    {"ready", "Clique em Calcular encaixe para carregar e organizar a seleção.",
     "Haga clic en Calcular anidado para cargar y organizar la selección.",
     "Click Calculate nesting to load and arrange the selection.",
     "Нажмите «Рассчитать раскладку», чтобы загрузить и разложить выделенные объекты."},
    {"settings_changed", "Configurações alteradas.", "Configuración modificada.",
     "Settings changed.", "Настройки изменены."},
    {"click_calculate", "Clique em \"Calcular Pré-Montagem\".", "Haga clic en Calcular anidado.",
     "Click Calculate nesting.", "Нажмите «Рассчитать раскладку»."},
    {"no_selection", "Nenhum objeto selecionado no Corel.",
     "No hay objetos seleccionados en CorelDRAW.", "No objects selected in CorelDRAW.",
     "В CorelDRAW не выбрано ни одного объекта."},
    {"select_first", "Selecione as peças antes de abrir a macro.",
     "Seleccione las piezas antes de abrir la macro.", "Select parts before opening the macro.",
     "Выберите детали перед запуском макроса."},
    {"pieces_loaded", "Peças carregadas: %d", "Piezas cargadas: %d", "Parts loaded: %d",
     "Загружено деталей: %d"},
    {"sheet_label", "Chapa %d de %d (%s)", "Plancha %d de %d (%s)", "Sheet %d of %d (%s)",
     "Лист %d из %d (%s)"},
    {"general", "Geral", "Todos los colores", "All colors", "Все цвета"},
    {"no_color", "Sem cor", "Sin color", "No color", "Без цвета"},
    {"sheet_stat", "=== CHAPA %d/%d ===", "=== PLANCHA %d/%d ===", "=== SHEET %d/%d ===",
     "=== ЛИСТ %d/%d ==="},
    {"on_sheet", "Nesta chapa: %d peças", "En esta plancha: %d piezas",
     "On this sheet: %d parts", "На этом листе деталей: %d"},
    {"total_stat", "Total geral: %d de %d", "Total: %d de %d", "Total: %d of %d",
     "Всего: %d из %d"},
    {"occupied", "Ocupado: %.1f x %.1f %s", "Ocupado: %.1f x %.1f %s",
     "Occupied: %.1f x %.1f %s", "Занято: %.1f x %.1f %s"},
    {"usage", "Aproveitamento: %.1f%%", "Aprovechamiento: %.1f%%", "Material usage: %.1f%%",
     "Использование материала: %.1f%%"},
    {"useful_area", "Área útil: %.2f m²", "Área útil: %.2f m²", "Useful area: %.2f m²",
     "Полезная площадь: %.2f m²"},
    {"processing", "Chapa %d: Encaixando peça %d de %d...",
     "Plancha %d: colocando pieza %d de %d...", "Sheet %d: placing part %d of %d...",
     "Лист %d: размещение детали %d из %d..."},
    {"calculated_rotations", "Rotações calculadas (relativas à seleção):",
     "Rotaciones calculadas (relativas a la selección):",
     "Calculated rotations (relative to selection):",
     "Рассчитанные повороты (относительно выделения):"},
    {"save_material_title", "Salvar material", "Guardar material", "Save material",
     "Сохранить материал"},
    {"material_name", "Nome do material:", "Nombre del material:", "Material name:",
     "Название материала:"},
    {"delete_material_confirm", "Excluir este material salvo?",
     "¿Eliminar este material guardado?", "Delete this saved material?",
     "Удалить этот сохранённый материал?"},
    {"select_custom_material", "Selecione um material personalizado para excluir.",
     "Seleccione un material personalizado para eliminar.",
     "Select a custom material to delete.",
     "Выберите пользовательский материал для удаления."},
    {"export_first", "Calcule o encaixe antes de exportar.",
     "Calcule el anidado antes de exportar.", "Calculate nesting before exporting.",
     "Рассчитайте раскладку перед экспортом."},
    {"exported", "%d arquivo(s) exportado(s).", "%d archivo(s) exportado(s).",
     "%d file(s) exported.", "Экспортировано файлов: %d."},
    {"overwrite_files", "Estes arquivos já existem. Substituí-los?",
     "Estos archivos ya existen. ¿Reemplazarlos?", "These files already exist. Replace them?",
     "Эти файлы уже существуют. Заменить их?"},
    {"report_first", "Calcule o encaixe antes de gerar o relatório.",
     "Calcule el anidado antes de generar el informe.",
     "Calculate nesting before creating a report.",
     "Рассчитайте раскладку перед созданием отчёта."},
    {"report_saved", "Relatório salvo em: ", "Informe guardado en: ", "Report saved to: ",
     "Отчёт сохранён в: "},
    {"load_error", "Falha ao carregar seleção: ", "No se pudo cargar la selección: ",
     "Could not load selection: ", "Не удалось загрузить выделение: "},
    {"apply_error", "Erro ao aplicar no CorelDRAW: ", "No se pudo aplicar en CorelDRAW: ",
     "Could not apply in CorelDRAW: ", "Не удалось применить в CorelDRAW: "},
    {"language", "Idioma", "Idioma", "Language", "Язык"},
    {"smart_divider", "Smart Divider", "Smart Divider", "Smart Divider", "Smart Divider"},
    {"smart_divider_done", "Smart Divider: %d objeto(s) criados e selecionados.",
     "Smart Divider: %d objeto(s) creado(s) y seleccionado(s).",
     "Smart Divider: %d object(s) created and selected.",
     "Smart Divider: создано и выделено объектов: %d."},
    {"smart_divider_error", "Smart Divider: ", "Smart Divider: ", "Smart Divider: ",
     "Smart Divider: "},
    {"time", "Tempo de cálculo: %.1f s", "Tiempo de cálculo: %.1f s",
     "Calculation time: %.1f s", "Время расчёта: %.1f s"},
    {"part_angle", "Peça %d: %.2f graus", "Pieza %d: %.2f grados", "Part %d: %.2f degrees",
     "Деталь %d: %.2f град."},
    {"report_sheets", "Chapas utilizadas: %d", "Planchas utilizadas: %d", "Sheets used: %d",
     "Использовано листов: %d"},
    {"report_parts", "Peças: %d encaixadas / %d selecionadas / %d não encaixadas",
     "Piezas: %d colocadas / %d seleccionadas / %d sin colocar",
     "Parts: %d placed / %d selected / %d not placed",
     "Детали: %d размещено / %d выбрано / %d не размещено"},
    {"report_sheet", "Chapa %d | Peças: %d | Aproveitamento: %.2f%% | Área: %.3f m²",
     "Plancha %d | Piezas: %d | Aprovechamiento: %.2f%% | Área: %.3f m²",
     "Sheet %d | Parts: %d | Usage: %.2f%% | Area: %.3f m²",
     "Лист %d | Детали: %d | Использование: %.2f%% | Площадь: %.3f m²"},
    // Shapes lying inside others: the window's choice and plycado nest's note.
    {"inner_shapes", "Formas internas:", "Formas internas:", "Inner shapes:",
     "Внутренние формы:"},
    {"inner_by_drawing", "Pelo desenho", "Según el dibujo", "By the drawing", "По чертежу"},
    {"inner_keep", "Junto da peça", "Con su pieza", "With their part", "С деталью"},
    {"inner_apart", "Separadas", "Separadas", "Apart", "Отдельно"},
    {"inner_shapes_hint",
     "Pelo desenho: num desenho de linhas (nenhuma forma além de texto preenchida), a forma "
     "que fica toda dentro de outra vai junto com ela; num desenho com preenchimentos, cada "
     "forma é uma peça.",
     "Según el dibujo: en un dibujo de líneas (ninguna forma salvo el texto tiene relleno), la "
     "forma que queda entera dentro de otra va con ella; en un dibujo con rellenos, cada forma "
     "es una pieza.",
     "By the drawing: in a line drawing (no shape but text has a fill), a shape lying wholly "
     "inside another travels with it; in a drawing of filled shapes, each shape is a part of "
     "its own.",
     "По чертежу: в линейном чертеже (заливка только у текста) форма, целиком лежащая внутри "
     "другой, перемещается вместе с ней; в чертеже с заливками каждая форма — отдельная "
     "деталь."},
    {"inner_shapes_apart",
     "%d forma(s) dentro de outras encaixada(s) como peças próprias (o desenho tem "
     "preenchimentos); --keep-inner as leva junto com a peça que as contém.",
     "%d forma(s) dentro de otras colocada(s) como piezas propias (el dibujo tiene rellenos); "
     "--keep-inner las lleva con la pieza que las contiene.",
     "%d shape(s) inside other shapes nested as parts of their own (the drawing has filled "
     "shapes); --keep-inner makes them travel with the part holding them.",
     "Фигур внутри других фигур, размещённых как отдельные детали: %d (в чертеже есть "
     "заливки); --keep-inner перемещает их вместе с содержащей деталью."},
};

void addTo(WordTable &table, const std::string &key, TWords words) {
    if (!table.try_emplace(key, std::move(words)).second)
        throw ArgumentError("Translation key \"" + key + "\" is already in the table");
}

void addBuiltIn(WordTable &table) {
    for (const auto &w : kBuiltInWords)
        addTo(table, w.key, TWords{w.pt, w.es, w.en, w.ru});
}

std::uint8_t validLanguage(int index) {
    return index >= kLanguagePt && index <= kLanguageRu ? static_cast<std::uint8_t>(index)
                                                        : kLanguagePt;
}

std::string folderOf(const std::string &path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string fallbackPath(const std::string &fallbackFolderForTests) {
    const std::string folder =
        fallbackFolderForTests.empty() ? folderOf(platform::moduleFileName())
                                       : fallbackFolderForTests;
    // Without a known folder there is no fallback (never a path relative to the cwd).
    return folder.empty() ? std::string() : platform::joinPath(folder, "language.ini");
}

// A missing, unreadable or unknown setting gives Portuguese.
std::uint8_t readStoredLanguage(const std::string &fallbackFolderForTests) noexcept {
    try {
        std::string path = SettingsFilePath();
        if (!platform::fileExists(path))
            path = fallbackPath(fallbackFolderForTests);
        std::string code = "pt";
        if (platform::fileExists(path))
            code = platform::readProfileString("General", "Language", "pt", path);
        return LanguageIndex(code);
    } catch (...) {
        return kLanguagePt;
    }
}

State &state() {
    // Built on first use, so callers in other units' static initialisers are safe too.
    static State instance = [] {
        State s;
        addBuiltIn(s.table);
        s.language = readStoredLanguage(s.fallbackFolderForTests);
        return s;
    }();
    return instance;
}

// Builds the table and reads the stored language when the library is loaded.
struct LoadAtStart {
    LoadAtStart() { state(); }
} const loadAtStart;

} // namespace

std::string Translate(std::string_view key) {
    const auto &table = state().table;
    const auto it = table.find(key);
    if (it == table.end())
        return std::string(key);
    switch (state().language) {
    case kLanguageEs:
        return it->second.Es;
    case kLanguageEn:
        return it->second.En;
    case kLanguageRu:
        return it->second.Ru;
    default:
        return it->second.Pt;
    }
}

std::uint8_t CurrentLanguage() { return validLanguage(state().language); }

void SetLanguage(int index) {
    UseLanguage(index);
    const std::string path = SettingsFilePath();
    if (path.empty())
        throw FileError("Cannot store the language: the user's application-data folder is "
                        "unknown (APPDATA is not set)");
    platform::forceDirectories(folderOf(path));
    platform::writeProfileString("General", "Language", LanguageCode(index), path);
}

void UseLanguage(int index) {
    state().language = validLanguage(index);
}

std::string LanguageCode(int index) {
    switch (index) {
    case kLanguageEs:
        return "es";
    case kLanguageEn:
        return "en";
    case kLanguageRu:
        return "ru";
    default:
        return "pt";
    }
}

std::uint8_t LanguageIndex(std::string_view code) {
    const auto is = [code](std::string_view name) {
        return code.size() == name.size() &&
               std::equal(code.begin(), code.end(), name.begin(), [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
               });
    };
    if (is("es"))
        return kLanguageEs;
    if (is("en"))
        return kLanguageEn;
    if (is("ru"))
        return kLanguageRu;
    return kLanguagePt;
}

void LoadLanguage() {
    auto &s = state();
    s.language = readStoredLanguage(s.fallbackFolderForTests);
}

void AddWords(const std::string &key, const std::string &pt, const std::string &es,
              const std::string &en, const std::string &ru) {
    addTo(state().table, key, TWords{pt, es, en, ru});
}

void BuildWords() { addBuiltIn(state().table); }

std::string SettingsFilePath() {
    const std::string appData = platform::appDataFolder();
    if (appData.empty())
        return {};
    return platform::joinPath(platform::joinPath(appData, "PlycadoPro"), "settings.ini");
}

std::string LanguageFallbackPath() { return fallbackPath(state().fallbackFolderForTests); }

const TWords *FindWords(std::string_view key) {
    const auto &table = state().table;
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

std::size_t WordCount() { return state().table.size(); }

std::vector<std::string> WordKeys() {
    std::vector<std::string> keys;
    keys.reserve(state().table.size());
    for (const auto &entry : state().table)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

void ReloadForTests(const std::string &fallbackFolderForTests) {
    auto &s = state();
    s.table.clear();
    s.fallbackFolderForTests = fallbackFolderForTests;
    BuildWords();
    LoadLanguage();
}

} // namespace lumbrava::i18n
