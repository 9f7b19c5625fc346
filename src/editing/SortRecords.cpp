#include "editing/SortRecords.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/Background.h"
#include "records/FieldDesignations.h"

namespace quillon {

namespace {

// The first eight bytes of `text` from `from` on as a number whose order is the bytes' order
// (missing bytes count as 0).
uint64_t Prefix(std::string_view text, size_t from)
{
    if (text.size() >= from + 8) {
        uint64_t value;
        std::memcpy(&value, text.data() + from, sizeof value);
        return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
    }
    uint64_t value = 0;
    for (size_t i = from; i < from + 8; ++i)
        value = (value << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return value;
}

using Keyed = SortKeys::Keyed;
using Rests = SortKeys::Rests;

// Finds where the bytes past the sixteenth of a key longer than that are kept, after their
// length: in the last rests that begin at or before its record, found from a table by blocks of
// records (a block holds few beginnings, since each range of records read holds thousands).
class RestsOfKeys {
public:
    RestsOfKeys(const std::vector<Rests>& rests, size_t count) : rests_(rests)
    {
        if (rests.empty())
            return;
        inBlock_.resize(count / kBlock + 1);
        size_t r = 0;
        for (size_t b = 0; b < inBlock_.size(); ++b) {
            while (r + 1 < rests.size()
                   && rests[r + 1].first <= static_cast<int64_t>(b * kBlock + 1))
                ++r;
            inBlock_[b] = static_cast<uint32_t>(r);
        }
    }

    const char* At(const Keyed& k) const
    {
        size_t r = inBlock_[static_cast<size_t>(k.index - 1) / kBlock];
        while (r + 1 < rests_.size() && rests_[r + 1].first <= k.index)
            ++r;
        return rests_[r].bytes.data() + k.shape;
    }

    std::string_view Of(const Keyed& k) const
    {
        const char* at = At(k);
        uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return {at + sizeof length, length};
    }

private:
    static constexpr size_t kBlock = 4096;
    const std::vector<Rests>& rests_;
    std::vector<uint32_t> inBlock_;
};

// Byte `b` of the first sixteen bytes of a key, counted from the last (15 is the first byte).
uint8_t ByteOf(const Keyed& k, int b)
{
    return static_cast<uint8_t>(b < 8 ? k.low >> (8 * b) : k.high >> (8 * (b - 8)));
}

// Puts [first, last) in order of their first sixteen bytes, where every key has the same bytes
// but those in `bytes` (`left` of them, the first byte first); keys equal in them are left in
// any order. A group that `spare` (room for `room` keys) holds is ordered through it a byte at a
// time from the last, within a core's caches. A larger one is split by its first byte in place
// and each part then ordered on its own.
void OrderByBytes(Keyed* first, Keyed* last, const int* bytes, size_t left, Keyed* spare,
                  size_t room)
{
    const size_t n = static_cast<size_t>(last - first);
    if (n < 2 || left == 0)
        return;
    if (n <= 32) {
        std::sort(first, last, [](const Keyed& a, const Keyed& b) {
            return a.high != b.high ? a.high < b.high : a.low < b.low;
        });
        return;
    }
    if (n <= room) {
        std::array<std::array<uint32_t, 256>, 16> counts{};
        for (const Keyed* k = first; k != last; ++k)
            for (size_t v = 0; v < left; ++v)
                ++counts[v][ByteOf(*k, bytes[v])];
        Keyed* from = first;
        Keyed* to = spare;
        for (size_t v = left; v-- > 0;) {
            if (counts[v][ByteOf(*first, bytes[v])] == n)
                continue;  // the same in every key of the group
            uint32_t at = 0;
            for (uint32_t& c : counts[v])
                at += std::exchange(c, at);
            for (const Keyed* k = from; k != from + n; ++k)
                to[counts[v][ByteOf(*k, bytes[v])]++] = *k;
            std::swap(from, to);
        }
        if (from != first)
            std::copy(from, from + n, first);
        return;
    }
    const int b = bytes[0];
    std::array<uint32_t, 256> count{};
    for (const Keyed* k = first; k != last; ++k)
        ++count[ByteOf(*k, b)];
    // The values the byte takes, in order, and where each one's part begins and ends.
    std::array<uint8_t, 256> taken;
    std::array<uint32_t, 256> next, end;
    size_t parts = 0;
    uint32_t at = 0;
    for (size_t d = 0; d < 256; ++d)
        if (count[d] != 0) {
            taken[parts++] = static_cast<uint8_t>(d);
            next[d] = at;
            at += count[d];
            end[d] = at;
        }
    // Each sweep goes through the places not yet known to hold a key of their part, part by
    // part, and swaps each key there into the next such place of its own part: the places are
    // found from keys read in order, not from the key just moved. A part whose places are all
    // filled leaves the sweeps; once one is left, it holds the rest.
    std::array<uint8_t, 256> open = taken;
    for (size_t remaining = parts; remaining > 1;) {
        size_t kept = 0;
        for (size_t p = 0; p < remaining; ++p) {
            const uint8_t d = open[p];
            for (uint32_t i = next[d], stop = end[d]; i < stop; ++i)
                std::swap(first[i], first[next[ByteOf(first[i], b)]++]);
            if (next[d] != end[d])
                open[kept++] = d;
        }
        remaining = kept;
    }
    for (size_t p = 0; p < parts; ++p) {
        const uint8_t d = taken[p];
        OrderByBytes(first + end[d] - count[d], first + end[d], bytes + 1, left - 1, spare, room);
    }
}

// Puts [first, last) in order of their first sixteen bytes (keys equal in them in any order): a
// byte that every key shares costs no pass.
void OrderBySixteen(Keyed* first, Keyed* last, Keyed* spare, size_t room)
{
    uint64_t highs = 0, lows = 0;
    for (const Keyed* k = first; k != last; ++k) {
        highs |= k->high ^ first->high;
        lows |= k->low ^ first->low;
    }
    const Keyed differing(highs, lows, 0, 0);
    std::array<int, 16> varying;
    size_t left = 0;
    for (int b = 15; b >= 0; --b)
        if (ByteOf(differing, b) != 0)
            varying[left++] = b;
    OrderByBytes(first, last, varying.data(), left, spare, room);
}

// Keys ordered by their first sixteen bytes are shared out across the cores for their ties in
// pieces of about this many: small enough to keep the cores busy to the end.
constexpr size_t kTiePiece = 4096;

bool SameSixteen(const Keyed& a, const Keyed& b)
{
    return a.high == b.high && a.low == b.low;
}

// Calls `group` for each run of two or more keys of [first, last) equal in their sixteen bytes.
template <typename Group>
void ForEachTie(Keyed* first, Keyed* last, const Group& group)
{
    for (Keyed* from = first; from != last;) {
        Keyed* to = from + 1;
        while (to != last && SameSixteen(*to, *from))
            ++to;
        if (to - from > 1)
            group(from, to);
        from = to;
    }
}

// A run of keys equal in their first `depth` bytes (missing bytes counted as 0).
struct Tie {
    Keyed* first;
    Keyed* last;
    size_t depth;
};

// Puts first the keys of a run of ties that end within the bytes compared so far (they say so in
// their shape), in order, and answers the first of the others. Such a key is the beginning of
// every longer key of its run (what the longer one has past the shorter one's end is zero
// bytes), so it comes before them, and keys of one length that end there are equal: equal keys
// in record order.
Keyed* EndedFirst(Keyed* first, Keyed* last)
{
    Keyed* goingOn = std::partition(first, last, [](const Keyed& k) { return k.shape < 0; });
    std::sort(first, goingOn, [](const Keyed& a, const Keyed& b) {
        return a.shape != b.shape ? a.shape > b.shape : a.index < b.index;
    });
    return goingOn;
}

// Puts the next sixteen bytes of a key that goes on past the `depth` bytes compared (16 or
// more) in the place of the ones compared.
void ReadOn(Keyed& k, const RestsOfKeys& rests, size_t depth)
{
    const size_t from = depth - 16;  // in the rest, which begins at the 17th byte
    const std::string_view rest = rests.Of(k);
    k.high = Prefix(rest, from);
    k.low = Prefix(rest, from + 8);
    if (rest.size() <= from + 16)
        k.shape = -static_cast<int32_t>(16 + rest.size()) - 1;
}

// Room for the runs still to be ordered within a range of keys, empty before and after.
struct TieWork {
    std::vector<Tie> runs;
    std::vector<Keyed*> goingOn;
    std::vector<Tie> pending;
};

// Orders [first, last), keys of a run equal in their first `depth` bytes whose next sixteen have
// taken the place of those: runs still equal are then told apart further, sixteen bytes at a
// time, each key's rest read once a run.
void OrderReadOn(Keyed* first, Keyed* last, size_t depth, const RestsOfKeys& rests, Keyed* spare,
                 size_t room, std::vector<Tie>& pending)
{
    const auto order = [&](Keyed* a, Keyed* b, size_t compared) {
        OrderBySixteen(a, b, spare, room);
        ForEachTie(a, b, [&](Keyed* c, Keyed* d) { pending.push_back({c, d, compared + 16}); });
    };
    order(first, last, depth);
    while (!pending.empty()) {
        const Tie tie = pending.back();
        pending.pop_back();
        Keyed* goingOn = EndedFirst(tie.first, tie.last);
        if (tie.last - goingOn < 2)
            continue;
        for (Keyed* k = goingOn; k != tie.last; ++k) {
            if (tie.last - k > 8)
                __builtin_prefetch(rests.At(k[8]));
            ReadOn(*k, rests, tie.depth);
        }
        order(goingOn, tie.last, tie.depth);
    }
}

// Puts in order the runs of keys equal in their first sixteen bytes in [from, to), which begins
// and ends between runs. The keys lie in record order no longer, so their rests lie apart: those
// of all the runs that go on are read first, each asking for one further on, the next run's too.
void OrderTiesIn(Keyed* from, Keyed* to, const RestsOfKeys& rests, Keyed* spare, size_t room,
                 TieWork& work)
{
    ForEachTie(from, to, [&](Keyed* a, Keyed* b) {
        Keyed* goingOn = EndedFirst(a, b);
        if (b - goingOn > 1) {
            work.runs.push_back({goingOn, b, 16});
            for (Keyed* k = goingOn; k != b; ++k)
                work.goingOn.push_back(k);
        }
    });
    constexpr size_t kAhead = 16;
    const std::vector<Keyed*>& goingOn = work.goingOn;
    for (size_t i = 0; i < goingOn.size(); ++i) {
        if (i + kAhead < goingOn.size())
            __builtin_prefetch(rests.At(*goingOn[i + kAhead]));
        ReadOn(*goingOn[i], rests, 16);
    }
    for (const Tie& run : work.runs)
        OrderReadOn(run.first, run.last, 16, rests, spare, room, work.pending);
    work.runs.clear();
    work.goingOn.clear();
}

}  // namespace

bool ReadSortKeys(const RecordStore& store, const Delimiters& delimiters, char endOfBlock,
                  SortKeys& keys, const std::function<bool(int32_t)>& progress)
{
    const int32_t count = store.RecordCount;
    // Each key's place is written first by the thread that reads it.
    keys.keyed.clear();
    keys.keyed.resize(static_cast<size_t>(count));
    keys.rests.clear();

    // The records are shared out across the cores; the calling thread hears the progress
    // between the ranges it takes, and a stop it hears leaves the ranges not yet begun. Each
    // range keeps the rests of its long keys on its own and hands them over once.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> stopped{false};
    std::atomic<int32_t> read{0};
    std::mutex restsLock;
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
            std::vector<Rests> kept;
            for (int32_t i = from; i <= to; ++i) {
                // Only the header of each record is read, and the records lie apart on the
                // heap: ask for one further on while this one is read.
                if (i + 16 <= to)
                    __builtin_prefetch(store.Record(i + 16).data());
                const std::string_view key =
                    FieldIn(store.Record(i), "MSH-7", delimiters, endOfBlock);
                Keyed& k = keys.keyed[static_cast<size_t>(i - 1)];
                k = Keyed{Prefix(key, 0), Prefix(key, 8), i,
                          -static_cast<int32_t>(key.size()) - 1};
                if (key.size() > 16) {
                    const uint32_t length = static_cast<uint32_t>(key.size() - 16);
                    // A place must fit the shape: past that, the rests go on in a new string.
                    if (kept.empty()
                        || kept.back().bytes.size() + sizeof length + length > INT32_MAX) {
                        kept.emplace_back();
                        kept.back().first = i;
                        // Room for the rest of the range, when its keys are as long as this
                        // (up to a time stamp's length: an odd long one asks for no more).
                        kept.back().bytes.reserve(static_cast<size_t>(to - i + 1)
                                                  * (sizeof length + std::min<size_t>(length, 16)));
                    }
                    std::string& bytes = kept.back().bytes;
                    k.shape = static_cast<int32_t>(bytes.size());
                    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
                    bytes.append(key.substr(16));
                }
            }
            if (!kept.empty()) {
                const std::lock_guard<std::mutex> hold(restsLock);
                for (Rests& r : kept)
                    keys.rests.push_back(std::move(r));
            }
            read.fetch_add(to - from + 1, std::memory_order_relaxed);
            if (std::this_thread::get_id() == caller)
                heard();
        },
        4096, heard);
    std::sort(keys.rests.begin(), keys.rests.end(),
              [](const Rests& a, const Rests& b) { return a.first < b.first; });
    return !stopped;
}

