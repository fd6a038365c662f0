#pragma once
// ReturnLink: what the return channel's web view shows for a link the
// operator gave it. A YouTube or Vimeo link becomes a small page of our own
// that embeds the service's player (starting by itself, muted); any other
// http/https link is shown as the page it names; anything else is no link.
//
// Pure and QtCore-only: the card resolves its stored link on every refresh.
// ReturnLoadMemo is the loader's memory of what each web view shows, so that
// a refresh with an unchanged source costs one key comparison and no reload.

#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>

namespace ReturnLink {

// The services' public addresses.
inline constexpr const char* youtubeShortDomain = "youtu.be";
inline constexpr const char* youtubeSiteMark = "youtube.";
inline constexpr const char* youtubeEmbedPrefix = "https://www.youtube.com/embed/";
inline constexpr const char* youtubeRoot = "https://www.youtube.com";
inline constexpr const char* vimeoDomain = "vimeo.com";
inline constexpr const char* vimeoEventPrefix = "https://vimeo.com/event/";
inline constexpr const char* vimeoPlayerPrefix = "https://player.vimeo.com/video/";
inline constexpr const char* vimeoRoot = "https://vimeo.com";

// What a link resolves to: a page text loaded with a base address, or an
// address loaded as it stands.
struct Source {
    enum class Kind { html, page };
    Kind kind = Kind::page;
    QString html;  // html: the page text
    QUrl url;      // html: the base address; page: the address

    static Source htmlPage(const QString& text, const QUrl& base) { return {Kind::html, text, base}; }
    static Source page(const QUrl& address) { return {Kind::page, QString(), address}; }

    // A text that two sources share exactly when they are equal.
    QString key() const;
    friend bool operator==(const Source& a, const Source& b) {
        return a.kind == b.kind && a.url == b.url && (a.kind == Kind::page || a.html == b.html);
    }
};

// The source for a link; none when the text (trimmed) is no http or https
// URL with a host.
std::optional<Source> source(const QString& text);

// The embedded YouTube player of a video id (only letters, digits, "-" and
// "_" of the id are kept).
Source youtube(const QString& id);

// A black page holding one frame of `player` over the whole window.
Source iframe(const QString& player, const QString& base);

}  // namespace ReturnLink

// Which picture the return-channel card shows: the web view for a link that
// resolves, else the demo while the simulator runs, else the drop zone.
enum class ReturnPicture { web, demo, dropZone };
ReturnPicture returnPicture(const QString& link, bool simulated);

// The source last loaded per view (any object that outlives its entry; the
// owner forgets a view when it goes). `needsLoad` records the key and says
// whether it differs from the one recorded.
class ReturnLoadMemo {
public:
    bool needsLoad(const void* view, const ReturnLink::Source& source);
    void forget(const void* view) { last_.remove(view); }
    qsizetype size() const { return last_.size(); }

private:
    QHash<const void*, QString> last_;
};
