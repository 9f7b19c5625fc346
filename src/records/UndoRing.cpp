#include "records/UndoRing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/Background.h"
#include "platform/FileIO.h"

namespace quillon {

// File layout: the 8-byte tag, the upper bound as a 64-bit little-endian number, then for
// every slot from 1 to the upper bound its length (64-bit little-endian) and its bytes.
namespace {

constexpr char kTag[8] = {'Q', 'U', 'N', 'D', 'O', '0', '1', '\n'};
// Data moves in blocks of this size: one system call a block, not one a record.
constexpr size_t kBlock = size_t{1} << 20;
// An undo file read back beside records it may share is read this much at a time.
constexpr size_t kBatch = size_t{8} << 20;
// Records one thread looks up at the least: each is a few hundred bytes compared.
constexpr size_t kLeastLookups = 1024;

void PutNumber(char* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>(value >> (8 * i));
}

uint64_t GetNumber(const char* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The side file a write goes to before it takes the undo file's name.
QString SideFileName(const QString& path)
{
    return path + QStringLiteral(".tmp");
}

// A file taken out of the ring, to be removed.
QString DoomedFileName(const QString& path)
{
    return path + QStringLiteral(".old");
}

// What a stopped write had written, to be removed.
QString StoppedFileName(const QString& path)
{
    return path + QStringLiteral(".stopped");
}

}  // namespace

QString UndoInstanceId()
{
    return QString::number(QCoreApplication::applicationPid(), 16).toUpper();
}

QString UndoFileName(const QString& tempFolder, const QString& instanceId, int slot)
{
    return tempFolder + instanceId + QStringLiteral("-Records") + QString::number(slot)
           + QStringLiteral(".undo");
}

void RemoveUndoFile(const QString& tempFolder, const QString& instanceId, int slot)
{
    const QString path = UndoFileName(tempFolder, instanceId, slot);
    QFile::remove(path);
    QFile::remove(SideFileName(path));
}

bool AnyUndoFile(const QString& tempFolder, const QString& instanceId)
{
    for (int slot = 0; slot < UndoRing::Slots; ++slot)
        if (QFileInfo::exists(UndoFileName(tempFolder, instanceId, slot)))
            return true;
    return false;
}

int DeleteUndoFiles(const QString& tempFolder, const QString& instanceId)
{
    int removed = 0;
    for (int slot = 0; slot < UndoRing::Slots; ++slot) {
        const QString path = UndoFileName(tempFolder, instanceId, slot);
        removed += QFile::remove(path) ? 1 : 0;
        removed += QFile::remove(SideFileName(path)) ? 1 : 0;
        removed += QFile::remove(DoomedFileName(path)) ? 1 : 0;
        removed += QFile::remove(StoppedFileName(path)) ? 1 : 0;
    }
    return removed;
}

int DeleteOrphanUndoFiles(const QString& tempFolder)
{
    // Without /proc there is no telling which instances still run.
    if (!QFileInfo::exists(QStringLiteral("/proc/self")))
        return 0;
    static const QRegularExpression name(
        QStringLiteral("^([0-9A-F]{1,15})-Records[0-9]\\.undo(\\.tmp|\\.old|\\.stopped)?$"));
    const qint64 self = QCoreApplication::applicationPid();
    QDir dir(tempFolder);
    int removed = 0;
    for (const QString& file :
         dir.entryList({QStringLiteral("*.undo"), QStringLiteral("*.undo.tmp"),
                        QStringLiteral("*.undo.old"), QStringLiteral("*.undo.stopped")},
                       QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch())
            continue;
        const qint64 pid = m.captured(1).toLongLong(nullptr, 16);
        if (pid == self || QFileInfo::exists(QStringLiteral("/proc/") + QString::number(pid)))
            continue;
        removed += dir.remove(file) ? 1 : 0;
    }
    return removed;
}

std::shared_ptr<const RecordsSnapshot> TakeSnapshot(const RecordStore& store)
{
    // Not made const: an undo that is its last holder takes its texts (see UndoRestoreHelp).
    return std::make_shared<RecordsSnapshot>(store.Records);
}

size_t UndoFileSize(const std::vector<RecordText>& records, size_t limit)
{
    size_t size = sizeof kTag + 8;
    for (size_t i = 1; i < records.size() && size < limit; ++i)
        size += 8 + records[i].size();
    return size;
}

bool WriteUndoFile(const QString& path, const std::vector<RecordText>& records, QString* error,
                   const std::atomic<bool>* stop, std::function<void()>* dropLater)
{
    // A working copy: not flushed to disk, which would cost the command its speed.
    platform::WholeFile file(path, platform::WholeFile::Options::NotSynced(SideFileName(path)));
    bool written = file.Open();
    // The records are gathered into a block and written a block at a time; one larger than a
    // block goes out on its own.
    std::string block;
    block.reserve(kBlock);
    const auto put = [&](const char* bytes, size_t size) {
        written = written && file.Write(bytes, size);
    };
    const auto flush = [&] {
        put(block.data(), block.size());
        block.clear();
    };
    const auto number = [&](uint64_t value) {
        char bytes[8];
        PutNumber(bytes, value);
        block.append(bytes, sizeof bytes);
    };
    block.append(kTag, sizeof kTag);
    const size_t upperBound = records.empty() ? 0 : records.size() - 1;
    number(upperBound);
    for (size_t i = 1; written && i <= upperBound; ++i) {
        const std::string_view text = records[i];
        number(text.size());
        if (block.size() + text.size() > kBlock) {
            // A stop is heard between blocks, whatever size the records that fill them; so is
            // a command's work.
            platform::GiveWayToWindow(stop);
            if (stop && stop->load()) {
                if (!dropLater)
                    file.Cancel();
                else if (const QString stopped = StoppedFileName(path); file.CancelAs(stopped))
                    *dropLater = [stopped] { platform::RemoveGivingWay(stopped); };
                SetError(error, QStringLiteral("stopped"));
                return false;
            }
            flush();
            if (text.size() >= kBlock) {
                put(text.data(), text.size());
                continue;
            }
        }
        block.append(text);
    }
    flush();
    if (!written || !file.Commit()) {
        SetError(error, file.ErrorString());
        return false;
    }
    return true;
}

namespace {

// An undo file read a block at a time, checked as it goes against the file's size.
class UndoFileReader {
public:
    // `capacity` (at least kBlock) bytes are read at a time. With `ahead`, a thread of its own
    // reads the next ones while these are taken (the taker reads them itself when the thread has
    // not begun by then).
    explicit UndoFileReader(QFile& file, size_t capacity = kBlock, bool ahead = false)
        : file_(file), capacity_(std::max(capacity, kBlock)), ahead_(ahead),
          left_(static_cast<uint64_t>(std::max<qint64>(0, file.size())))
    {
        // Each buffer has a block's room before its data for what was left of the one before.
        buffers_[0].reset(new char[kBlock + capacity_]);
        if (ahead_)
            buffers_[1].reset(new char[kBlock + capacity_]);
        at_ = end_ = kBlock;
    }
    ~UndoFileReader() { EndAhead(); }
    UndoFileReader(const UndoFileReader&) = delete;
    UndoFileReader& operator=(const UndoFileReader&) = delete;

