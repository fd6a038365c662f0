#include "pages/ConsolePage.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>

#include "base/L10n.h"
#include "base/Text.h"
#include "connection/LogBook.h"
#include "connection/MixerFace.h"
#include "pages/ConsoleModel.h"
#include "pages/LogListView.h"
#include "widgets/Page.h"
#include "widgets/Theme.h"

namespace {

QFont monoFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(ConsolePage::fontPt);
    return f;
}

// The locale's time format with seconds.
QString timeFormat() {
    QString f = QLocale().timeFormat(QLocale::ShortFormat);
    if (!f.contains(u's')) {
        const qsizetype at = f.indexOf(QStringLiteral("mm"));
        if (at >= 0) f.insert(at + 2, QStringLiteral(":ss"));
    }
    return f;
}

// One log row: time (secondary), mark (red "!", blue "→", else secondary),
// text (primary), 6 px apart, painted as plain text.
//
// While the log follows a flood of lines every visible row is painted again
// many times as it moves up; so the texts are laid out once and kept: the
// time per second, the mark per direction, a line's text per line id and
// width (lines never change).
class LogRowDelegate : public QStyledItemDelegate {
public:
    explicit LogRowDelegate(QObject* parent) : QStyledItemDelegate(parent), font_(monoFont()), format_(timeFormat()) {
        const QFontMetrics fm(font_);
        timeWidth_ = fm.horizontalAdvance(QLocale().toString(QTime(23, 59, 59), format_));
        // The direction arrows as symbols as tall as the text above its line: the
        // font's own arrows are a few pixels beside its letters.
        arrowSide_ = std::max(10, fm.ascent());
        dirWidth_ = std::max(fm.horizontalAdvance(QStringLiteral("!")), arrowSide_);
        height_ = fm.height() + 1;
        // Printable ASCII the font itself draws, none wider than its widest
        // glyph: a line of these surely fits when its count of them does.
        widest_ = fm.maxWidth();
        for (char16_t c = 0x20; c < 0x7f; ++c)
            plain_[c - 0x20] = fm.inFont(QChar(c)) && fm.horizontalAdvance(QChar(c)) <= widest_;
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, height_}; }
    int rowHeight() const { return height_; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Appearance a = option.widget ? Theme::appearanceOf(option.widget) : Theme::current();
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        if (selected) p->fillRect(option.rect, option.palette.highlight());
        p->setFont(font_);
        const QRect r = option.rect;
        p->setPen(Theme::secondaryText(a));
        p->drawStaticText(r.topLeft(), timeText(index));
        const QString dir = index.data(LogListModel::DirRole).toString();
        const int dirLeft = r.left() + timeWidth_ + 6;
        QColor dirColour = Theme::secondaryText(a);
        if (dir == LogBook::error)
            dirColour = Theme::role(RoleColor::red, a);
        else if (dir == LogBook::sent)
            dirColour = Theme::role(RoleColor::blue, a);
        p->setPen(dirColour);
        if (dir == LogBook::sent || dir == LogBook::received) {
            // Centred on the text's capitals.
            const QFontMetrics fm(font_);
            const int capTop = r.top() + fm.ascent() - fm.capHeight();
            const QPoint at(dirLeft, capTop + (fm.capHeight() - arrowSide_) / 2);
            p->drawPixmap(at, arrow(dir, dirColour, option.widget ? option.widget->devicePixelRatioF() : 1.0));
        } else {
            p->drawStaticText(QPoint(dirLeft, r.top()), kept(marks_, dir, dir));
        }
        const int textLeft = dirLeft + dirWidth_ + 6;
        p->setPen(selected ? option.palette.highlightedText().color() : Theme::primaryText(a));
        p->setClipRect(QRect(textLeft, r.top(), std::max(0, r.right() - textLeft), r.height()), Qt::IntersectClip);
        p->drawStaticText(QPoint(textLeft, r.top()), lineText(index, std::max(0, r.right() - textLeft)));
        p->restore();
    }

