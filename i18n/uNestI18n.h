#pragma once
// The translation table, the current interface language and its stored setting.
//
// The table and the language are process-wide. They are built and read once, before the
// first use (at library load, or on the first call, whichever comes first), and live until
// the process ends. Used only from the user-interface thread; no locking.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::i18n {

// One key's texts, in the order of the language indices 0..3.
struct TWords {
    std::string Pt;
    std::string Es;
    std::string En;
    std::string Ru;
};

// Language indices.
inline constexpr std::uint8_t kLanguagePt = 0;
inline constexpr std::uint8_t kLanguageEs = 1;
inline constexpr std::uint8_t kLanguageEn = 2;
inline constexpr std::uint8_t kLanguageRu = 3;

// The current language's text of `key` (UTF-8), or `key` itself when the table lacks it.
// Texts with placeholders are printf-style format strings for the caller to fill.
std::string Translate(std::string_view key);

// A message raised with one of the system's fixed Portuguese texts, in the current language:
// the text is recognised by its Portuguese wording, its values (numbers, names, the messages
// it quotes) kept in place; any other text comes back unchanged. The log keeps the
// Portuguese text; this is for what the user reads.
std::string TranslateMessage(std::string_view message);

// The current language, 0 Portuguese, 1 Spanish, 2 English, 3 Russian.
std::uint8_t CurrentLanguage();

// Switches the current language (an index outside 0..3 means Portuguese), then stores its
// code in the per-user settings file, creating its folder when missing. Throws FileError
// when the setting cannot be stored; the language has been switched all the same.
void SetLanguage(int index);

// Switches the current language for this process only, storing nothing (the command-line
// program's --lang). An index outside 0..3 means Portuguese.
void UseLanguage(int index);

// 1 "es", 2 "en", 3 "ru", anything else "pt".
std::string LanguageCode(int index);

// "es" 1, "en" 2, "ru" 3, compared without regard to case; anything else 0.
std::uint8_t LanguageIndex(std::string_view code);

// Sets the current language from the stored setting: the per-user settings file, or when
// it does not exist the read-only "language.ini" beside the module; Portuguese when
// neither exists or the code is unknown. Never throws.
void LoadLanguage();

// Adds one key with its four texts. Throws ArgumentError when the key is already present.
void AddWords(const std::string &key, const std::string &pt, const std::string &es,
              const std::string &en, const std::string &ru);

// Adds every key of the built-in table (done once at start-up; a second call throws
// ArgumentError on the first duplicate key).
void BuildWords();

// The per-user language settings file: <APPDATA>/PlycadoPro/settings.ini, or "" when the
// user's application-data folder cannot be found.
std::string SettingsFilePath();

// The read-only fallback: "language.ini" in the folder of this module's binary.
std::string LanguageFallbackPath();

// The texts of `key`, or nullptr when the table lacks it.
const TWords *FindWords(std::string_view key);

// Number of keys in the table.
std::size_t WordCount();

// Every key of the table, sorted.
std::vector<std::string> WordKeys();

// Test hook: empties the table, builds it again and reloads the language as at start-up.
// A non-empty `fallbackFolderForTests` stands in for the module's folder when looking for
// "language.ini", from this call on; an empty one restores the module's folder.
void ReloadForTests(const std::string &fallbackFolderForTests = {});

} // namespace lumbrava::i18n
