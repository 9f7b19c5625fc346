#include "platform/FtpControl.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>

#include "platform/FileIO.h"

namespace quillon::platform {

namespace {

void InitCurlOnce()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

CURL* Handle(void* p) { return static_cast<CURL*>(p); }
CURLM* Multi(void* p) { return static_cast<CURLM*>(p); }

constexpr qint64 kEventIntervalMs = 50;

// Runs the transfer of `c`, already added to `m`, to its end. curl_easy_perform would do the
// same, but it waits up to a second whenever libcurl has no socket to wait on, and in passive
// mode there is such a moment: when the server's EPSV or PASV reply comes late (as it does on a
// busy machine), libcurl reads it but opens the data connection only on its next step, and the
// wait before that step took a whole second of every such transfer. curl_multi_wait returns at
// once when there is nothing to wait on, so the next step follows directly.
CURLcode RunTransfer(CURLM* m, CURL* c)
{
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
        if (running == 0) break;
        long timeout = -1;
        curl_multi_timeout(m, &timeout);
        const int wait = timeout < 0 || timeout > kEventIntervalMs ? static_cast<int>(kEventIntervalMs)
                                                                  : static_cast<int>(timeout);
        QElapsedTimer waited;
        waited.start();
        int ready = 0;
        if (curl_multi_wait(m, nullptr, 0, wait, &ready) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
        // Back early with nothing ready: libcurl had nothing to wait on. A millisecond's pause
        // keeps a longer such state (a name lookup) from spinning.
        if (ready == 0 && waited.elapsed() + 1 < wait) poll(nullptr, 0, 1);
    }
    CURLcode result = CURLE_GOT_NOTHING;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == c) result = message->data.result;
    return result;
}

int MonthNumber(const QString& name)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString lower = name.toLower();
    for (int i = 0; i < 12; ++i)
        if (lower == QLatin1String(months[i])) return i + 1;
    return 0;
}

// The path inside a 257 reply: between the first quote and the next lone one ("" is a quote).
bool ParsePwdReply(const QString& line, QString& path)
{
    if (!line.startsWith(QLatin1String("257"))) return false;
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    if (open < 0) return false;
    QString result;
    for (qsizetype i = open + 1; i < line.size(); ++i) {
        if (line[i] != QLatin1Char('"')) {
            result += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
            result += QLatin1Char('"');
            ++i;
        } else {
            path = result;
            return true;
        }
    }
    return false;
}

// What one line of a listing is: an entry, a line of the listing that names no entry (the
// folder itself, its parent, a total), or no listing line at all.
enum class LineKind { Entry, NoEntry, Foreign };

LineKind MlsdLineKind(const QString& line, FtpEntry& entry)
{
    // The facts carry no blanks and each ends with ";"; the name is everything after the first
    // blank.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank <= 0 || line[blank - 1] != QLatin1Char(';')) return LineKind::Foreign;
    const QString name = line.mid(blank + 1);
    FtpEntry e;
    e.name = name;
    bool typed = false;
    for (const QString& fact : line.left(blank).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = fact.indexOf(QLatin1Char('='));
        if (eq <= 0) return LineKind::Foreign;
        const QString key = fact.left(eq).toLower();
        const QString value = fact.mid(eq + 1);
        if (key == QLatin1String("type")) {
            const QString type = value.toLower();
            if (type == QLatin1String("cdir") || type == QLatin1String("pdir")) return LineKind::NoEntry;
            e.isDirectory = type == QLatin1String("dir");
            typed = true;
        } else if (key == QLatin1String("size") || key == QLatin1String("sizd")) {
            e.size = value.toLongLong();
        } else if (key == QLatin1String("modify")) {
            // YYYYMMDDHHMMSS[.sss], always UTC. Read by hand: a parse through local time asks
            // the time-zone files on every line.
            bool ok = value.size() >= 14;
            int n[6] = {};
            static const int widths[6] = {4, 2, 2, 2, 2, 2};
            for (int k = 0, at = 0; ok && k < 6; at += widths[k++]) n[k] = value.mid(at, widths[k]).toInt(&ok);
            const QDateTime t(QDate(n[0], n[1], n[2]), QTime(n[3], n[4], n[5]), QTimeZone::utc());
            if (ok && t.isValid()) e.modified = t;
        }
    }
    if (!typed) return LineKind::NoEntry;
    // An empty name here is the start of one that begins with a line break.
    if (e.isDirectory) e.size = 0;
    entry = e;
    return LineKind::Entry;
}

// Splits off `count` blank-separated words; `rest` gets what follows the last word's blanks.
bool Words(const QString& line, int count, QStringList& words, QString& rest)
{
    qsizetype i = 0;
    const qsizetype n = line.size();
    words.clear();
    // Only blanks separate: a line break after them belongs to the name and must stay in it.
    const auto blank = [&](qsizetype at) {
        return line[at] == QLatin1Char(' ') || line[at] == QLatin1Char('\t');
    };
    while (static_cast<int>(words.size()) < count) {
        while (i < n && blank(i)) ++i;
        if (i >= n) return false;
        const qsizetype start = i;
        while (i < n && !blank(i)) ++i;
        words << line.mid(start, i - start);
    }
    // Exactly the separating blanks go; a name may hold blanks of its own. With nothing after
    // the blanks, the name begins with a line break.
    const qsizetype last = i;
    while (i < n && blank(i)) ++i;
    rest = line.mid(i);
    return !rest.isEmpty() || i > last;
}

