/*
 * Lets the operator choose the source that fills the MultiSource background, and paints that fill
 * for a layout picture. The constructor builds the widgets once and ties the mixer's signals to
 * refresh, which brings keys, highlight and note in line with the mixer's values. A pressed key
 * only writes the fill source; its highlight changes when refresh reads the value back. The
 * painting takes everything from the mixer it is given and uses none of the card's widgets.
 */
#include "multisource/MultiSourceBackground.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/L10n.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "connection/Catalog.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"
#include "multisource/MSViewParts.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/LayoutThumb.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"
#include "widgets/Theme.h"

using namespace MSGeometry;
using MSViewParts::keyGrid;
using MSViewParts::sized;
using MSViewParts::syncKeys;
using MSViewParts::withAlpha;

// ---------------------------------------------------------------- MultiSourceBackground

MultiSourceBackground::MultiSourceBackground(MixerFace& m, QWidget* parent)
    : Card(utf8("Hintergrund"), nullptr, parent), m_(&m) {
    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Card::spacing);
    grid_ = keyGrid(body);
    col->addWidget(grid_);
    empty_ = PageStyle::wrappingLabel(L10n::tr(utf8("Der Mischer hat noch keine Hintergrund-Quellen gemeldet.")),
                                      PageStyle::body(), true, body);
    col->addWidget(empty_);
    const QList<ParamGroup> groups = Catalog::multiSourceBackground();
    // The row shows the second parameter of the first group, so both the group and that parameter
    // must exist before they are indexed.
    if (!groups.isEmpty() && groups.first().params.size() > 1)
        col->addWidget(new ParamRow(m, groups.first().params[1], std::nullopt, body));
    note_ = PageStyle::wrappingLabel(QString(), PageStyle::caption(), true, body);
    // The note contains a source's name, and plain text keeps Qt from reading markup characters in
    // it as formatting.
    note_->setTextFormat(Qt::PlainText);
    col->addWidget(note_);
    setContent(body);

    connect(&m, &MixerFace::stateChanged, this, &MultiSourceBackground::refresh);
    connect(&m, &MixerFace::draftChanged, this, &MultiSourceBackground::refresh);
    connect(&m, &MixerFace::namesChanged, this, [this] {
        // refresh keeps the existing keys while the id list is unchanged, so new names have to be
        // set on them here. keys_ and ids_ run in parallel.
        for (int k = 0; k < keys_.size(); ++k) keys_[k]->setTitle(NameBook::displayName(ids_[k]));
        refresh();
    });
    // Fills the card at once instead of waiting for the mixer's first signal.
    refresh();
}

void MultiSourceBackground::refresh() {
    if (!m_) return;
    QList<qint64> want = Wire::ints(m_->val(Id::multiSourceFillSourceList));
    // An unchanged list leaves the keys alone. Any difference, even in order alone, deletes all of
    // them and makes new ones, so no pointer to a key may be kept across a refresh.
    syncKeys(grid_, keys_, ids_, want, [this](qint64 id) {
        auto* k = new PanelButton(nullptr, grid_);
        k->setTitle(NameBook::displayName(id));
        k->setColor(RoleColor::blue);
        k->setLevel(1);
        k->setKeyHeight(32);
        k->setAction([this, id] {
            if (m_) m_->set(Id::multiSourceFillSource, std::nullopt, {JV(double(id))}, false);
        });
        return k;
    });
    const QList<JV> v = m_->val(Id::multiSourceFillSource);
    std::optional<qint64> fill;
    if (!v.isEmpty()) fill = v.first().asInt();
    // Without a reported fill source the empty optional equals no id, and every key goes dark.
    for (int k = 0; k < keys_.size(); ++k) keys_[k]->setOn(fill == ids_[k]);
    grid_->setVisible(!ids_.isEmpty());
    empty_->setVisible(ids_.isEmpty());
    const bool colour = fill && (*fill == 2001 || *fill == 2002);
    if (colour) {
        const QString text = L10n::trFormat(utf8("Die Farbe von „{0}“ stellst du unten unter „Farbflächen“ ein."),
                                            NameBook::displayName(*fill));
        // refresh runs on every state change, so the label is touched only when its text really
        // differs.
        if (note_->text() != text) note_->setText(text);
    }
    note_->setVisible(colour);
}

void MultiSourceBackground::preview(QPainter& p, const QRectF& rect, const MixerFace& m) {
    const FillPreview f = fillPreview(m);
    switch (f.kind) {
        case FillPreview::Kind::black:
            p.fillRect(rect, Qt::black);
            return;
        case FillPreview::Kind::colour:
            // fromHsvF takes hue, saturation and brightness as fractions from 0 to 1, not as
            // degrees or percent.
            p.fillRect(rect, QColor::fromHsvF(float(f.hue), float(f.saturation), float(f.brightness)));
            return;
        case FillPreview::Kind::bars: {
            static const QColor bars[] = {QColor(255, 255, 255), QColor(255, 214, 10), QColor(100, 210, 255),
                                          QColor(48, 209, 88),   QColor(255, 55, 95),  QColor(255, 69, 58),
                                          QColor(10, 132, 255)};
            // Seven equal bars, one per entry of the array above: a rectangle 700 wide gives bars
            // of 100. The divisor and the loop bound must change together with the array.
            const double w = rect.width() / 7;
            for (int k = 0; k < 7; ++k)
                p.fillRect(QRectF(rect.left() + k * w, rect.top(), w, rect.height()), withAlpha(bars[k], 0.8));
            return;
        }
        case FillPreview::Kind::plate: {
            p.fillRect(rect, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
            // Built once and reused by later paints; its 26 pixels do not scale with the
            // rectangle.
            static const QFont plate = sized(26, QFont::Bold);
            // Saved and restored so that the faint pen does not carry over into what the caller
            // draws next.
            p.save();
            p.setPen(withAlpha(Qt::white, 0.18));
            LayoutThumb::drawCentred(p, rect, NameBook::displayName(f.source), plate);
            p.restore();
            return;
        }
    }
}
