#include "shell/SetupPage.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "base/L10nSettings.h"
#include "base/Settings.h"
#include "shell/ConnectCard.h"
#include "shell/DebugReportCard.h"
#include "show/ReelmarkSetupCard.h"
#include "timers/TimerSetupCard.h"
#include "webremote/WebRemoteCard.h"
#include "widgets/Appearance.h"
#include "widgets/PlainText.h"
#include "widgets/SymbolNote.h"
#include "widgets/Theme.h"

namespace {

// A choice menu at its natural size, without a label of its own.
QComboBox* menu(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

// A column without margins for a card's content.
QVBoxLayout* contentColumn(QWidget* w, int spacing = 8) {
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

}  // namespace

// ---------------------------------------------------------------- SettingsProblemLine

SettingsProblemLine::SettingsProblemLine(QLabel* beside) : QWidget(beside), beside_(beside) {
    note_ = new SymbolNote(QStringLiteral("exclamationmark.triangle.fill"), RoleColor::orange, this);
    note_->label()->setWordWrap(false);
    beside_->installEventFilter(this);
    hide();
}

bool SettingsProblemLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == beside_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) place();
    return QWidget::eventFilter(watched, event);
}

// In the label's own room after its text: the label's line holds it, so the
// page moves nothing when it comes or goes.
void SettingsProblemLine::place() {
    const int x = QFontMetrics(beside_->font()).horizontalAdvance(beside_->text()) + 16;
    const int h = note_->sizeHint().height();
    setGeometry(x, std::max(0, (beside_->height() - h) / 2), std::max(0, beside_->width() - x), h);
    fit();
}

void SettingsProblemLine::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setToolTip(PlainText::toolTip(text));
    note_->label()->setAccessibleDescription(text);
    setVisible(!text.isEmpty());
    place();
}

QString SettingsProblemLine::shownText() const { return note_->text(); }

void SettingsProblemLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void SettingsProblemLine::fit() {
    // The room worked out from the line's own width, not read from the note's
    // label, which its layout sizes only later.
    const QLabel& label = *note_->label();
    note_->setText(PlainText::elided(text_, note_->textRoom(width()),
                                     [&](const QString& t) { return PlainText::labelWidth(label, t); }));
    note_->setGeometry(rect());
}

// ---------------------------------------------------------------- LangCapsule

LangCapsule::LangCapsule(Lang lang, bool current, QWidget* parent)
    : Capsule(LangInfo::name(lang), current ? Tone::accent : Tone::neutral, QMargins(14, 7, 14, 7), parent),
      lang_(lang) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(PageStyle::body());
}

void LangCapsule::setCurrent(bool on) { setTone(on ? Tone::accent : Tone::neutral); }

// ---------------------------------------------------------------- SetupPage

bool SetupPage::langList() {
    static const bool on = qEnvironmentVariableIsSet("TAVINOR_LANGLIST");
    return on;
}

bool SetupPage::shot() {
    static const bool on = qEnvironmentVariableIsSet("TAVINOR_SHOT");
    return on;
}

SetupPage::Options SetupPage::environmentOptions() {
    Options o;
    o.langList = langList();
    o.shot = shot();
    return o;
}

SetupPage::SetupPage(const AppStores& stores, QWidget* parent) : SetupPage(stores, environmentOptions(), parent) {}

