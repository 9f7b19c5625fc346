/*
 * Reads and writes whole files under Qt path names with POSIX calls. On the reading side,
 * OpenForReading checks the path before opening it; ReadWholeFile and ChunkReader then report how
 * far they have read to every ReadNotes alive on the same thread, keyed by device and inode. On
 * the writing side, WholeFile writes into an unnamed O_TMPFILE file or a side file next to the
 * target, and Commit flushes it, names it, closes it and renames it into place, removing the side
 * file on any failure. FileAppender appends to a file, writing a head only when it created that
 * file itself, and cuts back what a failed write left. RemoveGivingWay shrinks a file piece by
 * piece, giving way to window work between pieces.
 */
#include "platform/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "platform/Background.h"

namespace quillon::platform {

namespace {

// Returns DirectoryNotFound for an empty path or a missing parent folder, FileNotFound when the
// folder exists but the file does not, and NotReadable with a reason for anything that is not a
// regular file or cannot be opened; on success `file` is open and the default result is returned.
ReadResult OpenForReading(const QString& path, QFile& file, QIODevice::OpenMode mode)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        if (path.isEmpty() || !info.absoluteDir().exists())
            return {ReadError::DirectoryNotFound, {}};
        return {ReadError::FileNotFound, {}};
    }
    // Refused before opening: opening a named pipe waits for a writer that may never come.
    if (const QString reason = NotAFileReason(path); !reason.isEmpty())
        return {ReadError::NotReadable, reason};
    file.setFileName(path);
    if (!file.open(mode))
        return {ReadError::NotReadable, file.errorString()};
    return {};
}

}  // namespace

// Returns an empty string for an empty path, for a path stat() cannot reach (a missing file is
// left to the caller) and for a regular file. stat() follows links, so a link to a regular file
// passes; character and block devices fall through to the last message.
QString NotAFileReason(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("It is a folder.");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("It is a named pipe, not a file.");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("It is a socket, not a file.");
    return QStringLiteral("It is a device, not a file.");
}

ReadResult ReadWholeFile(const QString& path, std::string& content)
{
    // Cleared first, so every failure leaves `content` empty.
    content.clear();
    QFile file;
    if (ReadResult opened = OpenForReading(path, file, QIODevice::ReadOnly);
        opened.error != ReadError::None)
        return opened;
    try {
        // Read straight into the result; the loop after it catches a file that grew or whose
        // size the system reports as 0.
        const qint64 size = file.size();
        size_t filled = 0;
        // Files that report size 0, as many under /proc do, skip this part and arrive whole
        // through the buffered loop below.
        if (size > 0) {
            content.resize(static_cast<size_t>(size));
            while (filled < content.size()) {
                const qint64 n = file.read(content.data() + filled,
                                           static_cast<qint64>(content.size() - filled));
                if (n < 0) {
                    content.clear();
                    return {ReadError::NotReadable, file.errorString()};
                }
                if (n == 0)
                    break;
                filled += static_cast<size_t>(n);
            }
            // Trims the result when the file shrank after its size was taken.
            content.resize(filled);
        }
        char buffer[65536];
        for (;;) {
            const qint64 n = file.read(buffer, sizeof buffer);
            if (n < 0) {
                content.clear();
                return {ReadError::NotReadable, file.errorString()};
            }
            if (n == 0)
                break;
            content.append(buffer, static_cast<size_t>(n));
        }
        // Reports the full length read to every ReadNotes on this thread.
        ReadNotes::Note(file.handle(), static_cast<qint64>(content.size()));
    } catch (const std::bad_alloc&) {
        content.clear();
        content.shrink_to_fit();
        return {ReadError::OutOfMemory, {}};
    }
    return {};
}

