// Texts this program shows beyond the main and the extra table: the menu
// entries of the application and the option texts, labels and default names of
// the parameter catalog that the two fixed tables do not hold. Looked up last.
#include "base/Translations.h"

namespace {
// clang-format off
constexpr TranslationRow kRows[] = {
//   German, English, French, Spanish, Russian, Chinese
    {"Beenden", "Quit", "Quitter", "Salir", "Выход", "退出"},
    // An upload whose older clip could not be brought back under its name.
    {"Fehlt der alte Clip, liegt er unter {0}.", "If the old clip is missing, it is at {0}.", "Si l'ancien clip manque, il se trouve sous {0}.", "Si falta el clip anterior, está en {0}.", "Если старого клипа нет, он лежит под именем {0}.", "如果旧片段不见了，它位于 {0}。"},
    {"Background", "Background", "Arrière-plan", "Fondo", "Фон", "背景"},
    {"Foreground", "Foreground", "Premier plan", "Primer plano", "Передний план", "前景"},
    {"An", "On", "Activé", "Encendido", "Вкл.", "开"},
    {"AFV", "AFV", "AFV", "AFV", "AFV", "AFV"},
    {"EQ", "EQ", "EQ", "EQ", "Эквалайзер", "均衡器"},
    {"H.264", "H.264", "H.264", "H.264", "H.264", "H.264"},
    {"H.265", "H.265", "H.265", "H.265", "H.265", "H.265"},
    {"ISO", "ISO", "ISO", "ISO", "ISO", "ISO"},
    {"PVW", "PVW", "PVW", "PVW", "PVW", "PVW"},
    // Key titles of the transition section, the same in every language.
    {"CUT", "CUT", "CUT", "CUT", "CUT", "CUT"},
    {"AUTO", "AUTO", "AUTO", "AUTO", "AUTO", "AUTO"},
    {"FTB", "FTB", "FTB", "FTB", "FTB", "FTB"},
    {"MIX", "MIX", "MIX", "MIX", "MIX", "MIX"},
    {"DIP", "DIP", "DIP", "DIP", "DIP", "DIP"},
    {"WIPE", "WIPE", "WIPE", "WIPE", "WIPE", "WIPE"},
    {"PTZ", "PTZ", "PTZ", "PTZ", "PTZ", "PTZ"},
    {"TIE", "TIE", "TIE", "TIE", "TIE", "TIE"},
    {"PIP", "PIP", "PIP", "PIP", "PIP", "PIP"},
    // The virtual cameras: crop keys and the crop's mark in the sketch.
    {"= IN {0}", "= IN {0}", "= IN {0}", "= IN {0}", "= IN {0}", "= IN {0}"},
    {"IN {0}", "IN {0}", "IN {0}", "IN {0}", "IN {0}", "IN {0}"},
    {"↩", "↩", "↩", "↩", "↩", "↩"},
    // The debug report card on a desktop without a file manager.
    {"Kein Mailprogramm gefunden – bitte die Berichtsdatei an die vorbereitete E-Mail anhängen.", "No mail program found – please attach the report file to the prepared e-mail.", "Aucun programme de messagerie trouvé – joignez le fichier du rapport à l'e-mail préparé.", "No se encontró programa de correo – adjunte el archivo del informe al correo preparado.", "Почтовая программа не найдена – приложите файл отчёта к подготовленному письму.", "未找到邮件程序 – 请将报告文件附加到准备好的邮件中。"},
    {"Kein Dateimanager gefunden – die Protokolldatei liegt hier:", "No file manager found – the log file is here:", "Aucun gestionnaire de fichiers trouvé – le fichier journal se trouve ici :", "No se encontró gestor de archivos – el archivo de registro está aquí:", "Файловый менеджер не найден – файл журнала находится здесь:", "未找到文件管理器 – 日志文件位于:"},
    {"Kein Schlüsselbund erreichbar: der Zugangsschlüssel bleibt ungeschützt in den Einstellungen.",
     "No keyring available: the access key stays unprotected in the settings.",
     "Aucun trousseau disponible : la clé d'accès reste non protégée dans les réglages.",
     "No hay llavero disponible: la clave de acceso queda sin proteger en los ajustes.",
     "Связка ключей недоступна: ключ доступа хранится в настройках без защиты.",
     "无法访问密钥环：访问密钥以未受保护的方式保存在设置中。"},
    {"Kein Schlüsselbund erreichbar: der Zugangsschlüssel gilt nur bis zum Beenden.",
     "No keyring available: the access key is valid only until the app quits.",
     "Aucun trousseau disponible : la clé d'accès n'est valable que jusqu'à la fermeture de l'app.",
     "No hay llavero disponible: la clave de acceso solo es válida hasta cerrar la app.",
     "Связка ключей недоступна: ключ доступа действует только до выхода из программы.",
     "无法访问密钥环：访问密钥仅在程序退出前有效。"},
    // The show timers' setup card.
    {"Server (leer = öffentlicher Stagetimer-Dienst)", "Server (empty = public Stagetimer service)",
     "Serveur (vide = service Stagetimer public)", "Servidor (vacío = servicio público de Stagetimer)",
     "Сервер (пусто = общедоступный сервис Stagetimer)", "服务器（留空 = 公共 Stagetimer 服务）"},
    {"Kein Schlüsselbund erreichbar: der API-Key bleibt ungeschützt in den Einstellungen.",
     "No keyring available: the API key stays unprotected in the settings.",
     "Aucun trousseau disponible : la clé API reste non protégée dans les réglages.",
     "No hay llavero disponible: la clave API queda sin proteger en los ajustes.",
     "Связка ключей недоступна: API-ключ хранится в настройках без защиты.",
     "无法访问密钥环：API 密钥以未受保护的方式保存在设置中。"},
    {"Kein Schlüsselbund erreichbar: der API-Key gilt nur bis zum Beenden.",
     "No keyring available: the API key is kept only until the app quits.",
     "Aucun trousseau disponible : la clé API n'est conservée que jusqu'à la fermeture de l'app.",
     "No hay llavero disponible: la clave API solo se conserva hasta cerrar la app.",
     "Связка ключей недоступна: API-ключ хранится только до выхода из программы.",
     "无法访问密钥环：API 密钥仅保留到程序退出。"},
    // The media upload: a storage listing past its bound.
    {"Liste des Speichers zu lang", "storage listing too long", "liste du stockage trop longue",
     "lista del almacenamiento demasiado larga", "слишком длинный список накопителя", "存储列表过长"},
    // The show timers: a key that would break its header line.
    {"API-Key enthält einen Zeilenumbruch – nicht gesendet", "API key contains a line break – not sent",
     "La clé API contient un saut de ligne – non envoyée", "La clave API contiene un salto de línea – no enviada",
     "API-ключ содержит перенос строки – не отправлен", "API 密钥包含换行符 – 未发送"},
    // The show timers: a Stagetimer redirect that the key does not follow.
    {"Stagetimer leitet um – der API-Key wird nicht weitergegeben",
     "Stagetimer redirects – the API key is not passed on",
     "Stagetimer redirige – la clé API n'est pas transmise",
     "Stagetimer redirige – la clave API no se reenvía",
     "Stagetimer перенаправляет – API-ключ не передаётся",
     "Stagetimer 正在重定向 – 不会转交 API 密钥"},
    // Setup: the network cannot be searched.
    {"Suche nicht möglich: mDNS-Dienst nicht erreichbar. Adresse bitte von Hand eingeben.",
     "Cannot search: the mDNS service is not reachable. Please enter the address by hand.",
     "Recherche impossible : le service mDNS est injoignable. Saisissez l'adresse à la main.",
     "No se puede buscar: el servicio mDNS no está disponible. Introduzca la dirección a mano.",
     "Поиск невозможен: служба mDNS недоступна. Введите адрес вручную.",
     "无法搜索：mDNS 服务不可用。请手动输入地址。"},
    // Settings that cannot be written: the top bar's tag, the note in its
    // tooltip and on the Setup page, and its reasons.
    {"Einstellungen nicht gespeichert", "Settings not saved", "Réglages non enregistrés", "Ajustes no guardados",
     "Настройки не сохранены", "设置未保存"},
    {"Einstellungen können nicht gespeichert werden: {0}", "Settings cannot be saved: {0}",
     "Impossible d'enregistrer les réglages : {0}", "No se pueden guardar los ajustes: {0}",
     "Не удаётся сохранить настройки: {0}", "无法保存设置：{0}"},
    {"Die letzten Änderungen werden beim Beenden nicht gespeichert.", "The latest changes are not saved on quitting.",
     "Les dernières modifications ne sont pas enregistrées en quittant.",
     "Los últimos cambios no se guardan al salir.", "Последние изменения не сохраняются при выходе.",
     "退出时最新的更改不会保存。"},
    {"Letzte Änderungen gehen verloren", "Latest changes will be lost", "Dernières modifications perdues",
     "Se pierden los últimos cambios", "Последние изменения будут потеряны", "最新更改将丢失"},
    {"Der Ordner ist schreibgeschützt.", "The folder is read-only.", "Le dossier est en lecture seule.",
     "La carpeta es de solo lectura.", "Папка доступна только для чтения.", "文件夹为只读。"},
    {"Der Datenträger ist voll.", "The disk is full.", "Le disque est plein.", "El disco está lleno.", "Диск заполнен.",
     "磁盘已满。"},
    {"Die Datei ist von einem anderen Programm gesperrt.", "The file is locked by another program.",
     "Le fichier est verrouillé par un autre programme.", "El archivo está bloqueado por otro programa.",
     "Файл заблокирован другой программой.", "文件被另一个程序锁定。"},
    {"Die Datei lässt sich nicht schreiben.", "The file cannot be written.", "Le fichier ne peut pas être écrit.",
     "No se puede escribir el archivo.", "Не удаётся записать файл.", "无法写入文件。"},
    {"Eine Änderung ist größer, als sich sicher zurücklegen lässt.", "A change is larger than can be put aside safely.",
     "Une modification est trop grande pour être mise de côté en sécurité.",
     "Un cambio es demasiado grande para guardarlo aparte de forma segura.",
     "Изменение слишком велико, чтобы надёжно отложить его.", "某项更改过大，无法安全地暂存。"},
};
// clang-format on
}  // namespace

const TranslationTable& TranslationsAdded::table() {
    static const TranslationTable table{std::span<const TranslationRow>(kRows)};
    return table;
}