LineKind UnixLineKind(const QString& line, FtpEntry& entry, const QDate& today)
{
    if (line.startsWith(QLatin1String("total "))) return LineKind::NoEntry;
    const QChar kind = line[0];
    if (QStringLiteral("-dlbcps").indexOf(kind) < 0 || line.size() < 10) return LineKind::Foreign;
    QStringList w;
    QString name;
    // Permissions, links, owner, group, size, month, day, time or year. Listings without a
    // group have one word less: recognised by the month standing one place earlier.
    if (!Words(line, 7, w, name)) return LineKind::Foreign;
    int sizeAt = 3;
    if (MonthNumber(w[4]) == 0 || MonthNumber(w[5]) != 0) {
        if (!Words(line, 8, w, name)) return LineKind::Foreign;
        sizeAt = 4;
    }
    const int month = MonthNumber(w[sizeAt + 1]);
    const int day = w[sizeAt + 2].toInt();
    const QString& timeOrYear = w[sizeAt + 3];
    if (month == 0 || day == 0) return LineKind::Foreign;
    QDateTime t;
    if (timeOrYear.contains(QLatin1Char(':'))) {
        // No year: within the last six months, so a date after today belongs to last year.
        int year = today.year();
        if (QDate(year, month, day) > today.addDays(1)) --year;
        const QTime time = QTime::fromString(timeOrYear, QStringLiteral("H:mm"));
        t = QDateTime(QDate(year, month, day), time.isValid() ? time : QTime(0, 0), QTimeZone::utc());
    } else {
        t = QDateTime(QDate(timeOrYear.toInt(), month, day), QTime(0, 0), QTimeZone::utc());
    }
    FtpEntry e;
    e.isDirectory = kind == QLatin1Char('d');
    e.size = e.isDirectory ? 0 : w[sizeAt].toLongLong();
    if (kind == QLatin1Char('l')) {
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow > 0) name.truncate(arrow);
    }
    if (name == QLatin1String(".") || name == QLatin1String("..")) return LineKind::NoEntry;
    e.name = name;
    e.modified = t.isValid() ? t : QDateTime();
    entry = e;
    return LineKind::Entry;
}

LineKind DosLineKind(const QString& line, FtpEntry& entry)
{
    // MM-DD-YY  HH:MMAM  <DIR>|size  name
    QStringList w;
    QString name;
    if (!Words(line, 3, w, name)) return LineKind::Foreign;
    const QStringList date = w[0].split(QLatin1Char('-'));
    if (date.size() != 3) return LineKind::Foreign;
    int year = date[2].toInt();
    if (date[2].size() == 2) year += year < 70 ? 2000 : 1900;
    const QDate d(year, date[0].toInt(), date[1].toInt());
    if (!d.isValid()) return LineKind::Foreign;
    QString clock = w[1].toUpper();
    QTime time = QTime::fromString(clock, QStringLiteral("hh:mmAP"));
    if (!time.isValid()) time = QTime::fromString(clock, QStringLiteral("HH:mm"));
    if (!time.isValid()) return LineKind::Foreign;
    FtpEntry e;
    if (w[2].compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0) {
        e.isDirectory = true;
    } else {
        bool ok = false;
        e.size = w[2].toLongLong(&ok);
        if (!ok) return LineKind::Foreign;
    }
    if (name == QLatin1String(".") || name == QLatin1String("..")) return LineKind::NoEntry;
    e.name = name;
    e.modified = QDateTime(d, time, QTimeZone::utc());
    entry = e;
    return LineKind::Entry;
}

LineKind ListLineKind(const QString& line, FtpEntry& entry, const QDate& today)
{
    if (line.isEmpty()) return LineKind::Foreign;
    if (line[0].isDigit()) return DosLineKind(line, entry);
    return UnixLineKind(line, entry, today);
}

}  // namespace

bool ParseMlsdLine(const QString& line, FtpEntry& entry)
{
    FtpEntry e;
    if (MlsdLineKind(line, e) != LineKind::Entry || e.name.isEmpty()) return false;
    entry = e;
    return true;
}

bool ParseListLine(const QString& line, FtpEntry& entry, const QDate& today)
{
    FtpEntry e;
    if (ListLineKind(line, e, today) != LineKind::Entry || e.name.isEmpty()) return false;
    entry = e;
    return true;
}

