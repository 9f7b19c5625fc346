#include "editing/ReplaceRecords.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "editing/FindRecords.h"
#include "platform/Background.h"
#include "records/FieldDesignations.h"

namespace quillon {

namespace {

constexpr size_t npos = std::string_view::npos;

// Replace All reads every record and writes most of them anew: the memory, not the cores, bounds
// it. Beyond four threads it gains little (1,000,000 records on eight cores: 0.046 s on eight
// threads, 0.064 s on four, 0.18 s on one), while each thread more spends its time waiting on
// memory (the CPU time of the eight 1.45 s, of the four 1.07 s, of the one 0.79 s).
constexpr size_t kMostThreads = 4;

// Every occurrence in the record text, as long as each stands as a whole word (a blank or a
// delimiter on both sides; the record's first and last character count as next to a blank).
// The buffer a record is rebuilt in, kept between records.
std::string& RebuildBuffer()
{
    thread_local std::string buffer;
    buffer.clear();
    return buffer;
}

// Puts the rebuilt text into the record: into the record's own buffer when it fits there, so that
// a replace over a million records does not allocate and free a million buffers.
void TakeRebuilt(std::string& record, std::string& rebuilt)
{
    if (rebuilt.size() <= record.capacity())
        record.assign(rebuilt);
    else
        record.swap(rebuilt);  // the record's old buffer serves the next one
    if (rebuilt.capacity() > (size_t{1} << 20))
        std::string().swap(rebuilt);  // a huge record's buffer is not kept
}

// What a request replaces, in the bytes of each record's own encoding: its find text and its
// replacement, each decided per record only when it is not plain ASCII.
class Replacement {
public:
    explicit Replacement(const SearchRequest& request)
        : finder_(request.FindText, request.MatchCase),
          with_(request.ReplaceText),
          anything_(request.FindText == AnythingFindText)
    {
    }
    enum class Found {
        None,         // the record does not hold the find text
        Write,        // `with` is the replacement in the record's encoding
        BeyondLatin1  // a Latin-1 record, a replacement Latin-1 lacks: `with` is its UTF-8
    };
    Found For(std::string_view record, char endOfBlock, const Needle*& find,
              const std::string*& with) const
    {
        TextEncoding encoding = TextEncoding::Latin1;
        find = finder_.For(record, endOfBlock, &encoding);
        if (find == nullptr)
            return Found::None;
        // A plain ASCII find text needs the encoding only for a replacement in a record that
        // holds it ("[*ANYTHING*]" stands for every value, and is never looked for).
        if (finder_.Ascii() && !with_.Ascii()) {
            if (!anything_ && find->Find(record) == std::string_view::npos)
                return Found::None;
            encoding = RecordEncoding(record, endOfBlock);
        }
        if (encoding == TextEncoding::Latin1 && !with_.FitsLatin1()) {
            with = &with_.Written(TextEncoding::Utf8);
            return Found::BeyondLatin1;
        }
        with = &with_.Written(encoding);
        return Found::Write;
    }
    // The first character of the replacement that Latin-1 lacks, UTF-8.
    std::string FirstBeyondLatin1() const
    {
        const std::string& utf8 = with_.Written(TextEncoding::Utf8);
        return quillon::FirstBeyondLatin1(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())))
            .toStdString();
    }

private:
    TextFinder finder_;
    TypedText with_;
    bool anything_;
};

// A stored record is never changed in place: it takes a new text.
void TakeRebuilt(RecordText& record, std::string& rebuilt)
{
    record = RecordArena::OfThisThread().Copy(rebuilt);
    if (rebuilt.capacity() > (size_t{1} << 20))
        std::string().swap(rebuilt);
}

// A stretch of a record that takes the replacement.
struct Edit {
    size_t at, length;
};

// The edits of one record, kept between records.
std::vector<Edit>& EditsBuffer()
{
    thread_local std::vector<Edit> edits;
    edits.clear();
    return edits;
}

void PutText(RecordText& record, RecordText&& text) { record = std::move(text); }