// Closes any earlier file and resets the count, so one ChunkReader can be reused for several
// files.
ReadResult ChunkReader::Open(const QString& path)
{
    file_.close();
    reached_ = 0;
    // Unbuffered: each read goes straight from the system into the caller's buffer.
    return OpenForReading(path, file_, QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// reached_ counts the bytes returned since Open or Rewind, and each positive read reports the new
// total. A return of 0 (end of file) or a negative value (error) is passed on unchanged.
qint64 ChunkReader::Read(char* into, qint64 room)
{
    const qint64 n = file_.read(into, room);
    if (n > 0) {
        reached_ += n;
        ReadNotes::Note(file_.handle(), reached_);
    }
    return n;
}

bool ChunkReader::Rewind()
{
    reached_ = 0;
    // ReadNotes keeps the largest reach it has seen, so starting over lowers nothing already
    // noted.
    return file_.seek(0);
}

std::string GetText(const QString& fileName)
{
    std::string content;
    // Errors are dropped: an empty file and a failed read both give an empty string.
    ReadWholeFile(fileName, content);
    return content;
}

namespace {

QString SystemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// The file a path names once links are followed; the last one may not exist yet.
QString FollowLinks(const QString& path)
{
    QFileInfo info(path);
    // Each pass spends one unit of `depth`, so at most 62 links are followed; a longer chain, or a
    // loop, gives back the path exactly as it was passed in.
    int depth = 64;
    while (--depth > 0 && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.filePath() : path;
}

QString RandomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix(6, QLatin1Char('x'));
    for (QChar& c : suffix)
        c = QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return suffix;
}

// One write() may take at most about 2 GiB.
constexpr size_t kMostAtOnce = size_t{1} << 30;

}  // namespace

WholeFile::WholeFile(const QString& path) : WholeFile(path, Options{}) {}

// Links are resolved here so that the replacement goes where the link points and the link itself
// stays as it is.
WholeFile::WholeFile(const QString& path, Options options)
    : path_(FollowLinks(path)), options_(options)
{
}

WholeFile::~WholeFile()
{
    Drop();
}

// Only the first failure is kept. The return is always false, so callers can return the call
// directly.
bool WholeFile::Fail(QFileDevice::FileError kind, int code)
{
    if (!failed_) {
        failed_ = true;
        error_ = kind;
        errorString_ = SystemReason(code);
    }
    return false;
}

bool WholeFile::Open()
{
    // A second Open, or an Open after a failure, is refused with EBUSY.
    if (failed_ || fd_ >= 0)
        return Fail(QFileDevice::OpenError, EBUSY);
    if (path_.isEmpty())
        return Fail(QFileDevice::OpenError, ENOENT);
    const QByteArray target = Native(path_);
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Fail(QFileDevice::OpenError, EISDIR);
    // Checked here and again when the file is named, since another program may create the target
    // in between.
    if (exists && options_.keepExisting)
        return Fail(QFileDevice::OpenError, EEXIST);
    // A rename needs write rights only on the folder; this check keeps a file the user may not
    // write from being replaced.
    if (exists && ::access(target.constData(), W_OK) != 0)
        return Fail(QFileDevice::OpenError, errno);
    if (!options_.side.isEmpty()) {
        side_ = options_.side;
        // A caller-given side name is truncated when it exists, not refused.
        fd_ = ::open(Native(side_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int code = errno;
            side_.clear();
            return Fail(QFileDevice::OpenError, code);
        }
    } else {
        // A file without a name in the target's folder: nothing of it is seen, or left behind,
        // before it is whole. Where the file system cannot, a named one beside the target.
        const QByteArray folder = Native(QFileInfo(path_).absolutePath());
        fd_ = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed_ = fd_ >= 0;
        // Only these three errors, raised where O_TMPFILE is unsupported, fall through to the
        // named side file below; any other error fails.
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Fail(QFileDevice::OpenError, errno);
    }
    // Up to 100 random names are tried, each with O_EXCL; only EEXIST leads to another try.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        side_ = path_ + QLatin1Char('.') + RandomSuffix();
        fd_ = ::open(Native(side_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            const int code = errno;
            side_.clear();
            return Fail(QFileDevice::OpenError, code);
        }
    }
    if (fd_ < 0) {
        side_.clear();
        return Fail(QFileDevice::OpenError, EEXIST);
    }
    // Applied only when replacing an existing file; a new file keeps 0666 less the umask.
    if (exists)
        ::fchmod(fd_, old.st_mode & 07777);  // the replacement keeps the old file's permissions
    return true;
}

// Loops until every byte is written, taking short writes in turn and retrying on EINTR. A return
// of 0 counts as EIO, and ENOSPC or EDQUOT count as ResourceError. Once failed, later writes
// return false without touching the file.
bool WholeFile::Write(const char* data, size_t size)
{
    if (failed_)
        return false;
    if (fd_ < 0)
        return Fail(QFileDevice::WriteError, EBADF);
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, std::min(size, kMostAtOnce));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            return Fail(code == ENOSPC || code == EDQUOT ? QFileDevice::ResourceError
                                                         : QFileDevice::WriteError,
                        code);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Steps in order: fdatasync when sync is set, naming the unnamed file, close, then the rename
// unless GiveName already linked the file to the target itself. Any failure along the way ends in
// Drop, which removes the side file.
bool WholeFile::Commit()
{
    if (!failed_ && fd_ < 0)
        Fail(QFileDevice::WriteError, EBADF);
    // A flush or close can be where a full disk shows first (file systems that allocate late).
    if (!failed_ && options_.sync && ::fdatasync(fd_) != 0 && errno != EINVAL)
        Fail(errno == ENOSPC || errno == EDQUOT ? QFileDevice::ResourceError
                                                : QFileDevice::WriteError,
             errno);
    if (!failed_ && unnamed_)
        GiveName();
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
        Fail(QFileDevice::WriteError, errno);
    if (!failed_ && !placed_)
        PutInPlace();
    if (failed_) {
        // placed_ is set only when GiveName linked straight to the target, which it does only when
        // no target existed or keepExisting refused to replace one.
        if (placed_)
            ::unlink(Native(path_).constData());  // there was no file before it
        Drop();
        return false;
    }
    // Cleared so that Drop, called by the destructor, does not unlink whatever comes to carry this
    // name later.
    side_.clear();
    return true;
}

bool WholeFile::GiveName()
{
    // The file's link in /proc names it for linkat(); without /proc, the descriptor itself
    // (which needs more rights).
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    // The access check decides which of the two linkat forms the lambda below uses.
    const bool proc = ::access(self.constData(), F_OK) == 0;
    const auto link = [&](const QByteArray& name) {
        return proc ? ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                               AT_SYMLINK_FOLLOW)
                    : ::linkat(fd_, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH);
    };
    const QByteArray target = Native(path_);
    // Links straight to the target when none exists, or under keepExisting, where linkat's EEXIST
    // is itself the refusal. A target that appears meanwhile without keepExisting sends the file
    // to a side name instead.
    if (options_.keepExisting || ::access(target.constData(), F_OK) != 0) {
        if (link(target) == 0) {
            placed_ = true;
            return true;
        }
        if (errno != EEXIST || options_.keepExisting)
            return Fail(QFileDevice::RenameError, errno);
    }
    // Over an old file: named beside it first, then renamed over it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString side = path_ + QLatin1Char('.') + RandomSuffix();
        if (link(Native(side)) == 0) {
            side_ = side;
            return true;
        }
        if (errno != EEXIST)
            return Fail(QFileDevice::RenameError, errno);
    }
    return Fail(QFileDevice::RenameError, EEXIST);
}

bool WholeFile::PutInPlace()
{
    const QByteArray side = Native(side_);
    const QByteArray target = Native(path_);
    // RENAME_NOREPLACE makes the rename fail when the target exists. EINVAL and ENOSYS mean the
    // file system or kernel lacks that flag, so link() followed by unlink() does the same job.
    if (options_.keepExisting) {
        if (::renameat2(AT_FDCWD, side.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
            == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return Fail(QFileDevice::RenameError, errno);
        // A file system that cannot refuse in the rename: a new link refuses too.
        if (::link(side.constData(), target.constData()) != 0)
            return Fail(QFileDevice::RenameError, errno);
        ::unlink(side.constData());
        return true;
    }
    // With sync set, or with no old file, one plain rename is enough.
    if (options_.sync || ::access(target.constData(), F_OK) != 0) {
        if (::rename(side.constData(), target.constData()) == 0)
            return true;
        return Fail(QFileDevice::RenameError, errno);
    }
    // Not flushed, over an old file: the old one steps aside first, so that the rename replaces
    // nothing (a rename over a file makes ext4 write the new data out at once, which tripled the
    // time of a large download), and comes back should the rename fail.
    const QByteArray aside = side + '~';
    // The old file is held under the side name plus '~' until the new one is in its place.
    if (::rename(target.constData(), aside.constData()) != 0)
        return Fail(QFileDevice::RenameError, errno);
    if (::rename(side.constData(), target.constData()) != 0) {
        const int code = errno;
        ::rename(aside.constData(), target.constData());
        return Fail(QFileDevice::RenameError, code);
    }
    ::unlink(aside.constData());
    return true;
}

// Closing an unnamed O_TMPFILE file discards it; a named side file is unlinked here.
void WholeFile::Drop()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!side_.isEmpty())
        ::unlink(Native(side_).constData());
    side_.clear();
}

// Records AbortError unless an earlier failure is already kept, then drops the file.
void WholeFile::Cancel()
{
    if (!failed_) {
        failed_ = true;
        error_ = QFileDevice::AbortError;
        errorString_ = QStringLiteral("stopped");
    }
    Drop();
}

bool WholeFile::CancelAs(const QString& name)
{
    // Only a named side file can be kept; an unnamed file has nothing to rename, so this returns
    // false.
    const bool kept = !side_.isEmpty()
                      && ::rename(Native(side_).constData(), Native(name).constData()) == 0;
    if (kept)
        side_.clear();
    Cancel();
    return kept;
}

// Takes 8 MiB off the end per step and calls GiveWayToWindow before each step, so the work of
// freeing a large file is spread out; a 20 MiB file goes to 12, then 4, then 0 MiB in three steps.
// The name is unlinked in any case, even when the open fails.
void RemoveGivingWay(const QString& path)
{
    const QByteArray name = Native(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        // Only a file this is the one name of is cut: another name's content is the same.
        constexpr off_t kPiece = off_t{8} << 20;
        struct stat st {};
        // A file with other hard links is never truncated, because that would empty the other
        // names too.
        while (::fstat(fd, &st) == 0 && st.st_nlink == 1 && st.st_size > 0) {
            GiveWayToWindow(nullptr);
            if (::ftruncate(fd, std::max<off_t>(0, st.st_size - kPiece)) != 0)
                break;
        }
        ::close(fd);
    }
    ::unlink(name.constData());
}

// The first step that fails stops the chain; the WholeFile destructor then drops the side file.
bool WriteFileWhole(const QString& path, std::string_view bytes, QString* error,
                    WholeFile::Options options)
{
    WholeFile file(path, options);
    if (file.Open() && file.Write(bytes) && file.Commit())
        return true;
    if (error)
        *error = file.ErrorString();
    return false;
}

bool CopyFileWhole(const QString& from, const QString& to, QString* error,
                   WholeFile::Options options)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    ChunkReader in;
    if (const ReadResult opened = in.Open(from); opened.error != ReadError::None)
        return fail(opened.detail.isEmpty() ? SystemReason(ENOENT) : opened.detail);
    WholeFile out(to, options);
    if (!out.Open())
        return fail(out.ErrorString());
    // Every early return below leaves `out` uncommitted, and its destructor removes the partial
    // copy.
    std::vector<char> buffer(size_t{1} << 20);
    for (;;) {
        const qint64 n = in.Read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n < 0)
            return fail(in.ErrorString());
        if (n == 0)
            break;
        if (!out.Write(buffer.data(), static_cast<size_t>(n)))
            return fail(out.ErrorString());
    }
    if (!out.Commit())
        return fail(out.ErrorString());
    return true;
}