    // Makes the next `n` bytes (at most a block) lie in the buffer from `At()` on.
    bool Ensure(size_t n)
    {
        while (end_ - at_ < n) {
            if (n > kBlock || n > (end_ - at_) + left_)
                return false;
            // What is left of this buffer goes just before the new data: in the other buffer,
            // or before this one's is read again.
            const size_t leftover = end_ - at_;
            const size_t other = ahead_ ? 1 - current_ : current_;
            if (!ahead_)
                std::memmove(buffers_[current_].get() + kBlock - leftover, At(), leftover);
            const qint64 got = ahead_ ? TakeAhead() : ReadInto(buffers_[other].get() + kBlock);
            if (got <= 0)
                return false;
            if (ahead_)
                std::memmove(buffers_[other].get() + kBlock - leftover, At(), leftover);
            current_ = other;
            at_ = kBlock - leftover;
            end_ = kBlock + static_cast<size_t>(got);
            left_ -= static_cast<uint64_t>(got);
            if (ahead_)
                StartAhead();
        }
        return true;
    }
    const char* At() const { return buffers_[current_].get() + at_; }
    void Skip(size_t n) { at_ += n; }
    // Bytes read into the buffer and not taken yet.
    size_t Buffered() const { return end_ - at_; }

    bool Number(uint64_t& value)
    {
        if (!Ensure(8))
            return false;
        value = GetNumber(At());
        Skip(8);
        return true;
    }

