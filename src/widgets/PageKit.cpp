/*
 * Builds the recurring pieces of a page: cards with one row per parameter, a tab strip for
 * choosing an index, headings and dividers. Rows and their boxes are created without a parent and
 * get their owner when a layout takes them in. IndexTabs translates between positions in the strip
 * and the index values its owner works with.
 */
#include "widgets/PageKit.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "base/L10n.h"
#include "widgets/Page.h"
#include "widgets/ParamViews.h"
#include "widgets/Segments.h"
#include "widgets/Theme.h"

// ---------------------------------------------------------------- GroupsView

QWidget* cardRows(const QList<QWidget*>& rows) {
    // The box has no parent yet, so the caller must place it; Card does so when it adds its
    // content to its layout.
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Card::spacing);
    for (QWidget* r : rows) col->addWidget(r);
    return box;
}

GroupsView::GroupsView(MixerFace& m, const QList<ParamGroup>& groups, std::optional<int> i, QWidget* parent)
    : QWidget(parent), i_(i) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    for (const ParamGroup& g : groups) {
        QList<QWidget*> rows;
        rows.reserve(g.params.size());
        for (const Param& p : g.params) rows.append(new ParamRow(m, p, i));
        // A group without parameters still gets a card, with the title alone.
        auto* card = new Card(g.title, g.params.isEmpty() ? nullptr : cardRows(rows), this);
        col->addWidget(card);
        cards_.append(card);
    }
    // Without groups the view takes no height of its own.
    if (groups.isEmpty()) setFixedHeight(0);
}

// ---------------------------------------------------------------- IndexTabs

IndexTabs::IndexTabs(const QString& title, const QList<int>& indices, int selection, QWidget* parent)
    : QWidget(parent), title_(title), selection_(selection) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    segments_ = new Segments(this);
    segments_->setMaximumWidth(maxWidth);
    row->addWidget(segments_, 1);
    row->addStretch(0);
    setMaximumWidth(maxWidth);
    // Segments reports a position, the owner gets the index value: with indices 0, 2, 3, position
    // 1 emits 2. A position outside the list emits nothing. selection_ stays as it is until
    // setSelection is called.
    connect(segments_, &Segments::chosen, this, [this](int row) {
        if (row >= 0 && row < indices_.size()) emit selected(indices_[row]);
    });
    setIndices(indices);
}

QStringList IndexTabs::texts(const QString& title, const QList<int>& indices) {
    QStringList out;
    out.reserve(indices.size());
    // Indices count from 0, labels from 1. Widening before the addition keeps the largest int from
    // overflowing.
    for (int i : indices) out.append(title + QLatin1Char(' ') + QString::number(qint64(i) + 1));
    return out;
}

void IndexTabs::setIndices(const QList<int>& indices) {
    indices_ = indices;
    segments_->setItems(texts(title_, indices));
    // Looked up again because the same value may now stand at another position. If it is not in
    // the list, indexOf gives -1, but selection_ is kept, so a later list that holds it marks it
    // again.
    segments_->setChosen(int(indices_.indexOf(selection_)));
}

void IndexTabs::setSelection(int selection) {
    selection_ = selection;
    segments_->setChosen(int(indices_.indexOf(selection_)));
}

// ---------------------------------------------------------------- PageParts

namespace PageParts {

QLabel* heading(const QString& german, QWidget* parent) {
    auto* l = new QLabel(L10n::tr(german), parent);
    l->setFont(PageStyle::title3());
    l->setTextFormat(Qt::PlainText);
    return l;
}

Card* generalCard(MixerFace& m, const QStringList& ids, QWidget* parent) {
    QList<QWidget*> rows;
    for (const QString& id : ids) rows.append(new ParamRow(m, Catalog::g(id), std::nullopt));
    // The title goes in as the German key, since Card translates it itself.
    return new Card(QStringLiteral("Allgemein"), cardRows(rows), parent);
}

namespace {
class Divider : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {10, 9}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(Theme::separator(Theme::appearanceOf(this)), 1));
        // Height 9 gives floor(4.5) + 0.5 = 4.5, the middle of the fifth row, so the line fills
        // one row and does not straddle two.
        const qreal y = std::floor(height() / 2.0) + 0.5;
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    }
};
}  // namespace

QWidget* divider(QWidget* parent) {
    auto* d = new Divider(parent);
    d->setFixedHeight(1 + 2 * 4);  // the line with 4 of padding above and below
    d->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return d;
}

}  // namespace PageParts
