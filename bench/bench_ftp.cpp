// The FTP control against the curl program, both talking to the same local pyftpdlib server in
// the same run: listing a folder of 10,000 files (login included on both sides) and downloading
// a 100 MB file; then the main window's FTP Get of a gzip file of 180,000 records, from the
// command until the first page shows, against curl's download plus gzip's decompression of the
// same file. Best of three runs each; every run is printed too, so that a stall in one shows.
// Then the FTP window's event loop while it gets a file, opened from the main window as the user
// does: the longest gap between two turns of it (the firings of a 2 ms timer) through a whole
// Get of 13 MB, a Get the server stops after 3 MB without a reply (the window waits up to 3 s for
// a late one), and a Get ended by the close box at 0.5 s (and the time from the close box until
// the window has closed), beside the same timer over the window idle for a second. Goal: no gap
// of 100 ms. `bench_ftp gaps` runs only this part, three runs of each.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "BenchSupport.h"
#include "FtpTestServer.h"
#include "ftp/frmFTP.h"
#include "platform/FtpControl.h"

using namespace quillon;
using namespace quillon::platform;

namespace {

constexpr int kFiles = 10000;
constexpr qint64 kBigBytes = 100LL * 1024 * 1024;
constexpr int kRecords = 180000;
constexpr size_t kRecordBytes = 555;

double Seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

// The first figure of /proc/loadavg, or -1.
double LoadAverage()
{
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

// Runs curl with these arguments; the seconds it took, or a huge figure when it failed.
double RunCurl(const QStringList& args)
{
    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0) return 1e9;
    return Seconds(t);
}

void Print(const char* what, double ours, double reference)
{
    std::printf("%-34s FtpControl %8.3f s   curl %8.3f s   ratio %.2f\n", what, ours, reference,
                ours / reference);
}

// Runs a program to its end with stdout going to `output`; the seconds, or 1e9 when it failed.
double RunTo(const QString& program, const QStringList& args, const QString& output)
{
    QProcess p;
    p.setStandardOutputFile(output);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return 1e9;
    return Seconds(t);
}

// kRecords records of kRecordBytes each (segments ended by CR, the record by CR LF). Names,
// numbers and the note vary from record to record so that gzip does not make them next to
// nothing, as real messages do not compress to nothing.
bool WriteRecords(const QString& path)
{
    static const char* const kWords[] = {"stable", "patient", "reports", "mild", "pain", "after",
                                         "surgery", "no", "fever", "follow", "up", "in", "two",
                                         "weeks", "ward", "transfer", "discharge", "review",
                                         "labs", "normal", "elevated", "repeat", "tomorrow"};
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    unsigned long long seed = 88172645463325252ULL;
    const auto next = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    std::string r, chunk;
    char buf[256];
    for (int i = 1; i <= kRecords; ++i) {
        r.clear();
        std::snprintf(buf, sizeof buf, "MSH|^~\\&|ADT%llu|FAC%llu|LAB|HOSP|2026%04llu%06llu||ADT^A%02llu|C%09d|P|2.4\r",
                      next() % 90, next() % 30, next() % 1231, next() % 235959, next() % 40, i);
        r += buf;
        std::snprintf(buf, sizeof buf, "EVN|A01|2026%04llu%06llu\r", next() % 1231, next() % 235959);
        r += buf;
        std::snprintf(buf, sizeof buf, "PID|1||%010llu^^^HOSP^MR||NAME%llu^GIVEN%llu^%c||19%02llu%02llu%02llu|%c|||%llu ELM ST^^TOWN%llu^ST^%05llu\r",
                      next() % 10000000000ULL, next() % 100000, next() % 5000, static_cast<char>('A' + next() % 26),
                      next() % 100, next() % 12 + 1, next() % 28 + 1, "MF"[next() % 2], next() % 9999,
                      next() % 500, next() % 100000);
        r += buf;
        std::snprintf(buf, sizeof buf, "PV1|1|%c|W%llu^%llu^%c||||%llu^DOC%llu^ANN|||MED\r", "IOE"[next() % 3],
                      next() % 20, next() % 400, static_cast<char>('A' + next() % 4), next() % 100000, next() % 3000);
        r += buf;
        for (int k = 1; k <= 3; ++k) {
            std::snprintf(buf, sizeof buf, "OBX|%d|NM|C%llu^Test %llu^L||%llu.%llu|mg/dL|%llu-%llu|N|||F\r", k,
                          next() % 9000, next() % 9000, next() % 300, next() % 10, next() % 50, 50 + next() % 250);
            r += buf;
        }
        chunk = "NTE|1||";
        while (r.size() + chunk.size() < kRecordBytes - 3) {
            chunk += kWords[next() % (sizeof kWords / sizeof *kWords)];
            chunk += ' ';
        }
        chunk.resize(kRecordBytes - 3 - r.size(), '.');
        r += chunk;
        r += "\r\r\n";
        if (f.write(r.data(), static_cast<qint64>(r.size())) != static_cast<qint64>(r.size())) return false;
    }
    return f.flush();
}

struct Get {
    double seconds = 1e9;
    bool right = false;
};

// The main window's FTP Get: the FTP window is filled, connects, selects `name` and chooses View
// as HL7 as soon as it shows modally. Timed from the command until it returns.
Get FtpGetIntoWindow(int port, const QString& name)
{
    bench::BenchWindow b;
    frmMain& m = *b.window;
    m.show();
    QCoreApplication::processEvents();
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<frmFTP*>(QApplication::activeModalWidget());
        if (!w) return;
        w->cboHostNames->setEditText(QStringLiteral("127.0.0.1:%1").arg(port));
        w->txtUserName->setText(QStringLiteral("user"));
        w->txtPassword->setText(QStringLiteral("secret"));
        w->cmdConnect_Click();
        w->cboFilesOfType->setEditText(QStringLiteral(".*"));
        w->cboFilesOfType_Click();
        const auto found = w->lvFileList->findItems(name, Qt::MatchExactly, 0);
        if (found.size() != 1) {
            w->close();
            return;
        }
        w->lvFileList->setCurrentItem(found[0]);
        driven = true;
        w->cmdOpen_Click();
        // A window still up after View as HL7 would block the run: leave it.
        if (QApplication::activeModalWidget() == w) w->close();
    });
    Get g;
    QElapsedTimer t;
    t.start();
    m.mnuFTPReceive_Click();
    g.seconds = Seconds(t);
    g.right = driven && m.st.records.RecordCount == kRecords && m.lstRecords->count() == 400 &&
              m.lstRecords->item(0)->text().startsWith(QStringLiteral("MSH|^~\\&|ADT")) &&
              m.windowTitle().startsWith(QStringLiteral("Quillon - FTP Get - ")) &&
              m.windowTitle().endsWith(name);
    if (!g.right)
        std::printf("FTP Get: %d records, %d rows shown, caption \"%s\"\n", m.st.records.RecordCount,
                    m.lstRecords->count(), qPrintable(m.windowTitle()));
    return g;
}

