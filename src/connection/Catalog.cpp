#include "connection/Catalog.h"

#include <array>

#include "base/L10n.h"

// ---------------------------------------------------------------- Scope

namespace ScopeInfo {

const QList<Scope>& all() {
    static const QList<Scope> v{Scope::global, Scope::key,   Scope::dsk,   Scope::window, Scope::color,  Scope::stream,
                                Scope::player, Scope::media, Scope::audio, Scope::mic,    Scope::output, Scope::iso};
    return v;
}

QString raw(Scope scope) {
    switch (scope) {
        case Scope::global:
            return QStringLiteral("global");
        case Scope::key:
            return QStringLiteral("key");
        case Scope::dsk:
            return QStringLiteral("dsk");
        case Scope::window:
            return QStringLiteral("window");
        case Scope::color:
            return QStringLiteral("color");
        case Scope::stream:
            return QStringLiteral("stream");
        case Scope::player:
            return QStringLiteral("player");
        case Scope::media:
            return QStringLiteral("media");
        case Scope::audio:
            return QStringLiteral("audio");
        case Scope::mic:
            return QStringLiteral("mic");
        case Scope::output:
            return QStringLiteral("output");
        case Scope::iso:
            return QStringLiteral("iso");
    }
    return QStringLiteral("global");
}

std::optional<Scope> fromRaw(const QString& text) {
    for (Scope s : all())
        if (raw(s) == text) return s;
    return std::nullopt;
}

}  // namespace ScopeInfo

// ---------------------------------------------------------------- Kind

QString Kind::list() const {
    if (auto p = get<Source>()) return p->list;
    if (auto p = get<SourceScoped>()) return p->list;
    if (auto p = get<DeviceNames>()) return p->list;
    return {};
}

QStringList Kind::options() const {
    if (auto p = get<Names>()) return p->names;
    if (auto p = get<Index>()) return p->labels;
    return {};
}

bool Kind::isSecure() const {
    auto p = get<Text>();
    return p && p->secure;
}

// ---------------------------------------------------------------- builders

