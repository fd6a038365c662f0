#include "media/ReturnLink.h"

#include <QStringList>

namespace ReturnLink {

namespace {

const QString kTemplateHead = QStringLiteral("<html><body style='margin:0;background:#000'><iframe src='");
const QString kTemplateTail = QStringLiteral(
    "' style='position:fixed;inset:0;width:100%;height:100%;border:0' allow='autoplay; fullscreen; "
    "picture-in-picture' allowfullscreen></iframe></body></html>");

// The path's parts, each decoded on its own (an encoded "/" stays inside its
// part), the empty ones between doubled or trailing slashes left out.
QStringList pathParts(const QUrl& url) {
    QStringList out;
    const QString encoded = url.path(QUrl::FullyEncoded);
    for (const QString& raw : encoded.split(u'/', Qt::SkipEmptyParts))
        out.append(QUrl::fromPercentEncoding(raw.toUtf8()));
    return out;
}

// The value of the first query item named exactly "v"; none when there is no
// such item or it has no "=" at all (an empty value counts).
std::optional<QString> videoQueryItem(const QUrl& url) {
    if (!url.hasQuery()) return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        const QString name = QUrl::fromPercentEncoding((eq < 0 ? item : item.left(eq)).toUtf8());
        if (name != QLatin1String("v")) continue;
        if (eq < 0) return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
    }
    return std::nullopt;
}

// An optional sign and decimal digits, nothing else, in the signed 64-bit range.
bool wholeNumber(const QString& part) {
    if (part.isEmpty()) return false;
    qsizetype i = (part[0] == u'+' || part[0] == u'-') ? 1 : 0;
    if (i == part.size()) return false;
    for (; i < part.size(); ++i)
        if (part[i] < u'0' || part[i] > u'9') return false;
    bool ok = false;
    QStringView digits(part);
    if (digits.startsWith(u'+')) digits = digits.mid(1);
    (void)digits.toLongLong(&ok);  // only whether it fits
    return ok;
}

std::optional<Source> youtubeSource(const QUrl& url, const QStringList& parts) {
    if (const auto v = videoQueryItem(url)) return youtube(*v);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString& p = parts[i];
        if (p == QLatin1String("live") || p == QLatin1String("embed") || p == QLatin1String("shorts"))
            return youtube(parts[i + 1]);
    }
    return std::nullopt;
}

std::optional<Source> vimeoSource(const QStringList& parts) {
    if (parts.size() >= 2 && parts[0] == QLatin1String("event")) {
        // The id goes into the frame's address inside single quotes: encoded as
        // one path segment it can neither end the attribute nor leave the
        // path. Real ids (digits and letters) read unchanged.
        const QString id = QString::fromLatin1(QUrl::toPercentEncoding(parts[1]));
        return iframe(QLatin1String(vimeoEventPrefix) + id + QStringLiteral("/embed"), QLatin1String(vimeoRoot));
    }
    for (qsizetype i = parts.size() - 1; i >= 0; --i)
        if (wholeNumber(parts[i]))
            return iframe(QLatin1String(vimeoPlayerPrefix) + parts[i] + QStringLiteral("?autoplay=1&muted=1"),
                          QLatin1String(vimeoRoot));
    return std::nullopt;
}

}  // namespace

QString Source::key() const {
    const QString address = url.toString(QUrl::FullyEncoded);
    if (kind == Kind::page) return QStringLiteral("page\n") + address;
    // The address holds no line break, so the page text after the first one
    // is read whole.
    return QStringLiteral("html\n") + address + u'\n' + html;
}

Source iframe(const QString& player, const QString& base) {
    return Source::htmlPage(kTemplateHead + player + kTemplateTail, QUrl(base));
}

Source youtube(const QString& id) {
    QString kept;
    kept.reserve(id.size());
    for (const QChar c : id)
        if (c.isLetterOrNumber() || c == u'-' || c == u'_') kept.append(c);
    return iframe(QLatin1String(youtubeEmbedPrefix) + kept + QStringLiteral("?autoplay=1&mute=1&playsinline=1"),
                  QLatin1String(youtubeRoot));
}

std::optional<Source> source(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty()) return std::nullopt;
    const QStringList parts = pathParts(url);

    if (host.contains(QLatin1String(youtubeShortDomain)) && !parts.isEmpty()) return youtube(parts.first());
    if (host.contains(QLatin1String(youtubeSiteMark)))
        if (auto s = youtubeSource(url, parts)) return s;
    if (host.contains(QLatin1String(vimeoDomain)))
        if (auto s = vimeoSource(parts)) return s;
    return Source::page(url);
}

}  // namespace ReturnLink

ReturnPicture returnPicture(const QString& link, bool simulated) {
    if (!link.isEmpty() && ReturnLink::source(link)) return ReturnPicture::web;
    return simulated ? ReturnPicture::demo : ReturnPicture::dropZone;
}

bool ReturnLoadMemo::needsLoad(const void* view, const ReturnLink::Source& source) {
    QString key = source.key();
    auto it = last_.find(view);
    if (it != last_.end() && *it == key) return false;
    last_.insert(view, std::move(key));
    return true;
}