// How the FTP window's Get ends in a gap run.
enum class GetEnd { Whole, ServerStops, CloseBox };

struct Gap {
    double longestMs = 1e9;
    double closingMs = -1;  // from the close box until the window had closed
    bool right = false;
};

// The main window's FTP Get with `remote` selected, a file name given for it; the 2 ms meter
// runs from the Get's click until it returns. The close box, when asked, at 0.5 s.
Gap GetWithGapMeter(const test::FtpTestServer& server, GetEnd end, qint64 remoteBytes)
{
    bench::BenchWindow b;
    frmMain& m = *b.window;
    m.show();
    QCoreApplication::processEvents();
    const QString target = b.dir.filePath(QStringLiteral("got.dat"));
    Gap g;
    bool driven = false, unloaded = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<frmFTP*>(QApplication::activeModalWidget());
        if (!w) return;
        w->cboHostNames->setEditText(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        w->txtUserName->setText(QStringLiteral("user"));
        w->txtPassword->setText(QStringLiteral("secret"));
        w->cmdConnect_Click();
        w->mnuOptionsChoose(w->mnuOptionsDownloadUsingBinaryMode);
        const auto found = w->lvFileList->findItems(QStringLiteral("remote.dat"), Qt::MatchExactly, 0);
        if (found.size() != 1) {
            w->close();
            return;
        }
        w->lvFileList->setCurrentItem(found[0]);
        found[0]->setSelected(true);
        b.responder.QueueFiles({target});
        QElapsedTimer closed;
        if (end == GetEnd::CloseBox)
            QTimer::singleShot(500, w, [&closed, w] {
                closed.start();
                w->windowHandle()->close();
            });
        bench::GapMeter meter;
        driven = true;
        meter.Start();
        w->cmdGet_Click();
        g.longestMs = meter.Stop() * 1e3;
        if (end == GetEnd::CloseBox) {
            QElapsedTimer waited;
            waited.start();
            while (!w->Unloaded() && waited.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            unloaded = w->Unloaded();
            g.closingMs = closed.isValid() ? static_cast<double>(closed.nsecsElapsed()) / 1e6 : -1;
            if (unloaded) return;
        }
        if (QApplication::activeModalWidget() == w) w->close();
    });
    m.mnuFTPReceive_Click();
    QStringList titles;
    for (const auto& shown : b.responder.shown()) titles << shown.title;
    switch (end) {
    case GetEnd::Whole:
        g.right = driven && titles == QStringList{QStringLiteral("FTP Get Complete")}
                  && QFile(target).size() == remoteBytes;
        break;
    case GetEnd::ServerStops:
        g.right = driven && titles == QStringList{QStringLiteral("FTP Get Failed")}
                  && b.responder.shown().back().text.contains(QStringLiteral("remote.dat"));
        break;
    case GetEnd::CloseBox:
        g.right = driven && unloaded && titles.isEmpty() && m.FtpCancelled && g.closingMs >= 0;
        break;
    }
    if (!g.right)
        std::printf("  boxes shown: \"%s\"; %lld bytes got\n", qPrintable(titles.join(QStringLiteral("\", \""))),
                    static_cast<long long>(QFile(target).size()));
    return g;
}

