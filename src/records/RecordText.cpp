#include "records/RecordText.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <ostream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Background.h"
#include "platform/Heap.h"

namespace quillon {

namespace record_text {

namespace {

std::atomic<size_t> blocksInUse{0};

// Free blocks, their pages touched, newest last; those kept for the next load with the time they
// were freed. Never destroyed: texts may go at exit.
struct Kept {
    struct Block {
        void* at;
        std::chrono::steady_clock::time_point freed;
        bool forNextLoad;
    };
    std::mutex lock;
    std::vector<Block> blocks;
    int keepers = 0;      // KeepFreedBlocks held
    int loadKeepers = 0;  // KeepForNextLoad held
};
Kept& TheKept()
{
    static Kept* const kept = new Kept;
    return *kept;
}

// One keeper more or fewer of a kind.
void CountKeeper(int Kept::*keepers, int by)
{
    Kept& kept = TheKept();
    const std::lock_guard<std::mutex> lock(kept.lock);
    kept.*keepers += by;
}

// With the lock held: the blocks beyond the few always kept that may go (those kept for the next
// load only once freed before `freedBefore`), out of the list, the oldest first and at most
// `most`; the newest stay.
std::vector<void*> TakeSurplus(Kept& kept, std::chrono::steady_clock::time_point freedBefore,
                               size_t most = SIZE_MAX)
{
    std::vector<void*> surplus;
    if (kept.keepers > 0 || kept.blocks.size() <= kKeptBlocks)
        return surplus;
    const size_t beyondKept = kept.blocks.size() - kKeptBlocks;
    const size_t candidates = std::min(beyondKept, most);
    try {
        surplus.reserve(candidates);
    } catch (const std::bad_alloc&) {
        return surplus;  // they go another time
    }
    size_t stay = 0;
    for (size_t i = 0; i < kept.blocks.size(); ++i) {
        const Kept::Block& block = kept.blocks[i];
        if (i < beyondKept && surplus.size() < candidates
            && (!block.forNextLoad || block.freed <= freedBefore))
            surplus.push_back(block.at);
        else
            kept.blocks[stay++] = block;
    }
    kept.blocks.resize(stay);
    return surplus;
}

void Unmap(const std::vector<void*>& blocks) noexcept
{
    for (void* block : blocks)
        platform::UnmapBlock(block, kBlockSize);
}

// Gives the surplus back a few blocks at a time, the list looked at anew before each few: once a
// command keeps blocks again, the rest stay for the texts it writes (and go when it ends) rather
// than take its turns now. With `keeper`, one keeper ends first.
void UnmapSurplus(std::chrono::steady_clock::time_point freedBefore, bool keeper)
{
    constexpr size_t kAtATime = 16;
    Kept& kept = TheKept();
    for (;;) {
        std::vector<void*> surplus;
        {
            const std::lock_guard<std::mutex> lock(kept.lock);
            if (keeper) {
                --kept.keepers;
                keeper = false;
            }
            surplus = TakeSurplus(kept, freedBefore, kAtATime);
        }
        if (surplus.empty())
            return;
        Unmap(surplus);
    }
}

// Keeps a free block or gives it back to the system.
void KeepOrUnmap(void* block) noexcept
{
    Kept& kept = TheKept();
    const auto now = std::chrono::steady_clock::now();
    std::vector<void*> surplus;
    {
        const std::lock_guard<std::mutex> lock(kept.lock);
        const bool forNextLoad = kept.loadKeepers > 0;
        if (kept.keepers > 0 || forNextLoad || kept.blocks.size() < kKeptBlocks) {
            try {
                kept.blocks.push_back({block, now, forNextLoad});
                block = nullptr;
            } catch (const std::bad_alloc&) {
            }
        }
        if (!forNextLoad)
            surplus = TakeSurplus(kept, now - kKeptFor);
    }
    Unmap(surplus);
    if (block)
        platform::UnmapBlock(block, kBlockSize);
}

void* TakeKept() noexcept
{
    Kept& kept = TheKept();
    const std::lock_guard<std::mutex> lock(kept.lock);
    if (kept.blocks.empty())
        return nullptr;
    void* block = kept.blocks.back().at;
    kept.blocks.pop_back();
    return block;
}

}  // namespace

void Free(uintptr_t handle) noexcept
{
    Header* header = HeaderOf(handle);
    if (handle & kOwnAllocation) {
        std::free(header);
        return;
    }
    header->~Header();
    blocksInUse.fetch_sub(1, std::memory_order_relaxed);
    KeepOrUnmap(header);
}

// The least room left in a block that an ending thread's arena gives back.
constexpr size_t kUnusedGivenBack = size_t{64} << 10;

// The threads bring in the pages of at most this many blocks past the arena's, so that an arena
// that expected more than it writes leaves little brought in for nothing.
constexpr size_t kFilledAhead = 4;
// The most threads that bring pages in ahead of one arena.
constexpr size_t kFillers = 4;

struct FillAhead {
    char* first = nullptr;  // `count` blocks, one after another
    size_t count = 0;
    size_t filled = 0;  // the threads bring in no block from here on: more than was expected
    size_t fillers = 0;  // the threads started
    // Written by the arena's thread only: the blocks it has taken, then given back.
    size_t taken = 0;
    bool ended = false;
    std::atomic<size_t> next{0};  // the next block a thread brings in
    std::mutex lock;
    std::condition_variable moved;  // the arena took a block, or ended

