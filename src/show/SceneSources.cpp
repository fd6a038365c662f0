/*
 * Turns the mixer's stored values and the name book into menu texts and choices, and makes the
 * edits to a scene. The edits take the scene by value and return the changed copy, so the caller's
 * own scene stays as it was until it stores the result.
 */
#include "show/SceneSources.h"

#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"

namespace SceneSources {

namespace {
constexpr qint64 kMultiview = 9001;
constexpr qint64 kProgram = 10010;
constexpr qint64 kPreview = 10011;

// The scene's outputs are keyed by the number as decimal text, so reading, setting and removing
// must all go through here.
QString keyOf(int output) { return QString::number(output); }
}  // namespace

QString label(qint64 source) {
    if (const auto name = NameBook::name(source)) {
        if (source >= 1 && source <= 99) return QString::number(source) + u' ' + *name;
        return *name;
    }
    return NameBook::displayName(source);
}

QList<qint64> sourceChoices(const MixerFace& mixer, int output) {
    const QList<qint64> range = Wire::ints(mixer.val(Id::outSourceRange, output));
    if (!range.isEmpty()) return range;
    QList<qint64> out;
    for (qint64 id : Wire::ints(mixer.val(Id::inputList)))
        if (id != kProgram && id != kPreview) out.append(id);
    out << kMultiview << kProgram << kPreview;
    return out;
}

std::optional<qint64> outputValue(const ShowScene& scene, int output) {
    const auto it = scene.outputs.constFind(keyOf(output));
    // A missing entry is reported as none, which keeps it apart from a stored source of 0.
    if (it == scene.outputs.constEnd()) return std::nullopt;
    return *it;
}

ShowScene withOutput(ShowScene scene, int output, std::optional<qint64> source) {
    if (source)
        scene.outputs.insert(keyOf(output), *source);
    else
        scene.outputs.remove(keyOf(output));
    return scene;
}

std::optional<QString> cueHint(bool cuesEmpty, const QString& reelmarkState) {
    if (!cuesEmpty) return std::nullopt;
    return reelmarkState == QLatin1String("ok") ? QStringLiteral("Keine Cues gefunden.")
                                                : QStringLiteral("Reelmark in Setup verbinden");
}

ShowScene withCue(ShowScene scene, const std::optional<QString>& id, const std::optional<QString>& title) {
    scene.cue = id;
    // A title without an id is dropped, so no title outlives its cue.
    scene.cueTitle = id ? title : std::nullopt;
    return scene;
}

}  // namespace SceneSources