namespace {

// One piece of a listing between two LFs: where its text lies in the data, and the break after
// it, the LF with the CRs of the listing's line end directly before it (none at the end of data
// without a break). Read first with every CR before the LF taken for the break.
struct ListingPiece {
    qsizetype at = 0, size = 0;  // the text
    qsizetype endSize = 0;       // the break, which follows the text
    LineKind kind = LineKind::Foreign;
    FtpEntry entry;
    bool Empty() const { return size == 0; }
    bool BareLf() const { return endSize == 1; }
    qsizetype Crs() const { return endSize > 0 ? endSize - 1 : 0; }
};

LineKind KindOf(const QByteArray& data, const ListingPiece& piece, bool mlsd, const QDate& today, FtpEntry& entry)
{
    const QString text = QString::fromUtf8(data.constData() + piece.at, piece.size);
    return mlsd ? MlsdLineKind(text, entry) : ListLineKind(text, entry, today);
}

// The listing's own line end, decided once for the whole listing: CR LF, or LF alone (which
// also ends a line whose LF follows CRs). A server ends its lines one way, or both ways where it
// mixes them; a name can hold a bare LF. A bare LF is taken for a line end when one stands
// directly before an entry line, or ends the data: a mixed listing then keeps every line, and
// on a CR LF server only a name holding what reads as a whole entry line makes LF count, which
// shows that name as its pieces rather than hiding a file.
bool BareLfEndsLines(const std::vector<ListingPiece>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].BareLf() && (i + 1 == pieces.size() || pieces[i + 1].kind == LineKind::Entry)) return true;
    return false;
}

// The CRs before the LF of the listing's line end, decided once for the whole listing: the
// fewest before an LF that an entry line follows or that ends the data (1 for CR LF, 2 for a
// CR LF listing converted again, CR CR LF). A CR beyond them belongs to the name it follows (a
// name ending in CR, as the icon file of a classic Mac folder does), and a break with fewer is
// no line end. 1 when no such break holds a CR.
qsizetype LineEndCrs(const std::vector<ListingPiece>& pieces)
{
    qsizetype fewest = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const qsizetype crs = pieces[i].Crs();
        if (crs > 0 && (fewest == 0 || crs < fewest)
            && (i + 1 == pieces.size() || pieces[i + 1].kind == LineKind::Entry))
            fewest = crs;
    }
    return fewest > 0 ? fewest : 1;
}

}  // namespace

std::vector<FtpEntry> ParseListing(const QByteArray& data, bool mlsd, const QDate& today)
{
    // A line ends at a break of the listing's own line end (BareLfEndsLines) that a listing
    // line follows, or that only empty lines part from one or from the end of the data; the
    // last break of the data always ends the last line. Any other break lies inside the name
    // it follows and stays there, CR and all, so a name ending in LF on a CR LF server keeps
    // its LF, and one ending in CR keeps its CR (LineEndCrs). Empty lines at a line end are
    // part of no name; a name may begin with a break.
    std::vector<ListingPiece> pieces;
    pieces.reserve(static_cast<size_t>(data.count('\n')) + 1);
    for (qsizetype at = 0; at < data.size();) {
        qsizetype lf = data.indexOf('\n', at);
        if (lf < 0) lf = data.size();
        qsizetype cut = lf;
        if (lf < data.size())
            while (cut > at && data[cut - 1] == '\r') --cut;
        ListingPiece& piece = pieces.emplace_back();
        piece.at = at;
        piece.size = cut - at;
        piece.endSize = lf < data.size() ? lf + 1 - cut : 0;
        if (!piece.Empty()) piece.kind = KindOf(data, piece, mlsd, today, piece.entry);
        at = lf + 1;
    }
    const bool bareLf = BareLfEndsLines(pieces);
    // The CRs the line end does not take go back to the text before them, which is read again
    // (only such pieces: a name ending in CR, or a break in a name).
    const qsizetype lineCrs = LineEndCrs(pieces);
    for (ListingPiece& piece : pieces) {
        const qsizetype crs = piece.Crs();
        const qsizetype kept = crs >= lineCrs ? crs - lineCrs : crs;
        if (kept == 0) continue;
        piece.size += kept;
        piece.endSize -= kept;
        piece.entry = FtpEntry();
        piece.kind = KindOf(data, piece, mlsd, today, piece.entry);
    }
    // endsLine[i]: the break after piece i ends a line. Worked from the back, since a break
    // followed by an empty line ends a line when the empty line's own break does.
    std::vector<char> endsLine(pieces.size(), 0);
    for (size_t i = pieces.size(); i-- > 0;) {
        if (pieces[i].endSize == 0) continue;
        if (i + 1 == pieces.size()) {
            endsLine[i] = 1;
            continue;
        }
        if (!bareLf && pieces[i].BareLf()) continue;
        const ListingPiece& next = pieces[i + 1];
        endsLine[i] = next.Empty() ? (next.endSize == 0 || endsLine[i + 1]) : next.kind != LineKind::Foreign;
    }
    std::vector<FtpEntry> entries;
    bool inEntry = false;  // the line under way is an entry, whose name the next pieces continue
    for (size_t i = 0; i < pieces.size(); ++i) {
        ListingPiece& piece = pieces[i];
        if (i == 0 || endsLine[i - 1]) {
            inEntry = piece.kind == LineKind::Entry;
            if (inEntry) entries.push_back(std::move(piece.entry));
        } else if (inEntry) {
            // The break before this piece, and the piece.
            const ListingPiece& before = pieces[i - 1];
            const qsizetype from = before.at + before.size;
            entries.back().name += QString::fromUtf8(data.constData() + from, piece.at + piece.size - from);
        }
    }
    std::erase_if(entries, [](const FtpEntry& e) { return e.name.isEmpty(); });
    // A folder holds each name once. A name listed again is a file of that name and a piece of
    // a name that held the line end, or two such pieces: it is listed once, by its first line
    // (which line is the file's own cannot be told). Files and folders are told apart: a piece
    // listing a folder by a file's name does not take that file out of the file list.
    QSet<QString> seen[2];
    std::vector<FtpEntry> once;
    once.reserve(entries.size());
    for (FtpEntry& e : entries) {
        QSet<QString>& kind = seen[e.isDirectory ? 1 : 0];
        if (kind.contains(e.name)) continue;
        kind.insert(e.name);
        once.push_back(std::move(e));
    }
    return once;
}

