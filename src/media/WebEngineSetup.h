#pragma once
// What the embedded web engine needs before the application object exists:
// shared OpenGL contexts, and, only in a process running as root (where
// Chromium's sandbox cannot start), the sandbox turned off. An ordinary user
// keeps the sandbox. Call before constructing QApplication.

namespace WebEngineSetup {
void prepare();
// True when `prepare` turned the sandbox off (said once in the debug log by
// the first web view).
bool sandboxOff();
}  // namespace WebEngineSetup