namespace {

Param P(const char* id, const char* label, Scope scope, Kind kind) {
    return Param{QString::fromUtf8(id), QString::fromUtf8(label), scope, std::move(kind)};
}

// The common number kinds.
Kind percent() { return Kind::number(0, 100, 1, QStringLiteral("%")); }
Kind hue() { return Kind::number(0, 359, 1, QString::fromUtf8("°")); }
Kind xPos() { return Kind::number(-16, 16, 0.1); }
Kind yPos() { return Kind::number(-9, 9, 0.1); }
Kind rate() { return Kind::number(0.5, 8, 0.1, QStringLiteral("s")); }

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

ParamGroup Catalog::mask(const QString& prefix, Scope scope) {
    auto p = [&](const char* suffix, const char* label, Kind kind) {
        return Param{prefix + QLatin1String(suffix), S(label), scope, std::move(kind)};
    };
    return ParamGroup{
        S("Maske"),
        {p("MaskEnable", "Maske", Kind::toggle()), p("MaskHStart", "Links", percent()),
         p("MaskHEnd", "Rechts", percent()), p("MaskVStart", "Oben", percent()), p("MaskVEnd", "Unten", percent())}};
}

ParamGroup Catalog::resize(const QString& prefix, Scope scope) {
    auto p = [&](const char* suffix, const char* label, Kind kind) {
        return Param{prefix + QLatin1String(suffix), S(label), scope, std::move(kind)};
    };
    return ParamGroup{
        S("Größe & Position"),
        {p("Resize", "Skalieren", Kind::toggle()), p("Size", "Größe", Kind::number(7, 100, 1, QStringLiteral("%"))),
         p("XPosition", "X-Position", xPos()), p("YPosition", "Y-Position", yPos())}};
}

// ---------------------------------------------------------------- keys

const QStringList& Catalog::keyTypes() {
    static const QStringList v{QStringLiteral("Luma"), QStringLiteral("Chroma"), QStringLiteral("Pattern"),
                               QStringLiteral("PIP")};
    return v;
}

const QList<ParamGroup>& Catalog::luma() {
    static const QList<ParamGroup> v = [] {
        const Scope k = Scope::key;
        return QList<ParamGroup>{
            {S("Quellen"),
             {P("lumaFillSource", "Fill", k, Kind::source("lumaFillSourceList")),
              P("lumaKeySource", "Key", k, Kind::source("lumaKeySourceList"))}},
            {S("Key"),
             {P("lumaPreMultipliedKey", "Pre-Multiplied", k, Kind::toggle()), P("lumaClip", "Clip", k, percent()),
              P("lumaGain", "Gain", k, percent()), P("lumaInvert", "Invertieren", k, Kind::toggle())}},
            mask("luma", k),
            resize("luma", k),
        };
    }();
    return v;
}

const QList<ParamGroup>& Catalog::chroma() {
    static const QList<ParamGroup> v = [] {
        const Scope k = Scope::key;
        return QList<ParamGroup>{
            {S("Quelle"), {P("chromaFillSource", "Fill", k, Kind::source("chromaFillSourceList"))}},
            {S("Farbe"),
             {P("chromaSMPXPosition", "Sample X", k, xPos()), P("chromaSMPYPosition", "Sample Y", k, yPos()),
              P("chromaSample", "Sample anzeigen", k, Kind::toggle()),
              P("chromaForeground", "Vordergrund", k, percent()), P("chromaBackground", "Hintergrund", k, percent()),
              P("chromaKeyEdge", "Kante", k, percent())}},
            mask("chroma", k),
            resize("chroma", k),
        };
    }();
    return v;
}

const QList<ParamGroup>& Catalog::pattern() {
    static const QList<ParamGroup> v = [] {
        const Scope k = Scope::key;
        return QList<ParamGroup>{
            {S("Quelle"), {P("patternFillSource", "Fill", k, Kind::source("patternFillSourceList"))}},
            {S("Muster"),
             {P("patternWipeIndex", "Muster", k, Kind::number(0, 17, 1)),
              P("patternWipeSize", "Mustergröße", k, percent())}},
            mask("pattern", k),
            resize("pattern", k),
        };
    }();
    return v;
}

const QList<ParamGroup>& Catalog::pip() {
    static const QList<ParamGroup> v = [] {
        const Scope k = Scope::key;
        return QList<ParamGroup>{
            {S("Quelle"), {P("pipFillSource", "Fill", k, Kind::source("pipFillSourceList"))}},
            // Its own size group: no "Resize" toggle.
            {S("Größe & Position"),
             {P("pipSize", "Größe", k, Kind::number(7, 100, 1, QStringLiteral("%"))),
              P("pipXPosition", "X-Position", k, xPos()), P("pipYPosition", "Y-Position", k, yPos())}},
            {S("Rahmen"),
             {P("pipBorderEnable", "Rahmen", k, Kind::toggle()),
              P("pipBorderWidth", "Breite", k, Kind::number(0, 31, 1)), P("pipBorderColorHue", "Farbton", k, hue()),
              P("pipBorderColorSaturation", "Sättigung", k, percent()),
              P("pipBorderColorBrightness", "Helligkeit", k, percent())}},
            mask("pip", k),
        };
    }();
    return v;
}

const QList<ParamGroup>& Catalog::dsk() {
    static const QList<ParamGroup> v = [] {
        const Scope d = Scope::dsk;
        return QList<ParamGroup>{
            {S("Quellen"),
             {P("dskFillSource", "Fill", d, Kind::source("dskFillSourceList")),
              P("dskKeySource", "Key", d, Kind::source("dskKeySourceList"))}},
            {S("Key"),
             {P("dskPreMultipliedKey", "Pre-Multiplied", d, Kind::toggle()), P("dskClip", "Clip", d, percent()),
              P("dskGain", "Gain", d, percent()), P("dskInvert", "Invertieren", d, Kind::toggle()),
              P("dskRate", "Blenddauer", d, rate())}},
            mask("dsk", d),
            resize("dsk", d),
        };
    }();
    return v;
}

const QList<ParamGroup>& Catalog::keyGroups(const QString& keyType) {
    const QString t = keyType.toLower();
    if (t == QLatin1String("chroma")) return chroma();
    if (t == QLatin1String("pattern")) return pattern();
    if (t == QLatin1String("pip")) return pip();
    return luma();
}

// ---------------------------------------------------------------- pages

const QList<ParamGroup>& Catalog::transition() {
    static const QList<ParamGroup> v = [] {
        const Scope g = Scope::global;
        return QList<ParamGroup>{
            {S("Mix"), {P("transitionMixRate", "Dauer", g, rate())}},
            {S("Dip"),
             {P("transitionDipRate", "Dauer", g, rate()),
              P("transitionDipFillSource", "Dip-Quelle", g, Kind::source("transitionDipFillSourceList"))}},
            {S("Wipe"),
             {P("transitionWipeRate", "Dauer", g, rate()),
              P("transitionWipePatternIndex", "Muster", g, Kind::number(0, 17, 1)),
              P("transitionWipeDirection", "Richtung", g,
                Kind::index({QStringLiteral("Normal"), QStringLiteral("Invers")})),
              P("transitionWipeXPosition", "X-Position", g, xPos()),
              P("transitionWipeYPosition", "Y-Position", g, yPos()),
              P("transitionWipeSymmetry", "Symmetrie", g, percent()),
              P("transitionWipeSoftness", "Weichheit", g, percent()), P("transitionWipeBorder", "Rahmen", g, percent()),
              P("transitionWipeFillSource", "Rahmen-Quelle", g, Kind::source("transitionWipeFillSourceList"))}},
            {S("Fade to Black"),
             {P("ftbRate", "Dauer", g, Kind::number(0, 8, 0.5, QStringLiteral("s"))),
              P("ftbAfv", "Ton folgt (AFV)", g, Kind::toggle())}},
        };
    }();
    return v;
}

const QList<ParamGroup>& Catalog::colorBack() {
    static const QList<ParamGroup> v = [] {
        const Scope c = Scope::color;
        return QList<ParamGroup>{
            {S("Farbe"),
             {P("colorHue", "Farbton", c, hue()), P("colorSaturation", "Sättigung", c, percent()),
              P("colorBrightness", "Helligkeit", c, percent())}},
        };
    }();
    return v;
}

const QList<ParamGroup>& Catalog::multiSourceWindow() {
    static const QList<ParamGroup> v = [] {
        const Scope w = Scope::window;
        return QList<ParamGroup>{
            {S("Fenster"),
             {P("multiSourceWindowEnable", "Aktiv", w, Kind::toggle()),
              P("multiSourceWindowSource", "Quelle", w, Kind::source("multiSourceWindowSourceList")),
              P("multiSourceWindowXPosition", "X-Position", w, xPos()),
              P("multiSourceWindowYPosition", "Y-Position", w, yPos()),
              P("multiSourceWindowSize", "Größe", w, Kind::number(25, 100, 1, QStringLiteral("%")))}},
            {S("Beschnitt"),
             {P("multiSourceWindowCropLeft", "Links", w, percent()),
              P("multiSourceWindowCropRight", "Rechts", w, percent()),
              P("multiSourceWindowCropTop", "Oben", w, percent()),
              P("multiSourceWindowCropBottom", "Unten", w, percent())}},
            {S("Rahmen"),
             {P("multiSourceWindowBorderWidth", "Breite", w, Kind::number(0, 31, 1)),
              P("multiSourceWindowBorderHue", "Farbton", w, hue()),
              P("multiSourceWindowBorderSaturation", "Sättigung", w, percent()),
              P("multiSourceWindowBorderBrightness", "Helligkeit", w, percent())}},
        };
    }();
    return v;
}

const QList<ParamGroup>& Catalog::multiSourceBackground() {
    static const QList<ParamGroup> v = [] {
        const Scope g = Scope::global;
        return QList<ParamGroup>{
            {S("Hintergrund"),
             {P("multiSourceFillSource", "Hintergrund-Quelle", g, Kind::source("multiSourceFillSourceList")),
              P("multiSourcePlaceIn", "Ebene", g,
                Kind::names({QStringLiteral("Background"), QStringLiteral("Foreground")}))}},
        };
    }();
    return v;
}

// ---------------------------------------------------------------- lists

const QList<Param>& Catalog::audioChannel() {
    static const QList<Param> v = [] {
        const Scope a = Scope::audio;
        return QList<Param>{
            P("audioMixerEnable", "Kanal", a,
              Kind::index({QStringLiteral("Aus"), QStringLiteral("An"), QStringLiteral("AFV")})),
            P("audioMixerFader", "Fader", a, Kind::number(-75, 10, 0.5, QStringLiteral("dB"))),
            P("audioMixerPanning", "Panorama", a, Kind::number(-100, 100, 1)),
            P("audioMixerEffectEnable", "Effekte", a, Kind::toggle()),
            P("audioMixerHPFEnable", "Low-Cut", a, Kind::toggle()),
            P("audioMixerNoiseGateEnable", "Noise Gate", a, Kind::toggle()),
            P("audioMixerCompressorEnable", "Kompressor", a, Kind::toggle()),
            P("audioMixerEQEnable", "EQ", a, Kind::toggle()),
            P("audioMixerLimiterEnable", "Limiter", a, Kind::toggle()),
        };
    }();
    return v;
}

const QList<Param>& Catalog::mic() {
    static const QList<Param> v = [] {
        const Scope m = Scope::mic;
        return QList<Param>{
            P("audioMixerMicType", "Mikrofontyp", m, Kind::number(0, 3, 1)),
            P("audioMixerInput", "Vorverstärkung", m, Kind::number(-10, 63, 1, QStringLiteral("dB"))),
            P("audioMixerDelay", "Verzögerung", m, Kind::number(0, 500, 10, QStringLiteral("ms"))),
        };
    }();
    return v;
}

const QList<Param>& Catalog::stream() {
    static const QList<Param> v = [] {
        const Scope s = Scope::stream;
        return QList<Param>{
            P("liveStreamOutputEnable", "Aktiv", s, Kind::toggle()),
            P("liveStreamOutputServiceName", "Plattform", s, Kind::text()),
            P("liveStreamOutputUrl", "Server-URL", s, Kind::text()),
            P("liveStreamOutputKey", "Stream-Key", s, Kind::text(true)),
        };
    }();
    return v;
}

const QList<Param>& Catalog::record() {
    static const QList<Param> v = [] {
        const Scope g = Scope::global;
        return QList<Param>{
            P("recordFormat", "Codec", g, Kind::names({QStringLiteral("H.264"), QStringLiteral("H.265")})),
            // Best first.
            P("recordBitrate", "Qualität", g,
              Kind::index({QStringLiteral("Hoch"), QStringLiteral("Gut"), QStringLiteral("Mittel"),
                           QStringLiteral("Niedrig")})),
        };
    }();
    return v;
}

const QList<Param>& Catalog::player() {
    static const QList<Param> v = [] {
        const Scope p = Scope::player;
        return QList<Param>{
            P("playbackMode", "Modus", p, Kind::deviceNames("playbackModeRange")),
            P("playbackRepeat", "Wiederholen", p, Kind::toggle()),
            P("playbackCutLogic", "Beim Umschalten", p,
              Kind::names({QStringLiteral("Switch"), QStringLiteral("No Action"), QStringLiteral("Single Switch"),
                           QStringLiteral("Group Switch")})),
        };
    }();
    return v;
}

const QList<Param>& Catalog::general() {
    static const QList<Param> v = [] {
        const Scope g = Scope::global;
        return QList<Param>{
            P("outFormat", "Ausgabeformat", g, Kind::deviceNames("outFormatList")),
            P("multiViewLayout", "Multiview-Layout", g,
              Kind::index({QStringLiteral("Layout 1"), QStringLiteral("Layout 2"), QStringLiteral("Layout 3"),
                           QStringLiteral("Layout 4")})),
            // Worst first, unlike recordBitrate.
            P("liveStreamOutputBitrate", "Stream-Qualität", g,
              Kind::index({QStringLiteral("Niedrig"), QStringLiteral("Mittel"), QStringLiteral("Hoch"),
                           QStringLiteral("Benutzerdefiniert")})),
            P("audioMixerSwitchType", "Ton beim Umschalten", g,
              Kind::index({QStringLiteral("Harter Schnitt"), S("Überblenden")})),
            P("autoSwitchingEnable", "Auto-Switching (Sprache)", g, Kind::toggle()),
            P("previewTransition", "Übergang in Vorschau", g, Kind::toggle()),
            P("transitionStyle", "Übergang", g,
              Kind::names({QStringLiteral("Mix"), QStringLiteral("Dip"), QStringLiteral("Wipe")})),
        };
    }();
    return v;
}

Param Catalog::g(const QString& id) {
    for (const Param& p : general())
        if (p.id == id) return p;
    return Param{id, id, Scope::global, Kind::toggle()};
}

// ---------------------------------------------------------------- read-out

const QStringList& Catalog::first() {
    static const QStringList v{
        "deviceName",
        "deviceType",
        "version",
        "buildInfo",
        "deviceId",
        "inputList",
        "keyCount",
        "dskCount",
        "playCount",
        "multiSourceWindowCount",
        "audioMixerInputSourceList",
        "recordISOChannelList",
        "outSourceList",
        "audioMixerOutSourceList",
    };
    return v;
}

const QStringList& Catalog::globals() {
    static const QStringList v{
        "pgmIndex",
        "pvwIndex",
        "transitionStatus",
        "ftbStatus",
        "lumaFillSourceList",
        "lumaKeySourceList",
        "chromaFillSourceList",
        "patternFillSourceList",
        "pipFillSourceList",
        "patternWipeList",
        "dskFillSourceList",
        "dskKeySourceList",
        "transitionDipFillSourceList",
        "transitionWipeFillSourceList",
        "transitionWipePatternList",
        "multiSourceWindowSourceList",
        "multiSourceFillSourceList",
        "audioMixerHeadphoneSourceList",
        "audioMixerOutSourceRange",
        "outFormatList",
        "playbackModeRange",
        "recordStatus",
        "recordDuration",
        "recordFree",
        "ISORecordFree",
        "macroInfos",
        "liveStreamOutputProfile",
    };
    return v;
}

const QList<std::pair<QString, Scope>>& Catalog::extraIndexed() {
    static const QList<std::pair<QString, Scope>> v{
        {"keyEnable", Scope::key},
        {"keyType", Scope::key},
        {"keyOnAir", Scope::key},
        {"dskEnable", Scope::dsk},
        {"dskOnAir", Scope::dsk},
        {"liveStreamOutputStatus", Scope::stream},
        {"playStatus", Scope::player},
        {"mediaPlayer", Scope::media},
        {"audioMixerMicTypeList", Scope::mic},
        {"outSourceRange", Scope::output},
        {"audioMixerOutSource", Scope::output},
    };
    return v;
}

const QStringList& Catalog::onDemand() {
    static const QStringList v{
        "auxTypeRange",                // the network inputs card
        "inputExternalPortTypeRange",  // the virtual cameras
    };
    return v;
}

const QSet<QString>& Catalog::pushIndexed() {
    static const QSet<QString> v{
        "macroInfos",
        "macroInfo",
        "macroRunIndex",
        "macroRecordIndex",
        "still",
        "browser",
        "audioMixerHeadphone",
        "playPause",
        "playProgress",
        "playFileName",
        "playList",
        "playGroups",
        "ptzInfo",
        "ptzPreset",
        // Read and written per index by the network inputs card: the type per
        // AUX id, the found NDI sources per slot (and the chosen one per AUX id),
        // and the stream settings written per AUX id, whose echoes must land
        // under the same key as the local write.
        "auxType",
        "ndiSource",
        "rtmpPullInputUrl",
        "rtmpPullInputKey",
        "srtListenerInputPort",
        "srtCallerInputIpAddress",
        "srtCallerInputPort",
        "srtCallerInputStreamId",
        // Read and written per index by the virtual cameras: the port type per
        // input and the three crops.
        "inputExternalPortType",
        "hdmiScalingSize",
        "hdmiScalingXPosition",
        "hdmiScalingYPosition",
        "hdmiScalingEdit",
    };
    return v;
}

// ---------------------------------------------------------------- joined

const QList<QList<ParamGroup>>& Catalog::allGroups() {
    static const QList<QList<ParamGroup>> v{luma(),
                                            chroma(),
                                            pattern(),
                                            pip(),
                                            dsk(),
                                            transition(),
                                            colorBack(),
                                            multiSourceWindow(),
                                            multiSourceBackground()};
    return v;
}

const QList<Param>& Catalog::allParams() {
    static const QList<Param> v = [] {
        QList<Param> out;
        for (const auto& table : allGroups())
            for (const auto& group : table) out += group.params;
        out += audioChannel();
        out += mic();
        out += stream();
        out += record();
        out += P("recordISOChannel", "ISO", Scope::iso, Kind::toggle());
        out += player();
        out += P("outSource", "Bild", Scope::output, Kind::sourceScoped("outSourceRange"));
        out += general();
        return out;
    }();
    return v;
}

const QHash<QString, Scope>& Catalog::scopeOf() {
    static const QHash<QString, Scope> v = [] {
        QHash<QString, Scope> out;
        for (const Param& p : allParams())
            if (p.scope != Scope::global) out.insert(p.id, p.scope);
        for (const auto& [id, scope] : extraIndexed()) out.insert(id, scope);
        return out;
    }();
    return v;
}

bool Catalog::isSecret(const QString& id) {
    static const QSet<QString> v = [] {
        QSet<QString> out;
        for (const Param& p : allParams())
            if (p.kind.isSecure()) out.insert(p.id);
        // The pull stream key of a network input (masked in its entry field)
        // is a stream key as well, though not a catalog parameter.
        out.insert(QStringLiteral("rtmpPullInputKey"));
        return out;
    }();
    return v.contains(id);
}

// ---------------------------------------------------------------- source names

namespace {

// The computed default names of every numbered range, built once so that
// naming a source copies a shared string instead of formatting one.
struct RangeNames {
    QList<QString> inputs;   // 1 … 99
    QList<QString> mics;     // 1301 … 1399
    QList<QString> colors;   // 2001, 2002
    QList<QString> players;  // 4001, 4002
    QList<QString> aux;      // 4003 … 4099
    QList<QString> sdi;      // 20001 … 20099
    QList<QString> hdmi;     // 21001 … 21099

