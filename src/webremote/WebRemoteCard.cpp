/*
 * Shows the state of a WebRemote and passes the operator's clicks on to it. Clicks call the
 * WebRemote directly, and its signals come back to `refresh`, which reads running state, link,
 * problem and note afresh and decides which widgets are visible. A changed link goes through `qr`
 * into an image that QrPlate paints without smoothing. The switch, the plate and the problem line
 * are painted or tinted here for the current light or dark appearance. The WebRemote is held by a
 * guarded pointer that turns null when it is destroyed, so the handlers test it before use.
 */
#include "webremote/WebRemoteCard.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/L10n.h"
#include "webremote/QrCode.h"
#include "webremote/WebRemote.h"
#include "widgets/Buttons.h"
#include "widgets/Page.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {

// Edge of one module in the image from `qr`. Even the smallest QR code, 21 modules, gives 168
// pixels without its quiet zone, more than the 124 units QrPlate draws it in, so the plate scales
// the image down on an ordinary screen.
constexpr int kModulePixels = 8;

// The orange a problem is shown in: the role's hue, deep enough in light to
// read at 4.5:1 on every surface (the system's bright orange reads 1.8:1 on a
// light card).
QColor orange(Appearance a) { return Theme::roleText(RoleColor::orange, a); }

// A filled warning triangle with an exclamation mark, in the widget's text colour.
class WarningMark : public QWidget {
public:
    explicit WarningMark(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(13, 12); }

protected:
    // Both outline and fill take WindowText, which ProblemLine sets to orange on its children; the
    // mark has no colour of its own. The round joins of the outline soften the triangle's corners.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath tri;
        tri.moveTo(r.center().x(), r.top());
        tri.lineTo(r.right(), r.bottom());
        tri.lineTo(r.left(), r.bottom());
        tri.closeSubpath();
        p.setPen(QPen(palette().color(QPalette::WindowText), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(palette().color(QPalette::WindowText));
        p.drawPath(tri);
        // The mark is cut out of the triangle.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
        // The inset rectangle is 12 x 11 and starts at 0.5, so the bar runs from y = 4.68 to 7.98
        // and the dot sits at 9.96, all on x = 6.5.
        const qreal x = r.center().x();
        p.drawLine(QPointF(x, r.top() + r.height() * 0.38), QPointF(x, r.top() + r.height() * 0.68));
        p.drawPoint(QPointF(x, r.top() + r.height() * 0.86));
    }
};

// The problem line: the warning mark and the text, both orange.
class ProblemLine : public QWidget {
public:
    explicit ProblemLine(QWidget* parent = nullptr) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto* mark = new WarningMark(this);
        text_ = PageStyle::wrappingLabel(QString(), PageStyle::caption(), false, this);
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addWidget(text_, 1);
        // The mark stands on the first line of text.
        mark->setContentsMargins(0, 1, 0, 0);
        // Must come after both children exist: `tint` reaches them through findChildren, and a
        // child added later would keep the ordinary text colour until the appearance changes.
        tint();
    }
    QLabel* text() const { return text_; }

protected:
    // A switch between light and dark arrives here as a palette change. The base class handles it
    // first, then the children get the orange of the new appearance.
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::PaletteChange && !tinting_) tint();
    }

private:
    // Gives the children a copy of this widget's palette with only WindowText replaced. The line's
    // own palette stays as it is, so it keeps following its parent.
    void tint() {
        const Appearance a = Theme::appearanceOf(this);
        // `applied_` is empty before the first call, so that one always tints; later palette
        // changes within the same appearance end here.
        if (applied_ && *applied_ == a) return;
        applied_ = a;
        tinting_ = true;
        QPalette p = palette();
        // All three groups are set, or the text would lose its orange when the window goes
        // inactive or the card is disabled.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::WindowText, orange(a));
        for (QWidget* child : findChildren<QWidget*>()) child->setPalette(p);
        tinting_ = false;
    }

    QLabel* text_ = nullptr;
    std::optional<Appearance> applied_;
    // True while `tint` sets palettes, so that a palette change set off by this work cannot start
    // it again.
    bool tinting_ = false;
};

// The fixed policy keeps a button at its size hint, so its width follows its caption and the
// stretch at the end of the row takes the remaining space.
QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- WebRemoteSwitch

namespace {
constexpr int kTrackWidth = 26;
constexpr int kTrackHeight = 15;
constexpr int kLabelGap = 8;
}  // namespace

// The button is not made checkable: a click leaves `on_` alone, and only `setOn` moves the knob.
// TabFocus lets the keyboard reach it, while a mouse click does not take the focus.
WebRemoteSwitch::WebRemoteSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setFont(PageStyle::callout());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// Emits nothing, so showing the store's state can never be mistaken for a click and sent back to
// the store.
void WebRemoteSwitch::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

QSize WebRemoteSwitch::sizeHint() const {
    const QFontMetrics fm(font());
    // Drawn centred: at least 24 high, so the whole row is a target of that size.
    return QSize(fm.horizontalAdvance(text()) + kLabelGap + kTrackWidth + 2,
                 std::max({fm.height(), kTrackHeight, 20}) + 4);
}