FileAppender::~FileAppender()
{
    Close();
}

bool FileAppender::Fail(int code)
{
    errorString_ = SystemReason(code);
    return false;
}

// Tries to create the file with O_EXCL first; made_ and created_ are true only when this call
// created it.
bool FileAppender::Open(const QString& path, std::string_view start)
{
    Close();
    path_ = path;
    errorString_.clear();
    const QByteArray name = Native(path);
    // Made here or found there: only the one who made it writes its head, however many
    // programs race for a new file.
    fd_ = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    made_ = created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST)
        fd_ = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0)
        return Fail(errno);
    struct stat opened {};
    // Kept so that TakeBack can cut a file found already there back to this size.
    openedSize_ = ::fstat(fd_, &opened) == 0 ? opened.st_size : 0;
    // The head is kept only for a file this call created.
    start_ = created_ ? std::string(start) : std::string();
    return true;
}

bool FileAppender::Append(std::string_view bytes)
{
    if (fd_ < 0)
        return Fail(EBADF);
    std::string joined;
    // The head is sent in the same writes as the first bytes appended to a new file.
    if (!start_.empty()) {
        joined.reserve(start_.size() + bytes.size());
        joined.append(start_).append(bytes);
        bytes = joined;
    }
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n =
            ::write(fd_, bytes.data() + done, std::min(bytes.size() - done, kMostAtOnce));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            // What went in of it is at the end: cut off (asked only now, to spare each append
            // a question to the system).
            struct stat now {};
            // This call's bytes are the last `done` bytes of the file, so `before` is the size it
            // had when this call began, or -1 when fstat fails.
            const qint64 before =
                ::fstat(fd_, &now) == 0 ? std::max<qint64>(0, now.st_size - qint64(done)) : -1;
            // fd_ becomes -1 here, so appending again first needs another Open.
            if (created_ && before == 0) {
                // Gone again, so the next append makes it with its head.
                ::unlink(Native(path_).constData());
                ::close(std::exchange(fd_, -1));
                made_ = created_ = false;
            } else if (before >= 0) {
                ::ftruncate(fd_, before);
            }
            return Fail(code);
        }
        done += static_cast<size_t>(n);
    }
    // The head is now written: Close will not unlink the file, and later appends add no head.
    start_.clear();
    created_ = false;
    return true;
}