    char* Block(size_t i) const { return first + i * kBlockSize; }

    // A thread's part: each block in turn that no other thread has claimed, while it lies
    // ahead of the arena and not too far.
    void Fill()
    {
        for (;;) {
            const size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= filled)
                return;
            {
                std::unique_lock<std::mutex> hold(lock);
                moved.wait(hold, [&] { return ended || i < taken + kFilledAhead; });
                if (ended)
                    return;
                if (i < taken)
                    continue;  // the arena is writing there already
            }
            // Left as they are when the system cannot: the arena's writes bring them in.
            if (!platform::Populate(Block(i), kBlockSize))
                return;
        }
    }
};

namespace {

// Maps the blocks for `expected` bytes and, with `fillers`, starts the threads that bring them
// in; with `huge`, in huge pages where the system holds them free. Null when nothing could be
// mapped.
std::shared_ptr<FillAhead> StartFillAhead(size_t expected, bool fillers = true, bool huge = false)
{
    // Each text takes a few bytes beside its own, and the last of each block is left over: the
    // arena may take a few blocks more than the bytes expected fill, which nothing brings in.
    const size_t filled = (expected + kBlockSize - 1) / kBlockSize;
    const size_t blocks = filled + expected / (kBlockSize * 32) + 2;
    auto ahead = std::make_shared<FillAhead>();
    // Small pages unless huge ones are at hand: a huge page the system must first gather
    // (compacting memory on a busy machine) and clear whole costs far more than the small pages
    // the writes touch.
    ahead->first = static_cast<char*>(platform::MapAlignedBlocks(
        blocks, kBlockSize, huge && platform::HugePagesAtHand(blocks * kBlockSize)));
    if (!ahead->first)
        return nullptr;
    ahead->count = blocks;
    if (!fillers)
        return ahead;  // nothing is brought in ahead
    ahead->filled = filled;
    // Only on cores left spare: on the arena's own they would take its turns to fault in pages
    // that its writes fault in anyway.
    const size_t threads =
        std::min<size_t>({platform::CoreCount() / 2, platform::SpareCores(), kFillers});
    for (size_t t = 0; t < threads; ++t) {
        try {
            // Detached: the arena never waits for them. Each keeps the shared state alive and
            // ends once the arena has ended or there is nothing left to bring in.
            std::thread([ahead] { ahead->Fill(); }).detach();
            ++ahead->fillers;
        } catch (const std::system_error&) {
            break;  // fewer threads: the arena's writes bring in the rest
        }
    }
    return ahead;
}

// Ends the filling of `ahead`: the blocks not taken go, but the few brought in, kept.
void EndFillAhead(FillAhead& ahead)
{
    size_t from = 0;
    {
        const std::lock_guard<std::mutex> hold(ahead.lock);
        from = ahead.taken;
        ahead.ended = true;
    }
    ahead.moved.notify_all();
    const size_t touched = std::max(from, std::min(ahead.filled, from + kFilledAhead));
    for (size_t i = from; i < touched; ++i)
        KeepOrUnmap(ahead.Block(i));
    if (touched < ahead.count)
        platform::UnmapBlock(ahead.Block(touched), (ahead.count - touched) * kBlockSize);
}

// The blocks every thread's arena takes from while an ExpectingOnAllThreads is held.
struct Shared {
    std::mutex lock;
    std::shared_ptr<FillAhead> ahead;
};
Shared& TheShared()
{
    static Shared* const shared = new Shared;
    return *shared;
}

// The next of the shared blocks, null when there are none (left).
void* TakeShared()
{
    Shared& shared = TheShared();
    const std::lock_guard<std::mutex> lock(shared.lock);
    if (!shared.ahead)
        return nullptr;
    FillAhead& ahead = *shared.ahead;
    void* block = nullptr;
    {
        const std::lock_guard<std::mutex> hold(ahead.lock);
        if (ahead.taken < ahead.count)
            block = ahead.Block(ahead.taken++);
    }
    ahead.moved.notify_all();
    return block;
}

}  // namespace

}  // namespace record_text

