#pragma once
// The contents and header summaries of the Master page's working sections
// (outputs, keyers, record, stream, macros, PTZ), one builder each. The page
// builds each once, frames it and disables it with the link where it must; a
// builder owns its widget's refresh (bind to the Mixer keys it shows).
// Without a Mixer (or a PTZ store for the PTZ section) a builder returns an
// empty widget, so the section still stands in its place.

#include <functional>

class MixerFace;
class MSPresetStore;
class PTZStore;
class QWidget;

// What a section's builder gets from the page.
struct PanelContext {
    MixerFace* m = nullptr;
    PTZStore* ptz = nullptr;
    MSPresetStore* presets = nullptr;
    std::function<void()> startFade;  // the page's AUTO light
};

namespace PanelBlocks {
// Contents.
QWidget* outputRow(const PanelContext& c);
QWidget* keyers(const PanelContext& c);
QWidget* recordBlock(const PanelContext& c);
QWidget* streamBlock(const PanelContext& c);
QWidget* macroBlock(const PanelContext& c);
QWidget* ptzBlock(const PanelContext& c);
// Header summaries (shown while the section is collapsed).
QWidget* keyerSummary(const PanelContext& c);   // on-air tags of keys and DSKs
QWidget* recSummary(const PanelContext& c);     // while recording
QWidget* streamSummary(const PanelContext& c);  // streams 0, 1 and 2
}  // namespace PanelBlocks
