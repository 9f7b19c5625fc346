#pragma once
// Large files written on a thread of their own, one after another, so that a command can return
// to its window while its copy is still on the way to a slow disk. Each write carries a tag (an
// undo slot, or a file of its own); whoever needs a file waits for the writes of its tag. A write
// may go in a lane of its own, with a thread of its own, beside the others (a command's second
// large file, which the next command would otherwise wait for one file after the other).
#include <QString>
#include <atomic>
#include <condition_variable>
#include <list>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillon {

class BackgroundWrites {
public:
    struct Outcome {
        int tag = 0;
        bool ok = true;
        bool stopped = false;  // asked to stop before it was done
        QString path;
        QString error;  // why it failed
        // Work left once the write counts as ended, run on its thread before the next write
        // there: whoever waits for the write does not wait for this (a stopped file's removal).
        std::function<void()> after;
    };
    // A write; `stop` turns true when the write is no longer wanted (it may then end early and
    // leave no file).
    using Job = std::function<Outcome(const std::atomic<bool>& stop)>;

    BackgroundWrites() = default;
    // Waits for the writes left (those asked to stop end early).
    ~BackgroundWrites();
    BackgroundWrites(const BackgroundWrites&) = delete;
    BackgroundWrites& operator=(const BackgroundWrites&) = delete;

    static constexpr int Lanes = 2;
    void Add(int tag, Job job, int lane = 0);

    // Writes not ended yet (queued or running): all of them, or those of one tag. A write that
    // ended counts no more once its outcome is there to take, before `onEnded` is called.
    size_t Pending() const;
    bool Pending(int tag) const;

    // Stops the writes whose tag `which` accepts: those not begun are dropped at once, the one
    // under way ends at its next block. Either leaves no file.
    void Stop(const std::function<bool(int tag)>& which);

    // Return once at most `most` writes are left / no write of `tag` is, a write being left
    // until it has ended and its `onEnded` has returned; `turn` runs about every 20 ms
    // meanwhile (none: just wait).
    void WaitUntilAtMost(size_t most, const std::function<void()>& turn = {});
    void WaitFor(int tag, const std::function<void()>& turn = {});
    // Returns once `done` answers true; it is asked again whenever a write ends and about every
    // 20 ms, after `turn`.
    void WaitUntil(const std::function<bool()>& done, const std::function<void()>& turn);

    // The outcomes of ended writes not taken yet, oldest first. With `pending`, also the tags
    // of the writes not ended at that very moment: a write of another tag has its outcome taken
    // by now, here or before, whenever it ends (asking Pending apart misses one that ends in
    // between).
    std::vector<Outcome> TakeEnded(std::vector<int>* pending = nullptr);
    // Runs on the taking thread once TakeEnded has taken, before it returns: a test ends a write
    // at that moment.
    std::function<void()> onTaken;

    // Runs on the writing thread after each write ends, its outcome there to take and the write
    // no longer pending (to wake the window's thread).
    std::function<void()> onEnded;

private:
    struct Entry {
        int tag;
        int lane;
        Job job;
        std::shared_ptr<std::atomic<bool>> stop;
        bool running = false;
        bool ended = false;  // its outcome is in ended_; erased once onEnded has returned
    };
    void Work(int lane);
    void WaitWhile(const std::function<bool()>& busy, const std::function<void()>& turn);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Entry> queue_;  // in the order added; a lane's first one is its write under way
    bool closing_ = false;
    std::vector<Outcome> ended_;
    std::thread threads_[Lanes];
};

}  // namespace quillon