private:
    // A direction's arrow, drawn once per colour and pixel ratio.
    const QPixmap& arrow(const QString& dir, const QColor& colour, qreal dpr) const {
        const QString key = dir + colour.name(QColor::HexArgb) + QString::number(dpr);
        if (const auto it = arrows_.constFind(key); it != arrows_.cend()) return *it;
        if (arrows_.size() >= 16) arrows_.clear();
        QPixmap pm(QSize(arrowSide_, arrowSide_) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // A shaft and an open head reaching most of the way up and down.
        const qreal side = arrowSide_, mid = side / 2, reach = side * 0.36, head = side * 0.4;
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (dir == LogBook::received) p.setTransform(QTransform(-1, 0, 0, 1, side, 0));  // pointing left
        p.drawLine(QPointF(1.5, mid), QPointF(side - 1.5, mid));
        const QPointF tip(side - 1.5, mid);
        p.drawPolyline(QList<QPointF>{tip + QPointF(-head, -reach), tip, tip + QPointF(-head, reach)});
        p.end();
        return *arrows_.insert(key, pm);
    }

    QStaticText make(const QString& text) const {
        QStaticText s(text);
        s.setTextFormat(Qt::PlainText);
        s.setPerformanceHint(QStaticText::AggressiveCaching);
        s.prepare(QTransform(), font_);
        return s;
    }

    template <class Key>
    const QStaticText& kept(QHash<Key, QStaticText>& cache, const Key& key, const QString& text) const {
        if (const auto it = cache.constFind(key); it != cache.cend()) return *it;
        if (cache.size() >= cacheLimit) cache.clear();
        return *cache.insert(key, make(text));
    }

    const QStaticText& timeText(const QModelIndex& index) const {
        const QVariant ms = index.data(LogListModel::MsecsRole);
        if (!ms.isValid()) {
            scratchTime_ = make(QLocale().toString(index.data(LogListModel::TimeRole).toDateTime().time(), format_));
            return scratchTime_;
        }
        qint64 second = ms.toLongLong() / 1000;
        if (ms.toLongLong() % 1000 < 0) --second;
        if (const auto it = times_.constFind(second); it != times_.cend()) return *it;
        const QTime local = QDateTime::fromMSecsSinceEpoch(second * 1000).time();
        return kept(times_, second, QLocale().toString(local, format_));
    }

    const QStaticText& lineText(const QModelIndex& index, int width) const {
        auto elided = [&] {
            const QString text = index.data().toString();
            // Eliding lays the text out once more than drawing it; a text that
            // surely fits comes back from it unchanged.
            if (surelyFits(text, width)) return text;
            return QFontMetrics(font_).elidedText(text, Qt::ElideRight, width);
        };
        const QVariant id = index.data(LogListModel::IdRole);
        if (!id.isValid()) {
            scratchLine_ = make(elided());
            return scratchLine_;
        }
        // The id and the width make the key: a wider window elides anew.
        const qint64 key = (qint64(id.toInt()) << 20) ^ width;
        if (const auto it = lines_.constFind(key); it != lines_.cend()) return *it;
        return kept(lines_, key, elided());
    }

    bool surelyFits(const QString& text, int width) const {
        if (widest_ <= 0 || (qint64(text.size()) + 1) * widest_ > width) return false;
        for (const QChar c : text)
            if (c.unicode() < 0x20 || c.unicode() >= 0x7f || !plain_[c.unicode() - 0x20]) return false;
        return true;
    }

    static constexpr qsizetype cacheLimit = 2000;

    QFont font_;
    QString format_;
    int timeWidth_ = 0;
    int dirWidth_ = 0;
    int arrowSide_ = 0;
    int height_ = 0;
    int widest_ = 0;
    bool plain_[0x7f - 0x20] = {};
    mutable QHash<qint64, QStaticText> times_;
    mutable QHash<QString, QStaticText> marks_;
    mutable QHash<QString, QPixmap> arrows_;
    mutable QHash<qint64, QStaticText> lines_;
    mutable QStaticText scratchTime_, scratchLine_;  // rows of a model without ids or moments
};

QPushButton* toggle(const char* german, QWidget* parent) {
    auto* b = new QPushButton(L10n::tr(german), parent);
    b->setCheckable(true);
    return b;
}

}  // namespace

