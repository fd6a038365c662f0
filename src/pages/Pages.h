#pragma once
// The parameter pages of the page list. Each reads and writes the switcher
// through the Mixer it is given.
//
// Stand-ins: the page frame with the page's titled card; the editors arrive
// with the parameter pages.

#include "base/AppStores.h"
#include "widgets/Page.h"

class LogBook;
class Mixer;

// "MultiSource & Farben"
class ComposePage : public Page {
    Q_OBJECT
public:
    explicit ComposePage(const AppStores& stores, QWidget* parent = nullptr);
};

// "Übergänge"
class TransitionPage : public Page {
    Q_OBJECT
public:
    explicit TransitionPage(const AppStores& stores, QWidget* parent = nullptr);
};

// "Ebenen"
class LayersPage : public Page {
    Q_OBJECT
public:
    explicit LayersPage(const AppStores& stores, QWidget* parent = nullptr);
};

// "Keyer"
class KeyPage : public Page {
    Q_OBJECT
public:
    explicit KeyPage(const AppStores& stores, QWidget* parent = nullptr);
};

// "DSK"
class DSKPage : public Page {
    Q_OBJECT
public:
    explicit DSKPage(const AppStores& stores, QWidget* parent = nullptr);
};

// "Audio"
class AudioPage : public Page {
    Q_OBJECT
public:
    explicit AudioPage(const AppStores& stores, QWidget* parent = nullptr);
};

// "Aufnahme & Stream"
class OutputPage : public Page {
    Q_OBJECT
public:
    explicit OutputPage(const AppStores& stores, QWidget* parent = nullptr);
};

// "Ein-/Ausgänge"
class IOPage : public Page {
    Q_OBJECT
public:
    explicit IOPage(const AppStores& stores, QWidget* parent = nullptr);
};

// "Protokoll": given the shared Mixer and that Mixer's protocol log.
class ConsolePage : public Page {
    Q_OBJECT
public:
    ConsolePage(Mixer* m, LogBook* log, QWidget* parent = nullptr);
};
