#include "editing/SortRecords.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/Background.h"
#include "records/FieldDesignations.h"

namespace quillon {

namespace {

// The first eight bytes of `text` from `from` on as a number whose order is the bytes' order
// (missing bytes count as 0).
uint64_t Prefix(const std::string& text, size_t from)
{
    uint64_t value = 0;
    for (size_t i = from; i < from + 8; ++i)
        value = (value << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return value;
}

using Keyed = SortKeys::Keyed;

std::string WholeKey(const Keyed& k, const std::vector<std::string>& longKeys)
{
    if (k.shape >= 0)
        return longKeys[static_cast<size_t>(k.shape)];
    std::string text;
    for (int b = 0; b < -k.shape - 1; ++b)
        text += static_cast<char>((b < 8 ? k.high >> (56 - 8 * b) : k.low >> (56 - 8 * (b - 8)))
                                  & 0xFF);
    return text;
}

}  // namespace

bool ReadSortKeys(const RecordStore& store, const Delimiters& delimiters, char endOfBlock,
                  SortKeys& keys, const std::function<bool(int32_t)>& progress)
{
    const int32_t count = store.RecordCount;
    // Each key's place is written first by the thread that reads it.
    keys.keyed.clear();
    keys.keyed.resize(static_cast<size_t>(count));
    keys.longKeys.clear();

    // The records are shared out across the cores; the calling thread hears the progress
    // between the ranges it takes, and a stop it hears leaves the ranges not yet begun.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> stopped{false};
    std::atomic<int32_t> read{0};
    std::mutex longLock;
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastCall{};
    // Between the ranges the calling thread takes, and while it waits for the others to end.
    const auto heard = [&] {
        if (!progress)
            return;
        const auto now = Clock::now();
        if (now - lastCall >= std::chrono::milliseconds(50)) {
            lastCall = now;
            if (!progress(read.load(std::memory_order_relaxed)))
                stopped = true;
        }
    };
    platform::SplitAcrossCores(
        static_cast<size_t>(count),
        [&](size_t begin, size_t end) {
            if (stopped.load(std::memory_order_relaxed))
                return;
            const int32_t from = static_cast<int32_t>(begin) + 1;
            const int32_t to = static_cast<int32_t>(end);
            for (int32_t i = from; i <= to; ++i) {
                // Only the header of each record is read, and the records lie apart on the
                // heap: ask for one further on while this one is read.
                if (i + 16 <= to)
                    __builtin_prefetch(store.Record(i + 16).data());
                int32_t start = 0, length = 0;
                std::string key =
                    WhatIsInField(store.Record(i), "MSH-7", start, length, delimiters, endOfBlock);
                Keyed& k = keys.keyed[static_cast<size_t>(i - 1)];
                k = Keyed{Prefix(key, 0), Prefix(key, 8), i,
                          -static_cast<int32_t>(key.size()) - 1};
                if (key.size() > 16) {
                    const std::lock_guard<std::mutex> hold(longLock);
                    k.shape = static_cast<int32_t>(keys.longKeys.size());
                    keys.longKeys.push_back(std::move(key));
                }
            }
            read.fetch_add(to - from + 1, std::memory_order_relaxed);
            if (std::this_thread::get_id() == caller)
                heard();
        },
        4096, heard);
    return !stopped;
}

std::vector<int32_t> OrderOfKeys(SortKeys keys)
{
    std::vector<Keyed>& keyed = keys.keyed;
    const std::vector<std::string>& longKeys = keys.longKeys;
    const size_t n = keyed.size();
    // First by the first sixteen bytes, a byte at a time from the last: each pass keeps the
    // order of the one before, and the first keeps the records' own order. A byte that every
    // key shares costs no pass.
    const auto byteOf = [](const Keyed& k, int b) {
        return static_cast<uint8_t>(b < 8 ? k.low >> (8 * b) : k.high >> (8 * (b - 8)));
    };
    if (n > 1) {
        uint64_t highs = 0, lows = 0;
        for (const Keyed& k : keyed) {
            highs |= k.high ^ keyed[0].high;
            lows |= k.low ^ keyed[0].low;
        }
        // The bytes in which some key differs from the first.
        const Keyed differing(highs, lows, 0, 0);
        std::vector<int> varying;
        for (int b = 0; b < 16; ++b)
            if (byteOf(differing, b) != 0)
                varying.push_back(b);
        std::vector<std::array<uint32_t, 256>> counts(varying.size());
        for (const Keyed& k : keyed)
            for (size_t v = 0; v < varying.size(); ++v)
                ++counts[v][byteOf(k, varying[v])];
        // Left as it comes: every element is written before it is read.
        std::unique_ptr<Keyed[]> spare(new Keyed[n]);
        Keyed* from = keyed.data();
        Keyed* to = spare.get();
        for (size_t v = 0; v < varying.size(); ++v) {
            uint32_t at = 0;
            for (uint32_t& c : counts[v])
                at += std::exchange(c, at);
            for (size_t i = 0; i < n; ++i)
                to[counts[v][byteOf(from[i], varying[v])]++] = from[i];
            std::swap(from, to);
        }
        if (from != keyed.data())
            std::copy(from, from + n, keyed.data());
    }
    // Keys whose first sixteen bytes are equal are told apart by their length and the rest of
    // their text; the index breaks ties, which keeps equal keys in their order.
    const auto before = [&longKeys](const Keyed& a, const Keyed& b) {
        if (a.shape != b.shape) {
            // A short key that differs only in length comes first.
            if (a.shape < 0 && b.shape < 0)
                return a.shape > b.shape;
            const int c = WholeKey(a, longKeys).compare(WholeKey(b, longKeys));
            if (c != 0)
                return c < 0;
        }
        return a.index < b.index;
    };
    for (size_t from = 0; from < n;) {
        size_t to = from + 1;
        bool shapes = false;
        for (; to < n && keyed[to].high == keyed[from].high && keyed[to].low == keyed[from].low;
             ++to)
            shapes = shapes || keyed[to].shape != keyed[from].shape;
        if (shapes)
            std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(from),
                      keyed.begin() + static_cast<std::ptrdiff_t>(to), before);
        from = to;
    }
    std::vector<int32_t> order;
    order.reserve(n);
    for (const Keyed& k : keyed)
        order.push_back(k.index);
    return order;
}

std::vector<int32_t> SortedOrderOnMSH7(const RecordStore& store, const Delimiters& delimiters,
                                       char endOfBlock,
                                       const std::function<bool(int32_t)>& progress)
{
    SortKeys keys;
    if (!ReadSortKeys(store, delimiters, endOfBlock, keys, progress))
        return {};
    return OrderOfKeys(std::move(keys));
}

void PermuteRecords(RecordStore& store, const std::vector<int32_t>& order)
{
    // Each position takes its record from where it was; the handles are moved, not copied, and
    // the positions are shared out across the cores (each record is taken by one position).
    std::vector<RecordText>& records = store.Records;
    const size_t n = order.size();
    std::vector<RecordText> moved(n);
    platform::SplitAcrossCores(n, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k)
            moved[k] = std::move(records[static_cast<size_t>(order[k])]);
    });
    platform::SplitAcrossCores(n, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k)
            records[k + 1] = std::move(moved[k]);
    });
}

}  // namespace quillon
