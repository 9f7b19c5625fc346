// The server window with one message in flight, as a real sending system drives it: a load
// generator on its own thread (plain blocking sockets, one connection) sends a record, waits for
// its ACK, then sends the next. It drives the main window in server mode (offscreen), with the
// disk log off and on, and, as the reference, a single-threaded Python asyncio MLLP server that
// cuts records at FS CR and answers each with a small ACK, storing nothing. Prints messages per
// second and the 50th and 99th percentile round trip of each, and the window's figures as a
// ratio of the reference's, and each server's own CPU time per message (the window's process less
// the load generator's thread; the reference's process), which does not hang on the round trip
// that both servers wait on. Checks that the store and the disk log hold every record once.
//   bench_server [records]     (default 100000)
// With "beside", the window holds `held` records (MSH-7 in a scattered order) and, while the
// generator sends `received` records to it with the disk log on, runs Sort on MSH-7 and Replace
// All from its menu in turn, three times each: prints each command's time back in the event loop
// (min and median) and checks that every record arrived, once, in the store and the log.
//   bench_server beside [held] [received]     (default 120000 and 20000)
// With "dialog", the window holds 1,000 records and waits, with real Qt dialogs, in a dialog the
// user opened from its menu (the filter dialog, the Change Delimiters prompt, the delete
// question, File > Open's file dialog) while the generator sends `records` records, one in
// flight; the dialog is then cancelled. Each record's ACK is timed from the frame sent to its
// ACK back whole, beside the same with the window idle in its event loop. Goal: every ACK within
// 0.5 s while the dialog waits. Checks that each ACK names its record, and that once the dialog
// is closed the store and the disk log hold each record once.
//   bench_server dialog [records]     (default 500 a dialog)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "editing/frmReplaceInRecordList.h"
#include "BackgroundSupport.h"
#include "app/frmMain.h"
#include "platform/Dialogs.h"
#include "platform/Heap.h"
#include "platform/Process.h"
#include "platform/QtDialogs.h"
#include "platform/WinsockControl.h"
#include "tcpip/Framing.h"

using namespace quillon;
using Clock = std::chrono::steady_clock;

using namespace quillon::bench;

namespace {

std::string ControlId(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "MSG%08d", i);
    return buf;
}

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// User and system time of another process so far; -1 when it cannot be read.
double ProcessCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the program's name, which ends with the last ')': utime and stime are the
    // 12th and 13th of them.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong())
           / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Run {
    int sent = 0;
    double seconds = 0;
    double serverCpuSeconds = -1;  // the server's own CPU time over the run
    std::vector<double> rttMs;
    std::string lastAck;
    std::string error;
    int misnamed = 0;  // ACKs that did not name their record (counted when asked)

    double Rate() const { return seconds > 0 ? sent / seconds : 0; }
    double CpuPerMessageUs() const { return sent > 0 && serverCpuSeconds >= 0 ? serverCpuSeconds / sent * 1e6 : -1; }
    double Percentile(double p) const
    {
        if (rttMs.empty())
            return 0;
        std::vector<double> sorted = rttMs;
        const size_t k = std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()));
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(k), sorted.end());
        return sorted[k];
    }
};