namespace {
// The listing as the server sent it, when what the debug function saw is what libcurl turned
// into `delivered`; otherwise what was delivered, in which every line break reads as LF.
QByteArray ListingAsSent(const QByteArray& delivered, const QByteArray& raw)
{
    QByteArray converted = raw;
    converted.replace("\r\n", "\n").replace('\r', '\n');
    return converted == delivered ? raw : delivered;
}
}  // namespace

// One libcurl call: what to send, where the data goes, and what came back.
struct FtpControl::Request {
    QByteArray url;
    QList<QByteArray> quote;      // commands sent before the transfer
    QByteArray customRequest;     // "MLSD" instead of LIST
    bool body = false;            // a transfer (listing or Get) or an upload
    bool freshConnection = false;
    QByteArray* memory = nullptr;  // listing data, line ends turned into LF by libcurl
    QByteArray* raw = nullptr;     // listing data as the server sent it
    std::function<bool(const char* data, size_t size)> sink;  // Get data: whole or false
    QIODevice* source = nullptr;   // Put data
    qint64 sourceSize = 0;
    bool progress = false;         // emit Progress
    bool ascii = false;
    bool typed = false;  // a Get or Put: the transfer type is sent to the server as such

    QStringList replies;  // every reply line of the server
    // A Get's or Put's own reply the server sent after aborting the transfer, read from the
    // control connection as libcurl closed it without reading on; `serverKept`: the server had
    // not closed that connection (libcurl may have read the reply and not passed it on).
    QString lateReply;
    bool serverKept = false;
    bool lateWaitStopped = false;  // Cancel() ended that wait
    curl_socket_t lateSocket = CURL_SOCKET_BAD;  // the control socket kept for that reply
    curl_off_t sent = 0;  // bytes of a Put handed to the connection, read before it may go
    // A listing, Get or Put: data moves on a connection of its own, which the server may abort.
    bool DataTransfer() const { return body || source; }
    bool localFailed = false;
    CURLcode code = CURLE_OK;
    QElapsedTimer clock;
    qint64 lastEvent = -kEventIntervalMs;
};

struct FtpCurlCallbacks {
    struct Context {
        FtpControl* control;
        FtpControl::Request* request;
    };

    static size_t Header(char* data, size_t size, size_t count, void* user)
    {
        auto* rq = static_cast<Context*>(user)->request;
        QByteArray line(data, static_cast<qsizetype>(size * count));
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        rq->replies << QString::fromUtf8(line);
        return size * count;
    }

    static size_t Write(char* data, size_t size, size_t count, void* user)
    {
        auto* rq = static_cast<Context*>(user)->request;
        const qint64 n = static_cast<qint64>(size * count);
        if (rq->memory) {
            rq->memory->append(data, n);
            return size * count;
        }
        if (rq->sink && rq->sink(data, static_cast<size_t>(n))) return size * count;
        rq->localFailed = true;
        return 0;
    }

    // libcurl hands incoming data to the debug function before it turns the line ends of an
    // ASCII transfer (and a listing is always one) into LF.
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user)
    {
        auto* rq = static_cast<Context*>(user)->request;
        if (type == CURLINFO_DATA_IN && rq->raw)
            rq->raw->append(data, static_cast<qsizetype>(size));
        return 0;
    }

    // libcurl gives up a connection on which a transfer failed without reading the reply that
    // tells why (a server whose disk is full closes the data connection of a Put, then answers
    // "426 ... transfer aborted" and keeps the control connection). The control socket of a
    // failed transfer is kept open instead, for Perform to read that reply off it once libcurl
    // is done. Not under TLS (the bytes are not the text), nor after a cancel or a local
    // failure, whose reason is already known.
    static int CloseSocket(void* user, curl_socket_t s)
    {
        auto* c = static_cast<FtpControl*>(user);
        FtpControl::Request* rq = c->current_;
        if (rq && rq->DataTransfer() && !rq->localFailed && !c->secure_ && !c->cancelRequested_
            && rq->lateSocket == CURL_SOCKET_BAD && IsPeerPort(s, c->port_)) {
            rq->lateSocket = s;
            return 0;
        }
        return ::close(s);
    }

    // The control connection goes to the server's port; data connections do not.
    static bool IsPeerPort(curl_socket_t s, int port)
    {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return false;
        if (peer.ss_family == AF_INET)
            return ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port) == port;
        if (peer.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port) == port;
        return false;
    }

    static size_t Read(char* buffer, size_t size, size_t count, void* user)
    {
        auto* rq = static_cast<Context*>(user)->request;
        const qint64 n = rq->source->read(buffer, static_cast<qint64>(size * count));
        if (n < 0) {
            rq->localFailed = true;
            return CURL_READFUNC_ABORT;
        }
        return static_cast<size_t>(n);
    }

    static int XferInfo(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow)
    {
        auto* ctx = static_cast<Context*>(user);
        FtpControl* c = ctx->control;
        FtpControl::Request* rq = ctx->request;
        const qint64 now = rq->clock.elapsed();
        if (now - rq->lastEvent >= kEventIntervalMs) {
            rq->lastEvent = now;
            if (rq->progress) {
                const qint64 done = rq->source ? ulnow : dlnow;
                const qint64 total = rq->source ? ultotal : dltotal;
                const qint64 rate = now > 0 ? done * 1000 / now : 0;
                c->transferRate_ = rate;
                const int percent =
                    total > 0 ? static_cast<int>(qMin<qint64>(100, done * 100 / total)) : 0;
                // Emitted on the control's own thread, where every listener expects it.
                QMetaObject::invokeMethod(
                    c, [c, done, total, rate, percent] { emit c->Progress(done, total, rate, percent); },
                    Qt::QueuedConnection);
            }
        }
        return c->cancelRequested_ ? 1 : 0;
    }
};