namespace {

FilePlace PlaceOfStat(const struct stat& status)
{
    return {true, static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino),
            static_cast<qint64>(status.st_size)};
}

}  // namespace

// A closed appender, or one whose fstat fails, gives a FilePlace whose found is false.
FilePlace FileAppender::Place() const
{
    struct stat opened {};
    return fd_ >= 0 && ::fstat(fd_, &opened) == 0 ? PlaceOfStat(opened) : FilePlace{};
}

namespace {

// Per thread: Note reaches only the ReadNotes created on the calling thread.
thread_local std::vector<ReadNotes*> livingReadNotes;

}  // namespace

ReadNotes::ReadNotes()
{
    livingReadNotes.push_back(this);
}

ReadNotes::~ReadNotes()
{
    std::erase(livingReadNotes, this);
}

// True when the noted reach for this device and inode is at least the given size.
bool ReadNotes::ReadThrough(const FilePlace& place) const
{
    if (!place.found)
        return false;
    const auto it = reached_.find({place.device, place.inode});
    return it != reached_.end() && it->second >= place.size;
}

void ReadNotes::Note(int fd, qint64 reached)
{
    struct stat opened {};
    if (livingReadNotes.empty() || fd < 0 || ::fstat(fd, &opened) != 0)
        return;
    const std::pair<quint64, quint64> file{static_cast<quint64>(opened.st_dev),
                                           static_cast<quint64>(opened.st_ino)};
    for (ReadNotes* notes : livingReadNotes) {
        // operator[] creates the entry at 0, and max keeps the largest reach across calls.
        qint64& most = notes->reached_[file];
        most = std::max(most, reached);
    }
}

