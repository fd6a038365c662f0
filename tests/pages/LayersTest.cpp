// The layers page: its rules read from a Mixer on a recording link (stack,
// numbers, titles, fill, states, the picture's marks), and the page on the
// offscreen screen (rows, selection and its fallback, the detail, what the
// row's controls send).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "pages/LayerLook.h"
#include "pages/LayerModel.h"
#include "pages/Layers.h"
#include "support/RecordingMixer.h"
#include "widgets/AppStores.h"
#include "widgets/Page.h"
#include "widgets/PageKit.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"
#include "widgets/Theme.h"

namespace {

using Kind = LayerRef::Kind;
using ParamKind = ::Kind;
using LayerRules::Tint;

// Reads the titles off the cards a view really built, in their order. The overload below reads the
// same from catalog groups, so comparing the two lists checks count, order and wording at once
// without spelling out the groups here.
QStringList cardTitles(GroupsView* g) {
    QStringList out;
    for (Card* c : g->cards()) out << c->title();
    return out;
}

// The expected side of that comparison: titles as the catalog gives them, with no widget involved.
QStringList cardTitles(const QList<ParamGroup>& groups) {
    QStringList out;
    for (const ParamGroup& g : groups) out << g.title;
    return out;
}

// Shared ground for the tests below. Pages get the mixer through stores, while push feeds values
// into the same mixer through rec, so a pushed value can be checked on a page that already stands.
// stores holds a plain pointer into rec; rec is declared first and so outlives it.
class Layers : public ::testing::Test {
protected:
    // Settings and the language are process-wide, so a test must not start with what another left
    // behind. German is set because many expected titles below are German literals.
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        stores.mixer = rec.mixer.get();
    }
    // Some tests switch to Chinese or store an appearance. Both are undone here, so the next
    // fixture starts from English and empty settings.
    void TearDown() override {
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    MixerFace& m() { return *rec.mixer; }
    // For a value held per layer the list is the zero-based index followed by the value: keyOnAir
    // with 0 and 1 puts Key 1 on air. Counts and pgmIndex carry the value alone.
    void push(const char* id, const QList<JV>& v) { rec.push(QString::fromUtf8(id), v); }

    testsupport::RecordingMixer rec;
    AppStores stores;
};

// --- Rules --------------------------------------------------------------------------

TEST_F(Layers, StackBeforeTheCountsAndAfterThem) {
    // Until reported: four keys and two DSKs, the highest DSK on top.
    const QList<LayerRef> before = LayerRules::stack(m());
    EXPECT_EQ(before,
              (QList<LayerRef>{
                  {Kind::dsk, 1}, {Kind::dsk, 0}, {Kind::key, 3}, {Kind::key, 2}, {Kind::key, 1}, {Kind::key, 0}}));
    // Numbers count up from the bottom of the stack while positions count down from the top: of
    // six layers, position 0 gets 6 and position 5 gets 1.
    QList<int> numbers;
    for (int p = 0; p < before.size(); ++p) numbers << LayerRules::number(p, int(before.size()));
    EXPECT_EQ(numbers, (QList<int>{6, 5, 4, 3, 2, 1}));
    // The identity uses the zero-based index, the titles count from one: "dsk1" is the layer shown
    // as DSK 2.
    EXPECT_EQ(before.first().identity(), "dsk1");
    EXPECT_EQ(before.last().identity(), "key0");

    push("keyCount", {JV(1)});
    push("dskCount", {JV(3)});
    EXPECT_EQ(LayerRules::stack(m()),
              (QList<LayerRef>{{Kind::dsk, 2}, {Kind::dsk, 1}, {Kind::dsk, 0}, {Kind::key, 0}}));
    // A reported zero is not the same as no report. Without a report the stack assumes four keys
    // and two DSKs; with zeros it must be empty.
    push("keyCount", {JV(0)});
    push("dskCount", {JV(0)});
    EXPECT_TRUE(LayerRules::stack(m()).isEmpty());
}

TEST_F(Layers, EffectiveSelectionFallsBackWithoutForgettingTheChoice) {
    // This overload takes the key and DSK indices directly, so no mixer state is involved. The
    // first call gives five layers with DSK index 1 on top; the second lacks key index 2, the one
    // chosen below.
    const QList<LayerRef> full = LayerRules::stack({0, 1, 2}, {0, 1});
    const QList<LayerRef> small = LayerRules::stack({0}, {0, 1});
    const LayerRef key2{Kind::key, 2};
    struct Case {
        std::optional<LayerRef> chosen;
        QList<LayerRef> stack;
        std::optional<LayerRef> want;
    } cases[] = {
        {std::nullopt, full, LayerRef{Kind::dsk, 1}},
        {key2, full, key2},
        {key2, small, LayerRef{Kind::dsk, 1}},
        {key2, {}, std::nullopt},
        {std::nullopt, {}, std::nullopt},
    };
    // The cases cover a choice that exists, which wins, a missing or absent choice, which gives
    // the top layer, and an empty stack, which gives nothing even when a choice was made.
    for (const Case& c : cases) EXPECT_EQ(LayerRules::effective(c.chosen, c.stack), c.want);
}

// Titles add one to the index. An empty key type is titled Luma, the same as before the switcher
// has reported a type, and DSK 4 shares its word with DSK 2.
TEST_F(Layers, TitlesKeepTheDSKWordsUntranslated) {
    struct Case {
        LayerRef layer;
        QString type;
        QString de;
    } cases[] = {
        {{Kind::dsk, 0}, "", "DSK 1 – Logo / Grafik"}, {{Kind::dsk, 1}, "", "DSK 2 – Bauchbinde"},
        {{Kind::dsk, 3}, "", "DSK 4 – Bauchbinde"},    {{Kind::key, 0}, "Chroma", "Key 1 – Chroma"},
        {{Kind::key, 0}, "", "Key 1 – Luma"},          {{Kind::key, 7}, "PIP", "Key 8 – PIP"},
    };
    for (const Case& c : cases) {
        L10n::set(Lang::de);
        EXPECT_EQ(LayerRules::title(c.layer, c.type), c.de);
        L10n::set(Lang::zh);
        const QString zh = LayerRules::title(c.layer, c.type);
        if (c.layer.kind == Kind::dsk) {
            // The section from field 1 on is what follows the dash, so "DSK 1 – Logo / Grafik"
            // leaves "Logo / Grafik". The Chinese title must still end with exactly that; what
            // stands before it may be translated.
            EXPECT_TRUE(zh.endsWith(c.de.section(QStringLiteral(" – "), 1))) << zh.toStdString();
        }
    }
    L10n::set(Lang::zh);
    // The expected text goes through the same translation pattern, so the check holds whatever the
    // Chinese wording is. It pins the arguments: number 1 for index 0, and Luma for an empty type.
    EXPECT_EQ(LayerRules::title({Kind::key, 0}, ""), L10n::trFormat("Key {0} – {1}", {"1", "Luma"}));
}

// The fill parameter is looked up in the groups that belong to the layer's kind and type, so a
// change of key type changes which parameter the row's source picker reads and writes.
TEST_F(Layers, FillFollowsTheKindAndKeyType) {
    struct Case {
        LayerRef layer;
        QString type;
        QString fill;
        QString list;
    } cases[] = {
        {{Kind::key, 0}, "", "lumaFillSource", "lumaFillSourceList"},
        {{Kind::key, 0}, "Luma", "lumaFillSource", "lumaFillSourceList"},
        {{Kind::key, 1}, "Chroma", "chromaFillSource", "chromaFillSourceList"},
        {{Kind::key, 2}, "pattern", "patternFillSource", "patternFillSourceList"},
        {{Kind::key, 3}, "PIP", "pipFillSource", "pipFillSourceList"},
        {{Kind::dsk, 0}, "", "dskFillSource", "dskFillSourceList"},
    };
    // Each fill must be a source parameter that names its own list of choices. An empty type
    // counts as Luma here too, and the pattern type is written in lower case.
    for (const Case& c : cases) {
        const auto f = LayerRules::fill(LayerRules::groups(c.layer, c.type));
        ASSERT_TRUE(f) << c.type.toStdString();
        EXPECT_EQ(f->id, c.fill);
        EXPECT_TRUE(f->kind.is(ParamKind::Case::source));
        EXPECT_EQ(f->kind.list(), c.list);
    }
    // No groups, or a group without parameters, gives no fill, so callers have to test the result
    // before they use it.
    EXPECT_FALSE(LayerRules::fill({}));
    EXPECT_FALSE(LayerRules::fill({ParamGroup{QStringLiteral("Leer"), {}}}));
}

// The choices come from three places in order of preference: the parameter's own list, then the
// reported inputs, then inputs 1 to 8 when nothing is reported. Each push below moves the result
// one step up that order.
TEST_F(Layers, SourceChoicesFallBackToTheRawInputs) {
    const Param fill = *LayerRules::fill(Catalog::dsk());
    EXPECT_EQ(LayerRules::sourceOptions(m(), fill), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
    push("inputList", {JV(1), JV(2), JV(5)});
    EXPECT_EQ(LayerRules::sourceOptions(m(), fill), (QList<qint64>{1, 2, 5}));
    // The list arrives as one comma-separated text and not as separate values. Its order is kept:
    // 1000 stays last, behind 3010 and 3011.
    push("dskFillSourceList", {JV("3010,3011,1000")});
    EXPECT_EQ(LayerRules::sourceOptions(m(), fill), (QList<qint64>{3010, 3011, 1000}));
    // The source read at the layer's index; a value that is no integer is none.
    push("dskFillSource", {JV(1), JV(3010)});
    // The pushed 1 is the index and 3010 the source, so DSK 2 has a source while DSK 1, for which
    // nothing was reported, has none.
    EXPECT_EQ(LayerRules::fillSource(m(), {Kind::dsk, 1}, fill), 3010);
    EXPECT_EQ(LayerRules::fillSource(m(), {Kind::dsk, 0}, fill), std::nullopt);
    push("dskFillSource", {JV(1), JV("abc")});
    EXPECT_EQ(LayerRules::fillSource(m(), {Kind::dsk, 1}, fill), std::nullopt);
}

// The states are 0 for off, 1 for armed and 2 for on air. The pushes give the layers a mix of all
// three, and the same mix is then read as plain states, as slabs and as marks in the picture.
TEST_F(Layers, StatesSlabsAndPictureMarks) {
    push("keyOnAir", {JV(0), JV(1)});   // on air
    push("keyEnable", {JV(1), JV(1)});  // armed
    push("keyOnAir", {JV(2), JV(1)});   // on air wins over TIE
    push("keyEnable", {JV(2), JV(1)});
    push("keyEnable", {JV(3), JV(1)});  // the fourth key reuses the first place
    push("dskEnable", {JV(1), JV(1)});
    struct Case {
        LayerRef layer;
        int state;
    } cases[] = {{{Kind::key, 0}, 2}, {{Kind::key, 1}, 1}, {{Kind::key, 2}, 2},
                 {{Kind::key, 3}, 1}, {{Kind::dsk, 0}, 0}, {{Kind::dsk, 1}, 1}};
    // Key 3 is both on air and armed and must read 2, not 1. DSK 1 had nothing reported and reads
    // 0.
    for (const Case& c : cases) EXPECT_EQ(LayerRules::state(m(), c.layer), c.state) << c.layer.identity().toStdString();

    const QList<LayerRules::Slab> slabs = LayerRules::slabs(m());
    // Two DSKs and four keys make six layers, and the program slab below them makes seven. The
    // size is asserted first because the lines after it index up to 6.
    ASSERT_EQ(slabs.size(), 7);
    EXPECT_EQ(slabs[0], (LayerRules::Slab{"DSK 2", 1, Tint::dsk}));
    EXPECT_EQ(slabs[1], (LayerRules::Slab{"DSK 1", 0, Tint::dsk}));
    EXPECT_EQ(slabs[2], (LayerRules::Slab{"Key 4", 1, Tint::key}));
    EXPECT_EQ(slabs[5], (LayerRules::Slab{"Key 1", 2, Tint::key}));
    // The program slab closes the list and reads as on air although no state was pushed for it.
    EXPECT_EQ(slabs[6], (LayerRules::Slab{"Program", 2, Tint::program}));

    const QSizeF size(200, 100);
    // Marks run in ascending index with the keys before the DSKs, the reverse of the slabs. In a
    // picture 200 wide the key marks start at 12, 72 and 132; a fourth step would start at 192 and
    // run past the edge, so the fourth key starts at 12 again.
    const QList<LayerRules::Mark> marks = LayerRules::pictureMarks(m(), size);
    const QList<LayerRules::Mark> want{
        {QRectF(12, 18, 56, 28), 2, Tint::key, "K1"},
        {QRectF(72, 18, 56, 28), 1, Tint::key, "K2"},
        {QRectF(132, 18, 56, 28), 2, Tint::key, "K3"},
        {QRectF(12, 18, 56, 28), 1, Tint::key, "K4"},
        {QRectF(160, 5, 32, 16), 0, Tint::dsk, "D1"},  // drawn whatever its state
        {QRectF(12, 76, 120, 16), 1, Tint::dsk, "D2 Bauchbinde"},
    };
    // The loop reads both lists by the same position, so a difference in length has to end the
    // test before it.
    ASSERT_EQ(marks.size(), want.size());
    for (int k = 0; k < want.size(); ++k) {
        EXPECT_EQ(marks[k].label, want[k].label);
        EXPECT_EQ(marks[k].state, want[k].state) << k;
        EXPECT_EQ(marks[k].tint, want[k].tint) << k;
        // Positions come out of floating-point arithmetic, so they are compared with a tiny
        // tolerance and not for equality.
        EXPECT_NEAR(marks[k].rect.x(), want[k].rect.x(), 1e-9) << k;
        EXPECT_NEAR(marks[k].rect.y(), want[k].rect.y(), 1e-9) << k;
        EXPECT_NEAR(marks[k].rect.width(), want[k].rect.width(), 1e-9) << k;
        EXPECT_NEAR(marks[k].rect.height(), want[k].rect.height(), 1e-9) << k;
    }
    // Keys that are off are left out; DSKs beyond the second never appear.
    push("keyOnAir", {JV(0), JV(0)});
    // With one DSK its second mark goes. K2 stays although it is only armed: a key is left out
    // when it is neither on air nor armed, as K1 now is.
    push("dskCount", {JV(1)});
    QStringList labels;
    for (const auto& mk : LayerRules::pictureMarks(m(), size)) labels << mk.label;
    EXPECT_EQ(labels, (QStringList{"K2", "K3", "K4", "D1"}));
    push("dskCount", {JV(4)});
    labels.clear();
    for (const auto& mk : LayerRules::pictureMarks(m(), size)) labels << mk.label;
    EXPECT_EQ(labels, (QStringList{"K2", "K3", "K4", "D1", "D2 Bauchbinde"}));
}

// Zero stands for no readable program source. A text that is no number brings the result back to 0
// and does not leave the 3 read before it.
TEST_F(Layers, ProgramSourceReadsZeroWhenUnreadable) {
    EXPECT_EQ(LayerRules::programSource(m()), 0);
    push("pgmIndex", {JV(3)});
    EXPECT_EQ(LayerRules::programSource(m()), 3);
    push("pgmIndex", {JV("x")});
    EXPECT_EQ(LayerRules::programSource(m()), 0);
}

// The tilt turns the slab about its own centre, so the centre must map onto itself. The top edge
// is the far one: it comes out shorter than the bottom edge and shorter than the flat width of
// 190.
TEST_F(Layers, SlabTiltShrinksTheHeightAndNarrowsTheFarEdge) {
    const QRectF box(10, 40, 190, 20);
    const QTransform t = LayerGraphic::slabTransform(box);
    const QPointF tl = t.map(box.topLeft()), tr = t.map(box.topRight());
    const QPointF bl = t.map(box.bottomLeft()), br = t.map(box.bottomRight());
    const QPointF c = t.map(box.center());
    EXPECT_NEAR(c.x(), box.center().x(), 1e-9);
    EXPECT_NEAR(c.y(), box.center().y(), 1e-9);
    // A height of 20 tilted by 58 degrees shrinks to 20 x 0.53, about 10.6. The half pixel of
    // tolerance leaves room for the perspective, which moves the two edges by unequal amounts.
    EXPECT_NEAR(bl.y() - tl.y(), 20 * std::cos(58 * M_PI / 180), 0.5);
    EXPECT_LT(tr.x() - tl.x(), br.x() - bl.x());
    EXPECT_LT(tr.x() - tl.x(), 190);
}

// Read from the screen on a card in both appearances: every slab's label at
// 4.5:1 on the slab around it and its glyphs upright, capitals at least 7 px
// tall (tilted with the slab they were squashed to about 6 px, in light
// 2.0:1), and whole on its slab (none of it above or below), whatever the
// slab's state: off, armed or on air.
TEST_F(Layers, SlabLabelsReadOnTheirSlabsInBothAppearances) {
    Theme::install();
    // Key 1 on air, Key 2 armed, DSK 2 on air and the others off: all three states occur in one
    // picture, which the check after the loop over the slabs relies on.
    push("keyOnAir", {JV(0), JV(1)});
    push("keyEnable", {JV(1), JV(1)});
    push("dskOnAir", {JV(1), JV(1)});
    for (const Lang lang : {Lang::de, Lang::zh})
        for (const char* appearance : {"dark", "light"}) {
            SCOPED_TRACE(std::string(appearance) + (lang == Lang::zh ? " zh" : " de"));
            L10n::set(lang);
            Settings::shared().setText("appearance", QString::fromLatin1(appearance));
            auto* graphic = new LayerGraphic(m());
            // The card takes the graphic in as a descendant, so the pointer here owns both and the
            // graphic must not be deleted on its own.
            std::unique_ptr<PanelSurface> card(PanelSurface::wrap(graphic));
            card->resize(card->sizeHint());
            card->show();
            QApplication::processEvents();
            const QImage shot = card->grab().toImage();
            const QList<QRectF> boxes = graphic->slabBoxes();
            // Boxes and slabs are matched by position in the loop, so their counts must agree
            // first.
            ASSERT_EQ(boxes.size(), graphic->slabs().size());
            QSet<int> states;
            for (qsizetype i = 0; i < boxes.size(); ++i) {
                const LayerRules::Slab& slab = graphic->slabs()[i];
                states.insert(slab.state);
                // The boxes are in the graphic's coordinates but the picture was taken of the
                // card, so each box is shifted by the graphic's place in the card. toAlignedRect
                // rounds outwards to whole pixels.
                const QRect box = boxes[i].translated(graphic->mapTo(card.get(), QPoint(0, 0))).toAlignedRect();
                // The slab beside its label, on its middle line.
                const QColor ground = shot.pixelColor(box.left() + 14, box.center().y());
                // Half the label's width, measured in the label's own size and weight. The label
                // is centred on its box, so this gives the columns where its glyphs can be.
                const int half =
                    QFontMetrics(LayerLook::pointFont(graphic->font(), LayerGraphic::labelSize, QFont::DemiBold))
                        .horizontalAdvance(slab.label) /
                    2;
                // Fifteen rows, seven on each side of the middle line.
                const QRect label(box.center().x() - half, box.center().y() - 7, 2 * half, 15);
                // The best contrast of any pixel is taken, because the smoothed edges of a glyph
                // blend into the slab and would drag down an average. rows counts the pixel rows
                // with a clearly visible stroke, which measures how tall the glyphs came out.
                double best = 1;
                int rows = 0;
                for (int y = label.top(); y <= label.bottom(); ++y) {
                    bool inked = false;
                    for (int x = label.left(); x <= label.right(); ++x) {
                        const double c = Theme::contrast(shot.pixelColor(x, y), ground);
                        best = std::max(best, c);
                        inked = inked || c >= Theme::boundaryContrast;
                    }
                    rows += inked ? 1 : 0;
                }
                EXPECT_GE(best, Theme::textContrast)
                    << slab.label.toStdString() << " state " << slab.state << " on " << ground.name().toStdString();
                EXPECT_GE(rows, 7) << slab.label.toStdString();
                // The slab holds its label: the rows where the label inks
                // (differs from every pixel of the same row clear of it, dashes
                // and gaps alike) lie within the rows of the slab's fill inside
                // its border, read down a column clear of the label.
                const int clear = box.left() + 30;
                const int mid = box.center().y();
                // Contrast below 1.2 still counts as the same fill, which allows for shading
                // across the slab. The two walks start on the middle line and stop at the last row
                // of fill before the border.
                auto isFill = [&](int y) { return Theme::contrast(shot.pixelColor(clear, y), ground) < 1.2; };
                int fillTop = mid, fillBottom = mid;
                while (isFill(fillTop - 1)) --fillTop;
                while (isFill(fillBottom + 1)) ++fillBottom;
                // Half the pitch up and down: this slab's rows, not its neighbours'.
                const int reach = (LayerGraphic::slabHeight + LayerGraphic::slabSpacing) / 2;
                // -1 marks that no ink has been found yet; the first inked row sets the top, and
                // each later one moves the bottom down.
                int inkTop = -1, inkBottom = -1;
                for (int y = mid - reach; y < mid + reach; ++y) {
                    bool inked = false;
                    for (int x = label.left(); x <= label.right() && !inked; ++x) {
                        bool likeAny = false;
                        // Compares the pixel with 21 columns around the clear one in the same row,
                        // stopping at the first that looks alike. A pixel on the border line finds
                        // a match there and so does not pass for ink.
                        for (int r = clear - 10; r <= clear + 10 && !likeAny; ++r)
                            likeAny = Theme::contrast(shot.pixelColor(x, y), shot.pixelColor(r, y)) < 1.5;
                        inked = !likeAny;
                    }
                    if (inked) {
                        if (inkTop < 0) inkTop = y;
                        inkBottom = y;
                    }
                }
                // Without any ink the top would still be -1 and the next check would wrongly
                // report a label reaching above its slab, so the test stops here instead.
                ASSERT_GE(inkTop, 0) << slab.label.toStdString();
                EXPECT_GE(inkTop, fillTop) << slab.label.toStdString() << " reaches above its slab";
                EXPECT_LE(inkBottom, fillBottom) << slab.label.toStdString() << " reaches below its slab";
            }
            // Shows that the loop really met off, armed and on-air slabs; otherwise the contrast
            // checks could pass without covering one of them.
            EXPECT_EQ(states, (QSet<int>{0, 1, 2}));
        }
}

// The stack's slabs, tilted (their near edge comes out wider than the slab)
// and with their shadow, stay inside the stack's own area: read from the
// screen with the graphic wider than its area, every column just beside the
// area left and right shows the card alone. Twelve layers make the stack
// overrun its frame's height, so both counts are looked at.
TEST_F(Layers, SlabsStayInsideTheirArea) {
    Theme::install();
    for (const int dsks : {2, 4})
        for (const char* appearance : {"dark", "light"}) {
            SCOPED_TRACE(std::string(appearance) + " " + std::to_string(dsks) + " DSKs");
            // Two DSKs go with four keys for six layers, four DSKs with eight keys for twelve. The
            // mixer keeps its values between rounds, so both counts are pushed each time.
            push("keyCount", {JV(dsks == 2 ? 4 : 8)});
            push("dskCount", {JV(dsks)});
            push("keyOnAir", {JV(0), JV(1)});
            Settings::shared().setText("appearance", QString::fromLatin1(appearance));
            auto* graphic = new LayerGraphic(m());
            std::unique_ptr<PanelSurface> card(PanelSurface::wrap(graphic));
            // The extra 40 px give the graphic empty room to the right of the stack, where an
            // overrun would show instead of being cut off. The assertion below confirms that the
            // graphic did get wider.
            card->resize(card->sizeHint() + QSize(40, 0));
            card->show();
            QApplication::processEvents();
            ASSERT_GT(graphic->width(), graphic->sizeHint().width());
            const QImage shot = card->grab().toImage();
            const QPoint at = graphic->mapTo(card.get(), QPoint(0, 0));
            // The stack's area begins after the picture and the gap, counted from the graphic's
            // place in the card.
            const int left = at.x() + int(LayerGraphic::pictureSize.width()) + LayerGraphic::gap;
            const int right = left + int(LayerGraphic::stackSize.width());  // first column past the area
            const QList<QRectF> boxes = graphic->slabBoxes();
            ASSERT_FALSE(boxes.isEmpty());
            // Starts a little above the first box and, below, ends a little under the last one, so
            // a shadow reaching past the boxes is scanned too.
            const int top = at.y() + int(boxes.first().top()) - 4;
            const int bottom = at.y() + int(boxes.last().bottom()) + 6;
            int worstLeft = 0, worstRight = 0;  // how far painted pixels reach past each side
            for (int y = top; y <= bottom; ++y) {
                // The reference lies in the same row but beyond the 12 columns scanned, so a
                // ground that changes from top to bottom is not taken for paint.
                const QColor besideRight = shot.pixelColor(right + 16, y);
                for (int x = right; x < right + 12; ++x)
                    if (Theme::contrast(shot.pixelColor(x, y), besideRight) > 1.1)
                        worstRight = std::max(worstRight, x - right + 1);
                // The same on the left: the reference is 14 px out and the columns scanned are 12
                // to 1 px out.
                const QColor besideLeft = shot.pixelColor(left - 14, y);
                for (int x = left - 12; x < left; ++x)
                    if (Theme::contrast(shot.pixelColor(x, y), besideLeft) > 1.1)
                        worstLeft = std::max(worstLeft, left - x);
            }
            EXPECT_EQ(worstRight, 0) << "px past the right edge";
            EXPECT_EQ(worstLeft, 0) << "px past the left edge";
        }
}

// --- The page -----------------------------------------------------------------------

QStringList rowTitles(const LayersPage& page) {
    QStringList out;
    for (LayerRow* r : page.rows()) out << r->titleLabel()->text();
    return out;
}

QList<int> rowNumbers(const LayersPage& page) {
    QList<int> out;
    for (LayerRow* r : page.rows()) out << r->badge()->text().toInt();
    return out;
}

// Nothing has been chosen, so selected() is empty while the detail and the marked row show the top
// layer. The choice and what is shown for it are kept apart.
TEST_F(Layers, PageBeforeTheCountsShowsSixLayersAndTheTopDetail) {
    LayersPage page(stores);
    EXPECT_EQ(rowTitles(page), (QStringList{"DSK 2 – Bauchbinde", "DSK 1 – Logo / Grafik", "Key 4 – Luma",
                                            "Key 3 – Luma", "Key 2 – Luma", "Key 1 – Luma"}));
    EXPECT_EQ(rowNumbers(page), (QList<int>{6, 5, 4, 3, 2, 1}));
    ASSERT_TRUE(page.baseRow());
    EXPECT_FALSE(page.selected());
    ASSERT_TRUE(page.detail());
    EXPECT_EQ(page.detail()->layer(), (LayerRef{Kind::dsk, 1}));
    // The groups work at the layer's own index, here 1 for DSK 2. With another index the detail
    // would edit a different layer than its row names.
    EXPECT_EQ(page.detail()->groups()->index(), 1);
    EXPECT_EQ(cardTitles(page.detail()->groups()), cardTitles(Catalog::dsk()));
    EXPECT_FALSE(page.detail()->typeCard());
    EXPECT_TRUE(page.rows().first()->selected());
    EXPECT_EQ(page.graphic()->slabs().size(), 7);
    EXPECT_EQ(page.graphic()->sizeHint().height(), 150);

    // The most the switcher counts: twelve layers, the stack taller than its frame.
    push("keyCount", {JV(8)});
    push("dskCount", {JV(4)});
    // The page already stands when the counts arrive, so this also checks that it rebuilds its
    // rows, its graphic and the fallback detail from a push alone.
    ASSERT_EQ(page.rows().size(), 12);
    EXPECT_EQ(page.rows().first()->titleLabel()->text(), "DSK 4 – Bauchbinde");
    EXPECT_EQ(rowNumbers(page).first(), 12);
    EXPECT_EQ(page.detail()->layer(), (LayerRef{Kind::dsk, 3}));
    ASSERT_EQ(page.graphic()->slabs().size(), 13);
    // Thirteen slabs of 20 px that overlap by 4 need 260 - 48 = 212 px, more than the 150 the
    // graphic asked for with seven.
    EXPECT_GE(page.graphic()->sizeHint().height(), 13 * 20 - 12 * 4);
}

// Follows Key 1 through its row and its detail: the name of its source, the selection by click,
// then a change of type sent from the detail and reported back.
TEST_F(Layers, ChromaKeyRowAndDetail) {
    push("keyType", {JV(0), JV("Chroma")});
    push("chromaFillSource", {JV(0), JV(2)});
    m().setName(2, QStringLiteral("Kamera <b>Zwei</b>"));
    LayersPage page(stores);
    LayerRow* key1 = page.rows().last();
    EXPECT_EQ(key1->titleLabel()->text(), "Key 1 – Chroma");
    ASSERT_TRUE(key1->fill());
    EXPECT_EQ(key1->fill()->id, "chromaFillSource");
    EXPECT_EQ(key1->sourceLabel()->text(), "Quelle: Kamera <b>Zwei</b>");
    // Names are free text from the user. As plain text the <b> is shown as typed; with automatic
    // detection the label would read it as markup and swallow the tags.
    EXPECT_EQ(key1->sourceLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(key1->sourceLabel()->isHidden());
    // A renamed source shows its new name at once.
    m().setName(2, QStringLiteral("Cam B"));
    EXPECT_EQ(key1->sourceLabel()->text(), "Quelle: Cam B");

    // A click beside the title selects; the detail shows the chroma groups.
    page.resize(1000, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTest::mouseClick(key1, Qt::LeftButton, {}, key1->titleLabel()->geometry().center());
    EXPECT_EQ(page.selected(), (LayerRef{Kind::key, 0}));
    ASSERT_EQ(page.detail()->layer(), (LayerRef{Kind::key, 0}));
    EXPECT_EQ(cardTitles(page.detail()->groups()), cardTitles(Catalog::keyGroups("Chroma")));
    EXPECT_EQ(page.detail()->typeCard()->title(), L10n::trFormat("Key {0} – Einstellungen", {"1"}));
    EXPECT_TRUE(key1->selected());
    EXPECT_FALSE(page.rows().first()->selected());

    // The type picked in the detail is sent; the key's new type swaps title, fill and groups.
    rec.forget();
    NamePicker* type = page.detail()->typePicker();
    const int pip = int(Catalog::keyTypes().indexOf("PIP"));
    // indexOf gives -1 for a type the catalog does not hold, which would then go to the picker as
    // an index.
    ASSERT_GE(pip, 0);
    type->setCurrentIndex(pip);
    // Setting the index from code does not emit activated, which Qt keeps for choices by the user,
    // so the test emits it itself to stand for a pick.
    emit type->activated(pip);
    ASSERT_EQ(rec.sent().size(), 1);
    // The command carries the zero-based key index and then the type.
    EXPECT_EQ(rec.sent()[0], Cmd("keyType", "set", {JV(0.0), JV("PIP")}));
    // Plays the switcher's report. key1 is read again afterwards, so the row has to be updated in
    // place: replacing it on a change of type would leave this pointer dangling.
    push("keyType", {JV(0), JV("PIP")});
    EXPECT_EQ(key1->titleLabel()->text(), "Key 1 – PIP");
    EXPECT_EQ(key1->fill()->id, "pipFillSource");
    EXPECT_TRUE(key1->sourceLabel()->isHidden());  // no pip fill reported
    EXPECT_EQ(cardTitles(page.detail()->groups()), cardTitles(Catalog::keyGroups("PIP")));
    m().setName(2, QString());
}

TEST_F(Layers, RowControlsSendAndFollowTheState) {
    LayersPage page(stores);
    page.resize(1000, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    LayerRow* dsk1 = page.rows()[1];  // DSK 1
    ASSERT_EQ(dsk1->layer(), (LayerRef{Kind::dsk, 0}));
    // No list reported: the raw inputs, and "–" while there is no current source.
    SourcePicker* picker = dsk1->picker();
    EXPECT_FALSE(picker->isHidden());
    EXPECT_EQ(picker->width(), LayerRow::pickerWidth);
    // Eight raw inputs and the "–" entry in front of them. That entry takes place 0, which is why
    // entry 3 further down is the third input.
    EXPECT_EQ(picker->count(), 9);
    EXPECT_TRUE(dsk1->sourceLabel()->isHidden());

    // Drops what was sent so far, so the list below holds just the three actions and their order
    // can be checked.
    rec.forget();
    dsk1->onAirKey()->click();
    dsk1->tieKey()->click();
    picker->setCurrentIndex(3);
    emit picker->activated(3);  // the third input
    const QList<Cmd> sent = rec.sent();
    ASSERT_EQ(sent.size(), 3);
    // Nothing was reported for this DSK, so both keys count as off and a click asks for 1. The
    // leading 0 in each command is the index of DSK 1.
    EXPECT_EQ(sent[0], Cmd("dskOnAir", "set", {JV(0.0), JV(1.0)}));
    EXPECT_EQ(sent[1], Cmd("dskEnable", "set", {JV(0.0), JV(1.0)}));
    EXPECT_EQ(sent[2], Cmd("dskFillSource", "set", {JV(0.0), JV(3.0)}));
    // Clicks on the controls do not select the row.
    EXPECT_FALSE(page.selected());

    push("dskOnAir", {JV(0), JV(1)});
    push("dskEnable", {JV(0), JV(0)});
    push("dskFillSource", {JV(0), JV(3)});
    EXPECT_TRUE(dsk1->onAir());
    EXPECT_TRUE(dsk1->onAirKey()->on());
    EXPECT_FALSE(dsk1->tieKey()->on());
    EXPECT_EQ(dsk1->sourceLabel()->text(), L10n::trFormat("Quelle: {0}", {NameBook::displayName(3)}));
    // Slab 1 is DSK 1, below DSK 2, so the graphic has followed the same push as the row.
    EXPECT_EQ(page.graphic()->slabs()[1].state, 2);
    // An unreadable source hides the label and does not leave the last name standing, which would
    // claim a source that is no longer known.
    push("dskFillSource", {JV(0), JV("x")});
    EXPECT_TRUE(dsk1->sourceLabel()->isHidden());

    push("pgmIndex", {JV(5)});
    EXPECT_EQ(page.baseRow()->sourceLabel()->text(), L10n::trFormat("Auf Sendung: {0}", {NameBook::displayName(5)}));
    EXPECT_EQ(page.graphic()->pictureTitle(), L10n::trFormat("PGM {0}", {NameBook::displayName(5)}));
}

TEST_F(Layers, NoLayersLeaveTheProgramRowAlone) {
    push("keyCount", {JV(0)});
    push("dskCount", {JV(0)});
    LayersPage page(stores);
    page.show();
    EXPECT_TRUE(page.rows().isEmpty());
    EXPECT_FALSE(page.detail());
    // Looks through the whole widget tree, so a detail still built but merely not returned by
    // detail() would be found.
    EXPECT_EQ(page.findChildren<LayerDetail*>().size(), 0);
    ASSERT_EQ(page.graphic()->slabs().size(), 1);
    EXPECT_EQ(page.graphic()->slabs()[0].tint, Tint::program);
    // The divider before the detail is hidden.
    for (QWidget* w : page.findChildren<QWidget*>())
        if (w->height() == 9 && w->parentWidget() == page.columnWidget() && w != page.baseRow()) {
            // The divider has no accessor and is picked out by its height of 9 and its parent.
            // Changing that height in the page would make this loop match nothing and pass without
            // checking.
            EXPECT_TRUE(w->isHidden());
        }
    // Layers reported later bring rows and the top detail.
    push("dskCount", {JV(1)});
    EXPECT_EQ(rowTitles(page), (QStringList{"DSK 1 – Logo / Grafik"}));
    ASSERT_TRUE(page.detail());
    EXPECT_EQ(page.detail()->layer(), (LayerRef{Kind::dsk, 0}));
}

TEST_F(Layers, VanishedSelectionFallsBackAndReturns) {
    LayersPage page(stores);
    page.select({Kind::key, 2});
    EXPECT_EQ(page.detail()->layer(), (LayerRef{Kind::key, 2}));
    LayerDetail* before = page.detail();
    // Another publish leaves the detail alone.
    push("keyOnAir", {JV(2), JV(1)});
    // Compares pointers, not contents: a push that leaves the effective layer as it was must not
    // rebuild the detail, which would cost the user the focus and any half-typed input.
    EXPECT_EQ(page.detail(), before);

    push("keyCount", {JV(2)});
    // Two keys and two DSKs leave four rows. Key index 2, the one selected, is no longer among
    // them.
    EXPECT_EQ(rowNumbers(page), (QList<int>{4, 3, 2, 1}));
    EXPECT_EQ(page.selected(), (LayerRef{Kind::key, 2}));  // kept, not corrected
    EXPECT_EQ(page.effective(), (LayerRef{Kind::dsk, 1}));
    EXPECT_EQ(page.detail()->layer(), (LayerRef{Kind::dsk, 1}));
    EXPECT_TRUE(page.rows().first()->selected());

    push("keyCount", {JV(3)});
    // The choice was kept while its layer was away, so it takes effect again as soon as a third
    // key is reported, without another select().
    EXPECT_EQ(page.detail()->layer(), (LayerRef{Kind::key, 2}));
    int selectedRows = 0;
    // Adds up the flags as 0 or 1, so a mark left on the fallback row would make the sum 2.
    for (LayerRow* r : page.rows()) selectedRows += r->selected();
    EXPECT_EQ(selectedRows, 1);
    EXPECT_TRUE(page.rows()[2]->selected());
}

}  // namespace

namespace {

// Program is red here as on every other screen: the background row's fill
// leans red, never green, in both appearances.
TEST_F(Layers, ProgramRowIsRedNotGreen) {
    // Without layers only the background row is left, so nothing else needs setting up.
    push("keyCount", {JV(0)});
    push("dskCount", {JV(0)});
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText("appearance", QString::fromLatin1(appearance));
        LayersPage page(stores);
        page.resize(900, 600);
        page.show();
        QApplication::processEvents();
        const QImage img = page.baseRow()->grab().toImage();
        // The middle of the row's left padding: fill only, no text.
        const QColor c = img.pixelColor(6, img.height() / 2);
        // Red must lead by more than 20 steps, so a neutral grey with a slight warm cast does not
        // pass as red.
        EXPECT_GT(c.red(), c.green() + 20) << appearance << " " << c.name().toStdString();
    }
}

}  // namespace