// The record takes its text with `edits` (in record order, apart) made. A stored record's new
// text is written straight into the arena: its bytes are copied once, not into a buffer first.
template <class Text>
void PutEdited(Text& record, std::string_view r, std::vector<Edit>& edits,
               std::string_view replacement)
{
    size_t size = r.size();
    for (const Edit& e : edits)
        size = size - e.length + replacement.size();
    const auto write = [&](char* out) {
        size_t copied = 0;
        for (const Edit& e : edits) {
            std::memcpy(out, r.data() + copied, e.at - copied);
            out += e.at - copied;
            std::memcpy(out, replacement.data(), replacement.size());
            out += replacement.size();
            copied = e.at + e.length;
        }
        std::memcpy(out, r.data() + copied, r.size() - copied);
    };
    if constexpr (std::is_same_v<Text, std::string>) {
        std::string& out = RebuildBuffer();
        out.resize(size);
        write(out.data());
        TakeRebuilt(record, out);
    } else {
        PutText(record, RecordArena::OfThisThread().Make(size, write));
    }
    if (edits.capacity() > 4096)
        std::vector<Edit>().swap(edits);  // a record of very many is not kept
}

// Every occurrence in a stored record.
template <class Text>
int32_t ReplaceEveryOccurrence(Text& record, const Needle& find, std::string_view replacement)
{
    const std::string_view r = record;
    std::vector<Edit>& edits = EditsBuffer();
    for (size_t p = find.Find(r, 0); p != npos; p = find.Find(r, p + find.size()))
        edits.push_back({p, find.size()});
    const auto count = static_cast<int32_t>(edits.size());
    if (count > 0)
        PutEdited(record, r, edits, replacement);
    return count;
}

template <class Text>
int32_t ReplaceWholeRecord(Text& record, const SearchRequest& request,
                           const Delimiters& delimiters, const Needle& find,
                           std::string_view replacement)
{
    if constexpr (!std::is_same_v<Text, std::string>) {
        if (!request.MatchWholeWordOnly)
            return ReplaceEveryOccurrence(record, find, replacement);
    }
    const std::string_view r = record;
    bool boundary[256] = {};
    boundary[static_cast<unsigned char>(' ')] = true;
    for (const char c : delimiters.AllDelimiters)
        boundary[static_cast<unsigned char>(c)] = true;

    std::string& out = RebuildBuffer();  // the record as it now stands, up to `copied`
    size_t copied = 0;
    int32_t count = 0;
    for (size_t p = find.Find(r, 0); p != npos; p = find.Find(r, copied)) {
        if (request.MatchWholeWordOnly) {
            // The character before is read in the text already changed: right after a
            // replacement it is the replacement's last.
            char before = ' ';
            if (count > 0 && p == copied) {
                if (!out.empty())
                    before = out.back();
            } else if (p > 0) {
                before = r[p - 1];
            }
            // The record's last character counts as a blank.
            const char after = r.size() > p + find.size() + 1 ? r[p + find.size()] : ' ';
            if (!boundary[static_cast<unsigned char>(before)]
                || !boundary[static_cast<unsigned char>(after)])
                break;
        }
        if (count == 0)
            out.reserve(r.size() + replacement.size());
        out.append(r.substr(copied, p - copied));
        out.append(replacement);
        copied = p + find.size();
        ++count;
    }
    if (count > 0) {
        out.append(r.substr(copied));
        TakeRebuilt(record, out);
    }
    return count;
}

