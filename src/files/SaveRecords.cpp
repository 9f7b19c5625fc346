/*
 * Writes records to a file in their on-disk form. AppendDiskRecord frames one record, either with
 * CR LF or with the envelope characters. WriteRecordsFile and WriteFramedRecords hand a vector of
 * records to WriteFramedTexts, which collects framed records into chunks of about 1 MiB. It writes
 * each chunk through a WholeFile and commits at the end, or cancels when `stop` is set.
 */
#include "files/SaveRecords.h"

#include "platform/Background.h"
#include "platform/FileIO.h"

namespace quillon {

void AppendDiskRecord(std::string& out, std::string_view record, const EnvelopeChars& envelope,
                      bool useEnvelope)
{
    if (useEnvelope) {
        out.push_back(envelope.StartOfBlockChar);
        out.append(record);
        out.push_back(envelope.EndOfBlockChar);
        out.push_back(envelope.EndOfDataChar);
        out.push_back(envelope.EndOfBlockChar);
    } else {
        // CR LF follows every record, the last one included.
        out.append(record);
        out.append("\r\n");
    }
}

WriteResult WriteRecordsFile(const QString& path, const std::vector<std::string_view>& records,
                             const EnvelopeChars& envelope, bool useEnvelope,
                             const std::function<void(size_t written)>& progress)
{
    return WriteFramedRecords(
        path, records,
        [&](std::string& out, std::string_view record) {
            AppendDiskRecord(out, record, envelope, useEnvelope);
        },
        progress);
}

WriteResult WriteFramedRecords(const QString& path, const std::vector<std::string_view>& records,
                               const RecordFramer& append,
                               const std::function<void(size_t written)>& progress)
{
    return WriteFramedTexts(
        path, records.size(), [&records](size_t i) { return records[i]; },
        append, progress);
}

WriteResult WriteFramedTexts(const QString& path, size_t count,
                             const std::function<std::string_view(size_t)>& text,
                             const RecordFramer& append,
                             const std::function<void(size_t written)>& progress,
                             const std::atomic<bool>* stop, bool sync)
{
    // Synced by default; NotSynced skips flushing the working copy to disk.
    platform::WholeFile file(path, sync ? platform::WholeFile::Options{}
                                        : platform::WholeFile::Options::NotSynced());
    if (!file.Open())
        return {false, file.Error(), file.ErrorString()};
    std::string chunk;
    // A chunk is written once it reaches 1 MiB, so it can exceed that by up to one record.
    constexpr size_t flushAt = 1 << 20;
    for (size_t i = 0; i < count; ++i) {
        append(chunk, text(i));
        // The last record always flushes what is left. With `count` 0 the loop never runs and
        // Commit leaves an empty file.
        if (chunk.size() >= flushAt || i + 1 == count) {
            platform::GiveWayToWindow(stop);  // a write beside the window
            // `stop` is checked only at these flush points, so a stop takes effect at the next
            // chunk. Cancel leaves any existing file untouched.
            if (stop && stop->load()) {
                file.Cancel();
                return {false, QFileDevice::AbortError, QStringLiteral("stopped")};
            }
            if (!file.Write(chunk))
                return {false, file.Error(), file.ErrorString()};
            chunk.clear();
        }
        // Heard after every record, including records still waiting in the chunk.
        if (progress)
            progress(i + 1);
    }
    if (!file.Commit())
        return {false, file.Error(), file.ErrorString()};
    return {true, QFileDevice::NoError, {}};
}

}  // namespace quillon
