#pragma once
// The transition page "Übergänge", the key page "Keyer" and the DSK page
// "DSK". Each reads and writes the switcher through the Mixer of the stores;
// the key and DSK pages keep the chosen tab and work on the effective index
// (the chosen one when reported, else the first reported, else 0).

#include <QPointer>
#include <QString>

#include "connection/Catalog.h"
#include "widgets/AppStores.h"
#include "widgets/Page.h"

class GroupsView;
class IndexTabs;
class MixerFace;
class NamePicker;
class PanelButton;

// "Übergänge"
class TransitionPage : public Page {
    Q_OBJECT
public:
    explicit TransitionPage(const AppStores& stores, QWidget* parent = nullptr);
};

// The key and DSK pages: tabs over the indices of one scope, the card of the
// effective index with its ON AIR and TIE keys, and the catalog's groups at
// that index. A change of the effective index rebuilds the card and groups;
// anything else refreshes in place.
class KeyedPage : public Page {
    Q_OBJECT
public:
    int chosen() const { return key_; }
    int effective() const { return k_; }
    IndexTabs* tabs() const { return tabs_; }
    Card* keyCard() const { return card_; }
    GroupsView* groups() const { return groups_; }
    PanelButton* onAir() const { return onAir_; }
    PanelButton* tie() const { return tie_; }

protected:
    struct Spec {
        Scope scope;
        QString countKey;       // the state key the index list follows
        const char* cardTitle;  // "Key {0}" / "DSK {0}"
        QString onAirId;
        QString tieId;
        int keyGap;  // between the parts of the card's row
    };
    KeyedPage(const AppStores& stores, const Spec& spec, const QString& tabTitle, QWidget* parent);
    // Builds card, key row and groups for the effective index (called by the subclass).
    void start();
    // The card's row (type picker and spacer on the key page, then the keys).
    virtual void fillRow(class QHBoxLayout* row) = 0;
    virtual GroupsView* makeGroups() = 0;
    void replaceGroups();
    MixerFace& mixer() const { return m_; }

private:
    void refreshIndices();
    void rebuild();
    PanelButton* key(const QString& title, const QString& id, int color, int width);

    MixerFace& m_;
    Spec spec_;
    int key_ = 0;
    int k_ = 0;
    QList<int> indices_;
    IndexTabs* tabs_ = nullptr;
    QWidget* body_ = nullptr;
    Card* card_ = nullptr;
    GroupsView* groups_ = nullptr;
    PanelButton* onAir_ = nullptr;
    PanelButton* tie_ = nullptr;
};

// "Keyer"
class KeyPage : public KeyedPage {
    Q_OBJECT
public:
    explicit KeyPage(const AppStores& stores, QWidget* parent = nullptr);
    NamePicker* typePicker() const { return type_; }
    // The key type read for the effective index ("" when unreported).
    QString keyType() const;

protected:
    void fillRow(QHBoxLayout* row) override;
    GroupsView* makeGroups() override;

private:
    NamePicker* type_ = nullptr;
    const void* table_ = nullptr;  // the catalog table the groups show
};

// "DSK"
class DSKPage : public KeyedPage {
    Q_OBJECT
public:
    explicit DSKPage(const AppStores& stores, QWidget* parent = nullptr);

protected:
    void fillRow(QHBoxLayout* row) override;
    GroupsView* makeGroups() override;
};
