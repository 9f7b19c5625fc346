#include "platform/Background.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

#include "platform/Heap.h"

namespace quillon::platform {

void SplitAcrossCores(size_t count, const std::function<void(size_t begin, size_t end)>& part,
                      size_t least, const std::function<void()>& waiting, size_t most)
{
    // Below this a thread costs more than it saves.
    least = std::max<size_t>(least, 1);
    size_t threads = std::min(CoreCount(), std::max<size_t>(1, count / least));
    if (most > 0)
        threads = std::min(threads, most);
    // The ranges are small and taken in turn by whichever thread is free, the calling one too:
    // on a busy machine a thread the system runs late holds up no more than the one range it
    // took, and the others take the rest. Alone, the calling thread takes the smallest ranges
    // one by one, so that a caller which hears progress between ranges (and keeps its window
    // alive there) hears it as often on one core.
    if (threads <= 1) {
        for (size_t begin = 0; begin < count; begin += least)
            part(begin, std::min(count, begin + least));
        return;
    }
    const size_t step = std::max(least, count / (threads * 8));
    std::atomic<size_t> next{0};
    const auto take = [&] {
        for (;;) {
            const size_t begin = next.fetch_add(step, std::memory_order_relaxed);
            if (begin >= count)
                return;
            part(begin, std::min(count, begin + step));
        }
    };
    std::mutex lock;
    std::condition_variable ended;
    size_t running = 0;
    std::vector<std::thread> crew;
    crew.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            ++running;
        }
        try {
            crew.emplace_back([&] {
                take();
                const std::lock_guard<std::mutex> hold(lock);
                --running;
                ended.notify_one();
            });
        } catch (const std::system_error&) {
            const std::lock_guard<std::mutex> hold(lock);
            --running;
            break;  // fewer threads: the others take their ranges
        }
    }
    take();
    if (waiting) {
        std::unique_lock<std::mutex> hold(lock);
        while (running > 0) {
            if (ended.wait_for(hold, std::chrono::milliseconds(5), [&] { return running == 0; }))
                break;
            hold.unlock();
            waiting();
            hold.lock();
        }
    }
    for (std::thread& t : crew)
        t.join();
}

std::string ReadSmallFile(const char* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// The leading unsigned number of `text` after any blanks, and what follows it.
bool TakeNumber(std::string_view& text, uint64_t& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

// The fewest cores the CPU quotas of this process's control group and of those above it allow,
// 0 when none sets a bound. Read once: a quota rarely changes while a program runs.
size_t QuotaCores()
{
    static const size_t cores = [] {
        // "0::/path" names the group in the unified hierarchy.
        const std::string groups = ReadSmallFile("/proc/self/cgroup");
        std::string path;
        std::istringstream lines(groups);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("0::", 0) == 0)
                path = line.substr(3);
        size_t least = 0;
        for (;;) {
            const std::string file =
                "/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max";
            if (const size_t allowed = CoresOfQuota(ReadSmallFile(file.c_str()));
                allowed > 0 && (least == 0 || allowed < least))
                least = allowed;
            const size_t slash = path.rfind('/');
            if (path.size() <= 1 || slash == std::string::npos)
                break;
            path.resize(slash == 0 ? 1 : slash);
        }
        return least;
    }();
    return cores;
}

}  // namespace

size_t CoresOfQuota(std::string_view cpuMax)
{
    uint64_t quota = 0, period = 0;
    if (!TakeNumber(cpuMax, quota) || !TakeNumber(cpuMax, period) || quota == 0 || period == 0)
        return 0;  // "max": no bound
    // A share of a core more is a thread more: it runs for that share.
    return static_cast<size_t>(std::max<uint64_t>(1, (quota + period - 1) / period));
}

size_t CoreCount()
{
    size_t cores = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        cores = std::max(1, CPU_COUNT(&mask));
    if (const size_t quota = QuotaCores(); quota > 0)
        cores = std::min(cores, quota);
    return cores;
}

size_t SpareCores()
{
    const size_t cores = CoreCount();
    // The fourth field, "running/threads", counts the threads running or ready to run on the
    // whole machine this moment, the calling one among them.
    const std::string loadavg = ReadSmallFile("/proc/loadavg");
    std::string_view load = loadavg;
    for (int field = 0; field < 3; ++field) {
        const size_t blank = load.find(' ');
        load.remove_prefix(blank == std::string_view::npos ? load.size() : blank + 1);
    }
    uint64_t running = 0;
    if (!TakeNumber(load, running))
        return cores - 1;
    const size_t machine = std::max(1u, std::thread::hardware_concurrency());
    const size_t others = static_cast<size_t>(std::max<uint64_t>(running, 1) - 1);
    const size_t idle = machine > others ? machine - others : 0;
    return std::min(cores, idle) > 0 ? std::min(cores, idle) - 1 : 0;
}

