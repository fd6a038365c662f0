#pragma once
// Calls into a message bus (the system bus of the mDNS daemon, the session bus
// of the secret service) run off the main thread and have a deadline counted
// from their start. A caller that stops waiting leaves the call, and the
// thread it runs on, to itself: such a thread is never joined, since nothing
// bounds when a bus that accepted the call answers.
//
// BusCalls counts the calls left that have not returned yet. The process's end
// asks for it: a library may join a thread stuck in such a call from a static
// destructor, so a process that still has one ends without running them, once
// everything it stores is written (endIfAnyLeft).

namespace BusCalls {

// Every bus call's deadline unless its owner is given another, in ms.
inline constexpr int defaultDeadlineMs = 3000;

// How long the session bus may take to greet a new connection and answer its
// first calls before the process starts without it (see screenSessionBus), in ms.
inline constexpr int greetingDeadlineMs = 1000;

// For the start of main, before the application object: the platform's own
// parts (the menu bar, accessibility) connect to the session bus on the main
// thread and wait for its answers without a bound. Connects once to the
// session bus named in DBUS_SESSION_BUS_ADDRESS and waits at most
// `deadlineMs`, counted from the start, for its greeting and, once it accepts,
// for the answers to two calls to the bus itself (its welcome and its id); a
// bus that stays silent within that time is taken out of this process's
// environment (every part then finds no session bus at once, the secret store
// included). Returns false when it did that. A bus that cannot be reached at
// all, closes the connection, refuses or says what is not understood here, or
// an address other than a local socket, is left as it is (the libraries see
// that as quickly).
bool screenSessionBus(int deadlineMs = greetingDeadlineMs);

// A call its caller stopped waiting for is still running.
void left();
// A call counted by left() returned after all.
void returned();
// The calls left that have not returned.
int stillLeft();

// Ends the process at once with `code` (stdio flushed, no static destructors,
// no atexit handlers) when a call is still left; returns otherwise. For the
// very end of main, after the application object and the stores have gone.
void endIfAnyLeft(int code);

}  // namespace BusCalls