using record_text::Header;
using record_text::kBlockSize;

RecordText::RecordText(std::string_view bytes) : RecordText(RecordArena::OfThisThread().Copy(bytes))
{
}

std::ostream& operator<<(std::ostream& out, const RecordText& text)
{
    return out << text.view();
}

RecordArena::~RecordArena()
{
    // The room left in the block of a thread that ends would lie resident while the block's
    // texts live: threads that made texts beside the window's would each leave up to a block.
    if (block_ && next_ && static_cast<size_t>(end_ - next_) >= record_text::kUnusedGivenBack)
        platform::DropPages(next_, static_cast<size_t>(end_ - next_));
    DropBlock();
    DropReady();
}

void RecordArena::DropReady()
{
    if (!ahead_)
        return;
    record_text::EndFillAhead(*ahead_);
    ahead_.reset();
}

RecordArena::ExpectingOnAllThreads::ExpectingOnAllThreads(size_t bytes)
{
    // Mapped at once; the writing threads, on every core, bring the pages in themselves: threads
    // filling ahead would only take the cores from them.
    std::shared_ptr<record_text::FillAhead> ahead =
        bytes >= 2 * kBlockSize ? record_text::StartFillAhead(bytes, false) : nullptr;
    record_text::Shared& shared = record_text::TheShared();
    const std::lock_guard<std::mutex> lock(shared.lock);
    shared.ahead = std::move(ahead);
}

RecordArena::ExpectingOnAllThreads::~ExpectingOnAllThreads()
{
    record_text::Shared& shared = record_text::TheShared();
    std::shared_ptr<record_text::FillAhead> ahead;
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        ahead = std::move(shared.ahead);
    }
    if (ahead)
        record_text::EndFillAhead(*ahead);
}

RecordArena::KeepFreedBlocks::KeepFreedBlocks()
{
    record_text::CountKeeper(&record_text::Kept::keepers, 1);
}

RecordArena::KeepFreedBlocks::~KeepFreedBlocks()
{
    record_text::UnmapSurplus(std::chrono::steady_clock::now() - record_text::kKeptFor, true);
}

RecordArena::KeepForNextLoad::KeepForNextLoad()
{
    record_text::CountKeeper(&record_text::Kept::loadKeepers, 1);
}

RecordArena::KeepForNextLoad::~KeepForNextLoad()
{
    record_text::CountKeeper(&record_text::Kept::loadKeepers, -1);
}

RecordArena::Expecting::Expecting(size_t bytes) : was_(OfThisThread().expected_)
{
    OfThisThread().expected_ = bytes;
}

RecordArena::Expecting::~Expecting()
{
    RecordArena& arena = OfThisThread();
    arena.expected_ = was_;
    arena.DropReady();
}

void RecordArena::DropBlock()
{
    // The arena's own count on its block: the block stays while texts in it do.
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        record_text::Free(reinterpret_cast<uintptr_t>(block_) + sizeof(Header));
    block_ = nullptr;
}

RecordArena& RecordArena::OfThisThread()
{
    thread_local RecordArena arena;
    return arena;
}

