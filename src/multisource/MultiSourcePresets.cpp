#include "multisource/MultiSourcePresets.h"

#include <QLabel>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "multisource/MSPresetStore.h"

MultiSourcePresetsCard::MultiSourcePresetsCard(Mixer&, MSPresetStore& store, std::optional<QUuid>, QWidget* parent)
    : Card(QStringLiteral("Presets"), nullptr, parent), store_(store) {
    list_ = new QWidget;
    auto* col = new QVBoxLayout(list_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    setContent(list_);
    connect(&store, &MSPresetStore::presetsChanged, this, &MultiSourcePresetsCard::refresh);
    refresh();
}

void MultiSourcePresetsCard::refresh() {
    auto* col = static_cast<QVBoxLayout*>(list_->layout());
    while (QLayoutItem* item = col->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (store_.presets().isEmpty()) {
        col->addWidget(PageStyle::wrappingLabel(
            L10n::tr(QStringLiteral("Noch keine Presets. Layout einstellen, Namen eingeben und speichern.")),
            PageStyle::callout(), true));
        return;
    }
    for (const MSPreset& p : store_.presets()) col->addWidget(new QLabel(p.name));
}
