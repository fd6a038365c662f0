#include "webremote/WebRemoteCard.h"

WebRemoteCard::WebRemoteCard(WebRemote* web, QWidget* parent) : QWidget(parent), web_(web) {}
