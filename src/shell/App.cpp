/*
 * Assembles the application from its stores, one window and one menu, then runs the start-up
 * steps. The constructor makes stores, window and menus in that order, as each stage uses what the
 * one before it made. The steps wait until the event filter sees the root view's first Show;
 * startUp() then passes the planned steps to run() one by one. The quit action, and a window close
 * while settings cannot be saved, lead to requestQuit(), which may hold the exit back to show a
 * note.
 */
#include "shell/App.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "base/L10n.h"
#include "base/L10nSettings.h"
#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "media/MediaUploader.h"
#include "multisource/MSPresetStore.h"
#include "ptz/PTZStore.h"
#include "shell/PTZSearchSelfTest.h"
#include "show/ShowStore.h"
#include "simulator/SelfTest.h"
#include "simulator/Simulator.h"
#include "timers/TimerHub.h"
#include "webremote/WebRemote.h"
#include "widgets/Theme.h"

namespace {
// Not translated: seen only where the system lists windows.
const QString kWindowTitle = QStringLiteral("NORVALE Tavinor 12");
}  // namespace

TavinorApp::TavinorApp(QObject* parent) : TavinorApp(Deps{}, parent) {}

TavinorApp::TavinorApp(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    // The window follows "appearance" from the first frame on, and live.
    Theme::install();
    makeStores();
    buildWindow();
    buildMenus();
}

TavinorApp::~TavinorApp() {
    // Views first: they refer to the stores. Then the stores, newest first.
    window_.reset();
    uploader_.reset();
    msPresets_.reset();
    show_.reset();
    timers_.reset();
    web_.reset();
    ptz_.reset();
    mixer_.reset();
}

void TavinorApp::makeStores() {
    auto made = [this](QObject* store) {
        if (deps_.storeMade) deps_.storeMade(store);
    };
    // An injected factory replaces this whole branch: neither the environment nor the shared
    // simulator is consulted for the mixer.
    if (deps_.makeMixer) {
        mixer_ = deps_.makeMixer();
    } else {
        MixerDeps md = MixerDeps::fromEnvironment();
        md.startSimulator = &MixerSimulator::startShared;
        md.stopSimulator = &MixerSimulator::stopShared;
        mixer_ = makeMixer(std::move(md));
    }
    made(mixer_.get());
    ptz_ = std::make_unique<PTZStore>();
    made(ptz_.get());
    web_ = deps_.makeWeb ? deps_.makeWeb() : std::make_unique<WebRemote>();
    made(web_.get());
    timers_ = std::make_unique<TimerHub>();
    made(timers_.get());
    show_ = std::make_unique<ShowStore>();
    made(show_.get());
    msPresets_ = std::make_unique<MSPresetStore>();
    made(msPresets_.get());
    uploader_ = std::make_unique<MediaUploader>();
    made(uploader_.get());
    // Plain pointers without ownership, filled once all the stores exist and before buildWindow()
    // hands them to the root view.
    stores_ =
        AppStores{mixer_.get(), ptz_.get(), web_.get(), timers_.get(), show_.get(), msPresets_.get(), uploader_.get()};
}

void TavinorApp::buildWindow() {
    window_ = std::make_unique<QMainWindow>();
    window_->setWindowTitle(kWindowTitle);
    window_->resize(defaultWidth, defaultHeight);
    window_->setMinimumSize(minimumWidth, minimumHeight);
    // The window takes ownership through setCentralWidget(), so root_ is valid only as long as
    // window_ is.
    root_ = deps_.root ? new RootView(stores_, *deps_.root) : new RootView(stores_);
    window_->setCentralWidget(root_);
    // Watched on the root view: a filter sees its first Show before the view
    // does, so the debug log has started when the view logs its first page.
    root_->installEventFilter(this);
    window_->installEventFilter(this);  // its close quits through requestQuit
}

void TavinorApp::buildMenus() {
    // Menu and actions start without text; retitleMenus() fills them in below and again whenever
    // the language setting changes.
    mixerMenu_ = window_->menuBar()->addMenu(QString());
    reRead_ = mixerMenu_->addAction(QString());
    reRead_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(reRead_, &QAction::triggered, this, [this] { mixer_->sync(); });
    mixerMenu_->addSeparator();
    quit_ = mixerMenu_->addAction(QString());
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setMenuRole(QAction::QuitRole);
    // Queued, so that quitting begins only after the menu has finished handling the click or
    // shortcut.
    connect(quit_, &QAction::triggered, this, &TavinorApp::requestQuit, Qt::QueuedConnection);
    retitleMenus();
    // linkChanged reports only later changes, so the initial state has to be set by hand.
    updateReRead();

    connect(mixer_.get(), &MixerFace::linkChanged, this, &TavinorApp::updateReRead);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == L10nSettings::lang) retitleMenus();
    });
}