    // Bytes of the file not taken yet.
    uint64_t Remaining() const { return (end_ - at_) + left_; }

    // Takes `n` bytes into `out`, those in the buffer first.
    bool Take(char* out, size_t n)
    {
        for (size_t done = 0;;) {
            const size_t here = std::min(n - done, end_ - at_);
            std::memcpy(out + done, At(), here);
            Skip(here);
            done += here;
            if (done == n)
                return true;
            if (!ahead_) {  // the rest straight from the file
                while (done < n) {
                    const qint64 got = file_.read(out + done, static_cast<qint64>(n - done));
                    if (got <= 0)
                        return false;
                    done += static_cast<size_t>(got);
                    left_ -= static_cast<uint64_t>(got);
                }
                return true;
            }
            if (!Ensure(std::min(n - done, kBlock)))
                return false;
        }
    }

private:
    // Reads the bytes after those buffered (up to the capacity) to `out`: how many, or -1.
    qint64 ReadInto(char* out)
    {
        const auto want = static_cast<qint64>(std::min<uint64_t>(capacity_, left_));
        qint64 got = 0;
        while (got < want) {
            const qint64 step = file_.read(out + got, want - got);
            if (step <= 0)
                return -1;
            got += step;
        }
        return got;
    }

    // The bytes after the current buffer's go to the other buffer, read by a thread of its own.
    void StartAhead()
    {
        if (left_ == 0)
            return;
        claimed_ = false;
        try {
            reader_ = std::thread([this] {
                if (!claimed_.exchange(true))
                    aheadGot_ = ReadInto(buffers_[1 - current_].get() + kBlock);
            });
        } catch (const std::system_error&) {
            // read when needed
        }
    }
    // What was read ahead (read here when the thread has not begun).
    qint64 TakeAhead()
    {
        if (!reader_.joinable())  // none started
            return ReadInto(buffers_[1 - current_].get() + kBlock);
        if (!claimed_.exchange(true))
            aheadGot_ = ReadInto(buffers_[1 - current_].get() + kBlock);
        reader_.join();
        return aheadGot_;
    }
    void EndAhead()
    {
        claimed_.exchange(true);
        if (reader_.joinable())
            reader_.join();
    }

    QFile& file_;
    const size_t capacity_;
    const bool ahead_;
    std::unique_ptr<char[]> buffers_[2];
    size_t current_ = 0;
    size_t at_;
    size_t end_;
    uint64_t left_;  // bytes of the file after the current buffer's
    std::thread reader_;
    std::atomic<bool> claimed_{true};  // nothing to read ahead, or the read has begun
    qint64 aheadGot_ = -1;
};

}  // namespace

namespace {

// The texts of the records as they stand, found by their bytes: a record read back that equals
// one of them shares its bytes. Built only when a record is not where a filter or a delete
// would have left it (its own slot, or the next one after the last found): after a sort.
class TextIndex {
public:
    explicit TextIndex(const std::vector<RecordText>& texts) : texts_(texts)
    {
        std::vector<uint64_t> hashes(texts.size());
        platform::SplitAcrossCores(texts.size(), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                hashes[i] = Hash(texts[i]);
        });
        size_t size = 16;
        while (size < 2 * texts.size())
            size *= 2;
        table_.assign(size, 0);
        mask_ = size - 1;
        // The slots lie anywhere in the table: each is asked for a few insertions ahead.
        constexpr size_t kAhead = 16;
        for (size_t i = 1; i < texts.size(); ++i) {
            if (i + kAhead < texts.size())
                __builtin_prefetch(&table_[hashes[i + kAhead] & mask_], 1);
            size_t at = hashes[i] & mask_;
            while (table_[at] != 0)
                at = (at + 1) & mask_;
            table_[at] = (hashes[i] & ~uint64_t{0xFFFFFFFF}) | (i & 0xFFFFFFFF);
        }
    }