std::vector<int32_t> OrderOfKeys(SortKeys keys)
{
    std::vector<Keyed>& keyed = keys.keyed;
    const size_t n = keyed.size();
    if (n > 1) {
        // Small beside the keys, and held with a group of them in a core's cache.
        const size_t room = std::min(n, size_t{32768});
        // Left as it comes: every element is written before it is read.
        std::unique_ptr<Keyed[]> spare(new Keyed[room]);
        // First by the first sixteen bytes, in place but for the spare; keys equal in them
        // come from those passes in no set order.
        Keyed* const first = keyed.data();
        OrderBySixteen(first, first + n, spare.get(), room);
        // Then the runs equal in them, shared out across the cores in pieces cut between runs
        // (cut before any is changed), each piece with a spare of its own.
        std::vector<size_t> cuts{0};
        for (size_t at = kTiePiece; at < n; at += kTiePiece) {
            while (at < n && SameSixteen(first[at - 1], first[at]))
                ++at;
            if (at < n)
                cuts.push_back(at);
        }
        cuts.push_back(n);
        const RestsOfKeys rests(keys.rests, n);
        std::mutex sparesLock;
        std::vector<std::unique_ptr<Keyed[]>> spares;
        spares.push_back(std::move(spare));
        platform::SplitAcrossCores(
            cuts.size() - 1,
            [&](size_t begin, size_t end) {
                std::unique_ptr<Keyed[]> mine;
                {
                    const std::lock_guard<std::mutex> hold(sparesLock);
                    if (!spares.empty()) {
                        mine = std::move(spares.back());
                        spares.pop_back();
                    }
                }
                if (!mine)
                    mine.reset(new Keyed[room]);
                TieWork work;
                OrderTiesIn(first + cuts[begin], first + cuts[end], rests, mine.get(), room, work);
                const std::lock_guard<std::mutex> hold(sparesLock);
                spares.push_back(std::move(mine));
            },
            1);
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