FtpControl::FtpControl(QObject* parent) : QObject(parent) { InitCurlOnce(); }

FtpControl::~FtpControl() { ResetHandle(); }

void FtpControl::ResetHandle()
{
    if (curl_ && multi_) curl_multi_remove_handle(Multi(multi_), Handle(curl_));
    if (curl_) curl_easy_cleanup(Handle(curl_));
    curl_ = nullptr;
    // The multi handle keeps the connection: its cleanup closes it (with QUIT when it is alive).
    if (multi_) curl_multi_cleanup(Multi(multi_));
    multi_ = nullptr;
    socketMayBeGone_ = false;
}

int FtpControl::Fail(int code, const QString& text)
{
    lastErrorText_ = text;
    return code;
}

int FtpControl::RefuseName()
{
    return Fail(ftp_result::InvalidName,
                QStringLiteral("The name holds a line break, which cannot be sent in an FTP command."));
}

int FtpControl::Lost(const QString& text)
{
    // Forget the dead connection, so the next Connect logs in afresh.
    connected_ = false;
    CloseListing();
    ResetHandle();
    return Fail(ftp_result::ConnectionLost, text);
}

QString FtpControl::AbsolutePath(const QString& path) const
{
    if (path.startsWith(QLatin1Char('/'))) return path;
    if (currentDirectory_.endsWith(QLatin1Char('/'))) return currentDirectory_ + path;
    return currentDirectory_ + QLatin1Char('/') + path;
}

QByteArray FtpControl::Url(const QString& absolutePath, bool directory) const
{
    QString host = host_.trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // "%2F" makes the path absolute rather than relative to the login directory.
    QByteArray url = "ftp://" + host.toUtf8() + ':' + QByteArray::number(port_) + "/%2F";
    const QStringList parts = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) url += '/';
        url += QUrl::toPercentEncoding(parts[i]);
    }
    if (directory && !parts.isEmpty()) url += '/';
    return url;
}

void FtpControl::ApplyConnectionOptions()
{
    CURL* c = Handle(curl_);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERNAME, user_.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password_.toUtf8().constData());
    const long timeout = timeoutSeconds_ > 0 ? timeoutSeconds_ : DefaultTimeoutSeconds;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_FTPPORT, passive_ ? nullptr : "-");
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    // Absolute paths on every command: no CWD walk, and nothing depends on the server's own
    // working directory, which a silent reconnection resets.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(secure_ ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &FtpCurlCallbacks::CloseSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, this);
}

QString FtpControl::AwaitLateReply(int socket, int ms, bool& kept, bool& stopped)
{
    // Waited for in an event loop of its own, as the window's events run during a transfer:
    // the window stays drawn and its close box ends the wait.
    QElapsedTimer clock;
    clock.start();
    QByteArray text;
    QString reply;
    kept = true;
    QEventLoop loop;
    QSocketNotifier readable(socket, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        char buffer[1024];
        const ssize_t n = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            kept = false;
            loop.quit();
            return;
        }
        text.append(buffer, n);
        // A reply ends with a line "ddd text": three digits and a blank.
        static const QRegularExpression replyEnd(QStringLiteral("^\\d\\d\\d "));
        const QList<QByteArray> lines = text.split('\n');
        const QString last = lines.size() < 2 ? QString() : QString::fromUtf8(lines[lines.size() - 2].trimmed());
        if (replyEnd.match(last).hasMatch()) {
            reply = last;
            loop.quit();
        } else if (text.size() >= 8192) {
            loop.quit();
        }
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (cancelRequested_ || clock.elapsed() >= ms) loop.quit();
    });
    tick.start(static_cast<int>(kEventIntervalMs));
    loop.exec();
    stopped = reply.isEmpty() && cancelRequested_;
    return reply;
}