void RecordArena::NextBlock()
{
    if (block_)
        DropBlock();
    // A block freed earlier comes first: its pages are touched already.
    if (void* block = record_text::TakeKept()) {
        expected_ -= std::min(expected_, kBlockSize);
        Begin(block);
        return;
    }
    if (void* block = record_text::TakeShared()) {
        Begin(block, true);
        return;
    }
    if (ahead_ && ahead_->taken == ahead_->count)
        DropReady();
    // Below two blocks' worth the threads would not pay.
    const bool large = expected_ >= 2 * kBlockSize;
    if (!ahead_ && large) {
        ahead_ = record_text::StartFillAhead(expected_, true, hugeAtHand_);
        if (ahead_)
            expected_ -= std::min(expected_, ahead_->count * kBlockSize);
    }
    void* mapped = nullptr;
    if (ahead_) {
        record_text::FillAhead& ahead = *ahead_;
        {
            const std::lock_guard<std::mutex> hold(ahead.lock);
            mapped = ahead.Block(ahead.taken++);
        }
        ahead.moved.notify_all();
        // With no thread bringing the pages in ahead, the arena brings in those of the block it
        // is to fill at once: a third cheaper than a fault for each page as the writes reach it.
        if (ahead.fillers == 0)
            platform::Populate(mapped, kBlockSize);
    } else {
        mapped = platform::MapAlignedBlock(kBlockSize, false);
    }
    if (!mapped)
        throw std::bad_alloc();
    Begin(mapped);
}

void RecordArena::Begin(void* mapped, bool bringIn)
{
    block_ = new (mapped) Header{{1}, kBlockSize};
    record_text::blocksInUse.fetch_add(1, std::memory_order_relaxed);
    next_ = static_cast<char*>(mapped) + sizeof(Header);
    end_ = static_cast<char*>(mapped) + kBlockSize;
    brought_ = bringIn ? static_cast<char*>(mapped) : end_;
}

void RecordArena::BringIn(const char* upto)
{
    // No thread fills the shared blocks ahead: the writes bring their pages in a stretch at a
    // time, cheaper than a fault for each page, and short enough that the cleared pages are
    // still in the core's cache when the texts are written over them.
    constexpr uintptr_t kStretch = uintptr_t{256} << 10;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(upto) + kStretch - 1) & ~(kStretch - 1);
    char* const till = std::min(end_, reinterpret_cast<char*>(to));
    platform::Populate(brought_, static_cast<size_t>(till - brought_));
    brought_ = till;
}

uintptr_t RecordArena::Place(size_t size)
{
    if (size > record_text::kLargestInBlock) {
        void* own = std::malloc(sizeof(Header) + size);
        if (!own)
            throw std::bad_alloc();
        new (own) Header{{1}, size};
        return (reinterpret_cast<uintptr_t>(own) + sizeof(Header)) | record_text::kOwnAllocation;
    }
    // The length, then the text at an even address.
    const auto at = [this] {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(next_) + sizeof(uint32_t) + 1)
                                       & ~uintptr_t{1});
    };
    if (!block_ || at() + size > end_)
        NextBlock();
    char* text = at();
    if (text + size > brought_)
        BringIn(text + size);
    const auto length = static_cast<uint32_t>(size);
    std::memcpy(text - sizeof length, &length, sizeof length);
    next_ = text + size;
    block_->refs.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<uintptr_t>(text);
}

char* RecordArena::Room(size_t size)
{
    // 8 bytes for the writer, the last 4 of them the length once kept.
    const auto at = [this] {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(next_) + 2 * sizeof(uint64_t) - 1)
                                       & ~uintptr_t{sizeof(uint64_t) - 1});
    };
    if (size > record_text::kLargestInBlock)
        throw std::length_error("RecordArena::Room");
    if (!block_ || at() + size > end_)
        NextBlock();
    room_ = at();
    if (room_ + size > brought_)
        BringIn(room_ + size);
    return room_;
}

RecordText RecordArena::Keep(size_t size)
{
    if (size == 0)
        return {};
    char* text = room_;
    room_ = nullptr;
    const auto length = static_cast<uint32_t>(size);
    std::memcpy(text - sizeof length, &length, sizeof length);
    next_ = text + size;
    block_->refs.fetch_add(1, std::memory_order_relaxed);
    return RecordText(reinterpret_cast<uintptr_t>(text));
}

void GiveBackUnusedRecordBlocks(std::chrono::milliseconds unused)
{
    record_text::UnmapSurplus(std::chrono::steady_clock::now() - unused, false);
}

size_t RecordBlocksInUse()
{
    return record_text::blocksInUse.load(std::memory_order_relaxed);
}

size_t RecordBlocksKept()
{
    record_text::Kept& kept = record_text::TheKept();
    const std::lock_guard<std::mutex> lock(kept.lock);
    return kept.blocks.size();
}

}  // namespace quillon
