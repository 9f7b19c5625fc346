/*
 * Turns the files chosen for opening into the plain files the loader reads. Name tests pick out
 * gzip and zip files, and DecompressFolder makes passes over a working folder, calling the
 * caller's Decompressors until no compressed name is left. JoinFiles then concatenates several
 * results into one file. gzip runs in the C locale, and its exit code and standard error are
 * sorted by GzipReason, GzipOnlyIgnoredTrailingBytes and GzipFoundNoCompressedData into warnings,
 * refused data, damaged data or write failures. GunzipStream runs "gzip -d" in the background and
 * reads its output file as it grows, ending only once gzip has ended and a read finds no more
 * bytes.
 */
#include "files/OpenPipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <vector>

#include "platform/FileIO.h"
#include "platform/Process.h"
#include "platform/Unzip.h"

namespace quillon {

bool IsGzipName(const QString& path)
{
    // Case matters here, so "a.GZ" or "a.z" is no gzip name: such a file is never handed to gzip
    // and reaches the loader as it is.
    return path.endsWith(QLatin1String(".gz"), Qt::CaseSensitive)
        || path.endsWith(QLatin1String(".Z"), Qt::CaseSensitive);
}

bool IsZipName(const QString& path)
{
    // "A.ZIP" and "a.Zip" count as archives too.
    return path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

QStringList SortOrdinal(QStringList names)
{
    // A case-sensitive QString::compare compares UTF-16 code units without any locale, so the
    // order does not depend on the user's language settings.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    return names;
}

FileTypeList BuildFileTypeList(const std::array<QString, 10>& extensions, const QString& defaultExtension)
{
    FileTypeList list;
    for (const QString& e : extensions) {
        if (e.isEmpty())
            continue;
        // `selected` indexes `patterns`, where empty slots have been dropped, not `extensions`.
        // For example, slots {"", "*.txt", "*.hl7"} with default "*.hl7" give patterns {"*.txt",
        // "*.hl7"} and selected 1. With no match, selected stays 0, the first pattern.
        if (e == defaultExtension && list.selected == 0 && !defaultExtension.isEmpty())
            list.selected = static_cast<int>(list.patterns.size());
        list.patterns << e;
    }
    return list;
}

bool JoinFiles(const QStringList& paths, const QString& destination, QString* error)
{
    // Sets `error` only when a pointer was given and always answers false, so each failure below
    // is a single return.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // A working file, not flushed to disk: the files it joins stay where they are.
    platform::WholeFile out(destination, platform::WholeFile::Options::NotSynced());
    // On this or any later failure `out` is left uncommitted, and Commit is the only step that
    // puts the joined bytes in place.
    if (!out.Open())
        return fail(out.ErrorString());
    // One 1 MiB buffer, reused for every chunk of every file.
    std::vector<char> buffer(size_t{1} << 20);
    char last = '\n';  // the last byte written; nothing written counts as a line end
    for (const QString& path : paths) {
        platform::ChunkReader in;
        // A failed open with no detail is reported as a missing file.
        if (const platform::ReadResult opened = in.Open(path);
            opened.error != platform::ReadError::None)
            return fail(path + QStringLiteral(": ")
                        + (opened.detail.isEmpty() ? QStringLiteral("No such file or directory")
                                                   : opened.detail));
        // `first` is true only for the first read of each file. Because the separator goes out
        // just before that file's first non-empty chunk, an empty file adds no CR LF. Example: A
        // ends in "X" and B starts with "MSH", giving "X\r\nMSH". The very first file gets none,
        // because `last` starts as '\n'.
        for (bool first = true;; first = false) {
            const qint64 n = in.Read(buffer.data(), static_cast<qint64>(buffer.size()));
            if (n < 0)
                return fail(path + QStringLiteral(": ") + in.ErrorString());
            if (n == 0)
                break;
            if (first && last != '\r' && last != '\n' && !out.Write("\r\n", 2))
                return fail(out.ErrorString());
            // Taken from every chunk, so after a file's final chunk it holds that file's last
            // byte; an empty file leaves it unchanged.
            last = buffer[static_cast<size_t>(n - 1)];
            if (!out.Write(buffer.data(), static_cast<size_t>(n)))
                return fail(out.ErrorString());
        }
    }
    // Reached only after every part has been read whole, which is what lets `destination` also be
    // one of `paths`.
    if (!out.Commit())
        return fail(out.ErrorString());
    return true;
}

bool CopyToWorkingFolder(const QString& from, const QString& to, QString* error)
{
    // Not flushed to disk, like the joined file: the copy is a working file and the chosen file
    // stays where it was.
    return platform::CopyFileWhole(from, to, error, platform::WholeFile::Options::NotSynced());
}

QStringList ListFolderFiles(const QString& folder)
{
    const QDir dir(folder);
    QStringList files;
    // Hidden files are listed as well. Only plain files are listed: subfolders and anything inside
    // them are not.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        files << dir.filePath(name);
    // Every path shares the folder prefix, so this sorts by file name.
    return SortOrdinal(files);
}

void EmptyFolder(const QString& folder)
{
    // Only what ListFolderFiles lists is removed, so subfolders stay; a failed remove is passed
    // over.
    for (const QString& path : ListFolderFiles(folder))
        QFile::remove(path);
}

// Example: "gzip: a.gz: unexpected end of file\n" loses the "gzip: " prefix, then everything up to
// the last ": ", leaving "unexpected end of file". Empty output gives an empty reason.
QString GzipReason(const QString& errorOutput)
{
    // "gzip: <file>: <reason>", a line per complaint; the first says what stopped it.
    QString line = errorOutput.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.startsWith(QLatin1String("gzip: ")))
        line = line.mid(6);
    // The last ": " is used, so a file name that itself contains ": " does not stay in the reason.
    const qsizetype colon = line.lastIndexOf(QLatin1String(": "));
    if (colon >= 0)
        line = line.mid(colon + 2);
    // Its first sentence: advice after it ("Use zcat to recover some data.") is gzip's own.
    line = line.section(QLatin1String(". "), 0, 0);
    // Trailing dots are dropped so callers can add their own punctuation; the damaged-file message
    // appends ".  " after the reason.
    while (line.endsWith(QLatin1Char('.')))
        line.chop(1);
    return line.trimmed();
}

bool GzipOnlyIgnoredTrailingBytes(int exitCode, const QString& errorOutput)
{
    // Exit 2 is a warning; this one comes once gzip has checked every member it decompressed.
    if (exitCode != 2)
        return false;
    // True only when every non-blank line is the trailing-garbage warning. Exit 2 with no output
    // at all answers false, as does exit 2 with any other line beside the warning.
    const QStringList lines = errorOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto ignoredTrailingBytes = [](const QString& line) {
        return line.trimmed().isEmpty()
            || line.trimmed().endsWith(QLatin1String("decompression OK, trailing garbage ignored"));
    };
    return !lines.isEmpty() && std::all_of(lines.begin(), lines.end(), ignoredTrailingBytes);
}

QString GzipWarning(const QString& path, const QString& errorOutput)
{
    // Only the file name is kept, not the working-folder path.
    return QStringLiteral("gzip: ") + QFileInfo(path).fileName() + QStringLiteral(": ")
        + GzipReason(errorOutput);
}

bool GzipFoundNoCompressedData(const QString& reason)
{
    // An exit 1 with no readable complaint counts as no compressed data, so it is reported as not
    // compressed rather than damaged.
    return reason.isEmpty() || reason.contains(QLatin1String("not in gzip format"));
}

namespace {

// Environment under which gzip's complaints come in the words GzipFoundNoCompressedData knows.
QProcessEnvironment GzipEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides LANG and every other LC_ variable, so gzip's messages stay untranslated
    // whatever the user's settings are.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return environment;
}

}  // namespace