// The FTP window's event loop while it gets a file; see the file's head. True when every result
// was right.
bool FtpWindowGaps(int runs)
{
    constexpr double kGoalMs = 100;
    const qint64 remoteBytes = 13LL << 20;
    const struct {
        const char* name;
        GetEnd end;
        qint64 readLimit;   // the server stops sending after these bytes, without a reply
        qint64 sendLimit;   // bytes a second
    } cases[] = {
        {"Get 13 MB, whole", GetEnd::Whole, -1, 0},
        {"Get stopped by the server after 3 MB, no reply", GetEnd::ServerStops, 3LL << 20, 0},
        {"Get ended by the close box at 0.5 s", GetEnd::CloseBox, -1, 1 << 20},
    };
    std::printf("The FTP window's event loop during a Get (longest gap between turns of a 2 ms timer; "
                "%d runs, load average %.1f)\n", runs, LoadAverage());
    // The reference: the same meter over an idle event loop for a second.
    double idleMs = 0;
    for (int run = 0; run < runs; ++run) {
        bench::GapMeter meter;
        meter.Start();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        idleMs = std::max(idleMs, meter.Stop() * 1e3);
    }
    std::printf("  %-50s longest gap %7.1f ms\n", "reference: the event loop idle for 1 s", idleMs);
    bool right = true;
    for (const auto& c : cases) {
        test::FtpTestServer server;
        server.readLimit = c.readLimit;
        server.silentAbort = c.readLimit >= 0;
        server.sendLimit = c.sendLimit;
        server.WriteFile(QStringLiteral("remote.dat"), QByteArray(static_cast<int>(remoteBytes), 'r'));
        if (!server.Start()) {
            std::printf("  the pyftpdlib server did not start: %s%s\n", qPrintable(server.Error()),
                        bench::WrongUnless(false));
            return false;
        }
        std::vector<double> gaps, closings;
        bool caseRight = true;
        for (int run = 0; run < runs; ++run) {
            const Gap g = GetWithGapMeter(server, c.end, remoteBytes);
            caseRight = caseRight && g.right;
            gaps.push_back(g.longestMs);
            if (g.closingMs >= 0) closings.push_back(g.closingMs);
        }
        std::sort(gaps.begin(), gaps.end());
        const double longest = gaps.back();
        std::printf("  %-50s longest gap %7.1f ms (median of runs %.1f ms), goal %.0f ms%s%s\n", c.name,
                    longest, gaps[gaps.size() / 2], kGoalMs, longest < kGoalMs ? "" : "  MISSED",
                    bench::WrongUnless(caseRight));
        if (!closings.empty())
            std::printf("  %-50s the window closed %.0f-%.0f ms after the close box\n", "",
                        *std::min_element(closings.begin(), closings.end()),
                        *std::max_element(closings.begin(), closings.end()));
        right = right && caseRight;
        server.Stop();
    }
    return right;
}

}  // namespace

