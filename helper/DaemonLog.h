#pragma once

#include <chrono>

// The daemon's log (its standard error: the journal under systemd, a file in
// tests). A line is handed to a thread of the log's own and the caller goes on
// at once: a standard error that stops taking lines (a journal that does not
// read, a disk stalled by others' writes) never holds a refusal, an accept or
// anything waiting behind them. What waits to be written is bounded (256 KiB);
// lines beyond it are counted and the count is written once there is room.
namespace sorvane::helperd::DaemonLog {

// Queues `text` and a line end; never waits on the writing. In a process
// forked from the daemon (which has no writing thread), written directly.
void line(const char* text);

// Waits until what was queued before is written, or `within` has passed (a
// stop, before the process ends).
void flush(std::chrono::milliseconds within);

} // namespace sorvane::helperd::DaemonLog
