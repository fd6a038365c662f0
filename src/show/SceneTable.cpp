/*
 * Shows which source a scene gives each output, one row per mixer output with the cue row below
 * them, and offers menus to change it. setScene brings in the scene and refreshes only the parts
 * that differ, while the mixer's signals refresh the output rows. A menu is filled when it is
 * opened, from the values of that moment. A choice sends a changed copy of the scene to the store
 * and leaves scene_ to setScene. The table and its rows work out the title column with the same
 * function, so the heading stands exactly over it.
 */
#include "show/SceneTable.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "base/L10n.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "show/SceneMenuButton.h"
#include "show/ScenePaint.h"
#include "show/SceneSources.h"
#include "show/ShowStore.h"
#include "widgets/PlainText.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {
constexpr int kArrow = 11;      // the arrow in the caption size
constexpr int kHeadingGap = 4;  // below the heading row
const QString kDash = QStringLiteral("–");

QFont tableFont(int px, bool bold) {
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The lines between rows are half as strong as the one under the headings, which uses the full
// separator colour.
QColor halfSeparator(Appearance a) {
    QColor c = Theme::separator(a);
    c.setAlphaF(c.alphaF() * 0.5f);
    return c;
}
}  // namespace

// ---------------------------------------------------------------- SceneRow

SceneRow::SceneRow(QWidget* parent) : QWidget(parent) {
    menu_ = new SceneMenuButton(this);
    setFont(tableFont(15, false));
}

void SceneRow::setLabel(const QString& text, bool chosen) {
    if (menu_->faceText() == text && menu_->chosen() == chosen) return;
    menu_->showSource(text, chosen);
    // The button's width follows its text, so a new label needs a new placement even though the
    // row's size is unchanged.
    place();
}

// An invalid colour stands for the secondary text colour, which is looked up at each paint and so
// follows the appearance.
void SceneRow::setTitle(const QString& title, const QColor& color) {
    if (title_ == title && titleColor_ == color) return;
    title_ = title;
    titleColor_ = color;
    update();
}

// Without a backdrop the title is painted in its own colour; with one it is first corrected for
// the table's ground.
void SceneRow::setBackdrop(std::optional<qint64> sceneColor) {
    if (backdrop_ == sceneColor) return;
    backdrop_ = sceneColor;
    update();
}

void SceneRow::setSeparatorAbove(bool on) {
    if (separatorAbove_ == on) return;
    separatorAbove_ = on;
    update();
}

QSize SceneRow::sizeHint() const {
    return QSize(menu_->sizeHint().width() + 3 * spacing + kArrow + titleMax,
                 std::max(minHeight, menu_->sizeHint().height()));
}

QSize SceneRow::minimumSizeHint() const {
    return QSize(menu_->minimumSizeHint().width() + 2 * spacing + kArrow + titleMin,
                 std::max(minHeight, menu_->sizeHint().height()));
}

// Depends on the row's width alone, not on its texts. That keeps the column equal in all rows and
// lets the table use it for its heading.
int SceneRow::titleWidthFor(int rowWidth) {
    // One column for every row of a table: as wide as the row allows, 60 to 110.
    return std::clamp(rowWidth - labelMin - 2 * spacing - kArrow, titleMin, titleMax);
}

int SceneRow::titleWidth() const { return titleWidthFor(width()); }

void SceneRow::place() {
    const QSize hint = menu_->sizeHint();
    const int room = width() - titleWidth() - 2 * spacing - kArrow;
    // The button takes no more than its own text needs, shrinks when the room is short, and stops
    // at its minimum width, which wins even over the room.
    const int w = std::max(menu_->minimumSizeHint().width(), std::min(hint.width(), room));
    menu_->setGeometry(0, (height() - hint.height()) / 2, std::max(0, w), hint.height());
}

void SceneRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SceneRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    if (separatorAbove_) p.fillRect(QRectF(0, 0, width(), 1), halfSeparator(a));
    const int tw = titleWidth();
    const int titleX = width() - tw;
    // Measured back from the title column, not from the label, so the arrows of all rows stand in
    // one line whatever the labels' lengths.
    const QRectF arrow(titleX - spacing - kArrow, (height() - kArrow) / 2.0, kArrow, kArrow);
    ScenePaint::symbol(p, arrow, QStringLiteral("arrow.right"), Theme::secondaryText(a));
    p.setFont(font());
    QColor title = titleColor_.isValid() ? titleColor_ : Theme::secondaryText(a);
    // On the table's panel over the card's colour.
    if (backdrop_) title = ScenePaint::tableText(title, *backdrop_, a);
    p.setPen(title);
    const QFontMetrics fm(font());
    p.drawText(QRect(titleX, 0, tw, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(title_, Qt::ElideRight, tw));
}

// ---------------------------------------------------------------- SceneTable

SceneTable::SceneTable(MixerFace* mixer, ShowStore* store, QWidget* parent)
    : QWidget(parent), mixer_(mixer), store_(store) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Must exist before the first refreshRows, because place reads the height of every row from
    // it.
    cue_ = new SceneRow(this);
    cue_->setSeparatorAbove(true);
    cue_->setTitle(QStringLiteral("Reelmark"), ShowColors::reelmark());
    cue_->menuButton()->setBuilder([this](QMenu& menu) { fillCueMenu(menu); });
    if (mixer_) {
        connect(mixer_, &MixerFace::stateChanged, this, &SceneTable::refreshRows);
        connect(mixer_, &MixerFace::namesChanged, this, &SceneTable::refreshRows);
    }
    refreshRows();
    refreshCue();
}

void SceneTable::setScene(const ShowScene& scene) {
    // Both comparisons need the old scene, so they come before scene_ is replaced; the refresh
    // methods below read the new one.
    const bool rowsChange = scene.outputs != scene_.outputs;
    const bool cueChanges = scene.cue != scene_.cue || scene.cueTitle != scene_.cueTitle;
    scene_ = scene;
    cue_->setBackdrop(scene.color);
    for (SceneRow* row : rows_) row->setBackdrop(scene.color);
    // The headings' colour depends on the scene's colour, which neither comparison covers.
    update();
    if (rowsChange) refreshRows();
    if (cueChanges) refreshCue();
}

void SceneTable::refreshRows() {
    const QList<int> outputs = mixer_ ? mixer_->indices(Scope::output) : QList<int>();
    // Taken before the loops, which make the two counts equal.
    const bool resized = outputs.size() != rows_.size();
    while (rows_.size() > outputs.size()) delete rows_.takeLast();
    while (rows_.size() < outputs.size()) {
        auto* row = new SceneRow(this);
        const qsizetype index = rows_.size();
        // The row's place is captured, not its output: a row is kept and given another output when
        // the mixer's list changes, so the output is looked up only when the menu is built.
        row->menuButton()->setBuilder([this, index](QMenu& menu) {
            if (index < rows_.size() && rows_[index]->output()) fillSourceMenu(menu, *rows_[index]->output());
        });
        row->setSeparatorAbove(index > 0);
        rows_.append(row);
        // A child created after its parent was shown stays hidden until it is shown itself.
        if (isVisible()) row->show();
    }
    // Rows are matched to outputs by position, and every row is set again, since a state or name
    // change may concern any of them. Going from 4 to 6 outputs keeps the first four widgets and
    // adds two.
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        SceneRow* row = rows_[i];
        const int output = outputs[i];
        row->setOutput(output);
        row->setTitle(NameBook::displayName(output), QColor());
        row->setBackdrop(scene_.color);
        const auto value = SceneSources::outputValue(scene_, output);
        // The dash and the unchosen face mean that the scene has no entry for this output; a
        // stored 0 would still count as chosen.
        row->setLabel(value ? SceneSources::label(*value) : kDash, value.has_value());
    }
    if (resized) {
        // The vertical size is fixed to the hint, and the hint grows with the rows, so the layout
        // above must be told.
        updateGeometry();
        place();
    }
}

// The face follows the id and the text follows the title, so a cue stored without a title shows
// the dash in the chosen style.
void SceneTable::refreshCue() { cue_->setLabel(scene_.cueTitle.value_or(kDash), scene_.cue.has_value()); }

QMenu* SceneTable::buildSourceMenu(int row) {
    // A row outside the table yields null, so the caller has to test the result.
    if (row < 0 || row >= rows_.size()) return nullptr;
    return rows_[row]->menuButton()->buildMenu();
}