DecompressOutcome DecompressFolder(const QString& folder, const Decompressors& tools)
{
    DecompressOutcome outcome;
    QStringList previousCompressed;
    // True only so the first pass runs; after that, a pass that handled no gzip or zip file ends
    // the loop.
    bool decompressed = true;
    // Once any gzip has run, the exit-code check below applies after each file. It fires only on a
    // nonzero code, and plain files leave the last code untouched.
    bool gzipRan = false;
    while (decompressed) {
        const QStringList files = ListFolderFiles(folder);
        // Checked on every pass: a folder that empties, for example after an archive with no
        // entries is removed, ends with Empty.
        if (files.isEmpty()) {
            outcome.kind = DecompressOutcome::Kind::Empty;
            return outcome;
        }
        QStringList compressed;
        for (const QString& f : files)
            if (IsCompressedName(f))
                compressed << f;
        // A compressed file that survived its pass (gzip refusing to overwrite, say) would
        // come round for ever.
        if (!compressed.isEmpty() && compressed == previousCompressed) {
            outcome.kind = DecompressOutcome::Kind::Stuck;
            outcome.failedFile = compressed.front();
            return outcome;
        }
        previousCompressed = compressed;
        decompressed = false;
        // The whole listing is walked, plain files included. They are passed to `handling` but
        // otherwise left alone for this pass.
        for (const QString& path : files) {
            if (tools.handling)
                tools.handling(path);
            QString errorOutput;
            if (IsGzipName(path)) {
                // Overwritten by each gzip run, so the outcome carries the code of the most recent
                // one.
                outcome.exitCode = tools.gunzip(path, &errorOutput);
                gzipRan = true;
                decompressed = true;
                // Only trailing garbage was ignored: the warning is kept for the trace and the
                // code is reset to 0, so the check below lets the loop go on.
                if (GzipOnlyIgnoredTrailingBytes(outcome.exitCode, errorOutput)) {
                    outcome.warnings << GzipWarning(path, errorOutput);
                    outcome.exitCode = 0;
                }
            } else if (IsZipName(path)) {
                // For "data.zip" this removes "data" from the folder before the archive is
                // extracted there.
                QFile::remove(path.left(path.size() - 4));
                QString message;
                const int rc = tools.unzip(path, folder, &message);
                // Any nonzero result is shown to the user; only the three codes below stop the
                // load, and the loop goes on after the others.
                if (rc != 0 && tools.zipFailed)
                    tools.zipFailed(message);
                // The archive is removed whatever the result, so it cannot come round again and
                // trip the Stuck test.
                QFile::remove(path);
                decompressed = true;
                // What an archive that cannot be read whole let out is not all it holds.
                if (rc == platform::unzip_result::EntryError || rc == platform::unzip_result::ArchiveError
                    || rc == platform::unzip_result::NoZip) {
                    outcome.kind = DecompressOutcome::Kind::ZipDamaged;
                    outcome.failedFile = path;
                    return outcome;
                }
            }
            // Any other complaint of gzip ends the load: exit 2 means it kept the compressed
            // file (its output name was taken) or warned about the data.
            if (gzipRan && outcome.exitCode != 0) {
                const QString reason = GzipReason(errorOutput);
                // whyNotWritten is asked only for exit 1 with a reason that names real compressed
                // data, since only that case can be a failed write.
                if (outcome.exitCode == 1 && !GzipFoundNoCompressedData(reason)
                    && tools.whyNotWritten)
                    outcome.reason = tools.whyNotWritten(path, errorOutput.trimmed());
                // Out of space is not bad data: gzip says 1 for both.
                outcome.kind = outcome.exitCode == -1 ? DecompressOutcome::Kind::GzipMissing
                               : outcome.exitCode != 1 || !outcome.reason.isEmpty()
                                   ? DecompressOutcome::Kind::Failed
                               : GzipFoundNoCompressedData(reason) ? DecompressOutcome::Kind::NotCompressed
                                                                    : DecompressOutcome::Kind::Damaged;
                // `reason` is still empty here, because a write failure would have made the kind
                // Failed.
                if (outcome.kind == DecompressOutcome::Kind::Damaged)
                    outcome.reason = reason;
                outcome.failedFile = path;
                return outcome;
            }
        }
    }
    // Done: what the final pass, which handled nothing compressed, left in the folder.
    outcome.files = ListFolderFiles(folder);
    if (outcome.files.isEmpty())
        outcome.kind = DecompressOutcome::Kind::Empty;
    return outcome;
}