void TavinorApp::retitleMenus() {
    mixerMenu_->setTitle(L10n::tr("Mischer"));
    reRead_->setText(L10n::tr("Zustand neu einlesen"));
    quit_->setText(L10n::tr("Beenden"));
}

void TavinorApp::updateReRead() { reRead_->setEnabled(mixer_->link().kind() == LinkState::Kind::connected); }

bool TavinorApp::eventFilter(QObject* watched, QEvent* event) {
    // The Show is not swallowed: the view receives it after startUp() has returned. Later Shows,
    // such as after hiding the window, find started_ set and do nothing here.
    if (watched == root_ && event->type() == QEvent::Show && !started_) startUp();
    // With the settings kept, or the note already on screen, the close goes through untouched.
    // Otherwise the event is consumed, and requestQuit() decides when to leave.
    if (watched == window_.get() && event->type() == QEvent::Close && !quitNoteShown_ && !Settings::shared().kept()) {
        event->ignore();  // the window stays while it says so
        requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TavinorApp::requestQuit() {
    // Everything changed so far goes to the writer; false: it cannot reach
    // the disk (neither the file nor the journal the next start reads back
    // can be written).
    if (quitNoteShown_ || Settings::shared().kept()) {
        QCoreApplication::quit();
        return;
    }
    // Set before the note appears, so that a further request takes the branch above instead of
    // starting a second note and timer.
    quitNoteShown_ = true;
    const QString problem = Settings::shared().writeProblemText();
    DebugLog::shared().log(QStringLiteral("settings"),
                           QStringLiteral("quit while settings cannot be written: the last changes are not saved"));
    QString note = L10n::tr("Die letzten Änderungen werden beim Beenden nicht gespeichert.");
    if (!problem.isEmpty()) note += QLatin1Char(' ') + problem;
    root_->showSettingsNote(note, true);
    // A negative quitNoteMs counts as 0, which quits on the next pass of the event loop.
    QTimer::singleShot(std::max(0, deps_.quitNoteMs), this, [] { QCoreApplication::quit(); });
}

void TavinorApp::startUp() {
    // Set before the steps run, so a Show caused by one of them cannot start the sequence again.
    started_ = true;
    // The settings and the environment as they are now.
    for (StartupStep step : StartupPlan::steps(StartupInputs::current())) run(step);
    // Every planned step has been called by now, but the demo of msDemo may still be waiting for
    // its timer.
    emit startedUp();
}

void TavinorApp::run(StartupStep step) {
    // Recorded before it is carried out, so stepsRun() already contains the step in progress.
    stepsRun_.append(step);
    MixerFace& m = *mixer_;
    switch (step) {
        case StartupStep::debugLog:
            DebugLog::shared().start(LangInfo::code(L10n::current()));
            break;
        case StartupStep::selfTest:
            if (deps_.runSelfTest) {
                deps_.runSelfTest(m);
            } else {
                // The camera-search mode searches with the PTZ subsystem's search.
                if (!SelfTest::cameraSearchFactory)
                    SelfTest::cameraSearchFactory = [] { return PTZSearchSelfTest::make(); };
                SelfTest::runIfRequested(m);
            }
            break;
        case StartupStep::webMixer:
            web_->setMixer(&m);
            break;
        case StartupStep::ptzMixer:
            ptz_->setMixer(&m);
            break;
        case StartupStep::transitionHooks:
            msPresets_->followTransitions(m);
            break;
        case StartupStep::webStart:
            web_->start(0);
            break;
        case StartupStep::timerConnect:
            timers_->connect();
            break;
        case StartupStep::simulator:
            m.connectSimulator();
            break;
        case StartupStep::msDemo:
            // The timer is tied to this object, so demo() is not called once the application
            // object is gone.
            QTimer::singleShot(deps_.msDemoDelayMs, Qt::PreciseTimer, this, [this] { msPresets_->demo(*mixer_); });
            break;
    }
}