// The first occurrence of the find text in the chosen field of each segment of its type, or the
// whole value for "[*ANYTHING*]". A segment without the field is left alone.
template <class Text>
int32_t ReplaceInField(Text& record, const SearchRequest& request,
                       const Delimiters& delimiters, char endOfBlock, const Needle& find,
                       std::string_view replacement)
{
    const std::string_view r = record;
    const std::string_view type = std::string_view(request.ReplaceFieldName).substr(0, 3);
    const bool anything = request.FindText == AnythingFindText;

    // Segment starts of that type, in record order (kept between records, as the edits are).
    thread_local std::vector<size_t> starts;
    starts.clear();
    if (r.starts_with(type))
        starts.push_back(0);
    std::string marker(1, endOfBlock);
    marker += type;
    for (size_t at = r.find(marker); at != npos; at = r.find(marker, at + 1))
        starts.push_back(at + 1);

    std::vector<Edit>& edits = EditsBuffer();  // from the last segment to the first
    std::string framed;
    for (auto s = starts.rbegin(); s != starts.rend(); ++s) {
        const size_t start = *s;
        size_t end = r.find(endOfBlock, start);
        if (end == npos)
            end = r.size();
        // The locator reads the segment behind its terminator; all but the first segment have
        // it in place.
        std::string_view segment;
        if (start > 0) {
            segment = r.substr(start - 1, end - start + 1);
        } else {
            framed.assign(1, endOfBlock);
            framed.append(r.substr(0, end));
            segment = framed;
        }
        int32_t f = 0;
        int32_t length = 0;
        const std::string value = WhatIsInField(segment, request.ReplaceFieldName, f, length,
                                                delimiters, endOfBlock);
        if (f < 1)
            continue;
        size_t p = 0;
        size_t span = value.size();
        if (!anything) {
            p = find.Find(value);
            if (p == npos)
                continue;
            span = find.size();
        }
        edits.push_back({start + static_cast<size_t>(f) - 2 + p, span});
    }
    if (edits.empty())
        return 0;
    const auto count = static_cast<int32_t>(edits.size());
    // Segments never overlap, so the record is built once from the edits in record order.
    std::reverse(edits.begin(), edits.end());
    PutEdited(record, r, edits, replacement);
    return count;
}

// The segment list's word boundary: anything outside "0".."z", and "^".
bool SegmentBoundary(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < '0' || u > 'z' || u == '^';
}

}  // namespace

std::string ReplacementCountMessage(int32_t count)
{
    if (count == 1)
        return "1 replacement was made.";
    return " " + std::to_string(count) + " replacements were made.";
}

std::string ReplaceUndoText(std::string_view findText, std::string_view replaceText)
{
    return "Replace '" + std::string(findText) + "' with '" + std::string(replaceText) + "'";
}

std::string ReplaceAllUndoText(std::string_view findText)
{
    return "Replace All '" + std::string(findText) + "'";
}

std::string AssignValueUndoText(std::string_view value)
{
    return "Assign Value to Field: '" + std::string(value) + "'";
}

std::string ReplaceFieldNameFrom(std::string_view fieldText)
{
    std::string name(fieldText);
    for (int k = 0; k < 2; ++k) {
        const size_t at = name.find("- ");
        if (at == npos)
            break;
        name.erase(at + 1, 1);
    }
    const size_t blank = name.find(' ');
    if (blank != npos && blank > 0)
        name.resize(blank);
    return name;
}