// Must agree with `sizeHint` on text width and gap. At a height of 24 the track starts at y = 4.5;
// with a text 150 wide it spans x = 158 to 184.
QRectF WebRemoteSwitch::trackRect() const {
    return QRectF(fontMetrics().horizontalAdvance(text()) + kLabelGap, (height() - kTrackHeight) / 2.0, kTrackWidth,
                  kTrackHeight);
}

void WebRemoteSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    p.setPen(Theme::primaryText(a));
    p.drawText(QRect(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());

    const QRectF track = trackRect();
    // The kit's switch track: the states stand out from each other and from
    // the card at 3:1, the knob reads on either.
    ButtonLook::paintSwitchTrack(p, track, on_, a);
    p.setPen(Qt::NoPen);
    // While pressed, a thin dark veil lies over the track; the knob is drawn afterwards and stays
    // white.
    if (isDown()) {
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
    // The knob keeps 1.5 from the track's edge: 15 - 3 = 12 across. Off, it starts at left + 1.5;
    // on, at left + 26 - 1.5 - 12 = left + 12.5.
    const qreal knob = track.height() - 3;
    const qreal x = on_ ? track.right() - 1.5 - knob : track.left() + 1.5;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    if (Theme::showsFocusRing(this)) {
        p.setPen(QPen(Theme::accent(a), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), track.height() / 2 + 2, track.height() / 2 + 2);
    }
}

// ---------------------------------------------------------------- QrPlate

QrPlate::QrPlate(QWidget* parent) : QWidget(parent) { setFixedSize(codeSize + 2 * margin, codeSize + 2 * margin); }

void QrPlate::setImage(const QImage& image) {
    image_ = image;
    update();
}

// The plate is drawn with antialiasing for its round corners, then smoothing is turned off so that
// scaling the code adds no grey between modules. A null image leaves the empty plate.
void QrPlate::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // White in both appearances: a scanner needs the light surround.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!image_.isNull()) p.drawImage(QRect(margin, margin, codeSize, codeSize), image_);
}

// ---------------------------------------------------------------- WebRemoteCard

QImage WebRemoteCard::qr(const QString& text) {
    const auto m = QrCode::encode(text.toUtf8());
    if (!m) return QImage();
    const int modules = m->size + 2 * QrMatrix::quietZone;
    QImage img(modules * kModulePixels, modules * kModulePixels, QImage::Format_Grayscale8);
    img.fill(255);
    for (int y = 0; y < m->size; ++y) {
        for (int x = 0; x < m->size; ++x) {
            if (!m->at(x, y)) continue;
            // Shifts the module past the quiet zone before scaling: with a quiet zone of 4, module
            // 0 would start at pixel 32 and module 1 at 40. Grayscale8 has one byte per pixel, so
            // each of the 8 rows is one fill of 8 bytes.
            const int left = (x + QrMatrix::quietZone) * kModulePixels;
            const int top = (y + QrMatrix::quietZone) * kModulePixels;
            for (int row = top; row < top + kModulePixels; ++row)
                std::memset(img.scanLine(row) + left, 0, kModulePixels);
        }
    }
    return img;
}

WebRemoteCard::WebRemoteCard(WebRemote* web, QWidget* parent) : WebRemoteCard(web, Options{}, parent) {}

