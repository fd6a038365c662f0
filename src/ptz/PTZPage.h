#pragma once
// The page "PTZ-Kameras": the cameras of the PTZStore and their controls.
//
// Stand-in: the page frame with its titled card; the camera controls arrive
// with the PTZ subsystem.

#include "base/AppStores.h"
#include "widgets/Page.h"

class PTZPage : public Page {
    Q_OBJECT
public:
    explicit PTZPage(const AppStores& stores, QWidget* parent = nullptr);
};
