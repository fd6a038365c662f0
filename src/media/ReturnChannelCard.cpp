/*
 * Turns a dropped, typed or pasted link into the picture the operator sees. Drops and the text
 * field both end in set(), which either records a refusal or writes the setting; the picture is
 * not touched there. The setting's change signal then runs refreshPicture(), which shows one of
 * three blocks built in the constructor and hides the other two, so removing the link takes the
 * same path. The small widgets at the end serve this card: a 16:9 box, the dashed zone and a line
 * of shortened text.
 */
#include "media/ReturnChannelCard.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "media/DemoStreamView.h"
#include "widgets/Page.h"
#include "widgets/PlainText.h"
#include "widgets/SymbolNote.h"
#include "widgets/Theme.h"

namespace {

// The factory set by setWebFactory; empty: the engine's.
ReturnChannelCard::WebFactory& chosen() {
    // Built on the first call, so a factory handed over during static initialisation already finds
    // its place constructed.
    static ReturnChannelCard::WebFactory f;
    return f;
}

// The engine's factory, once the web view's code has provided it.
ReturnChannelCard::WebFactory& provided() {
    static ReturnChannelCard::WebFactory f;
    return f;
}

// Testing `make` alone is enough, because both setters store a factory only when it has both
// functions.
ReturnChannelCard::WebFactory factory() { return chosen().make ? chosen() : ReturnChannelCard::WebFactory::engine(); }

// Strips spaces and tabs only, so " \tabc " gives "abc". For a text of nothing but blanks `from`
// runs up to `to` and the result is empty.
QString trimmedBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
    return text.mid(from, to - from);
}

}  // namespace

// --- the web view's factory ---------------------------------------------------------------

ReturnChannelCard::WebFactory ReturnChannelCard::WebFactory::engine() {
    // Without a provided factory the fallback's `show` does nothing, so refreshPicture() can call
    // both functions without asking which factory it got.
    if (provided().make) return provided();
    return {[](QWidget* parent) -> QWidget* { return new QWidget(parent); },
            [](QWidget*, const ReturnLink::Source&) {}};
}

// A half-filled factory counts as empty here and resets the choice, while provideEngine() ignores
// one and keeps what it had.
void ReturnChannelCard::setWebFactory(WebFactory f) { chosen() = (f.make && f.show) ? std::move(f) : WebFactory{}; }

void ReturnChannelCard::provideEngine(WebFactory f) {
    if (f.make && f.show) provided() = std::move(f);
}

// --- ReturnChannelCard --------------------------------------------------------------------

ReturnChannelCard::ReturnChannelCard(MixerFace* m, QWidget* parent) : QWidget(parent), m_(m) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    webBlock_ = new QWidget;
    auto* webColumn = new QVBoxLayout(webBlock_);
    webColumn->setContentsMargins(0, 0, 0, 0);
    webColumn->setSpacing(8);
    webBox_ = new ReturnAspectBox;
    webColumn->addWidget(webBox_);
    auto* linkRow = new QWidget;
    auto* lr = new QHBoxLayout(linkRow);
    lr->setContentsMargins(0, 0, 0, 0);
    lr->setSpacing(8);
    linkText_ = new ElidedText;
    lr->addWidget(linkText_, 1);
    remove_ = new QPushButton(L10n::tr("Entfernen"));
    lr->addWidget(remove_);
    webColumn->addWidget(linkRow);
    column->addWidget(webBlock_);
    // Only empties the setting; the change handler below then takes the view down.
    connect(remove_, &QPushButton::clicked, this,
            [] { Settings::shared().set(returnURL, QString()); });

    // The demo view is made once and merely hidden, unlike the web view, which exists only while a
    // link is shown.
    demoBox_ = new ReturnAspectBox;
    demo_ = new DemoStreamView;
    demoBox_->setChild(demo_);
    column->addWidget(demoBox_);

    dropZone_ = new ReturnDropZone;
    column->addWidget(dropZone_);

    auto* fieldRow = new QWidget;
    auto* fr = new QHBoxLayout(fieldRow);
    fr->setContentsMargins(0, 0, 0, 0);
    fr->setSpacing(8);
    field_ = new QLineEdit;
    field_->setPlaceholderText(L10n::tr("oder Link einfügen"));
    // A drop over the field counts for the whole card.
    field_->setAcceptDrops(false);
    fr->addWidget(field_, 1);
    show_ = new QPushButton(L10n::tr("Anzeigen"));
    fr->addWidget(show_);
    column->addWidget(fieldRow);
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { show_->setEnabled(!trimmedBlanks(text).isEmpty()); });
    connect(field_, &QLineEdit::returnPressed, this, &ReturnChannelCard::submitField);
    connect(show_, &QPushButton::clicked, this, &ReturnChannelCard::submitField);
    // The field starts empty without a textChanged signal, so the first state has to be set by
    // hand.
    show_->setEnabled(false);

    problemLabel_ = new QLabel;
    problemLabel_->setTextFormat(Qt::PlainText);
    problemLabel_->setFont(PageStyle::caption());
    problemLabel_->setWordWrap(true);
    PageStyle::roleText(problemLabel_, RoleColor::orange);
    column->addWidget(problemLabel_);
    column->addStretch(1);

    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == returnURL) refreshPicture();
    });
    if (m_) connect(m_, &MixerFace::simulatedChanged, this, &ReturnChannelCard::refreshPicture);
    // Both run once now, since no signal has yet hidden the blocks that do not apply or the empty
    // problem label.
    refreshPicture();
    refreshProblem();
}