int FtpControl::Perform(Request& rq)
{
    if (!curl_) curl_ = curl_easy_init();
    if (!multi_) multi_ = curl_multi_init();
    CURL* c = Handle(curl_);
    CURLM* m = Multi(multi_);
    // The last call's handle stays in the multi handle until now, so that its connection can
    // be asked for (CheckAlive). Reset keeps the cached connection; only the options go.
    curl_multi_remove_handle(m, c);
    curl_easy_reset(c);
    ApplyConnectionOptions();
    FtpCurlCallbacks::Context ctx{this, &rq};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, rq.url.constData());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &FtpCurlCallbacks::Header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ctx);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &FtpCurlCallbacks::Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ctx);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &FtpCurlCallbacks::XferInfo);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ctx);
    if (rq.raw) {
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &FtpCurlCallbacks::Debug);
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, &ctx);
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    }
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, rq.freshConnection ? 1L : 0L);
    // Large reads: fewer callbacks and writes on big files, as the curl program does.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);
    // ASCII transfers are asked of the server with TYPE A, but libcurl's own ASCII mode would
    // also turn every CR of the data into LF on this system, the HL7 segment end among them:
    // the bytes come in as the server sends them.
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, rq.ascii && !rq.typed ? 1L : 0L);
    curl_slist* prequote = nullptr;
    if (rq.typed) {
        prequote = curl_slist_append(nullptr, rq.ascii ? "TYPE A" : "TYPE I");
        curl_easy_setopt(c, CURLOPT_PREQUOTE, prequote);
        // Servers refuse SIZE in ASCII mode, and libcurl would take that for a missing file;
        // the size then comes from the reply that opens the transfer.
        if (rq.ascii) curl_easy_setopt(c, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    }
    curl_slist* quote = nullptr;
    for (const QByteArray& command : rq.quote) quote = curl_slist_append(quote, command.constData());
    if (quote) curl_easy_setopt(c, CURLOPT_QUOTE, quote);
    if (!rq.customRequest.isEmpty())
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, rq.customRequest.constData());
    if (rq.source) {
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &FtpCurlCallbacks::Read);
        curl_easy_setopt(c, CURLOPT_READDATA, &ctx);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(rq.sourceSize));
    } else if (!rq.body) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    }

    busy_ = true;
    cancelRequested_ = false;
    rq.clock.start();
    current_ = &rq;
    rq.code = CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(m, c) == CURLM_OK) {
        // libcurl runs the call on a thread of its own, since some of its waits block (for the
        // reply after a Put's data, up to the time-out, in steps of a second): the window's
        // events run meanwhile in an event loop here. The callbacks run on that thread; the
        // window touches nothing of the call until it has ended.
        QEventLoop loop;
        std::thread worker([&] {
            rq.code = RunTransfer(m, c);
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    }
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &rq.sent);
    current_ = nullptr;
    if (rq.lateSocket != CURL_SOCKET_BAD) {
        const int waitMs = timeoutSeconds_ > 0 ? qMin(timeoutSeconds_ * 1000, 3000) : 3000;
        // After a time-out the server has had its time.
        if (rq.code != CURLE_OK && rq.code != CURLE_OPERATION_TIMEDOUT)
            rq.lateReply = AwaitLateReply(rq.lateSocket, waitMs, rq.serverKept, rq.lateWaitStopped);
        ::close(rq.lateSocket);
    }
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);  // the buffer ends with this call
    busy_ = false;
    curl_slist_free_all(quote);
    curl_slist_free_all(prequote);

    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    if (rq.code != CURLE_OK && !rq.lateReply.isEmpty()) {
        reply = rq.lateReply.left(3).toLong();
        rq.replies << rq.lateReply;
    }
    lastReplyCode_ = static_cast<int>(reply);
    // The server opened the transfer (its 1xx reply) before anything failed.
    static const QRegularExpression preliminary(QStringLiteral("^1\\d\\d "));
    transferBegun_ = std::any_of(rq.replies.cbegin(), rq.replies.cend(),
                                 [](const QString& line) { return preliminary.match(line).hasMatch(); });
    if (rq.code == CURLE_OK) {
        socketMayBeGone_ = false;
        lastErrorText_.clear();
        return ftp_result::Ok;
    }
    // libcurl closes its connection after several failures (a refused quote command among
    // them); the next call then reconnects, which must not be taken for a lost connection.
    socketMayBeGone_ = true;
    QString text = QString::fromUtf8(errorBuffer);
    if (text.isEmpty()) text = QString::fromUtf8(curl_easy_strerror(rq.code));
    if (reply >= 400 && !rq.replies.isEmpty()) text = rq.replies.last();
    lastErrorText_ = text;
    const QString stoppedText = QStringLiteral("Stopped on request before it was complete.");
    // The call had failed, but the close box ended the wait for the server's word on why: a
    // stop on request as well, told the same way.
    if (rq.lateWaitStopped) {
        lastErrorText_ = stoppedText;
        return ftp_result::Cancelled;
    }

    switch (rq.code) {
    case CURLE_ABORTED_BY_CALLBACK:
        // Stopped by the user (the window closed during the call): said in those words, not
        // in the library's.
        if (cancelRequested_) lastErrorText_ = stoppedText;
        return ftp_result::Cancelled;
    case CURLE_LOGIN_DENIED:
        return reply == 530 ? ftp_result::LoginRefused : ftp_result::LoginRefusedOther;
    case CURLE_COULDNT_RESOLVE_HOST:
        return ftp_result::NameNotResolved;
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
        return rq.localFailed ? ftp_result::LocalFileError : ftp_result::ExtendedError;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_PEER_FAILED_VERIFICATION:
        // A transfer the server ended with its reply (426 transfer aborted, 451, 452, 552), or
        // ended while keeping the connection: the server is there and (mostly) said why; libcurl
        // opens a new connection for the next call.
        if (rq.DataTransfer() && connected_
            && ((reply >= 400 && reply != 421)
                || (rq.serverKept && reply < 400 && rq.code != CURLE_OPERATION_TIMEDOUT)))
            return ftp_result::ExtendedError;
        // A Put whose data the server took but whose reply did not come in time: the server
        // was there; what it kept is the caller's to tell.
        if (rq.source && connected_ && transferBegun_ && rq.code == CURLE_OPERATION_TIMEDOUT)
            return ftp_result::TimedOut;
        // On an established connection these mean it is gone (or useless): report it lost.
        if (connected_ && rq.code != CURLE_USE_SSL_FAILED) return Lost(text);
        return rq.code == CURLE_OPERATION_TIMEDOUT ? ftp_result::TimedOut : ftp_result::CannotConnect;
    default:
        if (reply == 421) return Lost(text);  // the server is closing the connection
        return ftp_result::ExtendedError;
    }
}