int RunGunzip(const QString& path, int timeoutMs, QString* errorOutput)
{
    const QProcessEnvironment environment = GzipEnvironment();
    // Decompresses in place: gzip writes the plain file beside `path` and removes `path` once it
    // succeeds.
    return platform::ExecCmd(QStringLiteral("gzip"), {QStringLiteral("-d"), path}, timeoutMs,
                             errorOutput, &environment);
}

QString GunzipWriteFailure(const QString& path, const QString& gzipSaid)
{
    // If the compressed file is gone, or "gzip -t" fails on it, gzip rejected the data itself, and
    // the empty answer makes the caller treat the data as refused or damaged.
    if (!QFileInfo::exists(path)
        || platform::ExecCmd(QStringLiteral("gzip"), {QStringLiteral("-t"), path}, 120000) != 0)
        return {};
    // The file tests whole, so gzip failed in writing the plain file. Its own words are used when
    // it gave any.
    return gzipSaid.isEmpty() ? QStringLiteral("gzip could not write the plain file.") : gzipSaid;
}

QString GunzipOutputName(const QString& path)
{
    // Expects a gzip name: "a.gz" gives "a" and "a.Z" gives "a".
    return path.left(path.size() - (path.endsWith(QLatin1String(".Z")) ? 2 : 3));
}

