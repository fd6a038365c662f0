#include "switcher/PanelBlocks.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "connection/MixerBinding.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "switcher/OutputKeyerBlocks.h"
#include "switcher/PTZQuickBlock.h"
#include "switcher/RecordBlocks.h"

namespace {
// An empty place holder: no height, no content.
QWidget* empty() {
    auto* w = new QWidget;
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    w->setFixedHeight(0);
    return w;
}

// Holds a RecSummary exactly while the switcher records; each recording gets
// a new one that anchors at its first reading.
QWidget* recordingHost(MixerFace& mixer) {
    auto* host = new QWidget;
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    // The callback is not mutable and runs after this function has returned, so the pointer it
    // reassigns lives on the heap, shared by its later runs.
    auto summary = std::make_shared<QPointer<RecSummary>>();
    QPointer<MixerFace> m(&mixer);
    MixerBinding::bind(mixer, Id::recordStatus, std::nullopt, host, [host, row, summary, m] {
        const bool recording = m && m->recording();
        if (recording && !*summary) {
            *summary = new RecSummary(*m, {}, host);
            row->addWidget(*summary);
        } else if (!recording && *summary) {
            // Deleting the child also takes it out of the row and nulls the QPointer, which lets
            // the next recording build a fresh summary.
            delete summary->data();
        }
    });
    return host;
}
}  // namespace

namespace PanelBlocks {
QWidget* outputRow(const PanelContext& c) { return c.m ? new OutputGrid(*c.m) : empty(); }
QWidget* keyers(const PanelContext& c) { return c.m ? new KeyerBlock(*c.m) : empty(); }
QWidget* recordBlock(const PanelContext& c) { return c.m ? new RecordBlock(*c.m) : empty(); }
QWidget* streamBlock(const PanelContext& c) { return c.m ? new StreamBlock(*c.m) : empty(); }
QWidget* macroBlock(const PanelContext& c) { return c.m ? new MacroBlock(*c.m) : empty(); }
// Depends on the store alone: c.m may be null here and is handed on as a pointer.
QWidget* ptzBlock(const PanelContext& c) { return c.ptz ? new PTZQuickBlock(c.ptz, c.m) : empty(); }
QWidget* keyerSummary(const PanelContext& c) { return c.m ? new KeyerSummary(*c.m) : nullptr; }
QWidget* recSummary(const PanelContext& c) { return c.m ? recordingHost(*c.m) : nullptr; }
QWidget* streamSummary(const PanelContext& c) { return c.m ? new StreamSummary(*c.m) : nullptr; }
}  // namespace PanelBlocks