int FtpControl::CheckAlive()
{
    if (!connected_) return Fail(ftp_result::NotConnected, QStringLiteral("Not connected."));
    curl_socket_t s = CURL_SOCKET_BAD;
    if (curl_) curl_easy_getinfo(Handle(curl_), CURLINFO_ACTIVESOCKET, &s);
    const QString gone = QStringLiteral("The server closed the connection.");
    if (s == CURL_SOCKET_BAD) {
        // Closed by libcurl after a failure (it reconnects by itself), or lost.
        return socketMayBeGone_ ? ftp_result::Ok : Lost(gone);
    }
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return ftp_result::Ok;  // nothing pending: alive
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return Lost(gone);
    char byte = 0;
    const ssize_t n = recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return Lost(gone);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? ftp_result::Ok : Lost(gone);
    // Unasked-for text on an idle plain connection is the server's farewell (421). Under TLS
    // it may be a session ticket, so only the end of the stream counts there.
    return secure_ ? ftp_result::Ok : Lost(gone);
}

int FtpControl::Begin()
{
    if (busy_) return Fail(ftp_result::Busy, QStringLiteral("Another FTP command is under way."));
    return CheckAlive();
}

int FtpControl::Connect()
{
    if (busy_) return Fail(ftp_result::Busy, QStringLiteral("Another FTP command is under way."));
    if (connected_) return CheckAlive();
    CloseListing();
    ResetHandle();
    listingByList_ = false;
    if (host_.trimmed().isEmpty())
        return Fail(ftp_result::NameNotResolved, QStringLiteral("No host name given."));
    Request rq;
    rq.url = Url(QStringLiteral("/"), true);
    rq.freshConnection = true;
    rq.quote << "PWD";
    const int r = Perform(rq);
    if (r != ftp_result::Ok) {
        ResetHandle();
        return r;
    }
    QString start = QStringLiteral("/");
    for (const QString& line : rq.replies) ParsePwdReply(line, start);
    currentDirectory_ = start;
    connected_ = true;
    socketMayBeGone_ = false;
    return ftp_result::Ok;
}

int FtpControl::Disconnect()
{
    if (busy_) return Fail(ftp_result::Busy, QStringLiteral("Another FTP command is under way."));
    CloseListing();
    ResetHandle();  // sends QUIT on a live connection
    connected_ = false;
    currentDirectory_.clear();
    return ftp_result::Ok;
}

int FtpControl::ChangeDirectory(const QString& path)
{
    if (HoldsLineBreak(path)) return RefuseName();
    if (int r = Begin(); r != ftp_result::Ok) return r;
    const QString target = path.trimmed();
    if (target.isEmpty()) return ftp_result::Ok;
    Request rq;
    rq.url = Url(QStringLiteral("/"), true);
    rq.quote << "CWD " + AbsolutePath(target).toUtf8() << "PWD";
    const int r = Perform(rq);
    if (r == ftp_result::ExtendedError && lastReplyCode_ >= 500) return ftp_result::AccessDenied;
    if (r != ftp_result::Ok) return r;
    for (const QString& line : rq.replies) ParsePwdReply(line, currentDirectory_);
    return ftp_result::Ok;
}