    // found[k] = Find(wanted[k]) for k in [begin, end). The table's slot, the text's handle and
    // the text's bytes each lie anywhere in memory: every step asks for them a few records
    // ahead, so that a record's look-up waits for none of them.
    void FindMany(const std::vector<std::string_view>& wanted, size_t begin, size_t end,
                  std::vector<const RecordText*>& found) const
    {
        constexpr size_t kStage = 4;  // records between the steps
        constexpr size_t kRing = 16;  // at least 3 * kStage + 1
        uint64_t hashes[kRing];
        const auto entryOf = [this, &hashes](size_t k) -> uint64_t {
            const uint64_t hash = hashes[k % kRing];
            const uint64_t entry = table_[hash & mask_];
            return entry != 0 && (entry >> 32) == (hash >> 32) ? entry : 0;
        };
        for (size_t k = begin; k < std::min(end, begin + 3 * kStage); ++k)
            hashes[k % kRing] = Hash(wanted[k]);
        for (size_t k = begin; k < end; ++k) {
            if (k + 3 * kStage < end) {
                const size_t ahead = k + 3 * kStage;
                hashes[ahead % kRing] = Hash(wanted[ahead]);
                __builtin_prefetch(&table_[hashes[ahead % kRing] & mask_]);
            }
            if (k + 2 * kStage < end)
                if (const uint64_t entry = entryOf(k + 2 * kStage))
                    __builtin_prefetch(&texts_[static_cast<size_t>(entry & 0xFFFFFFFF)]);
            if (k + kStage < end)
                if (const uint64_t entry = entryOf(k + kStage))
                    texts_[static_cast<size_t>(entry & 0xFFFFFFFF)].Prefetch();
            found[k] = Find(wanted[k], hashes[k % kRing]);
        }
    }

private:
    const RecordText* Find(std::string_view bytes, uint64_t hash) const
    {
        for (size_t at = hash & mask_; table_[at] != 0; at = (at + 1) & mask_) {
            const uint64_t entry = table_[at];
            if ((entry >> 32) != (hash >> 32))
                continue;
            const RecordText& text = texts_[static_cast<size_t>(entry & 0xFFFFFFFF)];
            if (text == bytes)
                return &text;
        }
        return nullptr;
    }

    // A million records are hashed once when the index is made and once as they are read back:
    // Qt's hash of bytes uses the processor's AES instructions where it has them.
    static uint64_t Hash(std::string_view bytes)
    {
        return qHashBits(bytes.data(), bytes.size(), 0x5EED);
    }