struct Crew::Shared {
    std::mutex mutex;
    std::condition_variable begun, ended;
    const std::function<void(size_t)>* job = nullptr;
    uint64_t round = 0;  // counts the jobs given, so a member runs each once
    size_t running = 0;
    bool closing = false;
    std::exception_ptr failure;  // the first a member's job threw, thrown again by Run
    std::vector<std::thread> threads;
};

Crew::Crew(size_t size) : size_(std::max<size_t>(size, 1)), shared_(std::make_unique<Shared>())
{
    Shared& s = *shared_;
    s.threads.reserve(size_ - 1);
    for (size_t member = 1; member < size_; ++member) {
        try {
            s.threads.emplace_back([&s, member] {
                uint64_t done = 0;
                for (;;) {
                    const std::function<void(size_t)>* job;
                    {
                        std::unique_lock<std::mutex> lock(s.mutex);
                        s.begun.wait(lock, [&] { return s.closing || s.round != done; });
                        if (s.closing)
                            return;
                        done = s.round;
                        job = s.job;
                    }
                    std::exception_ptr failure;
                    try {
                        (*job)(member);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    const std::lock_guard<std::mutex> lock(s.mutex);
                    if (failure && !s.failure)
                        s.failure = failure;
                    if (--s.running == 0)
                        s.ended.notify_one();
                }
            });
        } catch (const std::system_error&) {
            size_ = member;  // no more threads to be had: the crew works with those it has
            break;
        }
    }
}

Crew::~Crew()
{
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->begun.notify_all();
    for (std::thread& t : shared_->threads)
        t.join();
}

void Crew::Run(const std::function<void(size_t member)>& job)
{
    Shared& s = *shared_;
    if (size_ > 1) {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.job = &job;
        s.running = size_ - 1;
        ++s.round;
    }
    s.begun.notify_all();
    std::exception_ptr failure;
    try {
        job(0);
    } catch (...) {
        failure = std::current_exception();
    }
    // The other members use what the caller's job refers to until they have ended.
    if (size_ > 1) {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.ended.wait(lock, [&] { return s.running == 0; });
        if (!failure)
            failure = std::exchange(s.failure, nullptr);
        s.failure = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

struct GiveWay {
    std::mutex mutex;
    std::condition_variable changed;
    int working = 0;
    int waiting = 0;
};

GiveWay& WindowState()
{
    // Never destroyed: a thread beside may still look at it while the program ends.
    static GiveWay* const state = new GiveWay;
    return *state;
}

thread_local int workingHere = 0;

void Count(int GiveWay::*counter, int by)
{
    GiveWay& s = WindowState();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.*counter += by;
    }
    s.changed.notify_all();
}

}  // namespace

WindowWork::WindowWork()
{
    ++workingHere;
    Count(&GiveWay::working, 1);
}

WindowWork::~WindowWork()
{
    --workingHere;
    Count(&GiveWay::working, -1);
}

WindowWaits::WindowWaits() { Count(&GiveWay::waiting, 1); }

WindowWaits::~WindowWaits() { Count(&GiveWay::waiting, -1); }

void GiveWayToWindow(const std::atomic<bool>* stop)
{
    if (workingHere > 0)
        return;
    GiveWay& s = WindowState();
    std::unique_lock<std::mutex> lock(s.mutex);
    const auto clear = [&] {
        return s.working == 0 || s.waiting > 0 || (stop && stop->load());
    };
    // A stop is told without a notice: it is looked at now and then.
    while (!s.changed.wait_for(lock, std::chrono::milliseconds(20), clear)) {
    }
}

void RunBeside(const std::function<void()>& work, const std::function<void()>& turn,
               std::chrono::milliseconds interval)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread worker([&] {
        work();
        // What the work took for a while on this thread's heap is not left resident.
        ReturnHeapTopPages();
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, interval, [&] { return done; }))
                break;
        }
        if (turn)
            turn();
    }
    worker.join();
}

}  // namespace quillon::platform