ConsolePage::ConsolePage(MixerFace* m, LogBook* log, QWidget* parent) : QWidget(parent), m_(m), log_(log) {
    // The command row may be clipped in a narrow window rather than hold the
    // window wider than the compact layout's threshold.
    setMinimumSize(1, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    model_ = new LogListModel(log, this);
    list_ = new LogListView(this);
    list_->setModel(model_);
    auto* rowDelegate = new LogRowDelegate(list_);
    list_->setItemDelegate(rowDelegate);
    list_->setRowHeight(rowDelegate->rowHeight());
    list_->setPace(paintEveryMs);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setAutoScroll(false);
    column->addWidget(list_, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    type_ = new QComboBox(this);
    type_->addItem(L10n::tr("get"), Verb::get);
    type_->addItem(L10n::tr("set"), Verb::set);
    type_->setFixedWidth(70);
    id_ = new QLineEdit(this);
    id_->setPlaceholderText(L10n::tr("Befehl, z. B. pgmIndex"));
    id_->setMaximumWidth(220);
    value_ = new QLineEdit(this);
    value_->setPlaceholderText(L10n::tr("Werte, z. B. 0, \"Luma\""));
    send_ = new QPushButton(L10n::tr("Senden"), this);
    send_->setAutoDefault(false);
    meters_ = toggle("Pegel", this);
    meters_->setToolTip(L10n::tr("Auch Audio-Pegelmeldungen anzeigen"));
    pause_ = toggle("Pause", this);
    clear_ = new QPushButton(L10n::tr("Leeren"), this);
    row->addWidget(type_);
    // The two fields share the room alike: each shows its placeholder in
    // full at the smallest window.
    row->addWidget(id_, 1);
    row->addWidget(value_, 1);
    row->addWidget(send_);
    row->addWidget(meters_);
    row->addWidget(pause_);
    row->addWidget(clear_);
    column->addLayout(row);

    problem_ = new QLabel(this);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->setFont(PageStyle::caption());
    problem_->setContentsMargins(8, 0, 8, 6);
    PageStyle::roleText(problem_, RoleColor::orange);
    problem_->hide();
    column->addWidget(problem_);

    connect(send_, &QPushButton::clicked, this, &ConsolePage::send);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (send_->isEnabled()) send();
    });
    connect(id_, &QLineEdit::textChanged, this, &ConsolePage::refreshSend);
    if (m_) connect(m_, &MixerFace::linkChanged, this, &ConsolePage::refreshSend);

    if (log_) {
        meters_->setChecked(log_->showMeters());
        pause_->setChecked(log_->paused());
        connect(meters_, &QPushButton::toggled, log_, &LogBook::setShowMeters);
        connect(pause_, &QPushButton::toggled, log_, &LogBook::setPaused);
        connect(log_, &LogBook::showMetersChanged, this, [this] {
            const QSignalBlocker b(meters_);
            meters_->setChecked(log_->showMeters());
        });
        connect(log_, &LogBook::pausedChanged, this, [this] {
            const QSignalBlocker b(pause_);
            pause_->setChecked(log_->paused());
            if (log_->paused()) list_->followLast(false);
        });
        connect(clear_, &QPushButton::clicked, log_, &LogBook::clear);
    }
    lastId_ = model_->lastId();
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ConsolePage::followLastLine);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ConsolePage::followLastLine);
    refreshSend();
}

void ConsolePage::refreshSend() {
    const bool connected = m_ && m_->link().kind() == LinkState::Kind::connected;
    send_->setEnabled(connected && !trimBlanks(id_->text()).isEmpty());
}

void ConsolePage::followLastLine() {
    const int last = model_->lastId();
    if (last == lastId_) return;
    lastId_ = last;
    if (last == 0 || (log_ && log_->paused())) return;
    // The list scrolls when it next shows its rows: once per turn of the
    // event loop, and during a flood once per pace.
    list_->followLast();
}

void ConsolePage::setPaintPace(int ms) { list_->setPace(ms); }

int ConsolePage::paintPace() const { return list_->pace(); }

void ConsolePage::send() {
    const std::optional<QList<JV>> values = consoleValues(value_->text());
    if (!values) {
        problem_->setText(L10n::tr(
            "Werte bitte wie in JSON schreiben: Zahlen ohne, Texte mit Anführungszeichen, durch Komma getrennt."));
        problem_->show();
        return;
    }
    problem_->clear();
    problem_->hide();
    const QString id = trimBlanks(id_->text());
    if (id.isEmpty()) return;
    if (m_) m_->sendRaw(Cmd(id, type_->currentData().toString(), *values));
}