// True only while the path still names the very file that is open, on the same device and inode,
// and not one that replaced it.
bool FileAppender::StillNamed() const
{
    if (fd_ < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd_, &opened) == 0 && ::stat(Native(path_).constData(), &named) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void FileAppender::TakeBack()
{
    // A file this appender created is removed, even while it stays open; a file it found is cut
    // back to its size at Open.
    if (made_) {
        ::unlink(Native(path_).constData());
        made_ = created_ = false;
        start_.clear();
    } else if (fd_ >= 0) {
        ::ftruncate(fd_, openedSize_);
    }
}

bool FileAppender::Close()
{
    // With no file open, success means only that no error has been recorded.
    if (fd_ < 0)
        return errorString_.isEmpty();
    // Created, but its head was never written, so the file is removed.
    if (created_ && !start_.empty())
        ::unlink(Native(path_).constData());  // made but never written: it would lack its head
    created_ = false;
    start_.clear();
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
        return Fail(errno);
    return true;
}

bool AppendToFile(const QString& path, std::string_view bytes, QString* error,
                  std::string_view start)
{
    FileAppender file;
    // Opens, appends and closes in one call, stopping at the first step that fails.
    if (file.Open(path, start) && file.Append(bytes) && file.Close())
        return true;
    if (error)
        *error = file.ErrorString();
    return false;
}

}  // namespace quillon::platform