QString ReturnChannelCard::link() { return Settings::shared().get(returnURL); }

// A refused text leaves the stored link and its picture as they were: "example.com" has no scheme,
// so only the problem line changes. The next accepted link clears that line.
void ReturnChannelCard::set(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!ReturnLink::source(trimmed)) {
        problem_ = QString::fromUtf8(refusal);
    } else {
        problem_.reset();
        Settings::shared().set(returnURL, trimmed);
    }
    refreshProblem();
}

void ReturnChannelCard::submitField() {
    // Return arrives here even while the button is disabled, so blank input is dropped again and
    // causes no refusal.
    if (trimmedBlanks(field_->text()).isEmpty()) return;
    // Copied before clear() empties the field, which happens for refused texts too.
    const QString text = field_->text();
    field_->clear();
    set(text);
}

void ReturnChannelCard::refreshProblem() {
    problemLabel_->setVisible(problem_.has_value());
    problemLabel_->setText(problem_ ? L10n::tr(*problem_) : QString());
}

void ReturnChannelCard::refreshPicture() {
    const QString current = link();
    // Parses the link only when it changed. Both members start empty, so a first run without a
    // link skips this and correctly finds no source.
    if (current != resolvedLink_) {
        resolvedLink_ = current;
        resolved_ = current.isEmpty() ? std::nullopt : ReturnLink::source(current);
    }
    // `m_` turns null when the mixer object is destroyed; the card then behaves as with no
    // simulator.
    const bool simulated = m_ && m_->simulated();
    // A link that resolves wins over the simulator; a stored text that does not resolve counts as
    // no link.
    picture_ = resolved_ ? ReturnPicture::web : (simulated ? ReturnPicture::demo : ReturnPicture::dropZone);

    if (picture_ == ReturnPicture::web) {
        if (!web_) {
            web_ = factory().make(webBox_);
            webBox_->setChild(web_);
        }
        // Runs on every refresh, also when only the simulator changed, so the factory's `show`
        // must itself recognise an unchanged source if it is not to reload.
        factory().show(web_, *resolved_);
        linkText_->setText(current);
    } else if (web_) {
        // The view goes with the link; a link shown again gets a new one.
        delete web_;
        // `web_` is a plain pointer and must be reset by hand, or the next link would use the
        // deleted view. The box's own pointer to its child clears itself.
        web_ = nullptr;
    }
    webBlock_->setVisible(picture_ == ReturnPicture::web);
    demoBox_->setVisible(picture_ == ReturnPicture::demo);
    dropZone_->setVisible(picture_ == ReturnPicture::dropZone);
}

void ReturnChannelCard::setTargeted(bool on) {
    targeted_ = on;
    dropZone_->setTargeted(on);
}