    const std::vector<RecordText>& texts_;
    std::vector<uint64_t> table_;  // the hash's top half and the text's index; 0: empty
    size_t mask_ = 0;
};

}  // namespace

bool ReadUndoFile(const QString& path, std::vector<RecordText>& records, QString* error,
                  const std::vector<RecordText>* current)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        SetError(error, file.errorString());
        return false;
    }
    const QString damaged = QStringLiteral("the file %1 is damaged").arg(path);
    const auto fail = [&] {
        SetError(error, file.error() != QFileDevice::NoError ? file.errorString() : damaged);
        return false;
    };
    const size_t currentSize = current ? current->size() : 0;
    const size_t known = currentSize < (size_t{1} << 32) ? currentSize : 0;
    // With records to share, many are read at a time and looked up together, the next ones read
    // meanwhile by a thread of their own where a core is spare for it.
    UndoFileReader in(file, known ? kBatch : kBlock, known != 0 && platform::SpareCores() > 0);
    uint64_t upperBound = 0;
    if (!in.Ensure(sizeof kTag) || std::memcmp(in.At(), kTag, sizeof kTag) != 0)
        return fail();
    in.Skip(sizeof kTag);
    if (!in.Number(upperBound) || upperBound > in.Remaining() / 8)
        return fail();

    // With nothing to share, every record takes memory; otherwise the arena is told so once most
    // records read so far did.
    RecordArena arena(current ? 0 : static_cast<size_t>(in.Remaining()));
    size_t copied = 0;
    std::vector<RecordText> read(static_cast<size_t>(upperBound) + 1);
    size_t next = 1;  // the text of `current` after the last one found in place
    std::unique_ptr<TextIndex> index;
    // Records are first looked for where a filter or a delete would have left them (their own
    // slot, or the one after the last found there) while that finds as many as the index does:
    // after a sort, only the index finds them. The index is asked for every record while it
    // finds one in sixteen; else only for a few of each batch, in case that changes.
    bool inPlace = true;
    bool askIndex = true;
    constexpr size_t kSample = 64;
    std::vector<std::string_view> batch;
    std::vector<const RecordText*> found;
    std::vector<size_t> asked;
    std::vector<std::string_view> wanted;
    std::vector<const RecordText*> got;
    // Records first .. first + batch.size() - 1 are in `batch`: each shares an equal text of
    // `current` or is copied.
    const auto take = [&](size_t first) {
        found.assign(batch.size(), nullptr);
        size_t placeHits = 0, indexHits = 0;
        asked.clear();
        if (known && inPlace) {
            // Equal texts are compared whole: the records of the batch are shared out.
            platform::SplitAcrossCores(
                batch.size(),
                [&](size_t begin, size_t end) {
                    for (size_t k = begin; k < end; ++k) {
                        const size_t i = first + k;
                        // After a sort the texts lie anywhere: one a few records on is asked for.
                        if (i + 8 < known)
                            (*current)[i + 8].Prefetch();
                        if (!batch[k].empty() && i < known && (*current)[i] == batch[k])
                            found[k] = &(*current)[i];
                    }
                },
                kLeastLookups);
        }
        for (size_t k = 0; known && k < batch.size(); ++k) {
            const std::string_view bytes = batch[k];
            if (bytes.empty())
                continue;
            if (inPlace) {
                if (!found[k] && next < known && (*current)[next] == bytes)
                    found[k] = &(*current)[next];
                if (found[k]) {
                    ++placeHits;
                    if (found[k] == &(*current)[std::min(next, known - 1)])
                        ++next;
                    continue;
                }
            }
            if (askIndex || asked.size() < kSample)
                asked.push_back(k);
        }
        if (!asked.empty()) {
            if (!index)
                index = std::make_unique<TextIndex>(*current);
            wanted.resize(asked.size());
            for (size_t a = 0; a < asked.size(); ++a)
                wanted[a] = batch[asked[a]];
            got.assign(asked.size(), nullptr);
            platform::SplitAcrossCores(
                asked.size(),
                [&](size_t begin, size_t end) { index->FindMany(wanted, begin, end, got); },
                kLeastLookups);
            for (size_t a = 0; a < asked.size(); ++a)
                if ((found[asked[a]] = got[a]))
                    ++indexHits;
            askIndex = 16 * indexHits >= asked.size();
        }
        inPlace = placeHits >= indexHits;
        for (size_t k = 0; k < batch.size(); ++k) {
            const size_t i = first + k;
            read[i] = found[k] ? *found[k] : arena.Copy(batch[k]);
            copied += found[k] ? 0 : 1;
            if ((i & 4095) == 0 && 2 * copied > i)
                arena.ExpectAtLeast(static_cast<size_t>(in.Remaining()));
        }
    };
    for (size_t i = 1; i < read.size();) {
        // The records that lie whole in what was read.
        batch.clear();
        const char* at = in.At();
        const size_t buffered = in.Buffered();
        size_t used = 0;
        while (i + batch.size() < read.size() && buffered - used >= 8) {
            const uint64_t length = GetNumber(at + used);
            if (length > kBlock || length > buffered - used - 8)
                break;
            batch.emplace_back(at + used + 8, static_cast<size_t>(length));
            used += 8 + static_cast<size_t>(length);
        }
        if (!batch.empty()) {
            take(i);
            in.Skip(used);
            i += batch.size();
            continue;
        }
        // A record that is read on its own: it needs more of the file, or is larger than a block.
        uint64_t length = 0;
        if (!in.Number(length) || length > in.Remaining())
            return fail();
        const auto size = static_cast<size_t>(length);
        if (size <= kBlock && in.Ensure(size)) {
            batch.emplace_back(in.At(), size);
            take(i);
            in.Skip(size);
        } else {
            bool taken = false;
            read[i] = arena.Make(size, [&](char* out) { taken = in.Take(out, size); });
            if (!taken)
                return fail();
        }
        ++i;
    }
    if (in.Remaining() != 0)
        return fail();
    records = std::move(read);
    return true;
}