    RangeNames() {
        auto fill = [](QList<QString>& list, const char* prefix, int from, int to) {
            list.reserve(to - from + 1);
            for (int n = from; n <= to; ++n) list.append(QLatin1String(prefix) + QString::number(n));
        };
        fill(inputs, "In ", 1, 99);
        fill(mics, "Mic ", 1, 99);
        fill(colors, "Color ", 1, 2);
        fill(players, "Player ", 1, 2);
        fill(aux, "AUX ", 3, 99);
        fill(sdi, "SDI Out ", 1, 99);
        fill(hdmi, "HDMI Out ", 1, 99);
    }
    static const RangeNames& shared() {
        static const RangeNames r;
        return r;
    }
};

}  // namespace

QString Catalog::defaultNameRaw(qint64 id) {
    static const QString black = QStringLiteral("Black"), bars = QStringLiteral("Bars"), headphones = S("Kopfhörer"),
                         gfx1 = QStringLiteral("GFX 1"), gfx1Key = QStringLiteral("GFX 1 Key"),
                         gfx2 = QStringLiteral("GFX 2"), gfx2Key = QStringLiteral("GFX 2 Key"),
                         multiSource = QStringLiteral("MultiSource"), multiview = QStringLiteral("Multiview"),
                         pgm = QStringLiteral("PGM"), pvw = QStringLiteral("PVW"), usbOut = QStringLiteral("USB Out"),
                         stream = QStringLiteral("Stream");
    const RangeNames& r = RangeNames::shared();
    if (id == 0) return black;
    if (id >= 1 && id <= 99) return r.inputs[id - 1];
    if (id == 1000) return bars;
    if (id >= 1301 && id <= 1399) return r.mics[id - 1301];
    if (id == 2001 || id == 2002) return r.colors[id - 2001];
    if (id == 2301) return headphones;
    if (id == 3010) return gfx1;
    if (id == 3011) return gfx1Key;
    if (id == 3020) return gfx2;
    if (id == 3021) return gfx2Key;
    if (id == 4001 || id == 4002) return r.players[id - 4001];
    if (id >= 4003 && id <= 4099) return r.aux[id - 4003];
    if (id == 5001) return multiSource;
    if (id == 9001) return multiview;
    if (id == 10010) return pgm;
    if (id == 10011) return pvw;
    if (id >= 20001 && id <= 20099) return r.sdi[id - 20001];
    if (id >= 21001 && id <= 21099) return r.hdmi[id - 21001];
    if (id >= 22001 && id <= 22099) return usbOut;
    if (id >= 25001 && id <= 25099) return stream;
    const QString n = QString::number(id);
    if (L10n::current() == Lang::de) return QStringLiteral("Quelle ") + n;
    return L10n::trFormat("Quelle {0}", {n});
}
