#pragma once
// The long-lived stores the application object creates once, in this order,
// and hands to every view that needs them. Views never create a store.
// Here, above the stores and below every view: the views of every subsystem
// take it, and the stores below know nothing of it.

class MixerFace;
class PTZStore;
class WebRemote;
class TimerHub;
class ShowStore;
class MSPresetStore;
class MediaUploader;

struct AppStores {
    MixerFace* mixer = nullptr;
    PTZStore* ptz = nullptr;
    WebRemote* web = nullptr;
    TimerHub* timers = nullptr;
    ShowStore* show = nullptr;
    MSPresetStore* presets = nullptr;
    // One for the process: a running upload outlives the media page it started on.
    MediaUploader* uploader = nullptr;
};