// One connection; each frame goes out after the ACK of the one before has come back whole
// (it ends with FS CR). With `checkIds`, each ACK must name the frame's control ID (MSGnnnnnnnn).
Run Generate(int port, const std::vector<std::string>& frames, bool checkIds = false)
{
    Run run;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        run.error = "cannot connect";
        if (fd >= 0)
            ::close(fd);
        return run;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    run.rttMs.reserve(frames.size());
    std::string reply;
    char buf[4096];
    const Clock::time_point start = Clock::now();
    for (const std::string& frame : frames) {
        const Clock::time_point sentAt = Clock::now();
        for (size_t off = 0; off < frame.size();) {
            const ssize_t n = ::send(fd, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                run.error = "send failed";
                break;
            }
            off += static_cast<size_t>(n);
        }
        reply.clear();
        while (run.error.empty()
               && (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\x1c\r") != 0)) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                run.error = "connection closed while waiting for an ACK";
                break;
            }
            reply.append(buf, static_cast<size_t>(n));
        }
        if (!run.error.empty())
            break;
        run.rttMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count());
        if (checkIds) {
            const size_t id = frame.find("|MSG");
            if (id == std::string::npos
                || reply.find("MSA|AA" + frame.substr(id, 12) + "|") == std::string::npos)
                ++run.misnamed;
        }
        ++run.sent;
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.lastAck = reply;
    ::close(fd);
    return run;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The window listening on 127.0.0.1 at a port of the system's choosing, its disk log as asked.
template <class Window>
bool Listen(Window& server, const QString& logFile, bool logToDisk)
{
    frmMain& w = *server.window;
    server.state.server.ServerLogFile = logFile;
    {
        const QSignalBlocker block(w.chkLogToDisk);
        w.chkLogToDisk->setChecked(logToDisk);
    }
    server.state.server.LocalPort = 0;
    w.Winsock1->setListenAddress(QStringLiteral("127.0.0.1"));
    QString error;
    if (!w.StartListening(&error)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// The window in server mode as Start leaves it; the generator runs on its own thread while this
// one runs the window's event loop.
Run DriveWindow(const std::vector<std::string>& frames, bool logToDisk, bool& ok)
{
    BenchWindow server;
    frmMain& w = *server.window;
    const QString logFile = server.dir.filePath(QStringLiteral("received.dat"));
    if (!Listen(server, logFile, logToDisk)) {
        ok = false;
        return {};
    }
    const int port = w.Winsock1->LocalPort();
    QEventLoop loop;
    Run run;
    double generatorCpu = 0;
    const double processCpuBefore = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::thread generator([&] {
        const double before = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        run = Generate(port, frames);
        generatorCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    generator.join();
    w.FlushReceivedRows();
    run.serverCpuSeconds = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpuBefore - generatorCpu;

    const int n = static_cast<int>(frames.size());
    const std::string last = ControlId(n - 1);
    const int32_t count = server.state.records.RecordCount;
    ok = run.error.empty() && run.sent == n && count == n
         && server.state.records.Record(count).find("|" + last + "|") != std::string::npos
         && run.lastAck.find("MSA|AA|" + last + "|") != std::string::npos;
    if (!ok)
        std::fprintf(stderr, "window: %s; %d sent, %d stored, last ACK %s\n", run.error.c_str(),
                     run.sent, count, run.lastAck.c_str());
    if (logToDisk) {
        QFile f(logFile);
        std::string logged;
        if (f.open(QIODevice::ReadOnly))
            logged = f.readAll().toStdString();
        const std::string tail = "NTE|1||Specimen received in good condition.\r\r\n";
        const bool complete = Count(logged, "MSH|") == static_cast<size_t>(n)
                              && logged.rfind("|" + last + "|") != std::string::npos
                              && logged.size() >= tail.size()
                              && logged.compare(logged.size() - tail.size(), tail.size(), tail) == 0;
        if (!complete) {
            std::fprintf(stderr, "disk log: %zu records, last ID %s\n", Count(logged, "MSH|"),
                         logged.rfind(last) != std::string::npos ? "present" : "missing");
            ok = false;
        }
    }
    w.StopListening();
    return run;
}

// Sort and Replace All in the window while the generator sends; see the file's head.
bool CommandsBesideReceiving(int held, int received)
{
    BenchWindow server;
    frmMain& w = *server.window;
    uint32_t x = 12345;
    for (int i = 1; i <= held; ++i) {
        std::string record = GeneratedRecord(i);
        x = x * 1103515245u + 12345u;
        char stamp[8];
        std::snprintf(stamp, sizeof stamp, "%06u", (x >> 8) % 1000000u);
        record.replace(record.find("|20261208") + 9, 6, stamp);
        server.state.records.Append(std::move(record));
    }
    w.CurrentPage = 1;
    w.DisplayPage(w.CurrentPage);
    const QString logFile = server.dir.filePath(QStringLiteral("received.dat"));
    if (!Listen(server, logFile, true))
        return false;
    std::vector<std::string> frames;
    const EnvelopeChars envelope;
    for (int i = 0; i < received; ++i)
        frames.push_back(FrameRecord(GeneratedRecord(held + i), envelope));
    std::atomic<bool> done{false};
    Run run;
    std::thread generator([&] {
        run = Generate(w.Winsock1->LocalPort(), frames);
        done = true;
    });
    // Let the sender get going.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<double> sorts, replaces;
    bool swapped = false;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        w.mnuTools_Click();
        w.mnuToolsSortMSH7->trigger();
        sorts.push_back(Seconds(t));
        QTimer::singleShot(50, [&] {
            ReplaceDialog* d = w.frmReplaceInRecordList;
            if (!d)
                return;
            d->txtFind->setText(QLatin1String(swapped ? "SENDOR" : "SENDER"));
            d->txtReplace->setText(QLatin1String(swapped ? "SENDER" : "SENDOR"));
            d->chkMatchCase->setChecked(true);
            d->optScope[0]->setChecked(true);
            t.start();
            d->cmdCommand[0]->click();
        });
        w.mnuRecordListReplace->trigger();
        replaces.push_back(Seconds(t));
        swapped = !swapped;
    }
    const bool sentWhile = !done;
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    generator.join();
    w.FlushReceivedRows();
    w.AwaitWrites();
    const auto line = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("%-13s while receiving: min %6.3f s, median %6.3f s\n", what, v.front(),
                    v[v.size() / 2]);
    };
    std::printf("%d records held, %d received with the disk log on (all sent before the last "
                "command ended: %s):\n",
                held, received, sentWhile ? "no" : "yes");
    line("Sort on MSH-7", sorts);
    line("Replace All", replaces);
    QFile f(logFile);
    std::string logged;
    if (f.open(QIODevice::ReadOnly))
        logged = f.readAll().toStdString();
    const bool ok = run.error.empty() && run.sent == received
                    && server.state.records.RecordCount == held + received
                    && Count(logged, "MSH|") == static_cast<size_t>(received);
    std::printf("records stored and logged: %s%s\n", ok ? "all, once each" : "MISMATCH",
                WrongUnless(ok));
    w.StopListening();
    return ok;
}

// The main window as the user has it: real Qt boxes and dialogs over it.
struct DialogWindow {
    DialogWindow()
    {
        InitDataFolders(state.folders, dir.path(), QStringLiteral("quillon"));
        window = std::make_unique<frmMain>(state, dialogs, desktop);
        dialogs.setParent(window.get());
    }
    QTemporaryDir dir;
    AppState state;
    platform::QtDialogs dialogs;
    platform::SystemDesktop desktop;
    std::unique_ptr<frmMain> window;
};

// Records arriving while a dialog waits; see the file's head. `item` null: the window idle in its
// event loop, the reference.
bool AcksWhileADialogWaits(const char* name, QAction* frmMain::*item,
                           const std::function<void(frmMain&)>& ready, int records)
{
    constexpr int kHeld = 1000;
    constexpr double kGoalMs = 500;
    DialogWindow server;
    frmMain& w = *server.window;
    for (int i = 1; i <= kHeld; ++i)
        server.state.records.Append(GeneratedRecord(i));
    w.CurrentPage = 1;
    w.DisplayPage(w.CurrentPage);
    w.show();
    const QString logFile = server.dir.filePath(QStringLiteral("received.dat"));
    if (!Listen(server, logFile, true))
        return false;
    if (ready)
        ready(w);
    std::vector<std::string> frames;
    const EnvelopeChars envelope;
    for (int i = 0; i < records; ++i)
        frames.push_back(FrameRecord(GeneratedRecord(kHeld + 1 + i), envelope));
    const int port = w.Winsock1->LocalPort();

    Run run;
    std::thread generator;
    std::atomic<bool> done{false};
    QString waitedIn;              // the title of the dialog the records came through
    bool closedForIt = false;      // the dialog was closed after the last ACK, not before
    bool closedLate = false;       // the safety closed it, the ACKs not all in
    QEventLoop idle;
    const auto start = [&] {
        generator = std::thread([&] {
            run = Generate(port, frames, true);
            done = true;
        });
    };
    // Watches for the dialog, starts the sender once it is up, and cancels it once the last ACK
    // has come back (or after 30 s).
    QTimer watch;
    QElapsedTimer since;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!generator.joinable()) {
            if (!item || modal) {
                waitedIn = modal ? modal->windowTitle() : QString();
                since.start();
                start();
            }
            return;
        }
        if (!done && since.elapsed() < 30000)
            return;
        watch.stop();
        if (!item) {
            idle.quit();
            return;
        }
        closedForIt = done && modal != nullptr;
        closedLate = !done;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else if (modal)
            modal->close();
    });
    watch.start();
    if (item) {
        if (!test::ChooseMenuItem(w.*item)) {
            std::printf("%-56s the menu item is not enabled%s\n", name, WrongUnless(false));
            return false;
        }
    } else {
        idle.exec();
    }
    watch.stop();
    // What came once the dialog had closed is taken up by the event loop; a sender still waiting
    // after 30 s more has its connection closed.
    QElapsedTimer after;
    after.start();
    while (generator.joinable() && !done) {
        if (after.elapsed() > 30000)
            w.StopListening();
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (generator.joinable())
        generator.join();
    // What was set aside joins the records at a turn of the event loop after the command.
    while (server.state.records.RecordCount < kHeld + records && after.elapsed() < 40000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    w.FlushReceivedRows();
    w.AwaitWrites();

    // Every record once in the store, after the ones held, and once in the log.
    bool stored = server.state.records.RecordCount == kHeld + records;
    for (int i = 0; stored && i < records; ++i)
        stored = server.state.records.Record(kHeld + 1 + i).find("|" + ControlId(kHeld + 1 + i) + "|")
                 != std::string::npos;
    QFile f(logFile);
    std::string logged;
    if (f.open(QIODevice::ReadOnly))
        logged = f.readAll().toStdString();
    const bool ok = run.error.empty() && run.sent == records && run.misnamed == 0 && stored
                    && Count(logged, "MSH|") == static_cast<size_t>(records)
                    && (!item || closedForIt || closedLate);
    double longest = 0;
    for (double ms : run.rttMs)
        longest = std::max(longest, ms);
    const bool met = !closedLate && longest <= kGoalMs;
    std::printf("%-56s %4d ACKs: p50 %7.3f ms, p99 %7.3f ms, longest %7.3f ms (goal %.0f ms)%s%s\n",
                name, run.sent, run.Percentile(0.50), run.Percentile(0.99), longest, kGoalMs,
                met ? "" : "  MISSED", WrongUnless(ok));
    if (item && !waitedIn.isEmpty())
        std::printf("    while \"%s\" waited%s\n", qPrintable(waitedIn),
                    closedLate ? "; it was closed after 30 s, the ACKs not all back" : "");
    if (!ok)
        std::fprintf(stderr, "%s: %s; %d sent, %d misnamed, %d stored, %zu logged\n", name,
                     run.error.c_str(), run.sent, run.misnamed, server.state.records.RecordCount,
                     Count(logged, "MSH|"));
    w.StopListening();
    return ok;
}

bool AcksWhileDialogsWait(int records)
{
    const struct {
        const char* name;
        QAction* frmMain::*item;
        std::function<void(frmMain&)> ready;
    } cases[] = {
        {"reference: no dialog, the window idle", nullptr, {}},
        {"Edit > Filter Record List, its dialog", &frmMain::mnuEditFilterRecordList, {}},
        {"Tools > Change Message Delimiters, its prompt", &frmMain::mnuToolsChangeDelimiters, {}},
        {"Record list > Delete this Record thru Last, its question",
         &frmMain::mnuRecordListDeleteThisThruLast,
         [](frmMain& w) {
             w.mnuOptionsPromptBeforeDeleting->setChecked(true);
             w.lstRecords->setCurrentRow(5, QItemSelectionModel::ClearAndSelect);
         }},
        {"File > Open, its file dialog", &frmMain::mnuFileOpen, {}},
    };
    std::printf("Records arriving while a dialog waits, %d a dialog, one in flight, disk log on, "
                "1,000 records held:\n", records);
    bool ok = true;
    for (const auto& c : cases)
        ok = AcksWhileADialogWaits(c.name, c.item, c.ready, records) && ok;
    return ok;
}

const char* kPythonServer = R"PY(
import asyncio
ACK = b"\x0bMSH|^~\\&|R|F|S|F|||ACK|1|P|2.4\rMSA|AA|1\r\x1c\r"
class Mllp(asyncio.Protocol):
    def connection_made(self, transport):
        self.transport = transport
        self.buffer = b""
    def data_received(self, data):
        self.buffer += data
        while True:
            end = self.buffer.find(b"\x1c\r")
            if end < 0:
                break
            self.buffer = self.buffer[end + 2:]
            self.transport.write(ACK)
async def main():
    server = await asyncio.get_running_loop().create_server(Mllp, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()
asyncio.run(main())
)PY";

Run DrivePython(const std::vector<std::string>& frames, bool& ok)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kPythonServer)});
    if (!python.waitForStarted(10000) || !python.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the Python reference server did not start\n");
        ok = false;
        return {};
    }
    const int port = python.readLine().trimmed().toInt();
    const double cpuBefore = ProcessCpuSeconds(python.processId());
    Run run = Generate(port, frames);
    const double cpuAfter = ProcessCpuSeconds(python.processId());
    if (cpuBefore >= 0 && cpuAfter >= 0)
        run.serverCpuSeconds = cpuAfter - cpuBefore;
    ok = run.error.empty() && run.sent == static_cast<int>(frames.size());
    if (!ok)
        std::fprintf(stderr, "python: %s; %d sent\n", run.error.c_str(), run.sent);
    python.kill();
    python.waitForFinished(5000);
    return run;
}