SetupPage::SetupPage(const AppStores& stores, const Options& options, QWidget* parent) : Page(parent), stores_(stores) {
    // 1. The title.
    title_ = new QLabel(L10n::tr("Setup"));
    title_->setFont(PageStyle::title3());
    addWidget(title_);
    // On its line, after its text, while settings cannot be saved: the whole
    // note (the top bar's tag says it in short).
    problem_ = new SettingsProblemLine(title_);

    if (!options.shot) {
        // 2. The language.
        auto* langContent = new QWidget;
        auto* langColumn = contentColumn(langContent);
        language_ = menu(langContent);
        for (Lang lang : LangInfo::all()) language_->addItem(LangInfo::name(lang), LangInfo::code(lang));
        langColumn->addWidget(language_, 0, Qt::AlignLeft);
        connect(language_, &QComboBox::activated, this,
                [this](int index) { chooseLanguage(language_->itemData(index).toString()); });
        if (options.langList) {
            // The menu keeps its place but shows nothing and takes nothing.
            auto* clear = new QGraphicsOpacityEffect(language_);
            clear->setOpacity(0.0);
            language_->setGraphicsEffect(clear);
            language_->setFixedHeight(0);
            language_->setFocusPolicy(Qt::NoFocus);
            language_->setAttribute(Qt::WA_TransparentForMouseEvents);

            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            for (Lang lang : LangInfo::all()) {
                auto* capsule = new LangCapsule(lang, false, langContent);
                capsules_.append(capsule);
                row->addWidget(capsule, 0, Qt::AlignVCenter);
            }
            row->addStretch(1);
            langColumn->addLayout(row);
        }
        addWidget(new Card(QStringLiteral("Sprache"), langContent));

        // 3. The appearance.
        auto* lookContent = new QWidget;
        auto* lookColumn = contentColumn(lookContent);
        appearance_ = menu(lookContent);
        appearance_->addItem(L10n::tr("Dunkel"), QStringLiteral("dark"));
        appearance_->addItem(L10n::tr("Hell"), QStringLiteral("light"));
        appearance_->addItem(L10n::tr("System"), QStringLiteral("system"));
        lookColumn->addWidget(appearance_, 0, Qt::AlignLeft);
        connect(appearance_, &QComboBox::activated, this, [this](int index) {
            Settings::shared().set(AppearanceRules::appearance, appearance_->itemData(index).toString());
        });
        addWidget(new Card(QStringLiteral("Darstellung"), lookContent));

        // 4. The debug report.
        report_ = new DebugReportCard(stores.mixer, options.desktop);
        addWidget(new Card(QStringLiteral("Fehlerbericht"), report_));

        showLanguage();
        showAppearance();
        connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
            if (key == L10nSettings::lang) showLanguage();
            if (key == AppearanceRules::appearance) showAppearance();
        });
    }

    // 5. The switcher connection.
    connect_ = new ConnectCard(stores.mixer, options.search);
    addWidget(new Card(QStringLiteral("Verbindung zum Mischer"), connect_));

    // 6. The show timers.
    addWidget(new Card(QStringLiteral("Verbindung zu Ontime / Stagetimer"), new TimerSetupCard(stores.timers)));

    // 7. Reelmark: a card of its own.
    addWidget(new ReelmarkSetupCard(stores.show));

    // 8. The web remote.
    addWidget(new Card(QStringLiteral("Fernsteuerung per QR-Code"), new WebRemoteCard(stores.web)));
}

QList<QWidget*> SetupPage::elements() const {
    QList<QWidget*> out;
    for (int i = 0; i < column()->count(); ++i)
        if (QWidget* w = column()->itemAt(i)->widget()) out.append(w);
    return out;
}

void SetupPage::chooseLanguage(const QString& code) {
    const auto lang = LangInfo::fromCode(code);
    if (!lang) return;
    // After the menu has finished its own work: storing the language makes the
    // window rebuild its content, this page included.
    QTimer::singleShot(0, this, [lang = *lang, code] {
        L10n::set(lang);
        Settings::shared().set(L10nSettings::lang, code);
    });
}

void SetupPage::showLanguage() {
    if (!language_) return;
    const QString code = L10n::storedCode();
    language_->setCurrentIndex(language_->findData(code));
    for (LangCapsule* c : std::as_const(capsules_)) c->setCurrent(LangInfo::code(c->lang()) == code);
}

void SetupPage::showAppearance() {
    if (!appearance_) return;
    const QString value = Settings::shared().get(AppearanceRules::appearance);
    // A stored value the menu does not list shows the choice in force (dark);
    // the stored value itself stays until an entry is chosen.
    appearance_->setCurrentIndex(appearance_->findData(AppearanceRules::menuChoice(value)));
}