QMenu* SceneTable::buildCueMenu() { return cue_->menuButton()->buildMenu(); }

void SceneTable::fillSourceMenu(QMenu& menu, int output) {
    if (!mixer_) return;
    // Each action carries its own output and source, but the edit starts from scene_ as it is when
    // the action is chosen, not as it was when the menu was built.
    for (qint64 source : SceneSources::sourceChoices(*mixer_, output))
        menu.addAction(PlainText::menuText(SceneSources::label(source)), this,
                       [this, output, source] { setOutput(output, source); });
    menu.addSeparator();
    menu.addAction(L10n::tr("– nicht ändern"), this, [this, output] { setOutput(output, std::nullopt); });
}

void SceneTable::fillCueMenu(QMenu& menu) {
    if (!store_) return;
    const QList<ReelmarkCue> cues = store_->cues();
    if (const auto hint = SceneSources::cueHint(cues.isEmpty(), store_->reelmarkState())) {
        QAction* text = menu.addAction(L10n::tr(*hint));
        // Disabled, so the hint can be read but not chosen.
        text->setEnabled(false);
    }
    for (const ReelmarkCue& cue : cues) {
        // The id and title are copied into the action because the cue list ends with this method,
        // while the menu lives on.
        const QString id = cue.id, title = cue.title;
        menu.addAction(PlainText::menuText(title), this, [this, id, title] {
            if (store_) store_->update(SceneSources::withCue(scene_, id, title));
        });
    }
    menu.addSeparator();
    menu.addAction(L10n::tr("– kein Cue"), this, [this] {
        if (store_) store_->update(SceneSources::withCue(scene_, std::nullopt, std::nullopt));
    });
}

void SceneTable::setOutput(int output, std::optional<qint64> source) {
    if (store_) store_->update(SceneSources::withOutput(scene_, output, source));
}

int SceneTable::headingHeight() const { return QFontMetrics(tableFont(10, true)).height(); }

QSize SceneTable::sizeHint() const {
    const int rowH = cue_->sizeHint().height();
    // Adds up from top to bottom: inset, heading, gap, the one-point line, the rows and the lower
    // inset. The extra row is the cue's, so six outputs make seven row heights.
    const int h = inset + headingHeight() + kHeadingGap + 1 + int(rows_.size() + 1) * rowH + inset;
    return QSize(2 * inset + cue_->sizeHint().width(), h);
}

QSize SceneTable::minimumSizeHint() const {
    const QSize hint = sizeHint();
    return QSize(2 * inset + cue_->minimumSizeHint().width(), hint.height());
}

void SceneTable::place() {
    const int rowH = cue_->sizeHint().height();
    const int w = width() - 2 * inset;
    // The rows start right below the heading line. sizeHint and paintEvent count the same inset,
    // heading, gap and line, so a change to one has to be made in all three.
    int y = inset + headingHeight() + kHeadingGap + 1;
    for (SceneRow* row : rows_) {
        row->setGeometry(inset, y, w, rowH);
        y += rowH;
    }
    cue_->setGeometry(inset, y, w, rowH);
}

void SceneTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SceneTable::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) place();
}

void SceneTable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearanceOf(this);
    ScenePaint::paintPanel(p, QRectF(rect()));
    const QFont heading = tableFont(10, true);
    const int hh = headingHeight();
    p.setFont(heading);
    p.setPen(ScenePaint::tableText(Theme::secondaryText(a), scene_.color, a));
    const int w = width() - 2 * inset;
    p.drawText(QRect(inset, inset, w, hh), Qt::AlignLeft | Qt::AlignVCenter, L10n::tr("EINGANG"));
    // "AUSGANG" stands over the rows' title column.
    const int titleW = SceneRow::titleWidthFor(w);
    // Rows start at the inset and are w wide, so this is where their titles begin: with w at 300
    // and a title column of 110, it is 190 points past the inset.
    p.drawText(QRect(inset + w - titleW, inset, titleW, hh), Qt::AlignLeft | Qt::AlignVCenter, L10n::tr("AUSGANG"));
    p.fillRect(QRectF(inset, inset + hh + kHeadingGap, w, 1), Theme::separator(a));
}