namespace {

// The record as `trial` now stands, when it took a replacement beyond Latin-1: only a plain
// ASCII record that then reads as UTF-8 whole takes it; any other keeps its bytes.
bool TakesBeyondLatin1(std::string_view record, const std::string& trial, char endOfBlock)
{
    return IsAscii(record) && RecordEncoding(trial, endOfBlock) == TextEncoding::Utf8;
}

void CountNotHeld(NotHeld* notHeld, const Replacement& replacement)
{
    if (notHeld == nullptr)
        return;
    if (notHeld->records++ == 0)
        notHeld->character = replacement.FirstBeyondLatin1();
}

void Assign(std::string& record, const std::string& bytes) { record = bytes; }
void Assign(RecordText& record, const std::string& bytes)
{
    record = RecordArena::OfThisThread().Copy(bytes);
}

// A stored record read where it stands, its new text put aside: threads replacing beside the
// window's leave the store as it is while the window may read it.
struct AsideText {
    std::string_view old;
    RecordText& text;
    uint8_t& taken;
    operator std::string_view() const { return old; }
};
void PutText(AsideText& record, RecordText&& text)
{
    record.text = std::move(text);
    record.taken = 1;
}
void TakeRebuilt(AsideText& record, std::string& rebuilt)
{
    TakeRebuilt(record.text, rebuilt);
    record.taken = 1;
}
void Assign(AsideText& record, const std::string& bytes)
{
    Assign(record.text, bytes);
    record.taken = 1;
}

template <class Text>
int32_t ReplaceFound(Text& record, const SearchRequest& request, const Delimiters& delimiters,
                     char endOfBlock, const Needle& find, std::string_view with)
{
    if (request.ReplaceFieldName.empty())
        return ReplaceWholeRecord(record, request, delimiters, find, with);
    return ReplaceInField(record, request, delimiters, endOfBlock, find, with);
}

template <class Text>
int32_t Replace(Text& record, const SearchRequest& request, const Replacement& replacement,
                const Delimiters& delimiters, char endOfBlock, NotHeld* notHeld)
{
    // An empty find text would match everywhere without moving on.
    if (request.FindText.empty())
        return 0;
    const Needle* find = nullptr;
    const std::string* with = nullptr;
    switch (replacement.For(record, endOfBlock, find, with)) {
    case Replacement::Found::None:
        return 0;
    case Replacement::Found::Write:
        return ReplaceFound(record, request, delimiters, endOfBlock, *find, *with);
    case Replacement::Found::BeyondLatin1:
        break;
    }
    std::string trial(static_cast<std::string_view>(record));
    const int32_t count = ReplaceFound(trial, request, delimiters, endOfBlock, *find, *with);
    if (count == 0)
        return 0;
    if (TakesBeyondLatin1(record, trial, endOfBlock)) {
        Assign(record, trial);
        return count;
    }
    CountNotHeld(notHeld, replacement);
    return 0;
}

}  // namespace

int32_t ReplaceInRecord(std::string& record, const SearchRequest& request,
                        const Delimiters& delimiters, char endOfBlock, NotHeld* notHeld)
{
    return Replace(record, request, Replacement(request), delimiters, endOfBlock, notHeld);
}

int32_t ReplaceInRecord(RecordText& record, const SearchRequest& request,
                        const Delimiters& delimiters, char endOfBlock, NotHeld* notHeld)
{
    return Replace(record, request, Replacement(request), delimiters, endOfBlock, notHeld);
}

