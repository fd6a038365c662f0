// Texts this program shows beyond the main and the extra table: the menu
// entries of the application and the option texts, labels and default names of
// the parameter catalog that the two fixed tables do not hold. Looked up last.
#include "base/Translations.h"

namespace {
// clang-format off
constexpr TranslationRow kRows[] = {
//   German, English, French, Spanish, Russian, Chinese
    {"Beenden", "Quit", "Quitter", "Salir", "Выход", "退出"},
    {"Background", "Background", "Arrière-plan", "Fondo", "Фон", "背景"},
    {"Foreground", "Foreground", "Premier plan", "Primer plano", "Передний план", "前景"},
    {"An", "On", "Activé", "Encendido", "Вкл.", "开"},
    {"AFV", "AFV", "AFV", "AFV", "AFV", "AFV"},
    {"EQ", "EQ", "EQ", "EQ", "Эквалайзер", "均衡器"},
    {"H.264", "H.264", "H.264", "H.264", "H.264", "H.264"},
    {"H.265", "H.265", "H.265", "H.265", "H.265", "H.265"},
    {"ISO", "ISO", "ISO", "ISO", "ISO", "ISO"},
    {"PVW", "PVW", "PVW", "PVW", "PVW", "PVW"},
};
// clang-format on
}  // namespace

const TranslationTable& TranslationsAdded::table() {
    static const TranslationTable table{std::span<const TranslationRow>(kRows)};
    return table;
}