void Print(const char* name, const Run& run, const Run* reference)
{
    std::printf("%-40s %7d msgs in %6.2f s: %8.0f msgs/s, p50 %6.3f ms, p99 %6.3f ms, CPU %5.1f us/msg",
                name, run.sent, run.seconds, run.Rate(), run.Percentile(0.50), run.Percentile(0.99),
                run.CpuPerMessageUs());
    if (reference != nullptr && reference->Rate() > 0)
        std::printf("  | %.2fx the reference's rate, p99 %.2fx, CPU per message %.2fx",
                    run.Rate() / reference->Rate(), run.Percentile(0.99) / reference->Percentile(0.99),
                    run.CpuPerMessageUs() / reference->CpuPerMessageUs());
    std::printf("\n");
}

}  // namespace

int main(int argc, char* argv[])
{
    bench::Args args(argc, argv,
        "[records] | beside [held [received]] | dialog [records]\n"
        "  records  the server window receiving `records` records (default 100000), one in flight,\n"
        "           beside a Python asyncio MLLP server driven the same way\n"
        "  beside   Sort and Replace All over `held` records (default 120000, at least 1000) while\n"
        "           `received` records (default 20000) arrive\n"
        "  dialog   `records` records (default 500) arriving while each of four dialogs waits,\n"
        "           each ACK timed (goal 0.5 s), beside the window idle\n");
    const std::string mode = args.Word({"beside", "dialog"});
    const bool beside = mode == "beside";
    const bool dialog = mode == "dialog";
    const int held = beside ? args.Number(120000, 1000) : 0;
    const int received = beside ? args.Number(20000, 1) : 0;
    const int records = beside ? 0 : args.Number(dialog ? 500 : 100000, 1);
    args.Done();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (dialog)
        return AcksWhileDialogsWait(records) ? ExitStatus() : 1;
    if (beside) {
        platform::PrepareHeapForLargeLoads();  // as the program does at start
        return CommandsBesideReceiving(held, received) ? 0 : 1;
    }
    std::vector<std::string> frames;
    frames.reserve(static_cast<size_t>(records));
    const EnvelopeChars envelope;
    for (int i = 0; i < records; ++i)
        frames.push_back(FrameRecord(GeneratedRecord(i), envelope));

    bool ok = true, each = true;
    const Run python = DrivePython(frames, each);
    ok = ok && each;
    const Run windowNoLog = DriveWindow(frames, false, each);
    ok = ok && each;
    const Run windowLog = DriveWindow(frames, true, each);
    ok = ok && each;

    std::printf("One message in flight, %d records of ~%zu bytes, one connection:\n", records,
                frames.front().size());
    Print("reference: Python asyncio MLLP server", python, nullptr);
    Print("server window, list on, disk log off", windowNoLog, &python);
    Print("server window, list on, disk log on", windowLog, &python);
    std::printf("records stored and logged: %s%s\n", ok ? "all, once each" : "MISMATCH",
                WrongUnless(ok));
    return ok ? 0 : 1;
}
