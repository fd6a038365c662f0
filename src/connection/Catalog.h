#pragma once
// The fixed vocabulary of switcher parameters: what every editable parameter
// is called on the wire, its German label, what its index counts and how it
// is edited; the id lists of the connect-time read-out; which received ids
// carry an index; and the default display names of source ids.
//
// Every table is a constant built once on first use (thread-safe static
// initialisation) and read without locks afterwards.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>

// What a parameter's index counts. The raw value of a case is its name.
enum class Scope { global, key, dsk, window, color, stream, player, media, audio, mic, output, iso };

namespace ScopeInfo {
const QList<Scope>& all();                         // the twelve cases in declared order
QString raw(Scope scope);                          // "global", "key" ...
std::optional<Scope> fromRaw(const QString& raw);  // exactly the twelve raw values
}  // namespace ScopeInfo

// How a parameter is edited and what value an edit sends.
class Kind {
public:
    // A number between min and max in steps; unit shown after the value ("" for none).
    struct Number {
        double min = 0, max = 0, step = 1;
        QString unit;
        bool operator==(const Number&) const = default;
    };
    // A source id from the integer values of the parameter `list` (read without index).
    struct Source {
        QString list;
        bool operator==(const Source&) const = default;
    };
    // As Source, but `list` is read at the edited parameter's own index.
    struct SourceScoped {
        QString list;
        bool operator==(const SourceScoped&) const = default;
    };
    // One of fixed texts; the text itself is sent.
    struct Names {
        QStringList names;
        bool operator==(const Names&) const = default;
    };
    // One of fixed texts; its position (from 0) is sent.
    struct Index {
        QStringList labels;
        bool operator==(const Index&) const = default;
    };
    // One of the text values of the parameter `list` (read without index); the text is sent.
    struct DeviceNames {
        QString list;
        bool operator==(const DeviceNames&) const = default;
    };
    // Free text; `secure` hides what is typed (and marks the value as a secret).
    struct Text {
        bool secure = false;
        bool operator==(const Text&) const = default;
    };
    struct Toggle {
        bool operator==(const Toggle&) const = default;
    };

    enum class Case { number, source, sourceScoped, names, index, deviceNames, text, toggle };

    Kind() : v_(Toggle{}) {}
    static Kind number(double min, double max, double step, const QString& unit = {}) {
        return Kind(Number{min, max, step, unit});
    }
    static Kind source(const QString& list) { return Kind(Source{list}); }
    static Kind sourceScoped(const QString& list) { return Kind(SourceScoped{list}); }
    static Kind names(const QStringList& names) { return Kind(Names{names}); }
    static Kind index(const QStringList& labels) { return Kind(Index{labels}); }
    static Kind deviceNames(const QString& list) { return Kind(DeviceNames{list}); }
    static Kind text(bool secure = false) { return Kind(Text{secure}); }
    static Kind toggle() { return Kind(Toggle{}); }

    Case which() const { return Case(v_.index()); }
    bool is(Case c) const { return which() == c; }

    // The payload of a case, or nullptr for any other case.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&v_);
    }

    // The list parameter of source, sourceScoped and deviceNames; "" otherwise.
    QString list() const;
    // The fixed texts of names and index; empty otherwise.
    QStringList options() const;
    // True for a secure text.
    bool isSecure() const;

    friend bool operator==(const Kind& a, const Kind& b) { return a.v_ == b.v_; }
    friend bool operator!=(const Kind& a, const Kind& b) { return !(a == b); }

private:
    template <class T>
    explicit Kind(T payload) : v_(std::move(payload)) {}
    std::variant<Number, Source, SourceScoped, Names, Index, DeviceNames, Text, Toggle> v_;
};

// One switcher parameter as the UI shows it. Identified by `id`.
struct Param {
    QString id;     // the switcher's parameter name, sent as the command id
    QString label;  // German, shown through L10n::tr
    Scope scope = Scope::global;
    Kind kind;

    friend bool operator==(const Param& a, const Param& b) {
        return a.id == b.id && a.label == b.label && a.scope == b.scope && a.kind == b.kind;
    }
    friend bool operator!=(const Param& a, const Param& b) { return !(a == b); }
};

// A titled list of parameters: the content of one card.
struct ParamGroup {
    QString title;  // German, shown through L10n::tr
    QList<Param> params;

    // The title followed directly by the first parameter's id (the title alone
    // when empty), so the "Maske" groups of different keys stay distinct.
    QString identity() const { return params.isEmpty() ? title : title + params.first().id; }
};

class Catalog {
public:
    Catalog() = delete;

    // The four key type names a key's "keyType" parameter carries.
    static const QStringList& keyTypes();

    // Groups of one upstream key per type, of a downstream key, and of the
    // transition, colour and MultiSource pages. In every key table and in dsk
    // the first parameter of the first group is the fill source.
    static const QList<ParamGroup>& luma();
    static const QList<ParamGroup>& chroma();
    static const QList<ParamGroup>& pattern();
    static const QList<ParamGroup>& pip();
    static const QList<ParamGroup>& dsk();
    static const QList<ParamGroup>& transition();
    static const QList<ParamGroup>& colorBack();
    static const QList<ParamGroup>& multiSourceWindow();
    static const QList<ParamGroup>& multiSourceBackground();

    // Parameter lists.
    static const QList<Param>& audioChannel();
    static const QList<Param>& mic();
    static const QList<Param>& stream();
    static const QList<Param>& record();
    static const QList<Param>& player();
    static const QList<Param>& general();

    // Read-out: the first wave, the unindexed ids of the second wave, and the
    // indexed ids read besides the catalog parameters.
    static const QStringList& first();
    static const QStringList& globals();
    static const QList<std::pair<QString, Scope>>& extraIndexed();
    // Unindexed lists the read-out leaves out: read by the view that needs them.
    static const QStringList& onDemand();

    // Ids whose first value is an index although no catalog parameter has them.
    static const QSet<QString>& pushIndexed();

    // The group tables joined, in page order.
    static const QList<QList<ParamGroup>>& allGroups();
    // Every catalog parameter once.
    static const QList<Param>& allParams();
    // The scope of every indexed catalog id (parameters and extraIndexed).
    static const QHash<QString, Scope>& scopeOf();

    // True when a received command with this id carries its index as first value.
    static bool isIndexed(const QString& id) { return scopeOf().contains(id) || pushIndexed().contains(id); }

    // The groups of a key type; case-insensitive, anything unknown gives luma.
    static const QList<ParamGroup>& keyGroups(const QString& keyType);

    // The general parameter with this id, else a global toggle labelled with the id.
    static Param g(const QString& id);

    // Default name of a source id, untranslated (pass it through L10n::tr);
    // only the fallback for ids outside every range is already translated.
    static QString defaultNameRaw(qint64 sourceId);

    // True for parameters whose value is a secret (secure text, such as stream
    // keys): such values never reach a log, a report or the screen in clear.
    static bool isSecret(const QString& id);

private:
    static ParamGroup mask(const QString& prefix, Scope scope);
    static ParamGroup resize(const QString& prefix, Scope scope);
};
