#pragma once
// The containers of the parameter pages besides Page and Card (widgets/Page.h):
// GroupsView, one card per catalog group with one ParamRow per parameter, all
// at the same index; IndexTabs, the strip that chooses which key, DSK, window
// or colour plane the cards below edit; and the small pieces the pages share
// (headings, the "Allgemein" card of two general parameters).

#include <QList>
#include <QWidget>
#include <optional>

#include "connection/Catalog.h"

class Card;
class MixerFace;
class QLabel;
class Segments;

class GroupsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 14;
    GroupsView(MixerFace& m, const QList<ParamGroup>& groups, std::optional<int> i, QWidget* parent = nullptr);
    QList<Card*> cards() const { return cards_; }
    std::optional<int> index() const { return i_; }

private:
    QList<Card*> cards_;
    std::optional<int> i_;
};

// The rows of one card: its direct children, 6 apart like the card's own.
QWidget* cardRows(const QList<QWidget*>& rows);

// Segments titled "<title> <index + 1>", at most 420 wide. The title is shown
// as given (callers translate it). A selection outside the indices highlights
// nothing. Only a click emits `selected`, with the segment's index; the owner
// keeps the selection and answers with setSelection.
class IndexTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 420;
    IndexTabs(const QString& title, const QList<int>& indices, int selection, QWidget* parent = nullptr);

    void setIndices(const QList<int>& indices);
    void setSelection(int selection);
    const QList<int>& indices() const { return indices_; }
    int selection() const { return selection_; }
    Segments* segments() const { return segments_; }
    // The segment texts shown.
    static QStringList texts(const QString& title, const QList<int>& indices);

signals:
    void selected(int index);

private:
    QString title_;
    QList<int> indices_;
    int selection_ = 0;
    Segments* segments_ = nullptr;
};

namespace PageParts {
// A page heading: title-3, semibold, translated.
QLabel* heading(const QString& german, QWidget* parent = nullptr);
// The "Allgemein" card: one ParamRow at no index per general parameter id.
Card* generalCard(MixerFace& m, const QStringList& ids, QWidget* parent = nullptr);
// A thin horizontal divider with 4 of padding above and below.
QWidget* divider(QWidget* parent = nullptr);
}  // namespace PageParts