GunzipStream::~GunzipStream()
{
    // gzip is stopped when the stream goes away, waiting up to 5 s for it to end.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool GunzipStream::Start(const QString& path)
{
    // The plain file's name is known before gzip runs, which is where Read will look for it.
    outputPath_ = GunzipOutputName(path);
    // Only ".gz" files are measured, since ".Z" files have no such trailer. 18 bytes is the
    // smallest gzip file (10-byte header, 8-byte trailer). The last four bytes are the size, least
    // significant first: bytes 10 27 00 00 build 0x2710, that is 10000. A short read leaves the
    // hint at 0.
    if (QFile in(path); path.endsWith(QLatin1String(".gz")) && in.open(QIODevice::ReadOnly)
                        && in.size() >= 18 && in.seek(in.size() - 4)) {
        const QByteArray size = in.read(4);
        for (int i = 3; i >= 0 && size.size() == 4; --i)
            sizeHint_ = (sizeHint_ << 8) | static_cast<unsigned char>(size[i]);
    }
    process_.setProcessEnvironment(GzipEnvironment());
    // With standard input empty and standard output discarded, gzip never waits on the window, and
    // it still writes the plain file next to the input.
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QStringLiteral("gzip"), {QStringLiteral("-d"), path});
    // A -1 timeout waits for as long as gzip takes to start.
    return process_.waitForStarted(-1);
}

bool GunzipStream::Ended(int waitMs)
{
    // Once true it stays true: QProcess is not asked again. A wait of 0 only checks, while -1
    // waits for as long as gzip runs.
    if (!ended_)
        ended_ = process_.state() == QProcess::NotRunning || process_.waitForFinished(waitMs);
    return ended_;
}

int64_t GunzipStream::Read(char* into, size_t room)
{
    for (;;) {
        if (!output_.isOpen()) {
            // gzip creates its output once it has checked the input's header.
            const bool ended = Ended(0);
            output_.setFileName(outputPath_);
            if (output_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                continue;
            if (ended)
                return Succeeded() ? 0 : -1;
            // Waits up to 2 ms for gzip to create its file or end, then tries again.
            Ended(2);
            continue;
        }
        // Whether gzip had ended is asked before the read: a read that then finds nothing
        // has seen everything gzip wrote.
        const bool ended = Ended(0);
        // A negative count is a read error; it is answered as it is, as the failure.
        const qint64 n = output_.read(into, static_cast<qint64>(room));
        if (n != 0)
            return n;
        if (ended)
            return Succeeded() ? 0 : -1;
        // Nothing new yet: waits up to 2 ms for gzip to write more or end, then reads again.
        Ended(2);
    }
}

bool GunzipStream::Rewind()
{
    // Before the output is open nothing has been read, so there is nothing to rewind.
    return output_.isOpen() ? output_.seek(0) : true;
}

QString GunzipStream::ErrorOutput()
{
    // Waits, without limit, for gzip to end. Each call drains what is new on standard error and
    // adds it, so repeated calls answer the whole text.
    Ended(-1);
    errorOutput_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return errorOutput_;
}

bool GunzipStream::Succeeded()
{
    const int code = ExitCode();
    return code == 0 || GzipOnlyIgnoredTrailingBytes(code, ErrorOutput());
}

int GunzipStream::ExitCode()
{
    Ended(-1);
    // A crash or kill answers -1, the same code as a gzip that could not run.
    if (process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

}  // namespace quillon
