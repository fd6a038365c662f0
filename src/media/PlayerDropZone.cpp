/*
 * Wraps a player's content in a frame that accepts a dropped video and shows the upload below it.
 * A drop goes through `DropRules::pickVideo`: a match is handed to the uploader together with the
 * action that follows it, anything else leaves a refusal hint. The uploader holds the job, and
 * `refresh` redraws the row from it whenever `jobsChanged` fires. The zone itself keeps only the
 * hint and whether a drag is over it.
 */
#include "media/PlayerDropZone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "media/DropRules.h"
#include "media/MediaUploader.h"
#include "widgets/Buttons.h"
#include "widgets/Page.h"
#include "widgets/Spinner.h"
#include "widgets/Theme.h"

namespace {

// All three groups are set, so the colour stays the same when the window is inactive or the widget
// disabled. The palette change reaches `w` and not the zone, so `changeEvent` below does not call
// `refresh` again.
void setTextColour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::WindowText, c);
    w->setPalette(p);
}

}  // namespace

PlayerDropZone::PlayerDropZone(MixerFace& mixer, MediaUploader& uploader, int player, QWidget* content, QWidget* parent)
    : QWidget(parent), mixer_(&mixer), uploader_(uploader), player_(player) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    if (content) column->addWidget(content);

    row_ = new QWidget(this);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    label_ = new QLabel(L10n::tr("Upload"), row_);
    label_->setFixedWidth(labelWidth);
    PageStyle::secondary(label_);
    bar_ = new QProgressBar(row_);
    // Progress is shown in thousandths: a job at 0.375 sets the bar to 375.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(barWidth);
    spinner_ = new Spinner(16, row_);
    text_ = new QLabel(row_);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    // Room for two lines of text; a longer message is cut off instead of making the zone grow.
    text_->setMaximumHeight(text_->fontMetrics().lineSpacing() * 2 + 2);
    cancel_ = new QPushButton(L10n::tr("Abbrechen"), row_);
    clear_ = new SymbolButton(QStringLiteral("xmark"), SymbolButton::Look::plain, row_);
    row->addWidget(label_);
    row->addWidget(bar_);
    row->addWidget(spinner_);
    row->addWidget(text_, 1);
    row->addWidget(cancel_);
    row->addWidget(clear_);
    column->addWidget(row_);

    hint_ = new QLabel(this);
    hint_->setTextFormat(Qt::PlainText);  // names a file
    hint_->setFont(PageStyle::caption());
    hint_->setWordWrap(true);
    column->addWidget(hint_);

    connect(cancel_, &QPushButton::clicked, this, [this] { uploader_.cancel(player_); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { uploader_.clear(player_); });
    connect(&uploader_, &MediaUploader::jobsChanged, this, &PlayerDropZone::refresh);
    refresh();
}

// Takes the dropped URLs and returns whether an upload was handed over, which `dropEvent` uses as
// its answer to the drag source. A refusal does not touch a job already shown, and its hint stays
// until a later drop is accepted.
bool PlayerDropZone::drop(const QList<QUrl>& urls) {
    const auto video = DropRules::pickVideo(urls);
    if (!video) {
        refused_ = DropRules::refusalHint();
        refresh();
        return false;
    }
    refused_.reset();
    // If the Mixer is gone, the address is empty and `loadAction` receives a null pointer.
    const QString address = mixer_ ? mixer_->address() : QString();
    uploader_.upload(*video, player_, address, MediaUploader::loadAction(mixer_.data(), player_));
    refresh();
    return true;
}

void PlayerDropZone::refresh() {
    const Appearance a = Theme::appearanceOf(this);
    const auto job = uploader_.job(player_);
    // The row and the hint are independent, so a refused drop during an upload shows both.
    row_->setVisible(job.has_value());
    if (job) {
        const auto indicator = DropRules::indicatorFor(*job);
        bar_->setVisible(indicator == DropRules::Indicator::bar);
        spinner_->setVisible(indicator == DropRules::Indicator::spinner);
        // Without a progress value the bar keeps its last position.
        if (job->progress) bar_->setValue(static_cast<int>(*job->progress * 1000));
        text_->setText(DropRules::jobText(*job));
        setTextColour(text_, job->failed ? Theme::roleText(RoleColor::orange, a) : Theme::secondaryText(a));
        // A running job offers the cancel button, a finished or failed one the button that clears
        // it, never both.
        cancel_->setVisible(job->running);
        clear_->setVisible(!job->running);
    }
    hint_->setVisible(refused_.has_value());
    hint_->setText(refused_.value_or(QString()));
    setTextColour(hint_, Theme::roleText(RoleColor::orange, a));
}

void PlayerDropZone::setTargeted(bool on) {
    if (targeted_ == on) return;
    targeted_ = on;
    update();
}

void PlayerDropZone::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    const QColor green = Theme::role(RoleColor::green, a);
    // Half the pen width in each state (2.5 / 2 = 1.25 and 1.0 / 2 = 0.5), so the outline lies
    // fully inside the widget and is not clipped at its edge.
    const qreal inset = targeted_ ? 1.25 : 0.5;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    if (targeted_) {
        QColor fill = green;
        fill.setAlphaF(0.12f);
        p.fillPath(shape, fill);
        p.setPen(QPen(green, 2.5));
    } else {
        // The kit's boundary colour: the zone reads as a target in both appearances.
        QPen pen(Theme::controlBorder(a), 1.0);
        // Dash lengths count in pen widths: at width 1.0, 5 drawn and 4 left open.
        pen.setDashPattern({5.0, 4.0});
        p.setPen(pen);
    }
    // The targeted fill is already painted, so the path is only stroked here.
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

void PlayerDropZone::changeEvent(QEvent* event) {
    // The job text and the hint follow the appearance.
    if (event->type() == QEvent::PaletteChange && hint_) refresh();
    QWidget::changeEvent(event);
}

void PlayerDropZone::dragEnterEvent(QDragEnterEvent* event) {
    // Only the presence of URLs is checked here. A file that is no video is therefore still
    // accepted as a drag and refused on the drop, where the hint can say so.
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    setTargeted(true);
}

void PlayerDropZone::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void PlayerDropZone::dragLeaveEvent(QDragLeaveEvent*) { setTargeted(false); }

void PlayerDropZone::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight has to be taken back here.
    setTargeted(false);
    if (drop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}