void ReturnChannelCard::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // Only the kind of data is checked here; whether it is a usable link is decided on the drop,
    // so that a refusal can be shown.
    if (!mime || (!mime->hasUrls() && !mime->hasText())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void ReturnChannelCard::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void ReturnChannelCard::dragLeaveEvent(QDragLeaveEvent*) { setTargeted(false); }

void ReturnChannelCard::dropEvent(QDropEvent* event) {
    // No leave event follows a drop, so the highlight has to be taken back here.
    setTargeted(false);
    const QMimeData* mime = event->mimeData();
    if (!mime) return;
    // The first item only: its address when it has one, else its text.
    if (mime->hasUrls() && !mime->urls().isEmpty()) {
        event->acceptProposedAction();
        set(mime->urls().first().toString(QUrl::FullyEncoded));
    } else if (mime->hasText()) {
        event->acceptProposedAction();
        const QString text = mime->text();
        if (!text.isEmpty()) set(text);
    }
}

// --- ReturnAspectBox ----------------------------------------------------------------------

ReturnAspectBox::ReturnAspectBox(QWidget* parent) : QWidget(parent) {
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

// Setting a parent hides a widget, hence the show(). The previous child is neither deleted nor
// hidden; null only forgets it.
void ReturnAspectBox::setChild(QWidget* child) {
    child_ = child;
    if (child) {
        child->setParent(this);
        child->show();
    }
    place();
}

int ReturnAspectBox::heightForWidth(int width) const {
    // Multiplies before dividing to keep the integer result close: 320 gives 180, and 560 or more
    // gives 315.
    return std::min(width, ReturnChannelCard::maxPictureWidth) * 9 / 16;
}

QSize ReturnAspectBox::sizeHint() const {
    return {ReturnChannelCard::maxPictureWidth, heightForWidth(ReturnChannelCard::maxPictureWidth)};
}

void ReturnAspectBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ReturnAspectBox::place() {
    if (!child_) return;
    const int w = std::min(width(), ReturnChannelCard::maxPictureWidth);
    // The layout may give less height than asked for: a box of 400 by 150 makes the child 400 by
    // 150 instead of 225 high. An 800 wide box leaves the rest free at the right.
    const int h = std::min(height(), heightForWidth(w));
    child_->setGeometry(0, 0, w, h);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), 6, 6);
    // The mask rounds the corners of a child that paints itself. It is made for one size, so each
    // resize has to build it again.
    child_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

// --- ReturnDropZone -----------------------------------------------------------------------

ReturnDropZone::ReturnDropZone(QWidget* parent) : QWidget(parent) {
    // `height` is the class constant here, which hides QWidget::height().
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(11, 11, 11, 11);
    column->setSpacing(6);
    column->addStretch(1);
    auto* symbol = new SymbolMark(QStringLiteral("play.tv"), std::nullopt, 26);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    text_ = new QLabel(L10n::tr("Link des Livestreams (YouTube, Vimeo …) hierher ziehen"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    PageStyle::secondary(text_);
    column->addWidget(text_);
    column->addStretch(1);
}

void ReturnDropZone::setTargeted(bool on) {
    if (targeted_ == on) return;
    targeted_ = on;
    update();
}

void ReturnDropZone::paintEvent(QPaintEvent*) {
    const Appearance a = Theme::appearanceOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = targeted_ ? 3 : 1;
    const QColor c = targeted_ ? Theme::role(RoleColor::green, a) : Theme::controlBorder(a);
    QPen pen(c, w);
    // Dash lengths count in pen widths, so dividing by `w` keeps dashes of 6 and gaps of 4 pixels
    // at either width; at 3 the pattern is 2 and 1.33.
    pen.setDashPattern({6 / w, 4 / w});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen, 1.5 pixels at width 3, so that the stroke is not cut off at the
    // widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 8, 8);
}

// --- ElidedText ---------------------------------------------------------------------------

ElidedText::ElidedText(QWidget* parent) : QWidget(parent) {
    setFont(PageStyle::caption());
    PageStyle::secondary(this);
    // The ignored width keeps a long link from widening the card; the line takes what the row
    // leaves beside the button.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedText::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    setToolTip(PlainText::toolTip(text));
    updateGeometry();
    update();
}

// Worked out from the current width on each call, so a resize leaves no outdated text behind.
QString ElidedText::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideMiddle, width()); }

QSize ElidedText::sizeHint() const { return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()}; }

QSize ElidedText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}
