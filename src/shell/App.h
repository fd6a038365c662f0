#pragma once
// TavinorApp: the application object. It creates the long-lived stores
// once, in the order Mixer, PTZStore, WebRemote, TimerHub, ShowStore,
// MSPresetStore, MediaUploader, and keeps them for the life of the process
// (the uploader too: a media page rebuilt on every visit would otherwise end
// a running upload or start a second one for the same player); builds the one
// window with the root view; keeps the window in the appearance of the
// setting "appearance"; adds the menu "Mischer"; and runs the start-up steps
// once, when the window is first shown.
//
// On Linux the window keeps the desktop's own title bar: the window manager
// draws it and offers the usual move, resize and close, so the top bar keeps
// no room for title-bar buttons.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "shell/RootView.h"
#include "shell/StartupPlan.h"
#include "widgets/AppStores.h"

class QAction;
class QMainWindow;
class QMenu;
class MixerFace;
class PTZStore;
class WebRemote;
class TimerHub;
class ShowStore;
class MSPresetStore;
class MediaUploader;

class TavinorApp : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1180;
    static constexpr int defaultHeight = 820;
    static constexpr int minimumWidth = 1000;
    static constexpr int minimumHeight = 620;

    struct Deps {
        // Makes the Mixer; null: the real one.
        std::function<std::unique_ptr<MixerFace>()> makeMixer;
        // Makes the web remote; null: the real one (all interfaces, the secret service).
        std::function<std::unique_ptr<WebRemote>()> makeWeb;
        // The headless modes; null: SelfTest::runIfRequested.
        std::function<void(MixerFace&)> runSelfTest;
        // Told of every store right after it was made (tests).
        std::function<void(QObject*)> storeMade;
        // The root view's options; none: from the environment.
        std::optional<RootView::Options> root;
        int msDemoDelayMs = StartupPlan::msDemoDelayMs;
        // How long the window stays to say that the last changes of the
        // settings are not saved when it is quit while they cannot be written.
        int quitNoteMs = 2500;
    };

    explicit TavinorApp(QObject* parent = nullptr);
    explicit TavinorApp(Deps deps, QObject* parent = nullptr);
    ~TavinorApp() override;

    MixerFace& mixer() const { return *mixer_; }
    PTZStore& ptz() const { return *ptz_; }
    WebRemote& web() const { return *web_; }
    TimerHub& timers() const { return *timers_; }
    ShowStore& show() const { return *show_; }
    MSPresetStore& msPresets() const { return *msPresets_; }
    MediaUploader& uploader() const { return *uploader_; }
    const AppStores& stores() const { return stores_; }

    QMainWindow* window() const { return window_.get(); }
    RootView* rootView() const { return root_; }
    QMenu* mixerMenu() const { return mixerMenu_; }
    QAction* reReadAction() const { return reRead_; }
    QAction* quitAction() const { return quit_; }
    // Quits (the menu's "Beenden" and closing the window). While the
    // settings' changes cannot reach the disk (neither the file nor the
    // journal the next start reads back), first says once, in the log and in
    // the note under the top bar, that the last changes are not saved, and
    // quits `quitNoteMs` later; a second request then quits at once.
    void requestQuit();

    // The start-up steps that ran (empty until the window was first shown).
    const QList<StartupStep>& stepsRun() const { return stepsRun_; }

signals:
    void startedUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeStores();
    void buildWindow();
    void buildMenus();
    void retitleMenus();
    void updateReRead();
    void startUp();
    void run(StartupStep step);

    Deps deps_;
    std::unique_ptr<MixerFace> mixer_;
    std::unique_ptr<PTZStore> ptz_;
    std::unique_ptr<WebRemote> web_;
    std::unique_ptr<TimerHub> timers_;
    std::unique_ptr<ShowStore> show_;
    std::unique_ptr<MSPresetStore> msPresets_;
    std::unique_ptr<MediaUploader> uploader_;
    AppStores stores_;

    std::unique_ptr<QMainWindow> window_;
    RootView* root_ = nullptr;
    QMenu* mixerMenu_ = nullptr;
    QAction* reRead_ = nullptr;
    QAction* quit_ = nullptr;
    bool started_ = false;
    bool quitNoteShown_ = false;
    QList<StartupStep> stepsRun_;
};
