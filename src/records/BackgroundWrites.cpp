/*
 * Runs write jobs on up to Lanes worker threads, one per lane, each started on the first job for
 * its lane. The queue, the ended outcomes and the closing flag all sit under one mutex, with one
 * condition variable that each change signals. A worker takes the first queued entry of its lane
 * and runs it unlocked. It then posts the outcome to ended_, marks the entry ended, calls onEnded,
 * erases the entry, and finally runs the outcome's after work. The Wait functions recheck that
 * state at least every 20 ms so the caller can run turn, and TakeEnded hands the outcomes over.
 */
#include "records/BackgroundWrites.h"

#include <algorithm>
#include <chrono>

#include "platform/Background.h"

namespace quillon {

BackgroundWrites::~BackgroundWrites()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // closing_ is set under the lock so a waiting worker cannot miss it. A worker still runs
        // every job queued in its lane before it returns.
        closing_ = true;
        changed_.notify_all();
    }
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void BackgroundWrites::Add(int tag, Job job, int lane)
{
    // An out-of-range lane goes to the nearest one, e.g. 5 becomes 1.
    lane = std::clamp(lane, 0, Lanes - 1);
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({tag, lane, std::move(job), std::make_shared<std::atomic<bool>>(false)});
    std::thread& thread = threads_[lane];
    // A worker returns only once closing_ is set, so each lane's thread is started at most once.
    if (!thread.joinable())
        thread = std::thread([this, lane] { Work(lane); });
    changed_.notify_all();
}

size_t BackgroundWrites::Pending() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(
        std::count_if(queue_.begin(), queue_.end(), [](const Entry& e) { return !e.ended; }));
}

bool BackgroundWrites::Pending(int tag) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(queue_.begin(), queue_.end(),
                       [tag](const Entry& e) { return e.tag == tag && !e.ended; });
}

void BackgroundWrites::Stop(const std::function<bool(int tag)>& which)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // One under way is told, and ends at its next block. Those not begun go at once.
    for (auto e = queue_.begin(); e != queue_.end();) {
        if (!which(e->tag)) {
            ++e;
        } else if (e->running) {
            e->stop->store(true);
            ++e;
        } else {
            // A dropped job still gets an outcome, so TakeEnded reports it the same way as a job
            // that ran.
            Outcome stopped;
            stopped.tag = e->tag;
            stopped.ok = false;
            stopped.stopped = true;
            ended_.push_back(std::move(stopped));
            e = queue_.erase(e);
        }
    }
    changed_.notify_all();
}

void BackgroundWrites::WaitWhile(const std::function<bool()>& busy,
                                 const std::function<void()>& turn)
{
    const platform::WindowWaits waits;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!turn) {
                // busy is evaluated under mutex_. Without turn, the call blocks until a change
                // makes busy false.
                changed_.wait(lock, [&] { return !busy(); });
                return;
            }
            if (changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return !busy(); }))
                return;
        }
        // turn runs without the lock, so it may call back into this object.
        turn();
    }
}

void BackgroundWrites::WaitUntilAtMost(size_t most, const std::function<void()>& turn)
{
    // queue_.size() still counts ended entries until their onEnded returns, unlike Pending().
    WaitWhile([&] { return queue_.size() > most; }, turn);
}

void BackgroundWrites::WaitFor(int tag, const std::function<void()>& turn)
{
    WaitWhile(
        [&] {
            return std::any_of(queue_.begin(), queue_.end(),
                               [tag](const Entry& e) { return e.tag == tag; });
        },
        turn);
}

void BackgroundWrites::WaitUntil(const std::function<bool()>& done,
                                 const std::function<void()>& turn)
{
    const platform::WindowWaits waits;
    // done is asked without the lock; the timed wait only paces the loop to ended writes or 20 ms.
    while (!done()) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(20));
        }
        if (turn)
            turn();
    }
}

std::vector<BackgroundWrites::Outcome> BackgroundWrites::TakeEnded(std::vector<int>* pending)
{
    std::vector<Outcome> taken;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The swap and the pending scan share one lock, so each write's tag is either in pending
        // or its outcome is in taken.
        taken.swap(ended_);
        if (pending) {
            pending->clear();
            for (const Entry& e : queue_)
                if (!e.ended)
                    pending->push_back(e.tag);
        }
    }
    if (onTaken)
        onTaken();
    return taken;
}

void BackgroundWrites::Work(int lane)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto next = [&] {
        return std::find_if(queue_.begin(), queue_.end(),
                            [lane](const Entry& e) { return e.lane == lane; });
    };
    for (;;) {
        // next() finds only the first entry of this lane, so a lane's jobs run one at a time in
        // the order they were added.
        changed_.wait(lock, [&] { return closing_ || next() != queue_.end(); });
        const auto entry = next();
        if (entry == queue_.end())
            return;  // closing, nothing left
        entry->running = true;
        Job job = std::move(entry->job);
        // The stop flag is shared so that Stop can still set it through the queue entry while the
        // job runs unlocked.
        const std::shared_ptr<std::atomic<bool>> stop = entry->stop;
        const int tag = entry->tag;
        lock.unlock();
        Outcome outcome = job(*stop);
        outcome.tag = tag;
        // A job that finished despite a stop request counts as done and not as stopped.
        outcome.stopped = !outcome.ok && stop->load();
        job = nullptr;  // what it held goes before the lock is taken again
        // after is taken out of the outcome so it runs only after the entry is erased, once
        // waiters have been released.
        std::function<void()> after = std::move(outcome.after);
        outcome.after = nullptr;
        lock.lock();
        ended_.push_back(std::move(outcome));
        // Whoever is told reads it as ended; whoever waits for it waits for this call too.
        entry->ended = true;
        changed_.notify_all();
        if (onEnded) {
            lock.unlock();
            onEnded();
            lock.lock();
        }
        queue_.erase(entry);  // one under way is never erased by another
        changed_.notify_all();
        if (after) {
            lock.unlock();
            after();
            after = nullptr;
            lock.lock();
        }
    }
}

}  // namespace quillon