bool UndoRing::Save(const RecordStore& store, const Delimiters& delimiters,
                    const QString& operationName, const QString& tempFolder,
                    const QString& instanceId, QString* error)
{
    const int slot = (UndoLevel + 1) % Slots;
    if (!WriteUndoFile(UndoFileName(tempFolder, instanceId, slot), store.Records, error))
        return false;
    Advance(store, delimiters, operationName);
    return true;
}

int UndoRing::Advance(const RecordStore& store, const Delimiters& delimiters,
                      const QString& operationName)
{
    const int slot = (UndoLevel + 1) % Slots;
    UndoRecordCounts[slot] = store.RecordCount;
    UndoDescriptions[slot] = operationName;
    UndoSlotDelimiters[slot] = delimiters;
    UndoLevel = static_cast<int16_t>(slot);
    receivedBefore_[static_cast<size_t>(slot)] = receivedFrom_ + received_.size();
    // What no point left in the ring was saved before is needed no more.
    uint64_t oldest = receivedBefore_[static_cast<size_t>(slot)];
    for (int s = 0; s < Slots; ++s)
        if (!UndoDescriptions[static_cast<size_t>(s)].isEmpty())
            oldest = std::min(oldest, receivedBefore_[static_cast<size_t>(s)]);
    if (oldest > receivedFrom_) {
        received_.erase(received_.begin(),
                        received_.begin() + static_cast<std::ptrdiff_t>(oldest - receivedFrom_));
        receivedFrom_ = oldest;
    }
    return slot;
}

void UndoRing::NoteReceived(const RecordText& record)
{
    if (UndoEnabled)
        received_.push_back(record);
}

void UndoRing::Forget(int slot, const QString& tempFolder, const QString& instanceId)
{
    RemoveUndoFile(tempFolder, instanceId, slot);
    if (UndoLevel == slot)
        UndoLevel = static_cast<int16_t>((slot + Slots - 1) % Slots);
}

bool UndoRing::SaveBeside(const RecordStore& store, const Delimiters& delimiters,
                          const QString& operationName, const QString& tempFolder,
                          const QString& instanceId, std::shared_ptr<const RecordsSnapshot> copy,
                          BackgroundWrites& writes, size_t besideFrom, QString* error, bool* beside)
{
    const int slot = (UndoLevel + 1) % Slots;
    const QString path = UndoFileName(tempFolder, instanceId, slot);
    const bool later = UndoFileSize(*copy, besideFrom) >= besideFrom;
    if (beside)
        *beside = later;
    if (!later) {
        if (!WriteUndoFile(path, *copy, error))
            return false;
    } else {
        // What stops a write at its start (no folder, no right to write) is told now.
        QFile side(SideFileName(path));
        if (!side.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            SetError(error, side.errorString());
            return false;
        }
        side.close();
        BesideWrite same;
        if (lastBeside_.copy.lock() == copy)
            same = lastBeside_;
        auto written = std::make_shared<std::atomic<bool>>(false);
        lastBeside_ = {copy, path, written};
        writes.Add(slot, [copy, path, same, written](const std::atomic<bool>& stop) {
            BackgroundWrites::Outcome outcome;
            outcome.path = path;
            const QString side = SideFileName(path);
            QFile::remove(side);
            if (same.written && same.written->load()
                && ::link(QFile::encodeName(same.path).constData(),
                          QFile::encodeName(side).constData())
                       == 0
                && std::rename(QFile::encodeName(side).constData(),
                               QFile::encodeName(path).constData())
                       == 0) {
                written->store(true);
                return outcome;
            }
            outcome.ok = WriteUndoFile(path, *copy, &outcome.error, &stop, &outcome.after);
            written->store(outcome.ok);
            return outcome;
        });
    }
    Advance(store, delimiters, operationName);
    return true;
}

