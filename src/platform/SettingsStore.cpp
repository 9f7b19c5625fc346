/*
 * Keeps per-user settings in memory as a map from case-folded section ids to sections, each
 * mapping case-folded keys to entries, and mirrors them to one text file. Open reads and parses
 * the file and keeps its bytes in fileBytes_. Each mutator first calls TakeInOutsideChanges, which
 * re-parses the file when its bytes differ from fileBytes_, then changes memory and calls Commit,
 * which serializes the whole map and replaces the file. unwritten_ marks memory as ahead of the
 * file and stops re-reading from discarding those values. held_ counts open Batch objects, and
 * Commit defers the write until the outermost Batch ends.
 */
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <utility>

#include "platform/FileIO.h"

namespace quillon::platform {

namespace {

// Covers every character that Parse could misread in a name: line breaks among the control
// characters, a header's brackets and backslash, the key/value '=', continuation signs, the
// comment sign, and '%' itself so that decoding stays unambiguous.
bool NeedsEncoding(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || u == u'%' || u == u'\\' || u == u'[' || u == u']' || u == u'='
           || u == u'<' || u == u'>' || u == u';';
}

QString EncodeName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (NeedsEncoding(c)) {
            out += QLatin1Char('%');
            // Every encoded character is below 0x80, so two hex digits always suffice; e.g. '='
            // (0x3D) becomes "%3D" and a tab (0x9) is padded to "%09".
            out += QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

// Gives the value of one hex digit in either case, and -1 for anything else, which makes
// DecodeName keep the '%' as it is.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

QString DecodeName(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A '%' needs two characters after it; if those are not both hex digits, the '%' is copied
        // literally, e.g. "%3D" gives '=' while "%G1" stays "%G1".
        if (text[i] == u'%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += QChar(static_cast<char16_t>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The file's bytes; empty for a missing file, nothing when it exists but cannot be read.
std::optional<QByteArray> ReadAll(const QString& path)
{
    QFile file(path);
    // A missing file and an unreadable one are told apart, so Open reports only the unreadable
    // case as a failure.
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}  // namespace

QString SettingsStore::DefaultPath()
{
    QString folder = qEnvironmentVariable("QUILLON_HOME");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (folder.isEmpty())
            folder = QDir::homePath() + QStringLiteral("/.config");
        folder += QStringLiteral("/Marrowby");
    }
    // Trailing slashes are stripped so the join adds exactly one, e.g. "/home/u/" becomes
    // "/home/u/Quillon.settings"; size > 1 keeps a bare "/" intact.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QStringLiteral("/Quillon.settings");
}

QString SettingsStore::SectionId(const QString& app, const QString& section)
{
    // Case folding makes "App"/"APP" the same section; the newline keeps application and section
    // apart within one map key.
    return app.toCaseFolded() + QLatin1Char('\n') + section.toCaseFolded();
}

QString SettingsStore::KeyId(const QString& key)
{
    return key.toCaseFolded();
}

bool SettingsStore::Open(const QString& path)
{
    // All state is reset before reading, so a failed read leaves an empty store that is still
    // bound to the path. The bytes read, which are empty when the file is missing or unreadable,
    // become the baseline for TakeInOutsideChanges.
    path_ = path;
    sections_.clear();
    unwritten_ = false;
    const std::optional<QByteArray> data = ReadAll(path);
    fileBytes_ = data.value_or(QByteArray());
    sections_ = Parse(fileBytes_);
    return data.has_value();
}

QString SettingsStore::Get(const QString& app, const QString& section, const QString& key,
                           const QString& defaultValue) const
{
    const auto s = sections_.find(SectionId(app, section));
    if (s == sections_.end())
        return defaultValue;
    const auto e = s->second.entries.find(KeyId(key));
    // Both lookups use folded ids, so the caller's letter case need not match the stored spelling.
    return e == s->second.entries.end() ? defaultValue : e->second.value;
}

std::vector<std::pair<QString, QString>> SettingsStore::GetAllSettings(const QString& app,
                                                                       const QString& section) const
{
    std::vector<std::pair<QString, QString>> out;
    const auto s = sections_.find(SectionId(app, section));
    if (s != sections_.end())
        for (const auto& [id, entry] : s->second.entries)
            out.emplace_back(entry.key, entry.value);
    return out;
}

bool SettingsStore::Save(const QString& app, const QString& section, const QString& key,
                         const QString& value)
{
    // The file is taken in first because Commit writes the whole map, and this lets the write
    // carry what other processes saved.
    TakeInOutsideChanges();
    Section& s = sections_[SectionId(app, section)];
    // An empty section here was just created by operator[], so it takes the names as given now; an
    // existing section keeps its first spelling.
    if (s.entries.empty()) {
        s.app = app;
        s.name = section;
    }
    // try_emplace leaves an existing entry's key spelling alone; only its value is replaced below.
    auto [it, added] = s.entries.try_emplace(KeyId(key), Entry{key, value});
    if (!added) {
        // An identical value with the file up to date needs no write; while unwritten_ is set, the
        // write still goes ahead to carry earlier values.
        if (it->second.value == value && !unwritten_)
            return true;
        it->second.value = value;
    }
    return Commit();
}

bool SettingsStore::DeleteSection(const QString& app, const QString& section)
{
    TakeInOutsideChanges();
    // erase returns the count removed; zero with nothing pending means the file already matches
    // memory.
    if (sections_.erase(SectionId(app, section)) == 0 && !unwritten_)
        return true;
    return Commit();
}

bool SettingsStore::DeleteSetting(const QString& app, const QString& section, const QString& key)
{
    TakeInOutsideChanges();
    const auto s = sections_.find(SectionId(app, section));
    if (s == sections_.end() || s->second.entries.erase(KeyId(key)) == 0)
        return unwritten_ ? Commit() : true;
    if (s->second.entries.empty())
        sections_.erase(s);
    return Commit();
}

bool SettingsStore::WriteBack(const SettingsStore& now, const SettingsStore& asRead)
{
    // The batch makes the many Saves below write the file once, at End. Keys that are absent from
    // `now` are left here as they are, because nothing is deleted.
    Batch batch(*this);
    TakeInOutsideChanges();
    bool ok = true;
    for (const auto& [id, section] : now.sections_) {
        const auto read = asRead.sections_.find(id);
        // Both entry maps are sorted std::maps, so an element-wise match means the same key ids
        // with the same values.
        const bool unchanged =
            read != asRead.sections_.end()
            && std::ranges::equal(section.entries, read->second.entries,
                                  [](const auto& a, const auto& b) {
                                      return a.first == b.first && a.second.value == b.second.value;
                                  });
        for (const auto& [keyId, entry] : section.entries) {
            if (unchanged) {
                const auto held = sections_.find(id);
                if (held != sections_.end() && held->second.entries.contains(keyId))
                    continue;
            }
            ok &= Save(section.app, section.name, entry.key, entry.value);
        }
    }
    // Inside the batch, Commit reports success before writing, so the file's outcome comes from
    // End; ok only adds failures that Save reports itself.
    return batch.End() && ok;
}

SettingsStore::Sections SettingsStore::Parse(const QByteArray& data)
{
    // Decoding falls back to Latin-1 on a UTF-8 error. Empty and comment lines are skipped;
    // continuations extend the last entry, headers choose the current section, and key=value lines
    // fill it.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(data);
    // A file someone saved in another encoding still reads, one character a byte.
    if (utf8.hasError())
        text = QString::fromLatin1(data);

    Sections sections;
    Section* current = nullptr;
    // last points into a std::map node, which stays valid as later keys are inserted.
    Entry* last = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.front() == u';')
            continue;
        const QChar first = line.front();
        if (first == u'>' || first == u'<') {
            // Empty and comment lines continue before last is reset, so a continuation still
            // attaches across them; after a header or an unplaced line it is dropped.
            if (last) {
                last->value += first == u'>' ? QLatin1Char('\n') : QLatin1Char('\r');
                last->value += line.mid(1);
            }
            continue;
        }
        last = nullptr;
        if (first == u'[') {
            current = nullptr;
            const qsizetype slash = line.indexOf(u'\\');
            // slash > 0 demands a non-empty application; e.g. "[A\B]" has size 5 and slash 2,
            // which gives app mid(1,1) "A" and name mid(3,1) "B". A malformed header clears
            // current, so its entries are skipped until the next good header.
            if (line.endsWith(u']') && slash > 0) {
                const QString app = DecodeName(line.mid(1, slash - 1));
                const QString name = DecodeName(line.mid(slash + 1, line.size() - slash - 2));
                current = &sections[SectionId(app, name)];
                // A repeated header merges into the same section; once the section has entries,
                // the spelling that brought them is kept.
                if (current->entries.empty()) {
                    current->app = app;
                    current->name = name;
                }
            }
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!current || equals < 0)
            continue;
        // Names encode '=', so the first '=' ends the key; the value after it is taken raw,
        // without decoding.
        const QString key = DecodeName(line.left(equals));
        Entry& entry = current->entries[KeyId(key)];
        // A key repeated in a section replaces the earlier line, including its spelling.
        entry = Entry{key, line.mid(equals + 1).toString()};
        last = &entry;
    }
    // A header with no entries under it names no section.
    std::erase_if(sections, [](const auto& s) { return s.second.entries.empty(); });
    return sections;
}

QByteArray SettingsStore::Serialize() const
{
    QString text;
    // Sections are written in folded-id order with a blank line between them. A value "a\r\nb"
    // under key k is written as "k=a", "<", ">b", which Parse reads back as "a\r\nb".
    for (const auto& [id, section] : sections_) {
        if (section.entries.empty())
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + EncodeName(section.app) + QLatin1Char('\\')
                + EncodeName(section.name) + QStringLiteral("]\n");
        for (const auto& [keyId, entry] : section.entries) {
            text += EncodeName(entry.key);
            text += QLatin1Char('=');
            for (QChar c : entry.value) {
                if (c == u'\n')
                    text += QStringLiteral("\n>");
                else if (c == u'\r')
                    text += QStringLiteral("\n<");
                else
                    text += c;
            }
            text += QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}

void SettingsStore::TakeInOutsideChanges()
{
    // Values the file lacks would be lost by taking the file in; the next write puts them there.
    if (!IsOpen() || unwritten_)
        return;
    // Any byte difference replaces memory with the parsed file in full. While the file is
    // unreadable, memory is kept.
    const std::optional<QByteArray> data = ReadAll(path_);
    if (!data || *data == fileBytes_)
        return;
    fileBytes_ = *data;
    sections_ = Parse(fileBytes_);
}

bool SettingsStore::Commit()
{
    if (!IsOpen())
        return true;
    // The flag is set before any early return, so a deferred or failed write leaves it set for
    // Batch::End and for later mutators.
    unwritten_ = true;
    // Inside a batch this reports success; the write happens when the outermost batch ends.
    if (held_ > 0)
        return true;
    const QFileInfo info(path_);
    // A file made read-only stays as it is, although its folder would let us replace it (and
    // although the superuser could write it).
    constexpr QFile::Permissions anyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (info.exists()) {
        // The system's own reason where it refuses (a read-only file system says so).
        const int refused = ::access(QFile::encodeName(path_).constData(), W_OK) != 0 ? errno : 0;
        // A file with no write bit for anyone is refused with EACCES even where access succeeds.
        if (refused != 0 || !(info.permissions() & anyWrite)) {
            error_ = QString::fromLocal8Bit(std::strerror(refused != 0 ? refused : EACCES));
            return false;
        }
    }
    // A folder that cannot be made fails the write below, which gives the system's reason.
    QDir().mkpath(info.absolutePath());
    const QByteArray data = Serialize();
    // On failure WriteFileWhole leaves its reason in error_, and unwritten_ stays set.
    if (!WriteFileWhole(path_, std::string_view(data.constData(), static_cast<size_t>(data.size())),
                        &error_))
        return false;
    // The bytes just written become the baseline, so this store's own write is not taken for an
    // outside change.
    fileBytes_ = data;
    unwritten_ = false;
    error_.clear();
    return true;
}

bool SettingsStore::Batch::End(QString* error)
{
    // exchange makes a second End, such as the destructor after an explicit call, a no-op. Only
    // the outermost hold with unwritten changes commits.
    if (std::exchange(ended_, true) || --store_.held_ > 0 || !store_.unwritten_)
        return true;
    if (store_.Commit())
        return true;
    if (error)
        *error = store_.error_;
    return false;
}

}  // namespace quillon::platform