int FtpControl::OpenListing(const QString& path)
{
    CloseListing();
    if (HoldsLineBreak(path)) return RefuseName();
    if (int r = Begin(); r != ftp_result::Ok) return r;
    const QString dir = path.trimmed().isEmpty() ? currentDirectory_ : AbsolutePath(path.trimmed());
    QByteArray data, raw;
    int r = ftp_result::ExtendedError;
    if (!listingByList_) {
        Request rq;
        rq.url = Url(dir, true);
        rq.customRequest = "MLSD";
        rq.body = true;
        rq.memory = &data;
        rq.raw = &raw;
        r = Perform(rq);
        // 500-504: the server does not know MLSD; anything else is the answer.
        if (r == ftp_result::ExtendedError && lastReplyCode_ >= 500 && lastReplyCode_ <= 504)
            listingByList_ = true;
        else if (r != ftp_result::Ok)
            return r;
    }
    if (listingByList_) {
        data.clear();
        raw.clear();
        Request rq;
        rq.url = Url(dir, true);
        rq.body = true;
        rq.memory = &data;
        rq.raw = &raw;
        r = Perform(rq);
        if (r != ftp_result::Ok) return r;
    }
    listing_ = ParseListing(ListingAsSent(data, raw), !listingByList_);
    return ftp_result::Ok;
}

int FtpControl::ReadNextEntry(FtpEntry& entry)
{
    if (listingNext_ >= listing_.size()) return ftp_result::NoMoreEntries;
    entry = listing_[listingNext_++];
    return ftp_result::Ok;
}

void FtpControl::CloseListing()
{
    listing_.clear();
    listingNext_ = 0;
}

int FtpControl::Get(const QString& localPath, const QString& remotePath)
{
    bytesTransferred_ = 0;
    transferRate_ = 0;
    if (HoldsLineBreak(remotePath)) return RefuseName();
    if (int r = Begin(); r != ftp_result::Ok) return r;
    Request rq;
    rq.url = Url(AbsolutePath(remotePath), false);
    rq.body = true;
    rq.progress = true;
    rq.ascii = transferType_ == ftp_type::Ascii;
    rq.typed = true;

    // Replacing downloads into a file beside the target, which takes the target's place only
    // once complete: a failed Get leaves the old file untouched. Appending takes back what it
    // added on failure. A download is not flushed to disk: that would double a large Get's time.
    WholeFile replace(localPath, WholeFile::Options::NotSynced());
    FileAppender append;
    if (localAppend_ ? !append.Open(localPath) : !replace.Open())
        return Fail(ftp_result::LocalFileError,
                    localAppend_ ? append.ErrorString() : replace.ErrorString());
    if (localAppend_)
        rq.sink = [&append](const char* data, size_t size) {
            return append.Append(std::string_view(data, size));
        };
    else
        rq.sink = [&replace](const char* data, size_t size) { return replace.Write(data, size); };
    int r = Perform(rq);
    curl_off_t bytes = 0;
    curl_easy_getinfo(Handle(curl_), CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    if (r == ftp_result::Ok && !(localAppend_ ? append.Close() : replace.Commit()))
        r = ftp_result::LocalFileError;
    if (r == ftp_result::LocalFileError) {
        // The system's reason, not the transfer library's "failure writing".
        const QString why = localAppend_ ? append.ErrorString() : replace.ErrorString();
        if (!why.isEmpty()) Fail(r, why);
    }
    if (r != ftp_result::Ok) {
        if (localAppend_) append.TakeBack();
        return r;  // the new file goes with `replace`
    }
    bytesTransferred_ = bytes;
    const qint64 ms = rq.clock.elapsed();
    transferRate_ = ms > 0 ? bytes * 1000 / ms : bytes;
    emit Progress(bytes, bytes, transferRate_, 100);
    return ftp_result::Ok;
}

int FtpControl::Put(const QString& localPath, const QString& remotePath)
{
    bytesTransferred_ = 0;
    transferRate_ = 0;
    if (HoldsLineBreak(remotePath)) return RefuseName();
    if (int r = Begin(); r != ftp_result::Ok) return r;
    QFile source(localPath);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(ftp_result::LocalFileError, source.errorString());
    Request rq;
    rq.url = Url(AbsolutePath(remotePath), false);
    rq.source = &source;
    rq.sourceSize = source.size();
    rq.progress = true;
    rq.ascii = transferType_ == ftp_type::Ascii;
    rq.typed = true;
    const int r = Perform(rq);
    const curl_off_t bytes = rq.sent;
    bytesTransferred_ = bytes;
    if (r != ftp_result::Ok) return r;
    const qint64 ms = rq.clock.elapsed();
    transferRate_ = ms > 0 ? bytes * 1000 / ms : bytes;
    emit Progress(bytes, bytes, transferRate_, 100);
    return ftp_result::Ok;
}

int FtpControl::Delete(const QString& name)
{
    if (HoldsLineBreak(name)) return RefuseName();
    if (int r = Begin(); r != ftp_result::Ok) return r;
    Request rq;
    rq.url = Url(QStringLiteral("/"), true);
    rq.quote << "DELE " + AbsolutePath(name).toUtf8();
    return Perform(rq);
}

int FtpControl::Rename(const QString& oldName, const QString& newName)
{
    if (HoldsLineBreak(oldName) || HoldsLineBreak(newName)) return RefuseName();
    if (int r = Begin(); r != ftp_result::Ok) return r;
    Request rq;
    rq.url = Url(QStringLiteral("/"), true);
    rq.quote << "RNFR " + AbsolutePath(oldName).toUtf8() << "RNTO " + AbsolutePath(newName).toUtf8();
    return Perform(rq);
}

}  // namespace quillon::platform