WebRemoteCard::WebRemoteCard(WebRemote* web, Options options, QWidget* parent)
    : QWidget(parent), web_(web), options_(std::move(options)) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(14);

    // 1. The QR code.
    qr_ = new QrPlate(this);
    outer->addWidget(qr_, 0, Qt::AlignTop);

    // 2. The column.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    outer->addLayout(column, 1);

    switch_ = new WebRemoteSwitch(L10n::tr("Web-Control einschalten"), this);
    column->addWidget(switch_, 0, Qt::AlignLeft);
    connect(switch_, &QAbstractButton::clicked, this, [this] {
        if (!web_) return;
        web_->setEnabled(!switch_->isOn());
        refresh();  // shows the store's state, which is on only once a listener is ready
    });

    helpOn_ = PageStyle::wrappingLabel(
        L10n::tr("QR-Code mit dem Handy scannen (gleiches WLAN): Program, Preview, CUT und AUTO im Browser."),
        PageStyle::caption(), true, this);
    column->addWidget(helpOn_);

    link_ = new QLabel(this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    link_->setFont(mono);
    // Plain text keeps the label from ever reading the link as markup.
    link_->setTextFormat(Qt::PlainText);
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    link_->setCursor(Qt::IBeamCursor);
    column->addWidget(link_);

    buttons_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    copy_ = button(L10n::tr("Link kopieren"), buttons_);
    open_ = button(L10n::tr("Im Browser öffnen"), buttons_);
    renew_ = button(L10n::tr("Neuer Schlüssel"), buttons_);
    renew_->setToolTip(L10n::tr("Macht bisherige Links und QR-Codes ungültig"));
    refresh_ = button(QString(), buttons_);
    refresh_->setToolTip(L10n::tr("Netzwerkadresse neu ermitteln"));
    refresh_->setAccessibleName(L10n::tr("Netzwerkadresse neu ermitteln"));
    refreshIcon();
    for (QPushButton* b : {copy_, open_, renew_, refresh_}) row->addWidget(b, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addWidget(buttons_);
    connect(copy_, &QPushButton::clicked, this, &WebRemoteCard::copyLink);
    // An empty or malformed link opens nothing. A handler given in the options takes the place of
    // the desktop's browser.
    connect(open_, &QPushButton::clicked, this, [this] {
        if (!web_) return;
        const QUrl url(web_->url(), QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty()) return;
        if (options_.open)
            options_.open(url);
        else
            QDesktopServices::openUrl(url);
    });
    connect(renew_, &QPushButton::clicked, this, [this] {
        if (web_) web_->renewKey();
    });
    connect(refresh_, &QPushButton::clicked, this, [this] {
        if (web_) web_->refreshAddress();
    });

    helpOff_ = PageStyle::wrappingLabel(L10n::tr("Stellt im lokalen Netzwerk eine einfache Bedienseite für Handy und "
                                                 "Tablet bereit. Wer den Link kennt, kann umschalten."),
                                        PageStyle::caption(), true, this);
    column->addWidget(helpOff_);

    // The header knows only a QWidget, since ProblemLine is local to this file; the label is kept
    // separately so that `refresh` can set its text.
    auto* problem = new ProblemLine(this);
    problem_ = problem;
    problemText_ = problem->text();
    column->addWidget(problem_);

    note_ = PageStyle::wrappingLabel(QString(), PageStyle::caption(), true, this);
    column->addWidget(note_);

    outer->addStretch(0);

    if (web_) {
        // Port, address and key have signals of their own, but the card shows them only through
        // the link, so `urlChanged` stands for them.
        for (auto signal : {&WebRemote::runningChanged, &WebRemote::urlChanged, &WebRemote::problemChanged,
                            &WebRemote::keyNoteChanged})
            connect(web_, signal, this, &WebRemoteCard::refresh);
    } else {
        // Without a WebRemote the card stays in its off arrangement and the switch cannot be
        // clicked.
        switch_->setEnabled(false);
    }
    // Comes last because `refresh` uses nearly every widget made above without testing for null.
    refresh();
}

// The icon's colour is fixed when it is made, so a new appearance needs a new icon. `refresh_` is
// null until the constructor reaches it, and a palette change may come earlier.
void WebRemoteCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && refresh_) refreshIcon();
}

void WebRemoteCard::refreshIcon() {
    // Drawn in the text colour of the appearance the card is shown in.
    refresh_->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), Theme::primaryText(Theme::appearanceOf(this))));
}

// Safe to call at any time after construction, as it derives everything from the current state.
// Running with an empty link makes `linked` false and also hides the off text, which leaves the
// switch with any problem or note. Hidden widgets take no room in the layout, so the column closes
// up.
void WebRemoteCard::refresh() {
    const bool running = web_ && web_->running();
    const QString url = web_ ? web_->url() : QString();
    const bool linked = running && !url.isEmpty();
    switch_->setOn(running);

    // The code is encoded again only when the link differs, not on every signal. `shownUrl_`
    // starts empty, matching the empty label and null image.
    if (url != shownUrl_) {
        shownUrl_ = url;
        qr_->setImage(url.isEmpty() ? QImage() : qr(url));
        link_->setText(url);
    }
    // A link that cannot be encoded hides only the plate; its text and the buttons stay usable.
    qr_->setVisible(linked && !qr_->image().isNull());
    helpOn_->setVisible(linked);
    link_->setVisible(linked);
    buttons_->setVisible(linked);
    helpOff_->setVisible(!running);

    const auto problem = web_ ? web_->problem() : std::nullopt;
    // The service keeps the German source text; it is shown in the window's language.
    problemText_->setText(problem ? L10n::tr(*problem) : QString());
    problem_->setVisible(problem.has_value());

    const auto note = web_ ? web_->keyNote() : std::nullopt;
    note_->setText(note ? L10n::tr(*note) : QString());
    note_->setVisible(note.has_value());
}

// The link is read from the WebRemote at the click, not from the label. The timer is bound to this
// card, so a card destroyed before it runs out is not called.
void WebRemoteCard::copyLink() {
    if (!web_) return;
    QClipboard* board = QGuiApplication::clipboard();
    board->clear();
    board->setText(web_->url());
    setCopied(true);
    // Every copy starts its own timer; the first to run out ends the mark.
    QTimer::singleShot(options_.copiedMs, this, [this] { setCopied(false); });
}

void WebRemoteCard::setCopied(bool on) {
    copied_ = on;
    copy_->setText(on ? L10n::tr("Kopiert") : L10n::tr("Link kopieren"));
}
