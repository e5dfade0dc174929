/*
 * Looks texts up by key in four languages, and turns finished Portuguese error messages into the
 * current language by matching them against the patterns they were formatted from. One shared
 * state, built on first use and forced at load, holds the word table, the language in force and a
 * folder for tests; the functions below read or change it. The language is read from the user's
 * settings file or, when that does not exist, from a file beside the module, and is stored only in
 * the user's file. Rebuilding needs an emptied table, because adding a key twice throws.
 */
#include "i18n/uNestI18n.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/Services.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>

namespace lumbrava::i18n {

namespace {

// Lets the table be searched with a string_view without building a std::string for each lookup.
// The map offers that only when both its hash and its comparison are declared transparent, which
// is why WordTable pairs this type with std::equal_to<>. Replacing either one with the default
// makes find(key) stop compiling for a view, since a view does not convert to std::string by
// itself.
struct KeyHash {
    using is_transparent = void;
    // Stored std::string keys arrive here as views of the same characters, so a key hashes alike
    // whether it is being inserted or looked up. A separate overload for std::string would have to
    // keep that equality, or existing entries would no longer be found.
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

using WordTable = std::unordered_map<std::string, TWords, KeyHash, std::equal_to<>>;

// The one set of data behind the functions of this namespace. state() creates it once; afterwards
// AddWords, BuildWords, UseLanguage, SetLanguage, LoadLanguage and ReloadForTests change it. The
// first construction is guarded by the language's rules for local statics, even with several
// threads. Later changes take no lock, so they must not overlap with a lookup on another thread.
struct State {
    // Holds the rows of both constant arrays plus what AddWords brings in, under one set of keys.
    // Entries are added one at a time and leave only when ReloadForTests clears the whole table.
    WordTable table;
    // Index of the language in force. UseLanguage and the read of the stored setting put only
    // checked values here, so it stays within kLanguagePt to kLanguageRu. Portuguese is the value
    // before the settings are read and the one that doubtful cases fall back to.
    std::uint8_t language = kLanguagePt;
    // Folder searched for language.ini in place of the module's own folder; empty means the
    // module's folder. It has to be set before the language is read, because LoadLanguage takes it
    // from here at the moment of the call.
    std::string fallbackFolderForTests;
};

// One row of the constant arrays below: a key and its wording in Portuguese, Spanish, English and
// Russian. Rows are written without field names, so the order of the members decides which text
// lands in which language, and addBuiltIn passes them to TWords in that same order. The arrays are
// constexpr and therefore ready before any static initialiser runs, which state() relies on when
// another unit calls it early.
struct BuiltInWords {
    // Has to be unique across kBuiltInWords and kMessageWords together, since both go into the
    // same table and addTo refuses a second use.
    const char *key;
    // In kMessageWords this text has a second job: TranslateMessage uses it as the pattern that a
    // raised message has to match byte for byte outside its directives. Changing an accent or a
    // full stop here without changing the text at the place that raises the error leaves that
    // message in Portuguese for users of the other languages.
    const char *pt;
    // In kMessageWords the translations carry the same directives in the same order as the
    // Portuguese text, because fillFormat hands out the captured values by position and not by
    // kind. A translation that put %s before %d would show the number where the name belongs. A
    // language that needs another word order has to rephrase the sentence around that sequence.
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
    {"apply", "Aplicar no desenho", "Aplicar al dibujo", "Apply to the drawing",
     "Применить к чертежу"},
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
    {"apply_error", "Erro ao aplicar no desenho: ", "No se pudo aplicar al dibujo: ",
     "Could not apply to the drawing: ", "Не удалось применить к чертежу: "},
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
    // Notes of reading an SVG drawing (plycado's stderr): the file, then what was done.
    {"note_legacy_px_per_inch",
     "%s: desenho do Inkscape %s, lido a %s px por polegada, como o Inkscape o converte "
     "(--px-per-inch define outro valor)",
     "%s: dibujo de Inkscape %s, leído a %s px por pulgada, como lo convierte Inkscape "
     "(--px-per-inch fija otro valor)",
     "%s: drawing from Inkscape %s, read at %s px per inch, as Inkscape converts it "
     "(--px-per-inch sets another)",
     "%s: рисунок из Inkscape %s прочитан при %s px на дюйм, как его преобразует Inkscape "
     "(другое значение задаёт --px-per-inch)"},
    {"note_font_stand_in",
     "%s: a fonte '%s' não está instalada neste computador; '%s' a substitui",
     "%s: la fuente '%s' no está instalada en este equipo; se usa '%s' en su lugar",
     "%s: the font '%s' is not installed on this machine; '%s' stands in for it",
     "%s: шрифт '%s' не установлен на этом компьютере; вместо него используется '%s'"},
    // The figures, the command line's lines and the production report in every language.
    {"part_angle_id", "Peça %d (%s): %.2f graus", "Pieza %d (%s): %.2f grados",
     "Part %d (%s): %.2f degrees", "Деталь %d (%s): %.2f град."},
    {"refused_shape", "Peça %d (at %s, %s mm): %s", "Pieza %d (en %s, %s mm): %s",
     "Part %d (at %s, %s mm): %s", "Деталь %d (в точке %s, %s mm): %s"},
    {"refused_shape_named", "Peça %d (%s, at %s, %s mm): %s", "Pieza %d (%s, en %s, %s mm): %s",
     "Part %d (%s, at %s, %s mm): %s", "Деталь %d (%s, в точке %s, %s mm): %s"},
    {"nothing_to_nest", "Nenhum objeto do desenho a encaixar.",
     "No hay objetos del dibujo que anidar.", "The drawing has no shapes to nest.",
     "В чертеже нет объектов для раскладки."},
    {"exported_files", "%d arquivo(s) exportado(s): %s", "%d archivo(s) exportado(s): %s",
     "%d file(s) exported: %s", "Экспортировано файлов: %d: %s"},
    {"files_taken_back", "%d arquivo(s) já gravado(s) desfeito(s): %s",
     "%d archivo(s) ya escrito(s) deshecho(s): %s", "%d file(s) already written taken back: %s",
     "Отменено уже записанных файлов: %d: %s"},
    {"files_kept", "%d arquivo(s) gravado(s) que não puderam ser desfeitos: %s",
     "%d archivo(s) escrito(s) que no se pudieron deshacer: %s",
     "%d file(s) written that could not be taken back: %s",
     "Записанных файлов, которые не удалось отменить: %d: %s"},
    {"report_title", "RESUMO DE APROVEITAMENTO - Plycado Pro",
     "RESUMEN DE APROVECHAMIENTO - Plycado Pro", "MATERIAL USAGE SUMMARY - Plycado Pro",
     "СВОДКА ИСПОЛЬЗОВАНИЯ МАТЕРИАЛА - Plycado Pro"},
    {"report_material", "Material: %s", "Material: %s", "Material: %s", "Материал: %s"},
    {"report_size", "Medidas: %s x %s %s", "Medidas: %s x %s %s", "Size: %s x %s %s",
     "Размеры: %s x %s %s"},
    {"report_usage", "Aproveitamento geral estimado: %.2f%%",
     "Aprovechamiento general estimado: %.2f%%", "Estimated overall usage: %.2f%%",
     "Расчётное общее использование: %.2f%%"},
    {"report_area", "Área de peças: %.3f m²", "Área de piezas: %.3f m²", "Parts area: %.3f m²",
     "Площадь деталей: %.3f m²"},
    {"report_note_area", "Estimativa por contornos amostrados; vazados descontados da área.",
     "Estimación por contornos muestreados; calados descontados del área.",
     "Estimated from sampled outlines; cutouts are taken off the area.",
     "Оценка по дискретизированным контурам; вырезы вычтены из площади."},
    {"report_approximated", "Objetos aproximados por retângulos: %d.",
     "Objetos aproximados por rectángulos: %d.", "Shapes approximated by rectangles: %d.",
     "Объектов, заменённых прямоугольниками: %d."},
    {"report_note_check",
     "Sobras incluem bordas e espaçamentos. Pré-montagem sujeita à conferência.",
     "Los sobrantes incluyen bordes y separaciones. Premontaje sujeto a revisión.",
     "Leftovers include margins and spacing. Check the layout before cutting.",
     "Остатки включают края и зазоры. Раскладку следует проверить."},
    {"report_unplaced", "Peças não encaixadas: %d", "Piezas sin colocar: %d",
     "Parts not placed: %d", "Не размещено деталей: %d"},
    {"report_no_room", "sem espaço em nenhuma chapa da sua cor",
     "sin espacio en ninguna plancha de su color", "no room left on any sheet of its colour",
     "нет места ни на одном листе своего цвета"},
    {"report_too_large", "maior que a área útil da chapa em todos os ângulos tentados",
     "mayor que el área útil de la plancha en todos los ángulos probados",
     "larger than the usable sheet at every angle tried",
     "больше полезной площади листа при всех проверенных углах"},
    {"report_no_id", "sem identificação", "sin identificación", "no id", "без идентификатора"},
    {"report_copy", " (cópia %d)", " (copia %d)", " (copy %d)", " (копия %d)"},
    {"report_header", "RELATORIO DE PRODUCAO", "INFORME DE PRODUCCION", "PRODUCTION REPORT",
     "ПРОИЗВОДСТВЕННЫЙ ОТЧЁТ"},
    {"report_page", "Pagina %d / %d", "Pagina %d / %d", "Page %d / %d", "Страница %d / %d"},
    {"report_footer", "Gerado por Plycado Pro - confira antes de cortar",
     "Generado por Plycado Pro - revise antes de cortar",
     "Made by Plycado Pro - check before cutting",
     "Создано в Plycado Pro - проверьте перед резкой"},
    {"report_sheet_title", "Chapa %d", "Plancha %d", "Sheet %d", "Лист %d"},
    {"report_sheet_usage", "%d pecas | Aproveitamento: %s%%", "%d piezas | Aprovechamiento: %s%%",
     "%d parts | Usage: %s%%", "Деталей: %d | Использование: %s%%"},
    {"entry_failure", "Falha no Plycado Pro: %s - %s", "Fallo en Plycado Pro: %s - %s",
     "Plycado Pro failed: %s - %s", "Сбой Plycado Pro: %s - %s"},
    {"entry_unexpected", "Falha inesperada no Plycado Pro.", "Fallo inesperado en Plycado Pro.",
     "Plycado Pro failed unexpectedly.", "Непредвиденный сбой Plycado Pro."},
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
    // Cut list and identical sheets grouped.
    {"cutlist_sheet_title", "Lista de corte: %s", "Lista de corte: %s", "Cut list: %s",
     "Список раскроя: %s"},
    {"cutlist_summary_title", "Lista de corte: todas as peças", "Lista de corte: todas las piezas",
     "Cut list: all parts", "Список раскроя: все детали"},
    {"cutlist_label", "Rótulo", "Etiqueta", "Label", "Метка"},
    {"cutlist_id", "Id da forma", "Id de forma", "Shape id", "Id фигуры"},
    {"cutlist_size", "Tamanho (%s)", "Tamaño (%s)", "Size (%s)", "Размер (%s)"},
    {"cutlist_rotation", "Rotação", "Rotación", "Rotation", "Поворот"},
    {"cutlist_mirrored", "Espelhada", "Reflejada", "Mirrored", "Зеркально"},
    {"cutlist_copies", "Cópias", "Copias", "Copies", "Копии"},
    {"cutlist_placed", "Encaixadas", "Colocadas", "Placed", "Размещено"},
    {"cutlist_sheets", "Chapas", "Planchas", "Sheets", "Листы"},
    {"cutlist_yes", "sim", "sí", "yes", "да"},
    {"cutlist_no", "não", "no", "no", "нет"},
    {"sheet_group", "Chapa %d (x%d)", "Plancha %d (x%d)", "Sheet %d (x%d)", "Лист %d (x%d)"},
    {"sheet_group_label", "Chapa %d (x%d) de %d (%s)", "Plancha %d (x%d) de %d (%s)",
     "Sheet %d (x%d) of %d (%s)", "Лист %d (x%d) из %d (%s)"},
    {"report_sheet_group", "Chapa %d (x%d) | Peças: %d | Aproveitamento: %.2f%% | Área: %.3f m²",
     "Plancha %d (x%d) | Piezas: %d | Aprovechamiento: %.2f%% | Área: %.3f m²",
     "Sheet %d (x%d) | Parts: %d | Usage: %.2f%% | Area: %.3f m²",
     "Лист %d (x%d) | Детали: %d | Использование: %.2f%% | Площадь: %.3f m²"},
    {"group_sheets", "Agrupar chapas iguais", "Agrupar planchas iguales", "Group identical sheets",
     "Объединять одинаковые листы"},
    // The window's copies and search.
    {"copies_per_part", "Cópias por peça:", "Copias por pieza:", "Copies of each part:",
     "Копий детали:"},
    {"copies_invalid", "Informe um número de cópias de 1 a 10000.",
     "Indique un número de copias de 1 a 10000.", "Enter a number of copies from 1 to 10000.",
     "Укажите число копий от 1 до 10000."},
    {"search_time", "Tempo de busca (s):", "Búsqueda (s):", "Search time (s):",
     "Время поиска (с):"},
    {"search_time_invalid", "Informe um tempo de busca de 1 a 86400 segundos.",
     "Indique un tiempo de búsqueda de 1 a 86400 segundos.",
     "Enter a search time from 1 to 86400 seconds.",
     "Укажите время поиска от 1 до 86400 секунд."},
    {"search_start", "Buscar", "Buscar", "Search", "Искать"},
    {"search_stop", "Parar", "Detener", "Stop", "Стоп"},
    {"search_hint",
     "Busca um encaixe melhor a partir do calculado, pelo tempo dado; Parar mantém o melhor "
     "encontrado.",
     "Busca un encaje mejor a partir del calculado, durante el tiempo dado; Detener conserva el "
     "mejor encontrado.",
     "Searches for a better layout from the calculated one, for the time given; Stop keeps the "
     "best found.",
     "Ищет лучшую раскладку, начиная с рассчитанной, в течение заданного времени; Стоп "
     "сохраняет лучшую найденную."},
    {"search_running", "Buscando: %.1f de %d s, %d rodada(s); %d chapa(s)",
     "Buscando: %.1f de %d s, %d ronda(s); %d chapa(s)",
     "Searching: %.1f of %d s, %d round(s); %d sheet(s)",
     "Поиск: %.1f из %d с, раундов: %d; листов: %d"},
    {"search_done", "Busca: %d rodada(s) em %.1f s; %d chapa(s), antes %d",
     "Búsqueda: %d ronda(s) en %.1f s; %d chapa(s), antes %d",
     "Search: %d round(s) in %.1f s; %d sheet(s), before %d",
     "Поиск: раундов %d за %.1f с; листов: %d, было %d"},
    {"search_stopped", "Busca parada: %d rodada(s) em %.1f s; %d chapa(s), antes %d",
     "Búsqueda detenida: %d ronda(s) en %.1f s; %d chapa(s), antes %d",
     "Search stopped: %d round(s) in %.1f s; %d sheet(s), before %d",
     "Поиск остановлен: раундов %d за %.1f с; листов: %d, было %d"},
    // plycado's own lines: the figures' extra lines, option and output checks, the readers'
    // refusals and info's listing.
    {"cli_not_placed", "Não encaixadas: %d de %d peças", "Sin colocar: %d de %d piezas",
     "Not placed: %d of %d parts", "Не размещено: %d из %d деталей"},
    {"cli_part_at", "peça em %s, %s mm", "pieza en %s, %s mm", "part at %s, %s mm",
     "деталь в точке %s, %s mm"},
    {"cli_part_copy", "%s (cópia %d)", "%s (copia %d)", "%s (copy %d)", "%s (копия %d)"},
    {"cli_skipped", "ignorada: %s", "omitida: %s", "skipped %s", "пропущена: %s"},
    {"cli_all_refused", "todas as formas selecionadas foram recusadas",
     "todas las formas seleccionadas fueron rechazadas", "every selected shape was refused",
     "все выбранные фигуры отклонены"},
    {"cli_nothing_to_export", "nada a exportar: nenhuma peça cabe numa chapa",
     "nada que exportar: ninguna pieza cabe en una plancha",
     "nothing to export: no part fits on a sheet",
     "нечего экспортировать: ни одна деталь не помещается на лист"},
    {"cli_nothing_to_apply", "nada a aplicar: nenhuma peça cabe numa chapa",
     "nada que aplicar: ninguna pieza cabe en una plancha",
     "nothing to apply: no part fits on a sheet",
     "нечего применять: ни одна деталь не помещается на лист"},
    {"cli_optimizing",
     "Otimizando: %.1f s, %d rodadas; melhor %d de %d peças, %d chapa(s), última chapa %.1f %s "
     "(primeiro encaixe %.1f %s)",
     "Optimizando: %.1f s, %d rondas; mejor %d de %d piezas, %d plancha(s), última plancha "
     "%.1f %s (primer anidado %.1f %s)",
     "Optimizing: %.1f s, %d rounds; best %d of %d parts, %d sheet(s), last sheet %.1f %s "
     "(first layout %.1f %s)",
     "Оптимизация: %.1f s, раундов: %d; лучшее %d из %d деталей, листов: %d, последний лист "
     "%.1f %s (первая раскладка %.1f %s)"},
    {"cli_optimization",
     "Otimização: %d rodadas, %d encaixes em %.1f s%s; última chapa %.1f %s, primeiro encaixe "
     "%.1f %s",
     "Optimización: %d rondas, %d anidados en %.1f s%s; última plancha %.1f %s, primer anidado "
     "%.1f %s",
     "Optimization: %d rounds, %d layouts in %.1f s%s; last sheet %.1f %s, first layout %.1f %s",
     "Оптимизация: раундов %d, раскладок %d за %.1f s%s; последний лист %.1f %s, первая "
     "раскладка %.1f %s"},
    {"cli_stopped", " (interrompida)", " (detenida)", " (stopped)", " (остановлена)"},
    {"cli_optimize_seconds",
     "--optimize deve ser um número de segundos acima de 0 e no máximo 86400, não '%s'",
     "--optimize debe ser un número de segundos mayor que 0 y como máximo 86400, no '%s'",
     "--optimize must be a number of seconds above 0 and at most 86400, not '%s'",
     "--optimize должно быть числом секунд больше 0 и не больше 86400, а не '%s'"},
    {"cli_seed", "--seed deve ser um número inteiro de 0 a 18446744073709551615, não '%s'",
     "--seed debe ser un número entero de 0 a 18446744073709551615, no '%s'",
     "--seed must be a whole number from 0 to 18446744073709551615, not '%s'",
     "--seed должно быть целым числом от 0 до 18446744073709551615, а не '%s'"},
    {"cli_copies_count", "--copies pede um número inteiro de 1 a 10000, não '%s'",
     "--copies necesita un número entero de 1 a 10000, no '%s'",
     "--copies needs a whole number from 1 to 10000, not '%s'",
     "--copies требует целое число от 1 до 10000, а не '%s'"},
    {"cli_copies_form", "--copies espera N ou ID=N,ID=N, não '%s'",
     "--copies espera N o ID=N,ID=N, no '%s'", "--copies wants N or ID=N,ID=N, not '%s'",
     "--copies ожидает N или ID=N,ID=N, а не '%s'"},
    {"cli_copies_twice", "--copies cita '%s' duas vezes", "--copies nombra '%s' dos veces",
     "--copies names '%s' twice", "--copies называет '%s' дважды"},
    {"cli_preset", "--preset deve ser de 1 a 5, não '%s'", "--preset debe ser de 1 a 5, no '%s'",
     "--preset must be 1 to 5, not '%s'", "--preset должно быть от 1 до 5, а не '%s'"},
    {"cli_sheet_and_preset", "--sheet e --preset excluem um ao outro",
     "--sheet y --preset se excluyen", "--sheet and --preset exclude each other",
     "--sheet и --preset исключают друг друга"},
    {"cli_seed_needs_optimize", "--seed exige --optimize ou --rounds",
     "--seed requiere --optimize o --rounds", "--seed needs --optimize or --rounds",
     "--seed требует --optimize или --rounds"},
    {"cli_not_a_number", "%s: '%s' não é um número", "%s: '%s' no es un número",
     "%s: '%s' is not a number", "%s: '%s' — не число"},
    {"cli_sheet_width", "--sheet (largura)", "--sheet (ancho)", "--sheet width",
     "--sheet (ширина)"},
    {"cli_sheet_height", "--sheet (altura)", "--sheet (alto)", "--sheet height",
     "--sheet (высота)"},
    {"cli_sheet_form", "--sheet deve ser LARGURAxALTURA, não '%s'",
     "--sheet debe ser ANCHOxALTO, no '%s'", "--sheet must be WIDTHxHEIGHT, not '%s'",
     "--sheet должно быть ШИРИНАxВЫСОТА, а не '%s'"},
    {"cli_close_gaps", "--close-gaps deve ser 0 ou mais milímetros, não '%s'",
     "--close-gaps debe ser 0 o más milímetros, no '%s'",
     "--close-gaps must be 0 or more millimetres, not '%s'",
     "--close-gaps должно быть 0 или больше миллиметров, а не '%s'"},
    {"cli_px_per_inch", "--px-per-inch deve ser um número de 1 a 10000, não '%s'",
     "--px-per-inch debe ser un número de 1 a 10000, no '%s'",
     "--px-per-inch must be a number from 1 to 10000, not '%s'",
     "--px-per-inch должно быть числом от 1 до 10000, а не '%s'"},
    {"cli_needs_file_name", "%s precisa de um nome de arquivo", "%s necesita un nombre de archivo",
     "%s needs a file name", "%s требует имени файла"},
    {"cli_needs_value", "%s precisa de um valor", "%s necesita un valor", "%s needs a value",
     "%s требует значения"},
    {"cli_unknown_option", "opção desconhecida '%s'", "opción desconocida '%s'",
     "unknown option '%s'", "неизвестный параметр '%s'"},
    {"cli_one_drawing", "um desenho de cada vez", "un dibujo cada vez", "one drawing at a time",
     "только один чертёж за раз"},
    {"cli_takes_no_value", "%s não aceita valor, não '%s'", "%s no admite valor, no '%s'",
     "%s takes no value, not '%s'", "%s не принимает значения, а не '%s'"},
    {"cli_one_of", "%s deve ser um de %s, não '%s'", "%s debe ser uno de %s, no '%s'",
     "%s must be one of %s, not '%s'", "%s должно быть одним из %s, а не '%s'"},
    {"cli_whole_number", "%s deve ser um número inteiro de %s a %s, não '%s'",
     "%s debe ser un número entero de %s a %s, no '%s'",
     "%s must be a whole number from %s to %s, not '%s'",
     "%s должно быть целым числом от %s до %s, а не '%s'"},
    {"cli_one_output", "uma saída de cada vez", "una salida cada vez", "one output at a time",
     "только один выходной файл за раз"},
    {"cli_output_name", "-o precisa de um nome de arquivo", "-o necesita un nombre de archivo",
     "-o needs a file name", "-o требует имени файла"},
    {"cli_missing_drawing", "falta DRAWING.svg", "falta DRAWING.svg", "missing DRAWING.svg",
     "не указан DRAWING.svg"},
    {"cli_missing_output", "falta -o OUT.svg", "falta -o OUT.svg", "missing -o OUT.svg",
     "не указан -o OUT.svg"},
    {"cli_empty_id", "um id vazio na lista de formas a selecionar",
     "un id vacío en la lista de formas que seleccionar",
     "an empty id in the list of shapes to select", "пустой id в списке выбираемых фигур"},
    {"cli_id_twice", "o id '%s' aparece duas vezes na lista", "el id '%s' figura dos veces",
     "the id '%s' is listed twice", "id '%s' указан дважды"},
    {"cli_no_part_named", "nenhuma peça com o nome '%s'", "ninguna pieza se llama '%s'",
     "no part named '%s'", "нет детали с именем '%s'"},
    {"cli_no_shape_id", "%s: nenhuma forma com o id '%s'", "%s: ninguna forma con el id '%s'",
     "%s: no shape with id '%s'", "%s: нет фигуры с id '%s'"},
    {"cli_unknown_command", "comando desconhecido '%s'", "comando desconocido '%s'",
     "unknown command '%s'", "неизвестная команда '%s'"},
    {"cli_no_command", "nenhum comando informado", "no se indicó ningún comando",
     "no command given", "команда не указана"},
    {"cli_see_help", " (veja plycado --help)", " (vea plycado --help)", " (see plycado --help)",
     " (см. plycado --help)"},
    {"cli_left_out_shape", "%d forma deixada de fora: %s", "%d forma omitida: %s",
     "%d shape left out: %s", "Пропущена %d фигура: %s"},
    {"cli_left_out_shapes", "%d formas deixadas de fora: %s", "%d formas omitidas: %s",
     "%d shapes left out: %s", "Пропущено фигур: %d: %s"},
    {"cli_hidden", "oculta", "oculta", "hidden", "скрыта"},
    {"cli_locked", "bloqueada", "bloqueada", "locked", "заблокирована"},
    {"cli_shows_nothing", "não mostra nada", "no muestra nada", "shows nothing",
     "ничего не отображает"},
    {"cli_left_out_entity", "%d entidade %s deixada de fora: sem contorno a cortar",
     "%d entidad %s omitida: sin contorno que cortar",
     "%d %s entity left out: no outline to cut",
     "Пропущен %d объект %s: нет контура для резки"},
    {"cli_left_out_entities", "%d entidades %s deixadas de fora: sem contorno a cortar",
     "%d entidades %s omitidas: sin contorno que cortar",
     "%d %s entities left out: no outline to cut",
     "Пропущено объектов: %d %s: нет контура для резки"},
    {"cli_no_shapes", "o desenho não tem formas", "el dibujo no tiene formas",
     "the drawing holds no shapes", "в чертеже нет фигур"},
    {"cli_older_sheet",
     "%d arquivo de chapa de uma exportação anterior continua na pasta (gravados agora: %d):",
     "%d archivo de plancha de una exportación anterior sigue en la carpeta (escritos ahora: "
     "%d):",
     "%d sheet file of an earlier export remains beside the %d written:",
     "%d файл листа от прежнего экспорта остаётся рядом с записанными (%d):"},
    {"cli_older_sheets",
     "%d arquivos de chapa de uma exportação anterior continuam na pasta (gravados agora: %d):",
     "%d archivos de plancha de una exportación anterior siguen en la carpeta (escritos ahora: "
     "%d):",
     "%d sheet files of an earlier export remain beside the %d written:",
     "Файлов листов от прежнего экспорта: %d; они остаются рядом с записанными (%d):"},
    // Output files that cannot be written.
    {"cli_same_file", "duas saídas citam o mesmo arquivo '%s'",
     "dos salidas nombran el mismo archivo '%s'", "two outputs name the same file '%s'",
     "два выходных параметра называют один файл '%s'"},
    {"cli_unreadable_output", "não é possível gravar '%s': ele não pode ser lido",
     "no se puede escribir '%s': no se puede leer", "cannot write '%s': it cannot be read",
     "невозможно записать '%s': его нельзя прочитать"},
    {"cli_folder_missing", "não é possível gravar '%s': a pasta '%s' não existe",
     "no se puede escribir '%s': la carpeta '%s' no existe",
     "cannot write '%s': the folder '%s' does not exist",
     "невозможно записать '%s': папка '%s' не существует"},
    {"cli_folder_unwritable",
     "não é possível gravar '%s': nenhum arquivo pode ser criado na pasta '%s' (%s)",
     "no se puede escribir '%s': no se puede crear ningún archivo en la carpeta '%s' (%s)",
     "cannot write '%s': no file can be created in the folder '%s' (%s)",
     "невозможно записать '%s': в папке '%s' нельзя создать файл (%s)"},
    {"cli_not_regular", "não é possível gravar '%s': é %s, não um arquivo comum",
     "no se puede escribir '%s': es %s, no un archivo normal",
     "cannot write '%s': it is %s, not a regular file",
     "невозможно записать '%s': это %s, а не обычный файл"},
    {"cli_kind_folder", "uma pasta", "una carpeta", "a folder", "папка"},
    {"cli_kind_device", "um dispositivo", "un dispositivo", "a device", "устройство"},
    {"cli_kind_fifo", "um FIFO", "un FIFO", "a FIFO", "FIFO"},
    {"cli_kind_socket", "um socket", "un socket", "a socket", "сокет"},
    {"cli_kind_other", "outro tipo de arquivo", "otro tipo de archivo", "not a regular file",
     "файл другого вида"},
    {"cli_read_only", "não é possível gravar '%s': o arquivo é somente leitura",
     "no se puede escribir '%s': el archivo es de solo lectura",
     "cannot write '%s': the file is read-only",
     "невозможно записать '%s': файл только для чтения"},
    {"cli_input_drawing",
     "não é possível gravar '%s': é o desenho de entrada '%s', que só --apply pode sobrescrever",
     "no se puede escribir '%s': es el dibujo de entrada '%s', que solo --apply puede "
     "sobrescribir",
     "cannot write '%s': it is the input drawing '%s', which only --apply may write over",
     "невозможно записать '%s': это входной чертёж '%s', перезаписать его может только "
     "--apply"},
    {"cli_is_folder", "%s: é uma pasta", "%s: es una carpeta", "%s: is a folder",
     "%s: это папка"},
    {"cli_no_such_folder", "%s: a pasta %s não existe", "%s: la carpeta %s no existe",
     "%s: the folder %s does not exist", "%s: папка %s не существует"},
    {"file_not_found", "arquivo não encontrado", "archivo no encontrado", "file not found",
     "файл не найден"},
    {"file_is_input", "%s: não será gravado por cima do desenho de onde foi lido",
     "%s: no se escribe sobre el dibujo del que se leyó",
     "%s: will not write over the drawing it was read from",
     "%s: запись поверх чертежа, из которого он прочитан, не выполняется"},
    // The window and the Smart Divider run from the command line.
    {"cli_no_display_window",
     "nenhuma tela para a janela (defina DISPLAY ou WAYLAND_DISPLAY, ou QT_QPA_PLATFORM)",
     "no hay pantalla para la ventana (defina DISPLAY o WAYLAND_DISPLAY, o QT_QPA_PLATFORM)",
     "no display for the window (set DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM)",
     "нет экрана для окна (задайте DISPLAY или WAYLAND_DISPLAY, или QT_QPA_PLATFORM)"},
    {"cli_no_display_divider",
     "nenhuma tela para as caixas do Smart Divider (defina DISPLAY ou WAYLAND_DISPLAY, ou "
     "QT_QPA_PLATFORM)",
     "no hay pantalla para los cuadros del Smart Divider (defina DISPLAY o WAYLAND_DISPLAY, o "
     "QT_QPA_PLATFORM)",
     "no display for the Smart Divider's boxes (set DISPLAY or WAYLAND_DISPLAY, or "
     "QT_QPA_PLATFORM)",
     "нет экрана для окон Smart Divider (задайте DISPLAY или WAYLAND_DISPLAY, или "
     "QT_QPA_PLATFORM)"},
    {"cli_divider_nothing", "o Smart Divider não mudou nada; %s não foi gravado",
     "el Smart Divider no cambió nada; %s no se escribió",
     "the Smart Divider changed nothing; %s not written",
     "Smart Divider ничего не изменил; %s не записан"},
    {"cli_divided_saved", "Desenho dividido salvo em %s", "Dibujo dividido guardado en %s",
     "Saved the divided drawing to %s", "Разделённый чертёж сохранён в %s"},
    // plycado info's listing.
    {"cli_info_drawing", "Desenho: %s", "Dibujo: %s", "Drawing: %s", "Чертёж: %s"},
    {"cli_info_unit",
     "Unidade do documento: %s (%d); medidas em %s, y para cima a partir do canto inferior "
     "esquerdo da página; %d forma(s)",
     "Unidad del documento: %s (%d); medidas en %s, y hacia arriba desde la esquina inferior "
     "izquierda de la página; %d forma(s)",
     "Document unit: %s (%d); lengths in %s, y up from the page's lower-left corner; %d "
     "shape(s)",
     "Единица документа: %s (%d); размеры в %s, y вверх от левого нижнего угла страницы; "
     "фигур: %d"},
    {"cli_unit_millimetre", "milímetro", "milímetro", "millimetre", "миллиметр"},
    {"cli_unit_centimetre", "centímetro", "centímetro", "centimetre", "сантиметр"},
    {"cli_unit_metre", "metro", "metro", "metre", "метр"},
    {"cli_unit_inch", "polegada", "pulgada", "inch", "дюйм"},
    {"cli_info_columns",
     "id|tipo|natureza|esquerda|topo|largura|altura|preenchimento|contorno|subcontornos",
     "id|tipo|clase|izquierda|arriba|ancho|alto|relleno|contorno|subcontornos",
     "id|type|kind|left|top|width|height|fill|outline|subpaths",
     "id|тип|вид|слева|сверху|ширина|высота|заливка|контур|подконтуры"},
    // Refusals of a DXF drawing (after "FILE:" or "FILE:LINE: ").
    {"dxf_binary", "%s: arquivo DXF binário; salve o desenho como DXF de texto (ASCII)",
     "%s: archivo DXF binario; guarde el dibujo como DXF de texto (ASCII)",
     "%s: a binary DXF file; save the drawing as a text (ASCII) DXF",
     "%s: двоичный файл DXF; сохраните чертёж как текстовый DXF (ASCII)"},
    {"dxf_binary_data", "%s: não é um arquivo DXF de texto (contém dados binários)",
     "%s: no es un archivo DXF de texto (contiene datos binarios)",
     "%s: not a text DXF file (it holds binary data)",
     "%s: не текстовый файл DXF (содержит двоичные данные)"},
    {"dxf_no_group_code", "não é um arquivo DXF ('%s' não é um código de grupo)",
     "no es un archivo DXF ('%s' no es un código de grupo)",
     "not a DXF file ('%s' is no group code)", "не файл DXF ('%s' — не код группы)"},
    {"dxf_ends_in_group", "o arquivo termina no meio de um grupo (cortado?)",
     "el archivo termina dentro de un grupo (¿cortado?)",
     "the file ends inside a group (cut short?)", "файл обрывается внутри группы (обрезан?)"},
    {"dxf_long_line", "uma linha de %s caracteres (são lidos no máximo %s)",
     "una línea de %s caracteres (se leen como máximo %s)",
     "a line of %s characters (at most %s are read)",
     "строка из %s символов (читается не больше %s)"},
    {"dxf_not_finite", "'%s' não é um número finito", "'%s' no es un número finito",
     "'%s' is not a finite number", "'%s' — не конечное число"},
    {"dxf_coordinate_range",
     "'%s' está fora do intervalo do código de grupo %s (no máximo 1e150)",
     "'%s' está fuera del rango del código de grupo %s (como máximo 1e150)",
     "'%s' is out of range for group code %s (at most 1e150)",
     "'%s' вне диапазона кода группы %s (не больше 1e150)"},
    {"dxf_number_range", "'%s' está fora do intervalo do código de grupo %s",
     "'%s' está fuera del rango del código de grupo %s",
     "'%s' is out of range for group code %s", "'%s' вне диапазона кода группы %s"},
    {"dxf_no_section", "%s: não é um arquivo DXF (sem SECTION)",
     "%s: no es un archivo DXF (sin SECTION)", "%s: not a DXF file (no SECTION)",
     "%s: не файл DXF (нет SECTION)"},
    {"dxf_no_eof", "o arquivo termina antes da marca EOF (cortado?)",
     "el archivo termina antes de su marca EOF (¿cortado?)",
     "the file ends before its EOF marker (cut short?)",
     "файл заканчивается до метки EOF (обрезан?)"},
    {"dxf_too_many_entities", "%s: mais de 500.000 entidades depois de inseridos os blocos",
     "%s: más de 500.000 entidades una vez insertados sus bloques",
     "%s: more than 500,000 entities once its blocks are inserted",
     "%s: больше 500 000 объектов после вставки блоков"},
    {"dxf_too_many_segments",
     "%s: mais de 2.000.000 segmentos de contorno depois de inseridos os blocos",
     "%s: más de 2.000.000 segmentos de contorno una vez insertados sus bloques",
     "%s: more than 2,000,000 outline segments once its blocks are inserted",
     "%s: больше 2 000 000 сегментов контура после вставки блоков"},
    {"dxf_block_itself", "%s: o bloco '%s' insere a si mesmo",
     "%s: el bloque '%s' se inserta a sí mismo", "%s: the block '%s' inserts itself",
     "%s: блок '%s' вставляет сам себя"},
    {"dxf_placed_range",
     "%s: as coordenadas de '%s' passam de 1e150 depois de posicionadas e escaladas",
     "%s: las coordenadas de '%s' superan 1e150 una vez colocadas y escaladas",
     "%s: the coordinates of '%s' pass 1e150 once placed and scaled",
     "%s: координаты '%s' превышают 1e150 после размещения и масштабирования"},
    {"dxf_unreadable", "%s: arquivo DXF ilegível", "%s: archivo DXF ilegible",
     "%s: not a readable DXF file", "%s: нечитаемый файл DXF"},
    // Refusals of an SVG drawing (after "FILE:LINE: ").
    {"svg_entity_loop", "a entidade %s refere-se a si mesma ou se aninha demais",
     "la entidad %s se refiere a sí misma o se anida demasiado",
     "the entity %s refers to itself or nests too deeply",
     "сущность %s ссылается на себя или вложена слишком глубоко"},
    {"svg_entity_growth", "as entidades do documento se expandem além de %s MiB",
     "las entidades del documento se expanden más allá de %s MiB",
     "the document's entities expand beyond %s MiB",
     "сущности документа разрастаются больше %s MiB"},
    {"svg_not_xml", "não é um arquivo XML (%s)", "no es un archivo XML (%s)",
     "not an XML file (%s)", "не файл XML (%s)"},
    {"svg_bad_utf8", "não é um arquivo XML (UTF-8 inválido)",
     "no es un archivo XML (UTF-8 no válido)", "not an XML file (invalid UTF-8)",
     "не файл XML (недопустимый UTF-8)"},
    {"svg_text_outside", "não é um arquivo XML (texto fora do elemento raiz)",
     "no es un archivo XML (texto fuera del elemento raíz)",
     "not an XML file (text outside the root element)",
     "не файл XML (текст вне корневого элемента)"},
    {"svg_second_root", "não é um arquivo XML (um segundo elemento raiz)",
     "no es un archivo XML (un segundo elemento raíz)",
     "not an XML file (a second root element)", "не файл XML (второй корневой элемент)"},
    {"svg_not_svg", "não é um arquivo SVG (o elemento raiz não é <svg>)",
     "no es un archivo SVG (el elemento raíz no es <svg>)",
     "not an SVG file (the root element is not <svg>)",
     "не файл SVG (корневой элемент — не <svg>)"},
    {"svg_nesting", "elementos aninhados em mais de %s níveis",
     "elementos anidados en más de %s niveles", "elements nested more than %s levels deep",
     "элементы вложены глубже %s уровней"},
    {"svg_attribute_not_finite", "número não finito no atributo %s de <%s>",
     "número no finito en el atributo %s de <%s>",
     "not a finite number in attribute %s of <%s>",
     "не конечное число в атрибуте %s элемента <%s>"},
    {"svg_root_size", "o atributo %s de <svg>, '%s', %s", "el atributo %s de <svg>, '%s', %s",
     "the %s of <svg>, '%s', %s", "атрибут %s элемента <svg>, '%s', %s"},
    {"svg_unknown_unit", "não é um comprimento numa unidade conhecida",
     "no es una longitud en una unidad conocida", "is not a length in a known unit",
     "не длина в известных единицах"},
    {"svg_not_positive", "não é um comprimento positivo", "no es una longitud positiva",
     "is not a positive length", "не положительная длина"},
    {"svg_not_length", "%s: o atributo %s '%s' não é um comprimento",
     "%s: el atributo %s '%s' no es una longitud", "%s: the attribute %s '%s' is not a length",
     "%s: атрибут %s '%s' — не длина"},
    {"svg_geometry_not_finite", "%s: a geometria da forma não é finita.",
     "%s: la geometría de la forma no es finita.", "%s: the shape's geometry is not finite.",
     "%s: геометрия фигуры не конечна."},
    // Limits of what a drawing may show.
    {"svg_clone_limit",
     "%s: os clones (<use>) mostram mais de %s elementos, o máximo que um desenho pode mostrar "
     "por clones",
     "%s: los clones (<use>) muestran más de %s elementos, el máximo que un dibujo puede mostrar "
     "con clones",
     "%s: the clones (<use>) show more than %s elements, the most a drawing may show through "
     "clones",
     "%s: клоны (<use>) показывают больше %s элементов, больше, чем рисунок может показать "
     "через клоны"},
    {"svg_text_limit",
     "%s: %s: mais de %s caracteres num texto, o máximo que um texto pode ter",
     "%s: %s: más de %s caracteres en un texto, el máximo que un texto puede tener",
     "%s: %s: more than %s characters in one text, the most a text may hold",
     "%s: %s: больше %s символов в одном тексте, больше, чем может быть в тексте"},
    // Part labels.
    {"part_labels", "Etiquetar as peças (prévia, arquivos, PDF)",
     "Etiquetar las piezas (vista, archivos, PDF)", "Label the parts (preview, files, report)",
     "Подписать детали (вид, файлы, отчёт)"},
    // Common-line cutting.
    {"common_lines_saved", "Linhas comuns: %d, economizando %.1f %s de corte",
     "Líneas comunes: %d, ahorrando %.1f %s de corte", "Common lines: %d, saving %.1f %s of cut",
     "Общие линии: %d, экономия реза %.1f %s"},
    {"cli_kerf_needs_common_lines", "--kerf precisa de --common-lines",
     "--kerf necesita --common-lines", "--kerf needs --common-lines",
     "--kerf требует --common-lines"},
    {"cli_kerf_width", "--kerf deve ser maior que 0 milímetros, não '%s'",
     "--kerf debe ser mayor que 0 milímetros, no '%s'",
     "--kerf must be more than 0 millimetres, not '%s'",
     "--kerf должен быть больше 0 миллиметров, а не '%s'"},
    // Rules per part (plycado nest --rule, --rules) and the window's list of parts.
    {"cli_rule_bad", "--rule '%s': %s", "--rule '%s': %s", "--rule '%s': %s", "--rule '%s': %s"},
    {"cli_rules_line", "%s, linha %d: %s", "%s, línea %d: %s", "%s, line %d: %s",
     "%s, строка %d: %s"},
    {"cli_rules_unreadable", "não é possível ler o arquivo de regras %s",
     "no se puede leer el archivo de reglas %s", "cannot read the rules file %s",
     "невозможно прочитать файл правил %s"},
    {"cli_rule_selects_nothing", "a regra '%s' não seleciona nenhuma peça",
     "la regla '%s' no selecciona ninguna pieza", "the rule '%s' selects no part",
     "правило '%s' не выбирает ни одной детали"},
    {"rule_form", "uma regra é SELETOR:AJUSTE,... (NOME, id=NOME, color=#RRGGBB ou layer=NOME)",
     "una regla es SELECTOR:AJUSTE,... (NOMBRE, id=NOMBRE, color=#RRGGBB o layer=NOMBRE)",
     "a rule is SELECTOR:SETTING,... (NAME, id=NAME, color=#RRGGBB or layer=NAME)",
     "правило имеет вид ВЫБОР:НАСТРОЙКА,... (ИМЯ, id=ИМЯ, color=#RRGGBB или layer=ИМЯ)"},
    {"rule_selector", "seletor desconhecido '%s' (NOME, id=NOME, color=#RRGGBB ou layer=NOME)",
     "selector desconocido '%s' (NOMBRE, id=NOMBRE, color=#RRGGBB o layer=NOMBRE)",
     "unknown selector '%s' (NAME, id=NAME, color=#RRGGBB or layer=NAME)",
     "неизвестный выбор '%s' (ИМЯ, id=ИМЯ, color=#RRGGBB или layer=ИМЯ)"},
    {"rule_colour", "'%s' não é uma cor #RRGGBB", "'%s' no es un color #RRGGBB",
     "'%s' is not a colour #RRGGBB", "'%s' не является цветом #RRGGBB"},
    {"rule_setting",
     "ajuste desconhecido '%s' (10, 30, 45, 90, 0, auto, 180, mirror, no-mirror, priority=N, "
     "filler, copies=N)",
     "ajuste desconocido '%s' (10, 30, 45, 90, 0, auto, 180, mirror, no-mirror, priority=N, "
     "filler, copies=N)",
     "unknown setting '%s' (10, 30, 45, 90, 0, auto, 180, mirror, no-mirror, priority=N, "
     "filler, copies=N)",
     "неизвестная настройка '%s' (10, 30, 45, 90, 0, auto, 180, mirror, no-mirror, priority=N, "
     "filler, copies=N)"},
    {"rule_priority", "priority=N espera um número inteiro de -1000 a 1000, não '%s'",
     "priority=N espera un número entero de -1000 a 1000, no '%s'",
     "priority=N takes a whole number from -1000 to 1000, not '%s'",
     "priority=N ожидает целое число от -1000 до 1000, а не '%s'"},
    {"rule_copies", "copies=N espera um número inteiro de 1 a 10000, não '%s'",
     "copies=N espera un número entero de 1 a 10000, no '%s'",
     "copies=N takes a whole number from 1 to 10000, not '%s'",
     "copies=N ожидает целое число от 1 до 10000, а не '%s'"},
    {"parts_list", "Peças", "Piezas", "Parts", "Детали"},
    {"parts_part", "Peça", "Pieza", "Part", "Деталь"},
    {"parts_rotation", "Rotação", "Rotación", "Rotation", "Поворот"},
    {"parts_copies", "Cópias", "Copias", "Copies", "Копии"},
    {"parts_as_above", "como acima", "como arriba", "as above", "как выше"},
    // Parts placed by hand that keep their place (--fixed).
    {"cli_fixed_by_color", "--fixed não combina com --by-color",
     "--fixed no se combina con --by-color", "--fixed cannot be combined with --by-color",
     "--fixed нельзя сочетать с --by-color"},
    {"cli_fixed_not_a_part", "%s: nenhuma peça selecionada tem o id '%s' (--fixed)",
     "%s: ninguna pieza seleccionada tiene el id '%s' (--fixed)",
     "%s: no selected part has the id '%s' (--fixed)",
     "%s: ни у одной выбранной детали нет id '%s' (--fixed)"},
    {"cli_fixed_off_sheet",
     "%s: a peça fixa '%s' não fica dentro da margem da chapa (o canto inferior esquerdo da "
     "chapa é o da página)",
     "%s: la pieza fija '%s' no queda dentro del margen de la chapa (la esquina inferior "
     "izquierda de la chapa es la de la página)",
     "%s: the fixed part '%s' does not lie inside the sheet's margin (the sheet's lower-left "
     "corner is the page's)",
     "%s: закреплённая деталь '%s' не лежит внутри поля листа (нижний левый угол листа — угол "
     "страницы)"},
    {"cli_fixed_too_near", "%s: a peça fixa '%s' fica mais perto que o espaçamento da peça fixa '%s'",
     "%s: la pieza fija '%s' queda más cerca que la separación de la pieza fija '%s'",
     "%s: the fixed part '%s' is nearer than the spacing to the fixed part '%s'",
     "%s: закреплённая деталь '%s' ближе интервала к закреплённой детали '%s'"},
    {"cli_fixed_rider",
     "%s: a forma '%s' viaja com a peça '%s', dentro dela (--fixed): fixe essa peça, ou use "
     "--no-keep-inner",
     "%s: la forma '%s' viaja con la pieza '%s', dentro de ella (--fixed): fije esa pieza, o use "
     "--no-keep-inner",
     "%s: the shape '%s' travels with the part '%s', inside it (--fixed): fix that part, or use "
     "--no-keep-inner",
     "%s: фигура '%s' едет с деталью '%s', внутри неё (--fixed): закрепите эту деталь или "
     "используйте --no-keep-inner"},
    // Options a stock of several sizes does not take.
    {"cli_stock_excludes", "--stock não combina com %s", "--stock no se combina con %s",
     "--stock cannot be combined with %s", "--stock нельзя сочетать с %s"},
    // Shaped sheets and leftovers.
    {"cli_sheet_shape_none", "%s: nenhum contorno fechado para ser a chapa",
     "%s: ningún contorno cerrado que sirva de chapa", "%s: no closed outline to be the sheet",
     "%s: нет замкнутого контура для листа"},
    {"cli_sheet_shape_several",
     "%s: %d contornos separados; a chapa deve ser um só (ponha os defeitos numa camada "
     "chamada defects)",
     "%s: %d contornos separados; la chapa debe ser uno solo (ponga los defectos en una capa "
     "llamada defects)",
     "%s: %d separate outlines; the sheet must be one (put defects on a layer named defects)",
     "%s: %d отдельных контуров; лист должен быть одним (дефекты поместите на слой defects)"},
    {"cli_sheet_shape_large", "%s: o contorno da chapa mede %s x %s mm, mais que os 10000 mm "
     "que uma chapa pode ter",
     "%s: el contorno de la chapa mide %s x %s mm, más que los 10000 mm que puede tener una chapa",
     "%s: the sheet outline is %s x %s mm, larger than the 10000 mm a sheet may be",
     "%s: контур листа %s x %s мм, больше допустимых для листа 10000 мм"},
    {"cli_sheet_shape_and_sheet", "--sheet-shape não combina com --sheet nem --preset",
     "--sheet-shape no se combina con --sheet ni --preset",
     "--sheet-shape cannot be given with --sheet or --preset",
     "--sheet-shape нельзя указывать вместе с --sheet или --preset"},
    {"cli_leftover_extension", "%s: a sobra é gravada como .svg ou .dxf",
     "%s: el sobrante se escribe como .svg o .dxf", "%s: the leftover is written as .svg or .dxf",
     "%s: остаток записывается как .svg или .dxf"},
    {"cli_leftover", "Sobra: %s, %s %s²", "Sobrante: %s, %s %s²", "Leftover: %s, %s %s²",
     "Остаток: %s, %s %s²"},
    {"cli_leftover_none", "Sobra: nada aproveitável resta na última chapa; nenhum arquivo gravado",
     "Sobrante: no queda nada aprovechable en la última chapa; ningún archivo escrito",
     "Leftover: nothing of use remains on the last sheet; no file written",
     "Остаток: на последнем листе не осталось ничего пригодного; файл не записан"},
    {"report_leftover", "Sobra da última chapa: %s (%s %s²)",
     "Sobrante de la última chapa: %s (%s %s²)", "Leftover of the last sheet: %s (%s %s²)",
     "Остаток последнего листа: %s (%s %s²)"},
    {"report_sheet_shape", "Chapa com contorno de %s; área útil %s %s²",
     "Chapa con contorno de %s; área útil %s %s²", "Sheet outline from %s; sheet area %s %s²",
     "Контур листа из %s; площадь листа %s %s²"},
};

// The fixed texts errors are raised with, in their Portuguese wording, which the log keeps.
// Where a message reaches the user it is found here by that wording (placeholders standing
// for any value) and shown in the current language; a more particular text comes before a
// more general one that would match it too.
constexpr BuiltInWords kMessageWords[] = {
    {"shape_error_named", "Peça %d (%s): %s", "Pieza %d (%s): %s", "Part %d (%s): %s",
     "Деталь %d (%s): %s"},
    {"shape_error", "Peça %d: %s", "Pieza %d: %s", "Part %d: %s", "Деталь %d: %s"},
    {"refused_rectangle",
     "Não foi possível ler o contorno real de um objeto (tipo 1): %s. Converta esse objeto em "
     "curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
     "No se pudo leer el contorno real de un rectángulo: %s. Conviértalo en curvas cerradas y "
     "vuelva a calcular; no se usa ninguna caja en su lugar.",
     "Cannot read the real outline of a rectangle: %s. Convert it to closed curves and "
     "calculate again; no bounding box is used in its place.",
     "Не удалось прочитать реальный контур прямоугольника: %s. Преобразуйте его в замкнутые "
     "кривые и пересчитайте; рамка вместо него не используется."},
    {"refused_ellipse",
     "Não foi possível ler o contorno real de um objeto (tipo 2): %s. Converta esse objeto em "
     "curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
     "No se pudo leer el contorno real de una elipse: %s. Conviértala en curvas cerradas y "
     "vuelva a calcular; no se usa ninguna caja en su lugar.",
     "Cannot read the real outline of an ellipse: %s. Convert it to closed curves and "
     "calculate again; no bounding box is used in its place.",
     "Не удалось прочитать реальный контур эллипса: %s. Преобразуйте его в замкнутые "
     "кривые и пересчитайте; рамка вместо него не используется."},
    {"refused_curve",
     "Não foi possível ler o contorno real de um objeto (tipo 3): %s. Converta esse objeto em "
     "curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
     "No se pudo leer el contorno real de una curva: %s. Conviértala en curvas cerradas y "
     "vuelva a calcular; no se usa ninguna caja en su lugar.",
     "Cannot read the real outline of a curve: %s. Convert it to closed curves and "
     "calculate again; no bounding box is used in its place.",
     "Не удалось прочитать реальный контур кривой: %s. Преобразуйте её в замкнутые "
     "кривые и пересчитайте; рамка вместо неё не используется."},
    {"refused_polygon",
     "Não foi possível ler o contorno real de um objeto (tipo 4): %s. Converta esse objeto em "
     "curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
     "No se pudo leer el contorno real de un polígono: %s. Conviértalo en curvas cerradas y "
     "vuelva a calcular; no se usa ninguna caja en su lugar.",
     "Cannot read the real outline of a polygon: %s. Convert it to closed curves and "
     "calculate again; no bounding box is used in its place.",
     "Не удалось прочитать реальный контур многоугольника: %s. Преобразуйте его в замкнутые "
     "кривые и пересчитайте; рамка вместо него не используется."},
    {"refused_image",
     "Não foi possível ler o contorno real de um objeto (tipo 5): %s. Converta esse objeto em "
     "curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
     "No se pudo leer el contorno real de una imagen: %s. Conviértala en curvas cerradas y "
     "vuelva a calcular; no se usa ninguna caja en su lugar.",
     "Cannot read the real outline of an image: %s. Convert it to closed curves and "
     "calculate again; no bounding box is used in its place.",
     "Не удалось прочитать реальный контур изображения: %s. Преобразуйте его в замкнутые "
     "кривые и пересчитайте; рамка вместо него не используется."},
    {"refused_text",
     "Não foi possível ler o contorno real de um objeto (tipo 6): %s. Converta esse objeto em "
     "curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
     "No se pudo leer el contorno real de un texto: %s. Conviértalo en curvas cerradas y "
     "vuelva a calcular; no se usa ninguna caja en su lugar.",
     "Cannot read the real outline of a text: %s. Convert it to closed curves and "
     "calculate again; no bounding box is used in its place.",
     "Не удалось прочитать реальный контур текста: %s. Преобразуйте его в замкнутые "
     "кривые и пересчитайте; рамка вместо него не используется."},
    {"refused_group",
     "Não foi possível ler o contorno real de um objeto (tipo 7): %s. Converta esse objeto em "
     "curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
     "No se pudo leer el contorno real de un grupo: %s. Conviértalo en curvas cerradas y "
     "vuelva a calcular; no se usa ninguna caja en su lugar.",
     "Cannot read the real outline of a group: %s. Convert it to closed curves and "
     "calculate again; no bounding box is used in its place.",
     "Не удалось прочитать реальный контур группы: %s. Преобразуйте её в замкнутые "
     "кривые и пересчитайте; рамка вместо неё не используется."},
    {"refused_shape_kind",
     "Não foi possível ler o contorno real de um objeto (tipo %d): %s. Converta esse objeto em "
     "curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
     "No se pudo leer el contorno real de un objeto (clase %d): %s. Conviértalo en curvas "
     "cerradas y vuelva a calcular; no se usa ninguna caja en su lugar.",
     "Cannot read the real outline of a shape (kind %d): %s. Convert it to closed curves and "
     "calculate again; no bounding box is used in its place.",
     "Не удалось прочитать реальный контур объекта (вид %d): %s. Преобразуйте его в замкнутые "
     "кривые и пересчитайте; рамка вместо него не используется."},
    {"reason_open_subpath", "subcontorno aberto ou sem segmentos",
     "subcontorno abierto o sin segmentos", "an open subpath, or one without segments",
     "открытый подконтур или подконтур без сегментов"},
    {"reason_text_curves", "a conversão do texto não produziu curvas",
     "la conversión del texto no produjo curvas", "converting the text gave no curves",
     "преобразование текста не дало кривых"},
    {"reason_empty_group", "grupo vazio", "grupo vacío", "the group is empty", "группа пуста"},
    {"reason_no_curve", "curva indisponível", "curva no disponible", "its curve cannot be read",
     "кривая недоступна"},
    {"reason_empty_curve", "curva vazia", "curva vacía", "the curve is empty", "кривая пуста"},
    {"error_finite", "A geometria exige valores finitos.", "La geometría exige valores finitos.",
     "The geometry needs finite values.", "Геометрия требует конечных значений."},
    {"error_group_depth", "Aninhamento excessivo de grupos.", "Anidamiento excesivo de grupos.",
     "Groups are nested too deeply.", "Слишком глубокая вложенность групп."},
    {"error_empty_geometry", "Geometria vazia ou degenerada.", "Geometría vacía o degenerada.",
     "The geometry is empty or degenerate.", "Геометрия пуста или вырождена."},
    {"error_area_contour", "Contorno inválido para calcular área.",
     "Contorno no válido para calcular el área.", "The outline cannot be measured for its area.",
     "Контур непригоден для расчёта площади."},
    {"error_area_scans", "Falha ao medir área do contorno.",
     "No se pudo medir el área del contorno.", "Could not measure the outline's area.",
     "Не удалось измерить площадь контура."},
    {"error_graphics", "Erro GDI+ na geometria: %d", "Error gráfico en la geometría: %d",
     "Graphics error in the geometry: %d", "Графическая ошибка в геометрии: %d"},
    {"error_flatness", "Tolerancia >= 0; profundidade entre 0 e 16.",
     "Tolerancia >= 0; profundidad entre 0 y 16.", "Tolerance >= 0; depth from 0 to 16.",
     "Допуск >= 0; глубина от 0 до 16."},
    {"error_mixed_group",
     "Há um grupo com objetos de cores diferentes. Desagrupe as peças para separar as chapas "
     "por cor.",
     "Hay un grupo con objetos de colores distintos. Desagrupe las piezas para separar las "
     "planchas por color.",
     "A group holds shapes of different colours. Ungroup the parts to separate the sheets by "
     "colour.",
     "В группе есть объекты разных цветов. Разгруппируйте детали, чтобы разделить листы по "
     "цвету."},
    {"error_dimensions",
     "Dimensoes invalidas: chapa ate 10000 mm, margem e espacamento nao negativos.",
     "Dimensiones no válidas: plancha de hasta 10000 mm, margen y separación no negativos.",
     "Invalid sizes: a sheet of at most 10000 mm, margin and spacing not negative.",
     "Недопустимые размеры: лист до 10000 mm, отступ и зазор неотрицательные."},
    {"error_mask_size", "Dimensoes invalidas para mascara raster.",
     "Dimensiones no válidas para la máscara ráster.", "Invalid size for a raster mask.",
     "Недопустимый размер растровой маски."},
    {"error_pixel", "Pixel fora da mascara.", "Píxel fuera de la máscara.",
     "Pixel outside the mask.", "Пиксель вне маски."},
    {"error_raster_position", "Posicao raster invalida.", "Posición ráster no válida.",
     "Invalid raster position.", "Недопустимая позиция в растре."},
    {"error_mask_outside", "Mascara fora da chapa.", "Máscara fuera de la plancha.",
     "The mask lies outside the sheet.", "Маска выходит за пределы листа."},
    {"error_collision_check", "Falha na verificação geométrica de colisão.",
     "Falló la verificación geométrica de colisión.", "The geometric collision check failed.",
     "Сбой геометрической проверки столкновений."},
    {"error_document_changed", "Volte ao documento original e recalcule a seleção.",
     "Vuelva al documento original y recalcule la selección.",
     "Go back to the original drawing and calculate the selection again.",
     "Вернитесь к исходному чертежу и пересчитайте выделение."},
    {"error_part_changed", "Uma peça foi alterada. Recarregue e recalcule antes de aplicar.",
     "Una pieza fue modificada. Recargue y recalcule antes de aplicar.",
     "A part was changed. Reload and calculate again before applying.",
     "Деталь была изменена. Перезагрузите и пересчитайте перед применением."},
    {"error_collision_final",
     "Colisão detectada na chapa %d entre as peças %d e %d. Aplicação cancelada.",
     "Colisión detectada en la plancha %d entre las piezas %d y %d. Aplicación cancelada.",
     "Collision found on sheet %d between parts %d and %d. Nothing was applied.",
     "Обнаружено столкновение на листе %d между деталями %d и %d. Применение отменено."},
    {"error_final_check", "Falha na verificação final de colisão. Aplicação cancelada.",
     "Falló la verificación final de colisión. Aplicación cancelada.",
     "The final collision check failed. Nothing was applied.",
     "Сбой итоговой проверки столкновений. Применение отменено."},
    {"error_font_damaged", "Fonte do relatório danificada.", "Fuente del informe dañada.",
     "The report's font is damaged.", "Шрифт отчёта повреждён."},
    {"error_font_missing", "Fonte do relatório indisponível: %s.",
     "Fuente del informe no disponible: %s.", "The report's font is not available: %s.",
     "Шрифт отчёта недоступен: %s."},
    {"error_pdf_value", "Valor inválido para o PDF.", "Valor no válido para el PDF.",
     "A value the PDF cannot hold.", "Недопустимое значение для PDF."},
    {"error_pdf_outline", "Falha ao preparar contorno PDF.",
     "No se pudo preparar un contorno para el PDF.", "Could not prepare an outline for the PDF.",
     "Не удалось подготовить контур для PDF."},
    {"error_pdf_points", "Falha nos pontos PDF.", "Fallo en los puntos del PDF.",
     "Could not read an outline's points for the PDF.", "Сбой точек контура для PDF."},
    {"error_pdf_types", "Falha nos tipos PDF.", "Fallo en los tipos del PDF.",
     "Could not read an outline's point kinds for the PDF.", "Сбой видов точек контура для PDF."},
    {"error_export_outline", "Falha ao preparar contorno para exportacao.",
     "No se pudo preparar un contorno para exportar.", "Could not prepare an outline for export.",
     "Не удалось подготовить контур для экспорта."},
    {"error_export_points", "Falha ao ler pontos do contorno.",
     "No se pudieron leer los puntos del contorno.", "Could not read the outline's points.",
     "Не удалось прочитать точки контура."},
    {"error_export_types", "Falha ao ler tipos do contorno.",
     "No se pudieron leer los tipos de punto del contorno.",
     "Could not read the outline's point kinds.", "Не удалось прочитать виды точек контура."},
    {"error_no_font", "Nenhuma fonte disponivel para o texto.",
     "No hay ninguna fuente disponible para el texto.", "No font is available for the text.",
     "Для текста нет доступного шрифта."},
    {"error_text_value", "Valor nao finito no texto.", "Valor no finito en el texto.",
     "A value in the text is not finite.", "В тексте есть бесконечное значение."},
    {"error_material_sizes", "Informe largura e altura válidas.",
     "Indique un ancho y un alto válidos.", "Enter a valid width and height.",
     "Укажите допустимые ширину и высоту."},
    {"error_material_range", "As medidas devem estar entre 0 e 10000 mm.",
     "Las medidas deben estar entre 0 y 10000 mm.", "The sizes must lie between 0 and 10000 mm.",
     "Размеры должны быть от 0 до 10000 mm."},
    {"divider_group_depth", "Grupo com aninhamento excessivo.", "Grupo con anidamiento excesivo.",
     "A group is nested too deeply.", "Группа вложена слишком глубоко."},
    {"divider_no_curves", "Um objeto não pôde ser convertido em curvas.",
     "Un objeto no se pudo convertir en curvas.", "A shape could not be converted to curves.",
     "Объект не удалось преобразовать в кривые."},
    {"divider_hole", "Um vazado não pôde ser associado ao seu contorno.",
     "Un calado no se pudo asociar a su contorno.", "A hole could not be matched to its outline.",
     "Вырез не удалось связать с его контуром."},
    {"divider_no_application", "CorelDRAW não está disponível.", "No hay ningún dibujo abierto.",
     "No drawing is open.", "Чертёж не открыт."},
    {"divider_no_document", "Abra um documento no CorelDRAW.", "Abra un dibujo primero.",
     "Open a drawing first.", "Сначала откройте чертёж."},
    {"divider_select", "Selecione os objetos que deseja dividir.",
     "Seleccione los objetos que desea dividir.", "Select the shapes to divide.",
     "Выберите объекты для разделения."},
    {"divider_unsupported", "A seleção contém um tipo de objeto não suportado.",
     "La selección contiene un tipo de objeto no admitido.",
     "The selection holds a kind of shape that cannot be divided.",
     "Выделение содержит неподдерживаемый вид объекта."},
    {"host_com", "Falha ao inicializar COM: %.8x", "No se pudo iniciar COM: %.8x",
     "Could not start COM: %.8x", "Не удалось запустить COM: %.8x"},
    {"host_interface", "Interface não suportada.", "Interfaz no admitida.",
     "Interface not supported.", "Интерфейс не поддерживается."},
    {"host_no_widgets", "O processo já tem um objeto de aplicação sem suporte a janelas.",
     "El proceso ya tiene un objeto de aplicación sin ventanas.",
     "The process already has an application object without windows.",
     "У процесса уже есть объект приложения без поддержки окон."},
    {"host_no_display",
     "Nenhuma tela disponível para mostrar a janela (DISPLAY, WAYLAND_DISPLAY ou "
     "QT_QPA_PLATFORM).",
     "No hay ninguna pantalla para mostrar la ventana (DISPLAY, WAYLAND_DISPLAY o "
     "QT_QPA_PLATFORM).",
     "No screen to show the window on (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).",
     "Нет экрана для показа окна (DISPLAY, WAYLAND_DISPLAY или QT_QPA_PLATFORM)."},
    {"error_points_per_outline", "Um contorno tem mais de 100000 pontos, o limite de um contorno.",
     "Un contorno tiene más de 100000 puntos, el límite de un contorno.",
     "An outline has more than 100000 points, the most one outline may have.",
     "В контуре больше 100000 точек, это предел для одного контура."},
    // States the nesting code rules out.
    {"internal_layout_refused",
     "Erro interno: uma disposição já verificada foi recusada ao ser refeita.",
     "Error interno: una disposición ya verificada fue rechazada al rehacerse.",
     "Internal error: a layout already checked was refused when built again.",
     "Внутренняя ошибка: уже проверенная раскладка отвергнута при повторном построении."},
    {"internal_layout_incomplete",
     "Erro interno: uma disposição refeita não pôs todas as peças numa chapa.",
     "Error interno: una disposición rehecha no puso todas las piezas en una chapa.",
     "Internal error: a layout built again did not put every part on one sheet.",
     "Внутренняя ошибка: повторно построенная раскладка не уложила все детали на один лист."},
    {"internal_off_margin",
     "Erro interno: uma peça de uma disposição comprimida saiu da margem.",
     "Error interno: una pieza de una disposición comprimida salió del margen.",
     "Internal error: a part of a squeezed layout left the margin.",
     "Внутренняя ошибка: деталь сжатой раскладки вышла за поле."},
    {"internal_placed_mask",
     "Erro interno: a máscara de uma peça colocada não coube na grade.",
     "Error interno: la máscara de una pieza colocada no cupo en la cuadrícula.",
     "Internal error: the mask of a placed part did not fit the grid.",
     "Внутренняя ошибка: маска размещённой детали не поместилась в сетку."},
    // Stock of several sheet sizes.
    {"stock_fields", "%s:%d: campos demais (LARGURAxALTURA [QUANTIDADE|*] [PREÇO])",
     "%s:%d: demasiados campos (ANCHOxALTO [CANTIDAD|*] [PRECIO])",
     "%s:%d: too many fields (WIDTHxHEIGHT [COUNT|*] [PRICE])",
     "%s:%d: слишком много полей (ШИРИНАxВЫСОТА [КОЛИЧЕСТВО|*] [ЦЕНА])"},
    {"stock_size_form", "%s:%d: '%s' não é um tamanho de chapa LARGURAxALTURA",
     "%s:%d: '%s' no es un tamaño de plancha ANCHOxALTO",
     "%s:%d: '%s' is not a sheet size WIDTHxHEIGHT",
     "%s:%d: '%s' не размер листа ШИРИНАxВЫСОТА"},
    {"stock_size_zero", "%s:%d: a chapa '%s' não tem largura ou altura",
     "%s:%d: la plancha '%s' no tiene ancho o alto", "%s:%d: sheet '%s' has no width or height",
     "%s:%d: у листа '%s' нет ширины или высоты"},
    {"stock_size_large", "%s:%d: a chapa '%s' passa de 10000 mm",
     "%s:%d: la plancha '%s' supera los 10000 mm", "%s:%d: sheet '%s' is larger than 10000 mm",
     "%s:%d: лист '%s' больше 10000 мм"},
    {"stock_count", "%s:%d: a quantidade deve ser um número inteiro de 0 a 1000000 ou *, não '%s'",
     "%s:%d: la cantidad debe ser un entero de 0 a 1000000 o *, no '%s'",
     "%s:%d: the count must be a whole number from 0 to 1000000 or *, not '%s'",
     "%s:%d: количество должно быть целым от 0 до 1000000 или *, а не '%s'"},
    {"stock_price", "%s:%d: o preço deve ser um número de 0 ou mais, não '%s'",
     "%s:%d: el precio debe ser un número de 0 o más, no '%s'",
     "%s:%d: the price must be a number of 0 or more, not '%s'",
     "%s:%d: цена должна быть числом не меньше 0, а не '%s'"},
    {"stock_prices_partial",
     "%s:%d: só algumas linhas têm preço: dê um preço a todas as linhas ou a nenhuma",
     "%s:%d: solo algunas líneas tienen precio: dé un precio a todas las líneas o a ninguna",
     "%s:%d: only some lines have a price: give every line a price, or none",
     "%s:%d: цена указана не во всех строках: укажите её во всех строках или ни в одной"},
    {"stock_empty", "%s: nenhum tamanho de chapa na lista", "%s: ningún tamaño de plancha en la lista",
     "%s: no sheet size in the list", "%s: в списке нет ни одного размера листа"},
    {"stock_unreadable", "%s: o arquivo não pôde ser lido", "%s: no se pudo leer el archivo",
     "%s: the file cannot be read", "%s: не удалось прочитать файл"},
    {"cli_stock_and_sheet", "--stock exclui --sheet e --preset",
     "--stock excluye --sheet y --preset", "--stock excludes --sheet and --preset",
     "--stock исключает --sheet и --preset"},
    {"stock_used", "Chapas do estoque usadas:", "Planchas del stock usadas:", "Stock sheets used:",
     "Использовано листов со склада:"},
    {"stock_used_entry", "  %s: %d de %s", "  %s: %d de %s", "  %s: %d of %s", "  %s: %d из %s"},
    {"stock_used_cost", ", custo %.2f", ", coste %.2f", ", cost %.2f", ", стоимость %.2f"},
    {"stock_unlimited", "ilimitadas", "ilimitadas", "unlimited", "без ограничения"},
    {"stock_total_cost", "Custo total: %.2f", "Coste total: %.2f", "Total cost: %.2f",
     "Общая стоимость: %.2f"},
    {"stock_sheet", "Chapa do estoque: %s", "Plancha del stock: %s", "Stock sheet: %s",
     "Лист со склада: %s"},
    {"material_count", "%d em estoque", "%d en stock", "%d in stock", "%d на складе"},
    {"materials_stock", "Estoque dos materiais salvos", "Stock de los materiales guardados",
     "Stock of the saved materials", "Запас сохранённых материалов"},
    {"material_stock_prompt",
     "Chapas em estoque e preço de uma (QUANTIDADE|* PREÇO; em branco: ilimitadas, sem preço):",
     "Planchas en stock y precio de una (CANTIDAD|* PRECIO; en blanco: ilimitadas, sin precio):",
     "Sheets in stock and the price of one (COUNT|* PRICE; blank: unlimited, no price):",
     "Листов на складе и цена одного (КОЛИЧЕСТВО|* ЦЕНА; пусто: без ограничения, без цены):"},
    {"error_material_stock",
     "Informe a quantidade (um número inteiro de 0 a 1000000 ou *) e, se quiser, o preço.",
     "Indique la cantidad (un entero de 0 a 1000000 o *) y, si quiere, el precio.",
     "Give the count (a whole number from 0 to 1000000, or *) and, if you like, the price.",
     "Укажите количество (целое от 0 до 1000000 или *) и, при желании, цену."},
    // Shaped sheets.
    {"error_outside_sheet", "A peça %d da chapa %d sai da área útil da chapa. Aplicação cancelada.",
     "La pieza %d de la chapa %d sale del área útil de la chapa. Aplicación cancelada.",
     "Part %d of sheet %d leaves the sheet's usable area. Apply cancelled.",
     "Деталь %d листа %d выходит за полезную площадь листа. Применение отменено."},
    // Placement rules.
    {"internal_unknown_rule", "Erro interno: regra de posição desconhecida.",
     "Error interno: regla de posición desconocida.", "Internal error: unknown placement rule.",
     "Внутренняя ошибка: неизвестное правило размещения."},
    // Fixed parts on a shaped sheet.
    {"cli_fixed_off_shape",
     "%s: a peça fixa '%s' não fica dentro da área útil da chapa: sai do contorno, cobre um furo "
     "ou um defeito, ou entra na margem de um deles (o canto inferior esquerdo do contorno é o "
     "da página)",
     "%s: la pieza fija '%s' no queda dentro del área útil de la chapa: sale del contorno, cubre "
     "un agujero o un defecto, o entra en el margen de uno de ellos (la esquina inferior "
     "izquierda del contorno es la de la página)",
     "%s: the fixed part '%s' does not lie inside the sheet's usable area: it leaves the "
     "outline, covers a hole or a defect, or comes within the margin of one (the outline's "
     "lower-left corner is the page's)",
     "%s: закреплённая деталь '%s' не лежит внутри полезной площади листа: она выходит за "
     "контур, закрывает отверстие или дефект или заходит в поле одного из них (нижний левый "
     "угол контура — угол страницы)"},
};

// Adds one entry and refuses to replace one. try_emplace leaves an existing entry as it was and
// reports false in `second`, so a repeated key raises ArgumentError with the first wording still
// in place. A key used twice in the arrays is thus an error at once, instead of a text that
// silently depends on the order of the rows.
void addTo(WordTable &table, const std::string &key, TWords words) {
    if (!table.try_emplace(key, std::move(words)).second)
        throw ArgumentError("Translation key \"" + key + "\" is already in the table");
}

// Fills `table` from both arrays. None of their keys may be there yet: run on a table that already
// holds them, it throws at the very first row, before anything is added. When state() is first
// reached from loadAtStart, an exception from here leaves the initialiser of a namespace-scope
// object, for which the language calls std::terminate, so a duplicate key shows up as soon as the
// code is loaded.
void addBuiltIn(WordTable &table) {
    // The order of these rows has no effect, as they are reached by key alone. The order of
    // kMessageWords does matter, though not for this table: TranslateMessage walks that array
    // itself.
    for (const auto &w : kBuiltInWords)
        addTo(table, w.key, TWords{w.pt, w.es, w.en, w.ru});
    // Error texts get keys too, so that TranslateMessage, once it has recognised a row by its
    // Portuguese wording, can fetch the wording to show with Translate(w.key) like any other text.
    for (const auto &w : kMessageWords)
        addTo(table, w.key, TWords{w.pt, w.es, w.en, w.ru});
}

// Narrows an outside index to one the language switches know. The test treats the language
// constants as one unbroken run with Portuguese lowest and Russian highest, so a new language has
// to lie inside that run or the upper bound has to move. Anything outside, a negative number
// included, becomes Portuguese. The check is made on the int, before the cast, so that 256 is
// refused and does not wrap to 0 in eight bits.
std::uint8_t validLanguage(int index) {
    return index >= kLanguagePt && index <= kLanguageRu ? static_cast<std::uint8_t>(index)
                                                        : kLanguagePt;
}

// Cuts the last component off a path written with forward slashes. "/opt/app/lib.so" gives
// "/opt/app", "/lib.so" gives "/", and "lib.so" gives an empty string, which fallbackPath reads as
// no known folder.
std::string folderOf(const std::string &path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // A slash at position 0 is the root itself. The plain substr(0, 0) would be empty and be
    // mistaken for an unknown folder, so this case is answered separately.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Names the language.ini to read when the user has no settings file. It only builds the path and
// does not look whether the file exists, so readStoredLanguage tests the result again before
// reading it.
std::string fallbackPath(const std::string &fallbackFolderForTests) {
    // For a module at /opt/app/lib.so the folder is /opt/app and the file /opt/app/language.ini.
    // An empty test folder is not used as a path; it selects the module's folder.
    const std::string folder =
        fallbackFolderForTests.empty() ? folderOf(platform::moduleFileName())
                                       : fallbackFolderForTests;
    // Without a known folder there is no fallback (never a path relative to the cwd).
    return folder.empty() ? std::string() : platform::joinPath(folder, "language.ini");
}

// A missing, unreadable or unknown setting gives Portuguese.
std::uint8_t readStoredLanguage(const std::string &fallbackFolderForTests) noexcept {
    // The whole body sits inside the try because the function is noexcept and also runs during
    // static initialisation, where an escaping exception would end the process. A failing path
    // lookup, file check or read therefore costs the stored choice and nothing more.
    try {
        std::string path = SettingsFilePath();
        // The user's file wins as a whole. The fallback is looked at only when settings.ini does
        // not exist, so a settings.ini without a Language entry gives the default "pt" even if
        // language.ini beside the module names another language.
        if (!platform::fileExists(path))
            path = fallbackPath(fallbackFolderForTests);
        // Starts as the default, so the case in which neither file exists needs no branch of its
        // own.
        std::string code = "pt";
        // Tested again because the path may by now be the fallback, which can be missing as well,
        // or empty when no folder is known.
        if (platform::fileExists(path))
            code = platform::readProfileString("General", "Language", "pt", path);
        // LanguageIndex accepts arbitrary text: a code it does not know, such as "fr", comes back
        // as Portuguese. A damaged or foreign entry therefore needs no handling here.
        return LanguageIndex(code);
    } catch (...) {
        return kLanguagePt;
    }
}

// Gives access to the shared data and builds it on the first call. Nothing called from the
// initialiser may come back to state(), because entering a local static's initialiser again from
// within is undefined. That is why addBuiltIn takes the table and readStoredLanguage and
// fallbackPath take the folder as arguments, and a helper added to this path has to do the same.
// If building throws, the static counts as not built and the next call tries again.
State &state() {
    // Built on first use, so callers in other units' static initialisers are safe too.
    static State instance = [] {
        // Local until it is complete: if addBuiltIn throws, the half-filled table is dropped with
        // it, and no caller gets to see it.
        State s;
        addBuiltIn(s.table);
        // At this point the folder is still empty, so the first read falls back to the file beside
        // the module. ReloadForTests is the one function that points it elsewhere.
        s.language = readStoredLanguage(s.fallbackFolderForTests);
        return s;
    }();
    return instance;
}

// Builds the table and reads the stored language when the library is loaded.
struct LoadAtStart {
    // Without this the settings file would be read at the first translation, possibly long after
    // the load. When an initialiser in another unit has called in already, the object exists and
    // this call does nothing further.
    LoadAtStart() { state(); }
} const loadAtStart;

// One printf directive at the start of `format` ("%d", "%.2f", "%s", "%%"): its length and
// conversion letter.
std::pair<std::size_t, char> directiveAt(std::string_view format) {
    // Position 0 is the percent sign, which the callers have checked, so the scan starts behind
    // it. It steps over width, precision and minus characters and takes the next one as the
    // conversion: for "%.2f mm" it passes '.' and '2', stops at 'f' in position 3 and returns
    // length 4 with 'f'.
    std::size_t i = 1;
    // Just these characters are skipped. Other parts that printf knows, such as a plus sign, an
    // asterisk or the l of %ld, would be taken for the conversion letter itself, and the rest of
    // the directive would then be treated as literal text. The patterns have to stay within this
    // set.
    while (i < format.size() && std::string_view("-0123456789.").find(format[i]) !=
                                    std::string_view::npos)
        ++i;
    // A format that ends before a conversion letter gives the remaining length and a null
    // character. The length does not pass the end of the view, which keeps the remove_prefix and
    // substr calls of the callers valid.
    return i < format.size() ? std::pair{i + 1, format[i]} : std::pair{i, '\0'};
}

// How many leading characters of `text` a number of conversion `kind` may take, longest first.
std::size_t numberLength(std::string_view text, char kind) {
    // A leading minus is counted for every kind of number, so that a value such as -3 is captured
    // whole. The result is an upper bound from which matchFormat works downwards; 0 tells it that
    // no number can stand at this place.
    std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    // Letters count as digits for %x alone, in either case, so an eight-digit code such as
    // 8000ffff is taken whole. Under %d the same text would stop after 8000, and the literal that
    // follows in the pattern would have to match at the first f.
    const auto digit = [&](char c) {
        return (c >= '0' && c <= '9') ||
               (kind == 'x' && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
    };
    // Both separators are accepted for %f, so a value written with a decimal comma is recognised
    // as well as one with a point. For "12,5 mm" the scan stops at the blank and returns 4, while
    // under %d the same text gives 2. The precision in the directive is not compared: 12.55 is
    // taken for %.1f too.
    while (i < text.size() &&
           (digit(text[i]) || (kind == 'f' && (text[i] == '.' || text[i] == ','))))
        ++i;
    return i;
}

// Whether `text` reads as `format` with values in place of its directives, one reading
// after another (text values as short as the rest allows first) until `accept` takes one;
// `values` then holds its values, in order.
bool matchFormat(std::string_view format, std::string_view text,
                 std::vector<std::string_view> &values,
                 const std::function<bool(const std::vector<std::string_view> &)> &accept) {
    // Plain characters are consumed in this loop and only a directive recurses, so the depth of
    // the recursion is the number of directives and not the length of the message. Each directive
    // tries its candidate lengths and leaves everything behind it to the recursive call. Whenever
    // the result is false, `values` has its entry size again. Each further text value multiplies
    // the readings that may have to be tried, which is bearable here because patterns have few of
    // them and messages are short.
    while (!format.empty()) {
        // Two cases are literal: a character other than the percent sign, and a doubled percent,
        // which stands for a single one. A lone percent sign at the very end is neither and goes
        // on to directiveAt.
        if (format[0] != '%' || (format.size() > 1 && format[1] == '%')) {
            // The format advances by two for %% and the text by one, since the message holds the
            // single sign that formatting made of the pair: "50%%" in a pattern matches "50%" in a
            // message.
            const std::size_t n = format[0] == '%' ? 2 : 1;
            // Compared byte by byte, with no folding of case or accents. An accented letter takes
            // several bytes in UTF-8 and matches because pattern and message hold the same
            // sequence. A message that ends while the pattern still has literal text is turned
            // down here too.
            if (text.empty() || text[0] != format[0])
                return false;
            format.remove_prefix(n);
            text.remove_prefix(1);
            continue;
        }
        const auto [length, kind] = directiveAt(format);
        // What has to match behind this value. It stays fixed while the loops below try different
        // lengths for the value itself.
        const std::string_view rest = format.substr(length);
        // Each failed attempt cuts the list back to this size. Without that, the capture of a
        // rejected attempt would stay in front of the next one and shift later values to the wrong
        // directives.
        const std::size_t before = values.size();
        if (kind == 's') {
            // Text grows from one character upwards, so an empty value does not match %s. Short
            // first means that a value ends at the first place where the rest of the pattern fits:
            // for "Peça 3 (a): b): grupo vazio" and the pattern "Peça %d (%s): %s", the name is
            // first read as "a", and as "a): b" only if `accept` turns that reading down.
            for (std::size_t n = 1; n <= text.size(); ++n) {
                // The capture is a view into the message and not a copy. Many lengths may be tried
                // before one fits, and strings are made only by the callback, for complete
                // readings.
                values.push_back(text.substr(0, n));
                // True means more than a match here: `accept` has approved the complete reading.
                // The search stops at once in all the nested calls, and `values` stays as that
                // reading left it.
                if (matchFormat(rest, text.substr(n), values, accept))
                    return true;
                values.resize(before);
            }
            // Each length up to the whole remaining text was tried. The caller one level up now
            // changes its own value and starts this directive afresh.
            return false;
        }
        // Numbers are tried from the longest run downwards, so 123 is read as 123 before 12 or 1
        // is considered. Shortening matters when the literal behind the number could also belong
        // to it: for the pattern "%.1f." and the text "2.5." the full run of 4 characters leaves
        // nothing for the final stop, and the second try with 3 characters succeeds.
        for (std::size_t n = numberLength(text, kind); n > 0; --n) {
            // Sign, leading zeros and separator are captured as written. The eight digits of a
            // %.8x code or a decimal comma therefore reach the translated sentence unchanged.
            values.push_back(text.substr(0, n));
            if (matchFormat(rest, text.substr(n), values, accept))
                return true;
            values.resize(before);
        }
        // Also reached without a single try when numberLength gave 0. That is how "Peça %d: %s"
        // turns down a text with a letter where the number should be.
        return false;
    }
    // The order of the two tests counts. Text left over means an incomplete match, and that must
    // not reach `accept`, because the callback in TranslateMessage remembers the first reading it
    // is shown. For complete readings `accept` decides: true ends the search, false sends it back
    // for the next one.
    return text.empty() && accept(values);
}

// `format` with its directives replaced by `values`, in order.
std::string fillFormat(std::string_view format, const std::vector<std::string> &values) {
    // The values are pieces of a message that was formatted earlier, so they are copied as they
    // stand and the directive's own width or precision is ignored: a captured 12,50 stays 12,50
    // even where the translation says %.1f. The result is built apart from the format, so a
    // percent sign inside a value is not read as a directive.
    std::string out;
    // Index of the next value to place. It moves on directives alone, so a literal percent sign
    // does not use one up.
    std::size_t next = 0;
    // Each round removes at least one character: a literal, a pair of percent signs, or the length
    // that directiveAt reports, which is 1 or more. The loop therefore ends even for a format cut
    // off right after its percent sign.
    while (!format.empty()) {
        if (format[0] != '%') {
            out += format[0];
            format.remove_prefix(1);
            continue;
        }
        // This test has to come before directiveAt, which would report %% as a directive with the
        // letter % and so give it a value that belongs to a later place.
        if (format.size() > 1 && format[1] == '%') {
            out += '%';
            format.remove_prefix(2);
            continue;
        }
        // The conversion letter no longer matters at this stage, as each value is text by now; the
        // length is needed to step over the directive.
        const std::size_t length = directiveAt(format).first;
        // Values are taken strictly in order. With "Part %d (%s): %s" and the values 3, x and "the
        // group is empty" the result is "Part 3 (x): the group is empty". Surplus values are left
        // out and surplus directives get nothing. Neither case throws, so a translation whose
        // directives differ from the Portuguese row shows only as a wrong sentence.
        if (next < values.size())
            out += values[next++];
        // Removed even when no value was left for it, so that raw printf codes do not appear in
        // the finished sentence.
        format.remove_prefix(length);
    }
    return out;
}

} // namespace

// Finds the row whose Portuguese pattern the message fits, takes the values out of the message and
// puts them into that row's text for the current language. The first row that fits decides. A
// message that fits none, such as one raised by a system library, comes back unchanged, so callers
// can pass whatever text an exception carries. The function calls itself for a message embedded in
// another one.
std::string TranslateMessage(std::string_view message) {
    const std::uint8_t language = CurrentLanguage();
    // The patterns are the Portuguese wording, so there is nothing to convert and the search is
    // skipped.
    if (language == kLanguagePt)
        return std::string(message);
    // Walks the constant array and not the word table, because the table has no order and order is
    // part of the result. A refusal with "(tipo 7)" meets the row for groups before the general
    // row with "(tipo %d)", while "(tipo 9)" fits the general one alone. If the general row were
    // moved up, the particular ones behind it would no longer be reached.
    for (const BuiltInWords &w : kMessageWords) {
        // The last text value may be a message of its own (a shape's refusal in "Peça %d (%s):
        // %s"); earlier ones are names, kept as they are. Of the readings, the first whose
        // last text value is a message is taken (a shape's name may hold "): "), or else the
        // first reading.
        std::optional<std::vector<std::string>> first;
        // Owned copies, whereas matchFormat captures views into `message`. They have to be strings
        // because the last text value may be replaced by its translation, which is new text that
        // no view into the message could hold.
        std::vector<std::string> values;
        // Called by matchFormat for each complete reading. Returning true ends the search with
        // `values` ready to be filled in. Returning false asks for another reading, which is how a
        // name that contains "): " gets a longer capture on a later try.
        const auto translate = [&](const std::vector<std::string_view> &found) {
            // Overwrites what a rejected reading left behind, so the values do not mix two
            // readings.
            values.assign(found.begin(), found.end());
            // One past the end stands for "no text value". It stays that way for patterns that
            // hold numbers only and for those without a directive, where `found` is empty and this
            // is 0.
            std::size_t last = found.size();
            // The captures do not say what kind they are, so the pattern is walked again beside
            // them: capture k belongs to directive k.
            std::string_view format = w.pt;
            for (std::size_t k = 0; k < found.size(); ++k) {
                // Jumps over literal text to the next percent sign. One is certain to be there,
                // because `found` has exactly one entry for each directive of this same pattern;
                // otherwise find would return npos and empty the view.
                format.remove_prefix(format.find('%'));
                // A doubled percent is literal and has no capture, so it is passed over. The
                // search for the next sign starts at offset 2 to get past both characters of the
                // pair.
                while (format.size() > 1 && format[1] == '%')
                    format.remove_prefix(format.find('%', 2));
                const auto [length, kind] = directiveAt(format);
                format.remove_prefix(length);
                // Later text values overwrite earlier ones, so `last` ends at the final %s. For
                // "Peça %d (%s): %s" capture 0 is the number, 1 the name and 2 the reason; `last`
                // is first 1 and then 2.
                if (kind == 's')
                    last = k;
            }
            // Numbers cannot contain a message, so there is nothing by which one reading would be
            // better than another, and the first is taken at once.
            if (last == found.size())
                return true;
            // The recursion ends because each pattern with a text value also has literal text,
            // which makes the captured part shorter than the message it came from. Messages can be
            // nested more than once: "Peça 2: " may be followed by the refusal of a group, and
            // that refusal holds "grupo vazio". Three nested calls then translate the whole, the
            // innermost reason being finished first.
            values[last] = TranslateMessage(found[last]);
            // A changed text is the sign that the part was recognised as a message. In "Peça 3
            // (a): b): grupo vazio" the first reading leaves "b): grupo vazio", which fits no row
            // and stays the same. A later one leaves "grupo vazio", which does change, so the name
            // is taken to be "a): b" and English shows "Part 3 (a): b): the group is empty".
            if (values[last] != found[last])
                return true;
            // Kept once, for the case that no reading ends in a known message. Readings come with
            // the shortest earlier text first, so this one has the shortest name. The last value
            // is still equal to its original here, as the test above has just shown, so the stored
            // copy is the untranslated reading.
            if (!first)
                first = values;
            // Sends matchFormat back to lengthen an earlier text value. A pattern whose one text
            // value is fixed by the literals around it has no other reading; the search then fails
            // with `first` filled in.
            return false;
        };
        std::vector<std::string_view> found;
        // On success `values` and not `found` goes into the translation, since the translated last
        // part is in `values` alone. For a pattern without directives both are empty and
        // fillFormat returns the translated text as it stands, apart from turning %% into a single
        // sign.
        if (matchFormat(w.pt, message, found, translate))
            return fillFormat(Translate(w.key), values);
        // The pattern did fit, but no reading ended in a known message. The sentence around the
        // value is still translated and the value stays as it was: "Fonte do relatório
        // indisponível: x.ttf." becomes "The report's font is not available: x.ttf." in English.
        // Returning here also keeps later, more general rows from being tried on a message that
        // has found its row.
        if (first)
            return fillFormat(Translate(w.key), *first);
    }
    return std::string(message);
}

// Returns the wording of a key in the language in force, with its directives still unfilled; the
// caller formats it. An unknown key is returned as its own text, so a misspelt or missing entry
// appears on the screen as the key and does not stop the program. Use FindWords to tell a missing
// key from a present one.
std::string Translate(std::string_view key) {
    const auto &table = state().table;
    const auto it = table.find(key);
    if (it == table.end())
        return std::string(key);
    // Each branch returns a copy, so the caller's text is unaffected by a later change of language
    // or by ReloadForTests. Portuguese is the default branch and so also covers an index without a
    // case of its own. A new language needs a case here, or its users would see Portuguese.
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

// The index is checked when it is written too. Checking again on the way out means that callers
// get one within the range whatever route stored it.
std::uint8_t CurrentLanguage() { return validLanguage(state().language); }

// Switches first and stores afterwards. A failure to store is thrown to the caller, yet the new
// language is already in force and stays so for this run. UseLanguage is the call for a switch
// that is not to be remembered.
void SetLanguage(int index) {
    UseLanguage(index);
    const std::string path = SettingsFilePath();
    // Storing goes to the user's own settings file and nowhere else. There is no turning to
    // language.ini beside the module here: that file is a fallback for reading, and saving the
    // choice in it would affect other users of the same installation.
    if (path.empty())
        throw FileError("Cannot store the language: the user's application-data folder is "
                        "unknown (APPDATA is not set)");
    // On a first save the folder under the application data may not exist yet, so it is made
    // before the file is written into it.
    platform::forceDirectories(folderOf(path));
    // The code is stored and not the number, so the file keeps its meaning if the indices are ever
    // rearranged. An index out of range is written as "pt", which agrees with the language
    // UseLanguage has just put in force for it.
    platform::writeProfileString("General", "Language", LanguageCode(index), path);
}

// Changes the language in memory only; nothing is written, and LoadLanguage brings the stored
// choice back. Texts fetched earlier keep their old wording, so a window that is already open has
// to ask for its captions again. An index out of range selects Portuguese.
void UseLanguage(int index) {
    state().language = validLanguage(index);
}

// The counterpart of LanguageIndex: "es" goes out for Spanish and is read back as Spanish. Both
// functions have to learn a new language together, or a stored choice would come back as
// Portuguese at the next start.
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

// Reads a code without regard to ASCII case, so "EN" and "en" are the same. The whole code has to
// match: "en-US", or "en" with a blank beside it, gives Portuguese, and so does an empty one.
// Portuguese has no test of its own because "pt" ends in the same result as an unknown code.
std::uint8_t LanguageIndex(std::string_view code) {
    // `name` has to be given in lower case, because only the characters of `code` are folded
    // before the comparison.
    const auto is = [code](std::string_view name) {
        // The lengths are compared first, since std::equal in this form takes its length from
        // `code` alone and would read past the end of a shorter `name`.
        return code.size() == name.size() &&
               std::equal(code.begin(), code.end(), name.begin(), [](char a, char b) {
                   // Folds by arithmetic and not with tolower, so the result does not depend on
                   // the locale of the process: 'E' is 69 in ASCII, and 69 - 65 + 97 is 101, which
                   // is 'e'. Characters outside A to Z are compared unchanged.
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

// Reads the stored choice again and puts it in force, dropping a language that was set with
// UseLanguage and not stored. The table is left alone. As the read answers failures with
// Portuguese and does not throw, a call after the settings became unreadable can change the
// language without any other sign.
void LoadLanguage() {
    auto &s = state();
    s.language = readStoredLanguage(s.fallbackFolderForTests);
}

// Adds one entry at run time, in the four languages at once. The key has to be new: for a built-in
// key, or one added before, it throws ArgumentError and the existing wording stays. Texts added
// here are found by Translate, but TranslateMessage does not recognise them as messages, because
// it walks the constant array and not the table.
void AddWords(const std::string &key, const std::string &pt, const std::string &es,
              const std::string &en, const std::string &ru) {
    addTo(state().table, key, TWords{pt, es, en, ru});
}

// Puts the built-in entries into the shared table, which has to be empty of them. Since state()
// fills the table before handing it out, this throws on the first row unless the table was cleared
// beforehand, as ReloadForTests does.
void BuildWords() { addBuiltIn(state().table); }

// Builds the path of the user's settings.ini without looking whether the file exists. An empty
// result means that the application-data folder is unknown; SetLanguage tests for it and throws.
// It must go on working without state(), because readStoredLanguage calls it while that object is
// still being built.
std::string SettingsFilePath() {
    const std::string appData = platform::appDataFolder();
    // Stops before the joins, so that an unknown folder does not turn into a path that begins with
    // PlycadoPro and points somewhere unrelated.
    if (appData.empty())
        return {};
    return platform::joinPath(platform::joinPath(appData, "PlycadoPro"), "settings.ini");
}

// Tells where the fallback is looked for at present, whether or not the file is there; empty when
// no folder is known. The settings file of the user still comes first when the language is read.
std::string LanguageFallbackPath() { return fallbackPath(state().fallbackFolderForTests); }

// Gives the four wordings of a key together, or null for an unknown key, where Translate would
// return the key itself. The pointer refers to the entry inside the shared table. Later additions
// leave it valid, since a rehash of this kind of map does not move its elements, but
// ReloadForTests clears the table, so it must not be kept across that call.
const TWords *FindWords(std::string_view key) {
    const auto &table = state().table;
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

// Counts built-in and added entries alike, as they share one table.
std::size_t WordCount() { return state().table.size(); }

// Lists the keys as copies, independent of later changes to the table. The map has no fixed order
// of its own, so the sort is what makes two calls or two builds give the same list; the order is
// by byte value, not by the alphabet of a language.
std::vector<std::string> WordKeys() {
    std::vector<std::string> keys;
    keys.reserve(state().table.size());
    for (const auto &entry : state().table)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Brings the state back to what a fresh load would give, with another folder for language.ini.
// Words added with AddWords are lost, and a language set with UseLanguage is replaced by the one
// that the files name. Passing an empty folder returns to the module's own folder.
void ReloadForTests(const std::string &fallbackFolderForTests) {
    auto &s = state();
    // Has to come before BuildWords, which would otherwise throw on the first key it finds in
    // place. Pointers obtained from FindWords end their life here.
    s.table.clear();
    // Set before LoadLanguage, which takes the folder from the state. It has an effect only when
    // the user's settings.ini does not exist, so a test of the fallback needs an application-data
    // folder without that file.
    s.fallbackFolderForTests = fallbackFolderForTests;
    // This call and the next reach the same object through state(), which is built by now, so they
    // work on the table and folder just prepared through `s`.
    BuildWords();
    LoadLanguage();
}

} // namespace lumbrava::i18n
