#pragma once
// The phone's control page: one self-contained HTML document (style sheet and
// script inline, nothing loaded from elsewhere), served unchanged by "/".
// It polls "/state" 400 ms after each settled request and sends "/set",
// "/cut" and "/auto"; every request carries the key from its own address as
// the last parameter "k". Its few texts come in the six interface languages,
// chosen by the phone's language, English otherwise. Switcher texts (input
// names) are only ever set as text, never as markup.

#include <QByteArray>

namespace ControlPage {
// The document, UTF-8.
QByteArray html();
}  // namespace ControlPage