int32_t RecordListReplaceAll(RecordStore& store, const SearchRequest& request,
                             const Delimiters& delimiters, char endOfBlock, int32_t first,
                             int32_t last, const std::function<bool(int32_t)>& include,
                             const std::function<void()>& keepAlive, NotHeld* notHeld)
{
    using Clock = std::chrono::steady_clock;
    first = std::max(first, 1);
    last = std::min(last, store.RecordCount);
    if (last < first || request.FindText.empty())
        return 0;
    const auto n = static_cast<size_t>(last - first + 1);
    const Replacement replacement(request);
    // Most records may take a new text. The blocks the old texts free as they go (where no undo
    // point holds them) take new texts again: their pages are touched already.
    const RecordArena::KeepFreedBlocks keepFreed;
    const RecordArena::ExpectingOnAllThreads newTexts(store.BytesAbout(first, last));
    // The new texts are made on every core, the window's thread taking its turn with the others
    // (and the window its events every 50 ms). Only the window's thread puts them into the store,
    // a chunk once it is full, and never while the window has its events: the others only read
    // the records of the ranges they took. The chunks come from the window's heap, before the
    // threads start: what a thread beside the window's took from its own heap would stay
    // resident there, and mapping memory while the threads fault pages in stops them all.
    struct Made {
        int32_t at = 0;
        RecordText text;
    };
    struct Chunk {
        Made* made = nullptr;
        size_t size = 0;
    };
    // A few records (a page's chosen rows) take no more than they need.
    const size_t chunkSize = std::min<size_t>(2048, n);
    std::mutex lock;
    std::vector<std::unique_ptr<Made[]>> chunks;  // every chunk made
    std::vector<Chunk> spare, done;  // done: made beside the window's thread, not yet put
    std::atomic<bool> anyDone{false};
    // Enough for the window's thread to fall behind a while; beyond them a thread takes one from
    // its own heap.
    const size_t threads = std::min(platform::CoreCount(), kMostThreads);
    for (size_t c = 0; c < std::min(8 * threads, n / chunkSize + threads); ++c) {
        chunks.push_back(std::make_unique<Made[]>(chunkSize));
        spare.push_back({chunks.back().get(), 0});
    }
    const auto take = [&] {
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (!spare.empty()) {
                const Chunk chunk = spare.back();
                spare.pop_back();
                return chunk;
            }
        }
        auto made = std::make_unique<Made[]>(chunkSize);
        const Chunk chunk{made.get(), 0};
        const std::lock_guard<std::mutex> hold(lock);
        chunks.push_back(std::move(made));
        return chunk;
    };
    const auto put = [&](Chunk& chunk) {
        for (size_t j = 0; j < chunk.size; ++j) {
            Made& m = chunk.made[j];
            if (m.at <= store.RecordCount)
                store.Records[static_cast<size_t>(m.at)] = std::move(m.text);
            m.text = {};
        }
        chunk.size = 0;
        const std::lock_guard<std::mutex> hold(lock);
        spare.push_back(chunk);
    };
    const auto putDone = [&] {
        if (!anyDone.exchange(false, std::memory_order_acquire))
            return;
        std::vector<Chunk> ready;
        {
            const std::lock_guard<std::mutex> hold(lock);
            ready.swap(done);
        }
        for (Chunk& chunk : ready)
            put(chunk);
    };
    // Each record is read once and whatever order they are taken in, the result is the same.
    const std::vector<int32_t> order = store.InMemoryOrder(first, last);
    const auto record = [&](size_t k) {
        return order.empty() ? first + static_cast<int32_t>(k) : order[k];
    };
    std::atomic<int32_t> count{0};
    std::atomic<int32_t> notHeldRecords{0};
    const std::thread::id window = std::this_thread::get_id();
    auto next = Clock::now() + std::chrono::milliseconds(50);
    // The window's events, on its thread, every 50 ms: between records, and while it waits for
    // the others to end their ranges.
    const auto events = [&] {
        if (keepAlive && Clock::now() >= next) {
            keepAlive();
            next = Clock::now() + std::chrono::milliseconds(50);
        }
    };
    platform::SplitAcrossCores(n, [&](size_t begin, size_t end) {
        const bool onWindow = std::this_thread::get_id() == window;
        const auto finish = [&](Chunk& chunk) {
            if (onWindow) {
                put(chunk);
                return;
            }
            const std::lock_guard<std::mutex> hold(lock);
            done.push_back(chunk);
            anyDone.store(true, std::memory_order_release);
        };
        NotHeld left;
        int32_t counted = 0;
        Chunk chunk = take();
        for (size_t k = begin; k < end; ++k) {
            const int32_t i = record(k);
            if (onWindow && k % 256 == 0) {
                putDone();
                events();
            }
            if (include && !include(i))
                continue;
            // Taken in memory's order, the records' handles lie apart: the handle some records
            // ahead and the text of the one a few ahead are asked for now.
            if (k + 32 < end && !order.empty())
                __builtin_prefetch(&store.Records[static_cast<size_t>(order[k + 32])]);
            if (k + 8 < end)
                __builtin_prefetch(store.Records[static_cast<size_t>(record(k + 8))].data());
            RecordText text;
            uint8_t taken = 0;
            AsideText aside{store.Records[static_cast<size_t>(i)], text, taken};
            counted += Replace(aside, request, replacement, delimiters, endOfBlock, &left);
            if (taken == 0)
                continue;
            chunk.made[chunk.size++] = {i, std::move(text)};
            if (chunk.size == chunkSize) {
                finish(chunk);
                chunk = take();
            }
        }
        finish(chunk);
        count.fetch_add(counted, std::memory_order_relaxed);
        notHeldRecords.fetch_add(left.records, std::memory_order_relaxed);
    }, 4096, [&] {
        putDone();
        events();
    }, kMostThreads);
    putDone();
    if (notHeld != nullptr && notHeldRecords.load() > 0) {
        if (notHeld->records == 0)
            notHeld->character = replacement.FirstBeyondLatin1();
        notHeld->records += notHeldRecords.load();
    }
    return count.load();
}

