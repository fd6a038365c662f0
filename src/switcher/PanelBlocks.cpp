#include "switcher/PanelBlocks.h"

#include <QWidget>

namespace {
// An empty place holder: no height, no content.
QWidget* empty() {
    auto* w = new QWidget;
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    w->setFixedHeight(0);
    return w;
}
}  // namespace

namespace PanelBlocks {
QWidget* outputRow(const PanelContext&) { return empty(); }
QWidget* keyers(const PanelContext&) { return empty(); }
QWidget* recordBlock(const PanelContext&) { return empty(); }
QWidget* streamBlock(const PanelContext&) { return empty(); }
QWidget* macroBlock(const PanelContext&) { return empty(); }
QWidget* ptzBlock(const PanelContext&) { return empty(); }
QWidget* keyerSummary(const PanelContext&) { return nullptr; }
QWidget* recSummary(const PanelContext&) { return nullptr; }
QWidget* streamSummary(const PanelContext&) { return nullptr; }
}  // namespace PanelBlocks
