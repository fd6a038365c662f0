#pragma once
// ShowStore: the scenes of a show and their firing, and the link to Reelmark.
// Created once by the application object, with no arguments.
//
// Stand-in: this is the part the application shell uses (a shared store that
// exists from the start). The scene list, its settings, the scene file and the
// Reelmark cues arrive with the show subsystem.

#include <QObject>

class ShowStore final : public QObject {
    Q_OBJECT
public:
    explicit ShowStore(QObject* parent = nullptr);
};