int main(int argc, char** argv)
{
    quillon::bench::Args args(argc, argv,
        "[gaps]\n"
        "  The FTP control against `curl`, both talking to a local pyftpdlib server: a folder of\n"
        "  10,000 files listed, a 100 MB file got, and FTP Get of a gzip file into the window;\n"
        "  then the FTP window's event loop during a Get (goal: no gap of 100 ms).\n"
        "  gaps  only the FTP window's event loop, three runs of each Get\n");
    const bool gapsOnly = !args.Word({"gaps"}).empty();
    args.Done();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (gapsOnly) {
        std::printf("nproc %d, load average %.1f\n", QThread::idealThreadCount(), LoadAverage());
        return FtpWindowGaps(3) ? bench::ExitStatus() : 1;
    }
    test::FtpTestServer server;
    if (!server.Start()) {
        std::printf("the pyftpdlib server did not start: %s\n", qPrintable(server.Error()));
        return 1;
    }
    server.MakeDir(QStringLiteral("many"));
    for (int i = 0; i < kFiles; ++i)
        server.WriteFile(QStringLiteral("many/ADT_%1.hl7").arg(i, 5, 10, QLatin1Char('0')), QByteArray(i % 900 + 1, 'x'));
    {
        QFile big(server.Root() + QStringLiteral("/big.bin"));
        if (!big.open(QIODevice::WriteOnly)) return 1;
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 % 251);
        for (qint64 done = 0; done < kBigBytes; done += block.size()) big.write(block);
    }
    const QString base = QStringLiteral("ftp://user:secret@127.0.0.1:%1").arg(server.Port());
    QTemporaryDir local;
    const QString ourFile = local.filePath(QStringLiteral("ours.bin"));
    const QString curlFile = local.filePath(QStringLiteral("curl.bin"));

    std::printf("nproc %d, load average %.1f\n", QThread::idealThreadCount(), LoadAverage());
    double listOurs = 1e9, listCurl = 1e9, getOurs = 1e9, getCurl = 1e9;
    int entries = 0;
    bool right = true;
    for (int run = 0; run < 3; ++run) {
        double listRun = 1e9, getRun = 1e9;
        {
            QElapsedTimer t;
            t.start();
            FtpControl ftp;
            ftp.setHost(QStringLiteral("127.0.0.1"));
            ftp.setPort(server.Port());
            ftp.setUserName(QStringLiteral("user"));
            ftp.setPassword(QStringLiteral("secret"));
            // Each run's work is done whatever an earlier run found.
            right = ftp.Connect() == ftp_result::Ok && ftp.OpenListing(QStringLiteral("/many")) == ftp_result::Ok && right;
            FtpEntry e;
            entries = 0;
            while (ftp.ReadNextEntry(e) == ftp_result::Ok) ++entries;
            listRun = Seconds(t);
            ftp.CloseListing();

            t.restart();
            ftp.setTransferType(ftp_type::Binary);
            right = ftp.Get(ourFile, QStringLiteral("/big.bin")) == ftp_result::Ok && right;
            getRun = Seconds(t);
            ftp.Disconnect();
        }
        const double listCurlRun = RunCurl({QStringLiteral("-s"), base + QStringLiteral("/many/")});
        const double getCurlRun = RunCurl({QStringLiteral("-s"), QStringLiteral("-o"), curlFile,
                                           base + QStringLiteral("/big.bin")});
        // A reference that failed leaves no figure to compare with.
        right = right && listCurlRun < 1e9 && getCurlRun < 1e9;
        std::printf("run %d: list %.3f s (curl %.3f s), get 100 MB %.3f s (curl %.3f s), load average %.1f\n",
                    run + 1, listRun, listCurlRun, getRun, getCurlRun, LoadAverage());
        listOurs = std::min(listOurs, listRun);
        listCurl = std::min(listCurl, listCurlRun);
        getOurs = std::min(getOurs, getRun);
        getCurl = std::min(getCurl, getCurlRun);
    }
    right = right && entries == kFiles && QFile(ourFile).size() == kBigBytes &&
            QFile(curlFile).size() == kBigBytes;
    std::printf("FTP against a local pyftpdlib server (best of 3; curl lists with LIST)\n");
    Print("list 10,000 files (with login)", listOurs, listCurl);
    Print("get 100 MB (binary)", getOurs, getCurl);
    std::printf("%s\n", right ? "results checked: 10,000 entries, both files 100 MB" : "WRONG RESULT");

    // FTP Get of a big gzip file into the main window.
    const QString plainFile = local.filePath(QStringLiteral("big.dat"));
    const QString gzFile = server.Root() + QStringLiteral("/big.dat.gz");
    if (!WriteRecords(plainFile) || RunTo(QStringLiteral("gzip"), {QStringLiteral("-c"), plainFile}, gzFile) >= 1e9) {
        std::printf("could not write the records or gzip them\n");
        return 1;
    }
    const qint64 plainBytes = QFile(plainFile).size(), gzBytes = QFile(gzFile).size();
    QFile::remove(plainFile);
    const QString curlGz = local.filePath(QStringLiteral("curl.dat.gz"));
    const QString curlPlain = local.filePath(QStringLiteral("curl.dat"));
    double loadOurs = 1e9, loadRef = 1e9, refFetch = 0, refUnzip = 0;
    bool loaded = true;
    for (int run = 0; run < 3; ++run) {
        const Get g = FtpGetIntoWindow(server.Port(), QStringLiteral("big.dat.gz"));
        loaded = loaded && g.right;
        loadOurs = std::min(loadOurs, g.seconds);
        const double fetch = RunCurl({QStringLiteral("-s"), QStringLiteral("-o"), curlGz,
                                      base + QStringLiteral("/big.dat.gz")});
        const double unzip = RunTo(QStringLiteral("gzip"), {QStringLiteral("-dc"), curlGz}, curlPlain);
        loaded = loaded && fetch < 1e9 && unzip < 1e9;
        std::printf("run %d: FTP Get into the window %.3f s (curl + gzip -dc %.3f s), load average %.1f\n",
                    run + 1, g.seconds, fetch + unzip, LoadAverage());
        if (fetch + unzip < loadRef) loadRef = fetch + unzip, refFetch = fetch, refUnzip = unzip;
    }
    loaded = loaded && QFile(curlPlain).size() == plainBytes;
    std::printf("FTP Get of %d records, %.1f MB plain, %.1f MB gzip (best of 3)\n", kRecords,
                static_cast<double>(plainBytes) / 1e6, static_cast<double>(gzBytes) / 1e6);
    std::printf("%-34s FTP Get    %8.3f s   curl + gzip -dc %8.3f s (%.3f + %.3f)   ratio %.2f (goal 2x)%s\n",
                "get .gz, records on screen", loadOurs, loadRef, refFetch, refUnzip, loadOurs / loadRef,
                loadOurs <= 2 * loadRef ? "" : "  MISSED");
    std::printf("%s\n", loaded ? "results checked: 180,000 records loaded, first page of 400 shown"
                               : "WRONG RESULT");
    server.Stop();
    const bool gapsRight = FtpWindowGaps(3);
    return right && loaded && gapsRight ? bench::ExitStatus() : 1;
}