bool RecordListReplaceChangesNothing(const RecordStore& store, const SearchRequest& request,
                                     const Delimiters& delimiters, char endOfBlock, int32_t first,
                                     int32_t last, const std::function<bool(int32_t)>& include,
                                     NotHeld& notHeld)
{
    if (request.FindText.empty())
        return true;
    const Replacement replacement(request);
    first = std::max(first, 1);
    last = std::min(last, store.RecordCount);
    for (int32_t i = first; i <= last; ++i) {
        if (include && !include(i))
            continue;
        const std::string_view record = store.Records[static_cast<size_t>(i)];
        const Needle* find = nullptr;
        const std::string* with = nullptr;
        if (replacement.For(record, endOfBlock, find, with) == Replacement::Found::None)
            continue;
        std::string trial(record);
        if (Replace(trial, request, replacement, delimiters, endOfBlock, &notHeld) > 0)
            return false;
    }
    return true;
}

std::optional<int32_t> SegmentReplaceAll(std::string& record, std::string_view segmentLine,
                                         const SearchRequest& request, char endOfBlock,
                                         NotHeld* notHeld)
{
    if (segmentLine.empty())
        return std::nullopt;
    // The segment is found whole, between two terminators: a plain search for its text could
    // land inside an earlier segment that holds the same text.
    std::string framed;
    framed.reserve(record.size() + 2);
    framed += endOfBlock;
    framed += record;
    if (framed.back() != endOfBlock)
        framed += endOfBlock;
    std::string needle;
    needle.reserve(segmentLine.size() + 2);
    needle += endOfBlock;
    needle += segmentLine;
    needle += endOfBlock;
    const size_t at = framed.find(needle);
    if (at == npos)
        return std::nullopt;
    const size_t s0 = at;  // the segment's first character in the record
    if (request.FindText.empty())
        return 0;

    const Replacement replacement(request);
    const Needle* find = nullptr;
    const std::string* with = nullptr;
    const Replacement::Found found = replacement.For(record, endOfBlock, find, with);
    if (found == Replacement::Found::None)
        return 0;
    const std::string_view r = record;
    const std::string_view segment = r.substr(s0, segmentLine.size());
    std::string out;
    size_t copied = 0;
    int32_t count = 0;
    size_t from = 0;
    for (size_t p = find->Find(segment, from); p != npos; p = find->Find(segment, from)) {
        // The segment name and the separator behind it are never replaced.
        if (p <= 3) {
            from = p + 1;
            continue;
        }
        if (request.MatchWholeWordOnly) {
            const char before = count > 0 && p == copied ? out.back() : segment[p - 1];
            const size_t afterAt = s0 + p + find->size();
            const bool afterOk = afterAt >= r.size() || SegmentBoundary(r[afterAt]);
            if (!SegmentBoundary(before) || !afterOk) {
                from = p + 1;
                continue;
            }
        }
        out.append(segment.substr(copied, p - copied));
        out.append(*with);
        copied = p + find->size();
        from = copied;
        ++count;
    }
    if (count == 0)
        return 0;
    out.append(segment.substr(copied));
    if (found == Replacement::Found::BeyondLatin1) {
        std::string trial = record;
        trial.replace(s0, segmentLine.size(), out);
        if (!TakesBeyondLatin1(record, trial, endOfBlock)) {
            CountNotHeld(notHeld, replacement);
            return 0;
        }
    }
    record.replace(s0, segmentLine.size(), out);
    return count;
}

}  // namespace quillon
