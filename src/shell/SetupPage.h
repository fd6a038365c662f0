#pragma once
// The settings page: the interface language and the window appearance (the two
// settings this page owns, "lang" and "appearance", written the moment a choice
// is made), then the debug report, the switcher connection, the show timers,
// the Reelmark link and the web remote, one card under the other.
//
// Two environment variables change the page, each read once per process:
// TAVINOR_SHOT leaves out the language, appearance and report cards;
// TAVINOR_LANGLIST shows all six language names at once instead of the menu.

#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QPointer>

#include "base/L10n.h"
#include "widgets/AppStores.h"
#include "widgets/Capsule.h"
#include "widgets/Page.h"

class ConnectCard;
class DebugReportCard;
class ReportDesktop;

// One language name on a capsule: accent fill for the current language, grey
// otherwise. Takes no clicks.
class LangCapsule : public Capsule {
    Q_OBJECT
public:
    LangCapsule(Lang lang, bool current, QWidget* parent = nullptr);
    Lang lang() const { return lang_; }
    bool current() const { return tone() == Tone::accent; }
    void setCurrent(bool on);

private:
    Lang lang_;
};

class SymbolNote;

// The note of a settings problem on the line of a label, after its text: its
// own text elided to the room there and whole in its tooltip; hidden while
// there is none.
class SettingsProblemLine : public QWidget {
    Q_OBJECT
public:
    explicit SettingsProblemLine(QLabel* beside);
    void setText(const QString& text);
    QString text() const { return text_; }
    QString shownText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void fit();
    QLabel* beside_;
    SymbolNote* note_ = nullptr;
    QString text_;
};

class SetupPage : public Page {
    Q_OBJECT
public:
    struct Options {
        bool langList = false;
        bool shot = false;
        bool search = true;                      // the connection card searches the network while shown
        std::shared_ptr<ReportDesktop> desktop;  // null: the real desktop
    };

    // Whether TAVINOR_LANGLIST / TAVINOR_SHOT is in the environment (an empty
    // value counts); worked out on first use and fixed for the process.
    static bool langList();
    static bool shot();
    // The options the environment gives.
    static Options environmentOptions();

    explicit SetupPage(const AppStores& stores, QWidget* parent = nullptr);
    SetupPage(const AppStores& stores, const Options& options, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    // The note of a settings problem, after the title (empty: none).
    void showSettingsNote(const QString& note) { problem_->setText(note); }
    SettingsProblemLine* problemLine() const { return problem_; }
    QComboBox* languageMenu() const { return language_; }
    QComboBox* appearanceMenu() const { return appearance_; }
    QList<LangCapsule*> langCapsules() const { return capsules_; }
    ConnectCard* connectCard() const { return connect_; }
    DebugReportCard* reportCard() const { return report_; }
    // The page's children, top to bottom.
    QList<QWidget*> elements() const;

private:
    void chooseLanguage(const QString& code);
    void showLanguage();
    void showAppearance();

    AppStores stores_;
    QLabel* title_ = nullptr;
    SettingsProblemLine* problem_ = nullptr;
    QComboBox* language_ = nullptr;
    QComboBox* appearance_ = nullptr;
    QList<LangCapsule*> capsules_;
    ConnectCard* connect_ = nullptr;
    DebugReportCard* report_ = nullptr;
};