UndoRing::RestoreResult UndoRing::Restore(RecordStore& store, Delimiters& delimiters,
                                          const QString& tempFolder, const QString& instanceId,
                                          QString* error, const UndoRestoreHelp& help)
{
    const int slot = ((UndoLevel % Slots) + Slots) % Slots;
    const QString path = UndoFileName(tempFolder, instanceId, slot);
    if (!help.held && !QFileInfo::exists(path))
        return RestoreResult::NothingToRestore;
    std::vector<RecordText> records;
    bool read = false;
    // The records as they stand lend their bytes to the equal ones read back.
    std::vector<RecordText> current;
    if (!help.held)
        current.assign(store.Records.begin(),
                       store.Records.begin()
                           + std::min<size_t>(store.Records.size(),
                                              static_cast<size_t>(store.RecordCount) + 1));
    const auto work = [&] {
        if (help.given) {
            records.swap(*help.given);
            read = true;
        } else if (help.held) {
            records = *help.held;
            read = true;
        } else {
            read = ReadUndoFile(path, records, error, &current);
        }
    };
    if (help.run)
        help.run(work);
    else
        work();
    current.clear();
    if (!read)
        return RestoreResult::Failed;
    // The records received since the point was saved stay, whenever they came: before the
    // undo or while the copy was read.
    const uint64_t before = std::max(receivedBefore_[static_cast<size_t>(slot)], receivedFrom_);
    const std::vector<RecordText> arrived(
        received_.begin() + static_cast<std::ptrdiff_t>(
                                std::min<uint64_t>(before - receivedFrom_, received_.size())),
        received_.end());
    store.Records.swap(records);
    if (help.replaced)
        help.replaced->swap(records);
    if (store.Records.size() < 2)
        store.Records.resize(2);
    store.RecordCount = std::min(UndoRecordCounts[slot], store.UpperBound());
    if (!arrived.empty()) {
        const size_t needed = static_cast<size_t>(store.RecordCount) + arrived.size() + 2;
        if (store.Records.size() < needed)
            store.Records.resize(needed + 100);
        for (const RecordText& text : arrived)
            store.Records[static_cast<size_t>(++store.RecordCount)] = text;
    }
    // Only the delimiter change itself: a replace whose text names it changed no delimiters.
    if (UndoDescriptions[slot] == QLatin1String("Change Delimiters"))
        delimiters = UndoSlotDelimiters[slot];
    // Removing a file of hundreds of megabytes takes a while: renamed, it is out of the ring at
    // once and can go later.
    const QString doomed = DoomedFileName(path);
    if (help.discard && QFileInfo::exists(path)
        && std::rename(QFile::encodeName(path).constData(), QFile::encodeName(doomed).constData())
               == 0)
        help.discard(doomed);
    else
        QFile::remove(path);
    QFile::remove(SideFileName(path));  // begun for a write that was stopped
    UndoLevel = static_cast<int16_t>((slot + Slots - 1) % Slots);
    return RestoreResult::Restored;
}

void UndoRing::StartEmpty(const QString& tempFolder, const QString& instanceId)
{
    DeleteUndoFiles(tempFolder, instanceId);
    UndoLevel = 0;
    UndoRecordCounts.fill(0);
    UndoDescriptions.fill(QString());
    UndoSlotDelimiters.fill(Delimiters{});
    received_.clear();
    receivedFrom_ = 0;
    receivedBefore_.fill(0);
}

Delimiters DelimitersFrom(const std::array<std::string, 5>& five)
{
    Delimiters d;
    d.FieldSeparator = five[0];
    d.ComponentSeparator = five[1];
    d.RepetitionSeparator = five[2];
    d.EscapeCharacter = five[3];
    d.SubcomponentSeparator = five[4];
    d.AllDelimiters = five[0] + five[1] + five[2] + five[3] + five[4];
    return d;
}

}  // namespace quillon
