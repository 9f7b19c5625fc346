#pragma once
// Work that runs beside the window's thread: long copies split across the cores, a crew of
// threads for many short steps, and one long step run on a thread of its own while the caller
// keeps its window alive.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillon::platform {

// Runs `part` over [0, count) cut into contiguous ranges, each run once, by threads as many as
// the cores the process may use (the calling one among them: on one core it runs alone, range
// after range); returns when all have ended. A range holds `least` or more but the last; counts
// below twice that run on the calling thread. Once no range is left to take, the calling thread
// runs `waiting` every few milliseconds until the others have ended theirs: a thread the system
// runs late keeps no window that the caller keeps alive waiting. With `most`, no more threads than
// that: work that mostly moves memory gains little from more, and each costs CPU time waiting on it.
void SplitAcrossCores(size_t count, const std::function<void(size_t begin, size_t end)>& part,
                      size_t least = 4096, const std::function<void()>& waiting = {},
                      size_t most = 0);

// Threads kept for one long task that runs many short steps across the cores: starting threads
// for each step would cost more than some steps take. Member 0 is the calling thread.
class Crew {
public:
    // `size` members (fewer when the system gives no more threads); 1 starts no thread.
    explicit Crew(size_t size);
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    size_t Size() const { return size_; }
    // Runs job(member) on every member at once; returns when all have ended, throwing again what
    // a job threw.
    void Run(const std::function<void(size_t member)>& job);

private:
    struct Shared;
    size_t size_;
    std::unique_ptr<Shared> shared_;
};

// The cores this process may run on, at least 1: those of its CPU mask, fewer when the CPU quota
// of its control group (or of one above it) allows less time than that.
size_t CoreCount();
// Of those, the cores no other thread is running on this moment, the calling thread's own not
// counted: threads that do work beside a task's own (bringing pages in, reading ahead) start only
// on these, since on a busy core they would take the task's turns. Work shared out among threads
// (SplitAcrossCores, Crew) uses every core the process may use: its ranges are taken in turn, so
// a thread run late holds up no more than its range.
size_t SpareCores();
// The cores a control group's "cpu.max" (quota and period in microseconds, or "max" and the
// period) allows, a share of a core counting as one; 0 when it sets no bound.
size_t CoresOfQuota(std::string_view cpuMax);
// A small file of the kernel's (under /proc or /sys), whole; empty when it cannot be read.
std::string ReadSmallFile(const char* path);

// A command's work on the window's thread, from its start to its end. Files written beside the
// window for earlier steps give way to it between their blocks (GiveWayToWindow): the command
// shares its work out over every core the process may use, and a write beside would take the
// turns of the work the user waits for. The write goes on once the command has returned.
class WindowWork {
public:
    WindowWork();
    ~WindowWork();
    WindowWork(const WindowWork&) = delete;
    WindowWork& operator=(const WindowWork&) = delete;
};
// The window's thread waits for those files: they go on meanwhile, a command's work or not.
class WindowWaits {
public:
    WindowWaits();
    ~WindowWaits();
    WindowWaits(const WindowWaits&) = delete;
    WindowWaits& operator=(const WindowWaits&) = delete;
};
// Called between the blocks of a write beside the window: returns once no WindowWork is under
// way or the window waits, at once on the working thread itself, or when `stop` turns true.
void GiveWayToWindow(const std::atomic<bool>* stop);

// Runs `work` on a thread of its own and returns once it has ended; meanwhile `turn` runs on the
// calling thread every `interval` or so (to let window events run). `work` must not touch what
// `turn` may change.
void RunBeside(const std::function<void()>& work, const std::function<void()>& turn,
               std::chrono::milliseconds interval = std::chrono::milliseconds(20));

}  // namespace quillon::platform
