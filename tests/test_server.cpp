// The TCP/IP server's receive engine: records cut from data arriving in chunks, then the same
// through the main window over real sockets on 127.0.0.1 (replies, store, list, labels, the disk
// log and the trace). Every wait is bounded.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundSupport.h"
#include "TestSupport.h"
#include "platform/WinsockControl.h"
#include "tcpip/ServerEngine.h"

namespace quillon::test {
namespace {

namespace wstate = platform::winsock_state;

// The header most tests build on. It has no segment end, so tests add "\r" themselves.
const std::string kMsh = "MSH|^~\\&|A|B|C|D|||ADT^A01|123|P|2.3";
// The generated reply expected for kMsh. It is the same header with MSH-9 turned into "ACK",
// followed by an MSA segment echoing control ID 123, inside the default envelope: "\x0b" before
// and "\x1c\r" after.
const std::string kAck =
    "\x0bMSH|^~\\&|A|B|C|D|||ACK|123|P|2.3\rMSA|AA|123|ACK Created by QN\r\x1c\r";

// Wraps a record as a client would send it: start-of-block, the record, end-of-data, then
// end-of-block. With the default EnvelopeChars this gives the "\x0b ... \x1c\r" shape of kAck. The
// case names below show that the default end-of-data is "\x1c" and the default end-of-block is CR.
std::string Frame(const std::string& record, const EnvelopeChars& e = {})
{
    // The first operand is a one-character string, so the chars after it are appended rather than
    // added as numbers.
    return std::string(1, e.StartOfBlockChar) + record + e.EndOfDataChar + e.EndOfBlockChar;
}

// A one-segment record whose control ID is `id`.
std::string Rec(const std::string& id)
{
    // For example, Rec("7") gives "MSH|^~\\&|A|B|C|D|||ADT^A01|7|P|2.3\r", so each record is told
    // apart only by its control ID.
    return "MSH|^~\\&|A|B|C|D|||ADT^A01|" + id + "|P|2.3\r";
}

// The generated ACK of a header whose text before MSH-9 is `before9` and from MSH-10 on `from10`.
std::string AckOf(const std::string& before9, const std::string& from10, const std::string& id)
{
    // The MSA control ID is passed apart from `from10`, because a header can carry MSH-11 and
    // later fields after the ID. For example, AckOf(b4, "Q1|p|2.5", "Q1") keeps "Q1|p|2.5" in the
    // header but echoes only "Q1" in MSA.
    return "\x0b" + before9 + "ACK|" + from10 + "\rMSA|AA|" + id + "|ACK Created by QN\r\x1c\r";
}

// The reply expected for Rec(id). It equals AckOf("MSH|^~\\&|A|B|C|D|||", id + "|P|2.3", id).
std::string AckFor(const std::string& id)
{
    return "\x0bMSH|^~\\&|A|B|C|D|||ACK|" + id + "|P|2.3\rMSA|AA|" + id
           + "|ACK Created by QN\r\x1c\r";
}

// Feeds the chunks as the window does (append, then cut) and collects the stored texts.
std::vector<std::string> Cut(RecordCutter& cutter, const std::vector<std::string>& chunks,
                             Delimiters& d, const EnvelopeChars& e = {})
{
    // Records come out as soon as a chunk completes them, before the next chunk is appended.
    // CutRecords also updates `d` from each header it cuts, which is how the tests read the
    // delimiters afterwards.
    std::vector<std::string> out;
    for (const std::string& p : chunks) {
        cutter.Append(p, e);
        for (ReceivedRecord& r : cutter.CutRecords(e, d))
            out.push_back(std::move(r.record));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Record cutting

TEST(RecordCutter, FrameSplitAtEveryByteGivesOneRecordAndItsDelimiters)
{
    // Unusual delimiters show that AllDelimiters is taken from the header itself: the field
    // separator '*' after MSH, then the four encoding characters "+?!%".
    const std::string record = "MSH*+?!%*A*B\rPID*1\r";
    const std::string frame = Frame(record);
    // Every split from 1 to size-1 leaves both chunks non-empty. The split therefore falls once
    // inside each envelope byte and once at every point of the record.
    for (size_t at = 1; at < frame.size(); ++at) {
        // A fresh cutter and delimiter set for each split, so nothing pending from one split can
        // leak into the next.
        RecordCutter cutter;
        Delimiters d;
        const auto got = Cut(cutter, {frame.substr(0, at), frame.substr(at)}, d);
        ASSERT_EQ(got, std::vector<std::string>{record}) << "split at " << at;
        EXPECT_EQ(d.AllDelimiters, "*+?!%") << "split at " << at;
        // Once the whole frame has been cut, nothing may be left waiting in the buffer.
        EXPECT_TRUE(cutter.Text().empty()) << "split at " << at;
    }
}

// Each case feeds its chunks in order to one new cutter, then checks the records cut, the
// delimiters last seen, and an empty buffer.
TEST(RecordCutter, CutsWhatTheArrivalsComplete)
{
    const std::string r1 = Rec("1"), r2 = Rec("2"), r3 = Rec("3");
    // One single-byte chunk for each byte of the frame, so the record is only complete at its very
    // last byte.
    std::vector<std::string> bytes;
    for (char c : Frame(r1))
        bytes.emplace_back(1, c);
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> records;
        std::string delimiters;  // AllDelimiters afterwards
    };
    // `any` is the standard delimiter set, expected whenever the headers use it. The "batch
    // trailer" case shows that a BTS segment leaves the previous header's set in place.
    const std::string fs = "\x1c", any = "|^~\\&";
    const std::string inner = "MSH|^~\\&|A" + fs + "B\rZ" + fs + "C\r";  // lone end-of-data
    // clang-format off
    const std::vector<Case> cases = {
        {"three frames in one chunk", {Frame(r1) + Frame(r2) + Frame(r3)}, {r1, r2, r3}, any},
        {"one-byte chunks", bytes, {r1}, any},
        {"blanks, CR and LF before and between records",
         {" \r\n" + Frame(r1) + "\r\n  " + Frame(r2)}, {r1, r2}, any},
        {"end-of-data inside the record does not end it",
         {Frame(inner)}, {inner}, any},
        {"end-of-data ends one chunk, end-of-block starts the next",
         {"\x0b" + r1 + fs, "\r" + Frame(r2)}, {r1, r2}, any},
        {"delimiters from each header", {Frame("MSH#$%@!#X\r") + Frame("FHS|^~\\&|Y\r")},
         {"MSH#$%@!#X\r", "FHS|^~\\&|Y\r"}, any},
        {"batch trailer keeps the delimiters", {Frame("MSH#$%@!#X\r") + Frame("BTS#1\r")},
         {"MSH#$%@!#X\r", "BTS#1\r"}, "#$%@!"},
        {"one stray character before the header is dropped", {Frame("xMSH*+?!%*A\r")},
         {"MSH*+?!%*A\r"}, "*+?!%"},
        {"only control characters, then a record", {"\r\n\x01\x02\x03\x04\x05\x06", Frame(r1)},
         {r1}, any},
        {"a lone envelope end after blanks", {"       \x1c\r", Frame(r1)}, {r1}, any},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case starts from an empty cutter and default delimiters.
        RecordCutter cutter;
        Delimiters d;
        EXPECT_EQ(Cut(cutter, c.chunks, d), c.records) << c.name;
        EXPECT_EQ(d.AllDelimiters, c.delimiters) << c.name;
        // Blanks, line ends, control characters and stray envelope ends around the frames must all
        // be consumed, not kept as text waiting for more.
        EXPECT_TRUE(cutter.Text().empty()) << c.name;
    }
}

// Append reports whether a complete record is now pending. CutRecords returns nothing until then,
// and the bytes wait in Text().
TEST(RecordCutter, IncompleteRecordWaitsAndReportsComplete)
{
    RecordCutter cutter;
    Delimiters d;
    const EnvelopeChars e;
    // End-of-data alone does not complete the frame. Append returns false until the end-of-block
    // after it arrives.
    EXPECT_FALSE(cutter.Append("\x0bMSH|^~\\&|A\r\x1c", e));
    EXPECT_TRUE(cutter.CutRecords(e, d).empty());
    EXPECT_EQ(cutter.Text(), "MSH|^~\\&|A\r\x1c");  // the start-of-block is gone already
    // The CR that follows completes the frame.
    EXPECT_TRUE(cutter.Append("\r", e));
    const auto got = cutter.CutRecords(e, d);
    ASSERT_EQ(got.size(), 1u);
    // ackSource still holds the end-of-data character that the stored record drops. headerName is
    // the header's segment name.
    EXPECT_EQ(got[0].ackSource, "MSH|^~\\&|A\r\x1c");
    EXPECT_EQ(got[0].headerName, "MSH");
}

// One chunk of 100000 frames, then one 2 MB record fed in small pieces. Both must finish quickly,
// which a cutter that rescans its whole buffer would not.
TEST(RecordCutter, ManyRecordsAndLongRecordsInLinearTime)
{
    const EnvelopeChars e;
    {
        std::string all;
        for (int i = 0; i < 100000; ++i)
            all += Frame(Rec(std::to_string(i)));
        RecordCutter cutter;
        Delimiters d;
        // All 100000 frames arrive in one Append, so a single CutRecords call returns them all, in
        // order.
        const auto got = Cut(cutter, {all}, d);
        ASSERT_EQ(got.size(), 100000u);
        EXPECT_EQ(got.front(), Rec("0"));
        EXPECT_EQ(got.back(), Rec("99999"));
    }
    {
        // A 2 MB record in 64-byte chunks: rescanning the buffer on each arrival would take
        // minutes.
        const std::string record = kMsh + "\r" + std::string(2 << 20, 'x') + "\r";
        const std::string frame = Frame(record);
        RecordCutter cutter;
        Delimiters d;
        std::vector<std::string> got;
        // Each step appends at most 64 bytes and cuts at once. The record only comes out after the
        // last chunk brings its end-of-block.
        for (size_t at = 0; at < frame.size(); at += 64) {
            cutter.Append(std::string_view(frame).substr(at, 64), e);
            for (ReceivedRecord& r : cutter.CutRecords(e, d))
                got.push_back(std::move(r.record));
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], record);
    }
}

// ---------------------------------------------------------------------------------------------
// Through the main window over loopback sockets

bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    // Processes Qt events while polling, so the sockets and the window make progress. Returns
    // false if `done` is still false after `ms` milliseconds.
    return QTest::qWaitFor(done, ms);
}

// Each test gets a new window from MainWindowFixture, listening on a loopback port chosen in
// SetUp. Clients are plain QTcpSockets that the fixture owns and aborts at the end.
class ServerEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A port just bound and released by us; retried in the unlikely case it was taken.
        QString error;
        // Up to five tries. Another process could take the port between the probe closing it and
        // the window binding it.
        for (int attempt = 0; attempt < 5 && !listening; ++attempt) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            // Listening on port 0 lets the system pick a free port. Closing the probe frees it for
            // the window to bind.
            port = probe.serverPort();
            probe.close();
            st.server.LocalPort = port;
            // The window binds to loopback only, so the tests never listen on outside interfaces.
            w->Winsock1->setListenAddress(QStringLiteral("127.0.0.1"));
            listening = w->StartListening(&error);
        }
        ASSERT_TRUE(listening) << error.toStdString();
        ASSERT_EQ(w->Winsock1->LocalPort(), port);
        // The window must be bound to exactly the probed port and report the Listening state
        // before any test connects.
        ASSERT_EQ(w->Winsock1->State(), wstate::Listening);
    }

    // Clients are aborted before the window stops listening. Any message box left in the responder
    // means a test raised one it did not expect.
    void TearDown() override
    {
        for (auto& c : clients)
            c->abort();
        w->StopListening();
        // The streamed text is built only when the check fails, so front() is read only when the
        // list is non-empty.
        EXPECT_TRUE(f.responder.shown().empty())
            << "message box: " << f.responder.shown().front().text.toStdString();
    }

    // Sockets are held by unique_ptr, so the reference returned stays valid as more clients are
    // pushed.
    QTcpSocket& Connect()
    {
        clients.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket& c = *clients.back();
        c.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        // Both ends must agree. The window's remote port must equal this client's local port,
        // which proves the server took this connection and not an earlier one.
        EXPECT_TRUE(WaitFor([&] { return c.state() == QAbstractSocket::ConnectedState; }));
        EXPECT_TRUE(WaitFor([&] {
            return w->Winsock1->State() == wstate::Connected
                   && w->Winsock1->RemotePort() == c.localPort();
        }));
        // Let the reverse lookup of the peer answer, so the host shown no longer changes.
        WaitFor([&] { return !w->Winsock1->RemoteHost().isEmpty(); }, 1000);
        return c;
    }

    // Returns only after Qt has handed every byte to the system, plus one millisecond of event
    // processing.
    static void Send(QTcpSocket& c, const std::string& bytes)
    {
        c.write(bytes.data(), static_cast<qint64>(bytes.size()));
        c.flush();
        WaitFor([&] { return c.bytesToWrite() == 0; });
        QTest::qWait(1);
    }

    // Reads until `size` bytes came, then a moment more for anything unexpected.
    static std::string Reply(QTcpSocket& c, size_t size)
    {
        std::string got;
        WaitFor([&] {
            got += c.readAll().toStdString();
            return got.size() >= size;
        });
        // Extra bytes that come after the expected ones are read too, so an unexpected second
        // reply makes the comparison fail.
        QTest::qWait(size == 0 ? 300 : 50);
        // Bytes that arrived during the pause are added to what was read before it.
        return got + c.readAll().toStdString();
    }

    // The list and the labels follow the store within 50 ms; the flush brings them now.
    bool WaitForRecords(int32_t n)
    {
        const bool got = WaitFor([&] { return st.records.RecordCount >= n; });
        w->FlushReceivedRows();
        return got;
    }

    // Every file in the logs folder, joined in the order QDir lists them. Tests search this text
    // for trace entries.
    QString LogText() const
    {
        QString all;
        const QDir logs(st.folders.LogsFolder);
        for (const QString& name : logs.entryList(QDir::Files))
            all += QString::fromStdString(ReadBytes(logs.filePath(name)));
        return all;
    }

    // The fixture owns the state and the window. `st` and `w` are shorthands into it.
    MainWindowFixture f;
    AppState& st = f.state;
    // The window stays owned by the fixture; this pointer is only valid while `f` lives.
    frmMain* w = f.window.get();
    int port = 0;
    // Set only by a successful StartListening in SetUp; it also ends the retry loop.
    bool listening = false;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
};

// A table of arrivals. Each case sets the envelope and ACK options, sends its writes from a new
// client, then checks the reply bytes, the store, the list, the labels and the window title.
TEST_F(ServerEngine, RepliesStoresAndLists)
{
    const EnvelopeChars odd{2, 10, 3};  // start-of-block, end-of-block, end-of-data
    const std::string plain = "MSH|^~\\&|A|B|C|D|20240101||";   // MSH-1 to MSH-8
    const std::string b4 = "MSH|^~\\&|A|B\n|C|D|20240101||";   // a line feed ending MSH-4
    // The header up to and including MSH-10 "Q1" and its separator, with a line feed ending MSH-4.
    // Each case adds MSH-11 onwards.
    const std::string q1 = b4 + "ADT^A01|Q1|";
    const std::string c4 = "MSH|^~\\&|A|B\nC|D|E|20240101||";  // one inside MSH-4
    // The same header text under the file and batch header names, so FHS and BHS get the same line
    // feed handling as MSH.
    const std::string c4F = "FHS" + c4.substr(3), c4B = "BHS" + c4.substr(3);
    // A file batch. The reply is made from the FHS at its head, with FHS-9 "F1" replaced by ACK
    // and FHS-10 "C1" echoed in MSA. Nothing of the inner BHS, MSH or trailers goes into the
    // reply.
    const std::string fhs = c4F + "F1|C1|FC1|R1\rBHS|^~\\&|A|B\r" + plain
                            + "ADT^A01|Q9|P|2.5\rBTS|1\rFTS|1\r";
    // A lone batch. The reply comes from its BHS, with BHS-10 "BC1" as the control ID.
    const std::string bhs = c4B + "B1|BC1|P\r" + plain + "ADT^A01|Q10|P|2.5\rBTS|1\r";
    // Segments ended by LF, sent with the `odd` envelope whose end-of-block is 10.
    const std::string oddRec = "MSH|^~\\&|A|B|C|D|||ADT^A01|123|P|2.3\nPID|1\n";
    std::vector<std::string> bytes;
    for (char c : Frame(Rec("123")))
        bytes.emplace_back(1, c);
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::vector<std::string> records;
        std::string reply;
        int16_t sendAck = 1;
        // Copied into UseAckBytes. The cases use 0 for a generated ACK, 1 for the fixed four-byte
        // reply, and 2 for a user ACK file.
        int16_t ackType = 0;
        std::string ackFile = {};  // content of the user ACK file; empty: no file chosen
        EnvelopeChars envelope = {};
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"one frame", {Frame(kMsh + "\r")}, {kMsh + "\r"}, kAck},
        {"later segments stay out of the ACK", {Frame(kMsh + "\rPID|1||X\r")},
         {kMsh + "\rPID|1||X\r"}, kAck},
        {"three frames in one write", {Frame(Rec("1")) + Frame(Rec("2")) + Frame(Rec("3"))},
         {Rec("1"), Rec("2"), Rec("3")}, AckFor("1") + AckFor("2") + AckFor("3")},
        {"line ends between frames", {Frame(Rec("1")) + "\r\n", Frame(Rec("2")) + "\n"},
         {Rec("1"), Rec("2")}, AckFor("1") + AckFor("2")},
        {"one-byte writes", bytes, {Rec("123")}, AckFor("123")},
        {"a line feed inside MSH is text: answered at the first try",
         {"\x0bMSH|^~\\&|SENDING APP|FACILITY\n|RCV|RF|20240101||ADT^A01|LFH1|P|2.5\r"
          "PID|1||7^^^H||DOE^JANE\r\x1c\r"},
         {"MSH|^~\\&|SENDING APP|FACILITY\n|RCV|RF|20240101||ADT^A01|LFH1|P|2.5\r"
          "PID|1||7^^^H||DOE^JANE\r"},
         "\x0bMSH|^~\\&|SENDING APP|FACILITY\n|RCV|RF|20240101||ACK|LFH1|P|2.5\r"
         "MSA|AA|LFH1|ACK Created by QN\r\x1c\r"},
        {"a line feed before what looks like a segment name is text in a CR-ended record",
         {"\x0bMSH|^~\\&|APP|ST MARY\nICU|RCV|RF|20240101||ADT^A01|LFH6|P|2.5\rPID|1||7\r\x1c\r"},
         {"MSH|^~\\&|APP|ST MARY\nICU|RCV|RF|20240101||ADT^A01|LFH6|P|2.5\rPID|1||7\r"},
         "\x0bMSH|^~\\&|APP|ST MARY\nICU|RCV|RF|20240101||ACK|LFH6|P|2.5\r"
         "MSA|AA|LFH6|ACK Created by QN\r\x1c\r"},
        {"segments ended by LF alone: the header ends at its LF whatever follows",
         {Frame("MSH|^~\\&|A|B|C|D|||ADT^A01|Z1|P\nzpid|1|x\n")},
         {"MSH|^~\\&|A|B|C|D|||ADT^A01|Z1|P\nzpid|1|x\n"},
         "\x0bMSH|^~\\&|A|B|C|D|||ACK|Z1|P\rMSA|AA|Z1|ACK Created by QN\r\x1c\r"},
        // A line feed standing inside a header field is text; one after MSH-12 begins, or one
        // that does not bring MSH-12 with a processing ID, ends the header.
        {"a lone MSH with a line feed in MSH-4 is answered as sent",
         {Frame("MSH|^~\\&|A|B\n|C|D|20240101||ADT^A01|P1|P|2.5\r")},
         {"MSH|^~\\&|A|B\n|C|D|20240101||ADT^A01|P1|P|2.5\r"},
         "\x0bMSH|^~\\&|A|B\n|C|D|20240101||ACK|P1|P|2.5\rMSA|AA|P1|ACK Created by QN\r\x1c\r"},
        {"a line feed inside a UTF-8 facility name, and the lone MSH above ended by CR LF",
         {Frame("MSH|^~\\&|A|Zürich\nost|C|D|20240101||ADT^A01|P7|P|2.5|||||D||UNICODE UTF-8\r"),
          Frame("MSH|^~\\&|A|B\n|C|D|20240101||ADT^A01|P1|P|2.5\r\n")},
         {"MSH|^~\\&|A|Zürich\nost|C|D|20240101||ADT^A01|P7|P|2.5|||||D||UNICODE UTF-8\r",
          "MSH|^~\\&|A|B\n|C|D|20240101||ADT^A01|P1|P|2.5\r\n"},
         "\x0bMSH|^~\\&|A|Zürich\nost|C|D|20240101||ACK|P7|P|2.5|||||D||UNICODE UTF-8\r"
         "MSA|AA|P7|ACK Created by QN\r\x1c\r"
         "\x0bMSH|^~\\&|A|B\n|C|D|20240101||ACK|P1|P|2.5\rMSA|AA|P1|ACK Created by QN\r\x1c\r"},
        {"a line feed inside MSH-10 stays in the control ID and the fields after it",
         {Frame("MSH|^~\\&|A|B|C|D|20240101||ADT^A01|P8\nX|P|2.5\r")},
         {"MSH|^~\\&|A|B|C|D|20240101||ADT^A01|P8\nX|P|2.5\r"},
         "\x0bMSH|^~\\&|A|B|C|D|20240101||ACK|P8\nX|P|2.5\rMSA|AA|P8\nX|ACK Created by QN\r\x1c\r"},
        {"a line feed after MSH-12 ends the header of a CR-ended record",
         {Frame("MSH|^~\\&|APP|FAC|RCV|RF|20240101||ADT^A01|MX2|P|2.5\nPID|1|x\rPV1|1\r")},
         {"MSH|^~\\&|APP|FAC|RCV|RF|20240101||ADT^A01|MX2|P|2.5\nPID|1|x\rPV1|1\r"},
         "\x0bMSH|^~\\&|APP|FAC|RCV|RF|20240101||ACK|MX2|P|2.5\r"
         "MSA|AA|MX2|ACK Created by QN\r\x1c\r"},
        {"a line feed after MSH-9 that brings no MSH-12 ends the header: no control ID",
         {Frame("MSH|^~\\&|APP|FAC|RCV|RF|20240101||ADT^A01\nPID|1|X\rPV1|1\r")},
         {"MSH|^~\\&|APP|FAC|RCV|RF|20240101||ADT^A01\nPID|1|X\rPV1|1\r"},
         "\x0bMSH|^~\\&|APP|FAC|RCV|RF|20240101||ACK|\rMSA|AA||ACK Created by QN\r\x1c\r"},
        {"segments ended by LF alone, a line feed inside MSH-4: the header alone",
         {Frame("MSH|^~\\&|APP|ST MARY\nicu|RCV|RF|20240101||ADT^A01|LO3|P|2.5\nPID|1||7\n")},
         {"MSH|^~\\&|APP|ST MARY\nicu|RCV|RF|20240101||ADT^A01|LO3|P|2.5\nPID|1||7\n"},
         "\x0bMSH|^~\\&|APP|ST MARY\nicu|RCV|RF|20240101||ACK|LO3|P|2.5\r"
         "MSA|AA|LO3|ACK Created by QN\r\x1c\r"},
        {"segments ended by LF alone after a whole header",
         {Frame("MSH|^~\\&|A|B|C|D|||ADT^A01|Z2|P|2.5\nzpid|1|x\n")},
         {"MSH|^~\\&|A|B|C|D|||ADT^A01|Z2|P|2.5\nzpid|1|x\n"},
         "\x0bMSH|^~\\&|A|B|C|D|||ACK|Z2|P|2.5\rMSA|AA|Z2|ACK Created by QN\r\x1c\r"},
        {"two frames in one write, each answered with its own field separator",
         {Frame("MSH|^~\\&|SRV|X|||20200101||ADT^A01|S1|P|2.3\rPID|1||S1\r")
          + Frame("MSH#^~\\&#SRV#X###20200101##ADT^A01#K1#P#2.3\rPID#1##K1\r")},
         {"MSH|^~\\&|SRV|X|||20200101||ADT^A01|S1|P|2.3\rPID|1||S1\r",
          "MSH#^~\\&#SRV#X###20200101##ADT^A01#K1#P#2.3\rPID#1##K1\r"},
         "\x0bMSH|^~\\&|SRV|X|||20200101||ACK|S1|P|2.3\rMSA|AA|S1|ACK Created by QN\r\x1c\r"
         "\x0bMSH#^~\\&#SRV#X###20200101##ACK#K1#P#2.3\rMSA|AA#K1#ACK Created by QN\r\x1c\r"},
        // A line feed before MSH-9 never ends the header, whatever MSH-11 holds or where the
        // header ends; one after it is text unless another segment begins there.
        {"a line feed in MSH-4, any processing ID",
         {Frame(q1 + "|2.5\rPID|1\r"), Frame(q1 + "p|2.5\rPID|1\r"), Frame(q1 + "X|2.5\rPID|1\r"),
          Frame(q1 + "PROD|2.5\rPID|1\r"), Frame(q1 + "PRODUCTION|2.5\rPID|1\r"),
          Frame(q1 + "0|2.5\rPID|1\r")},
         {q1 + "|2.5\rPID|1\r", q1 + "p|2.5\rPID|1\r", q1 + "X|2.5\rPID|1\r",
          q1 + "PROD|2.5\rPID|1\r", q1 + "PRODUCTION|2.5\rPID|1\r", q1 + "0|2.5\rPID|1\r"},
         AckOf(b4, "Q1||2.5", "Q1") + AckOf(b4, "Q1|p|2.5", "Q1") + AckOf(b4, "Q1|X|2.5", "Q1")
             + AckOf(b4, "Q1|PROD|2.5", "Q1") + AckOf(b4, "Q1|PRODUCTION|2.5", "Q1")
             + AckOf(b4, "Q1|0|2.5", "Q1")},
        {"a line feed in MSH-4 of a header ending at MSH-10 and at MSH-11",
         {Frame(c4 + "ADT^A01|Q4\rPID|1\r"), Frame(c4 + "ADT^A01|PX4|P\rPID|1\r")},
         {c4 + "ADT^A01|Q4\rPID|1\r", c4 + "ADT^A01|PX4|P\rPID|1\r"},
         AckOf(c4, "Q4", "Q4") + AckOf(c4, "PX4|P", "PX4")},
        {"two line feeds before MSH-9",
         {Frame("MSH|^~\\&|A|B\nC|D\nE|F|20240101||ADT^A01|TWO|P|2.5\rPID|1\r"),
          Frame("MSH|^~\\&|LINE1\nLINE2\nLINE3|B|C|D|20240101||ORU^R01|LFM8|P|2.5\rPID|1\r")},
         {"MSH|^~\\&|A|B\nC|D\nE|F|20240101||ADT^A01|TWO|P|2.5\rPID|1\r",
          "MSH|^~\\&|LINE1\nLINE2\nLINE3|B|C|D|20240101||ORU^R01|LFM8|P|2.5\rPID|1\r"},
         AckOf("MSH|^~\\&|A|B\nC|D\nE|F|20240101||", "TWO|P|2.5", "TWO")
             + AckOf("MSH|^~\\&|LINE1\nLINE2\nLINE3|B|C|D|20240101||", "LFM8|P|2.5", "LFM8")},
        {"a line feed inside the last field, MSH-10",
         {Frame(plain + "ADT^A01|Q5\nX\rPID|1\r")}, {plain + "ADT^A01|Q5\nX\rPID|1\r"},
         AckOf(plain, "Q5\nX", "Q5\nX")},
        {"two line feeds inside MSH-10, MSH-11 and MSH-12 after them",
         {Frame(plain + "ADT^A01|Q7\nX\nY|P|2.5\rPID|1\r")},
         {plain + "ADT^A01|Q7\nX\nY|P|2.5\rPID|1\r"}, AckOf(plain, "Q7\nX\nY|P|2.5", "Q7\nX\nY")},
        {"a line feed at the start of MSH-11",
         {Frame(plain + "ADT^A01|EP11|\nP|2.5\rPID|1\r")},
         {plain + "ADT^A01|EP11|\nP|2.5\rPID|1\r"}, AckOf(plain, "EP11|\nP|2.5", "EP11")},
        {"a line feed in FHS-4, and in BHS-4 of a lone batch",
         {Frame(fhs), Frame(bhs)}, {fhs, bhs},
         "\x0b" + c4F + "ACK|C1|FC1|R1\rMSA|AA|C1|ACK Created by QN\r\x1c\r"
         "\x0b" + c4B + "ACK|BC1|P\rMSA|AA|BC1|ACK Created by QN\r\x1c\r"},
        {"a line feed before a segment after MSH-9 ends the header, also in segments ended by LF",
         {Frame(plain + "QRY^Q01\nQRD|20240101|D|I|X\rDSC|\r"),
          Frame(plain + "QRY^Q01\nQRD|20240101|D|I|X\nDSC|\n")},
         {plain + "QRY^Q01\nQRD|20240101|D|I|X\rDSC|\r", plain + "QRY^Q01\nQRD|20240101|D|I|X\nDSC|\n"},
         AckOf(plain, "", "") + AckOf(plain, "", "")},
        {"a line feed inside MSH-10 before a segment ends the header",
         {Frame(plain + "ADT^A01|Q12\nEVN|P|20240101\rPID|1\r")},
         {plain + "ADT^A01|Q12\nEVN|P|20240101\rPID|1\r"}, AckOf(plain, "Q12", "Q12")},
        {"a line feed in MSH-4 with processing ID and mode", {Frame(c4 + "ADT^A01|X5|P^T|2.5\rPID|1\r")},
         {c4 + "ADT^A01|X5|P^T|2.5\rPID|1\r"}, AckOf(c4, "X5|P^T|2.5", "X5")},
        {"LF as the end-of-block character: every line feed ends the header",
         {Frame(c4 + "ADT^A01|X5|P|2.5\nPID|1\n", odd), Frame(plain + "ADT^A01|X6\nX|P|2.5\nPID|1\n", odd)},
         {c4 + "ADT^A01|X5|P|2.5\nPID|1\n", plain + "ADT^A01|X6\nX|P|2.5\nPID|1\n"},
         "\x02" + plain + "ACK|X6\nMSA|AA|X6|ACK Created by QN\n\x03\n", 1, 0, "", odd},
        {"no MSH-9: stored, nothing sent", {Frame("MSH|^~\\&|A|B\r")}, {"MSH|^~\\&|A|B\r"}, ""},
        {"other envelope characters", {Frame(oddRec, odd)}, {oddRec},
         "\x02MSH|^~\\&|A|B|C|D|||ACK|123|P|2.3\nMSA|AA|123|ACK Created by QN\n\x03\n",
         1, 0, "", odd},
        {"no ACK wanted", {Frame(Rec("7"))}, {Rec("7")}, "", 0},
        {"fixed ACK bytes", {Frame(Rec("7"))}, {Rec("7")}, "\x0b\x06\x1c\x0d", 1, 1},
        {"user ACK type without a file: generated ACK", {Frame(Rec("7"))}, {Rec("7")},
         AckFor("7"), 1, 2},
        {"user ACK file: its first item", {Frame(Rec("7"))}, {Rec("7")}, "MY ACK, 1", 1, 2,
         "  \"MY ACK, 1\",second\r\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The store, page and list start over for each case, so the counts below compare exactly.
        SCOPED_TRACE(c.name);
        st.records.Reset(1);
        w->CurrentPage = 0;
        w->lstRecords->clear();
        st.envelope = c.envelope;
        st.server.SendAck = c.sendAck;
        st.ack.UseAckBytes = c.ackType;
        // A chosen ACK file is written anew for each case. The other cases set no file at all.
        st.ack.UserAckFile = c.ackFile.empty() ? QString() : f.WriteFile("ack.txt", c.ackFile);

        QTcpSocket& client = Connect();
        for (const std::string& chunk : c.writes)
            Send(client, chunk);
        // The flush in WaitForRecords lets the list checks below run without waiting for the 50 ms
        // timer.
        ASSERT_TRUE(WaitForRecords(static_cast<int32_t>(c.records.size())));
        EXPECT_EQ(Reply(client, c.reply.size()), c.reply);

        // Each record is checked twice: in the store byte for byte, and in the list as UTF-8 text,
        // which the Zürich case needs.
        const auto n = static_cast<int32_t>(c.records.size());
        ASSERT_EQ(st.records.RecordCount, n);
        ASSERT_EQ(w->lstRecords->count(), n);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(st.records.Record(i + 1), c.records[static_cast<size_t>(i)]);
            EXPECT_EQ(w->lstRecords->item(i)->text(),
                      QString::fromUtf8(c.records[static_cast<size_t>(i)]));
        }
        // The first record is selected and its segments shown.
        const std::string& first = c.records.front();
        EXPECT_EQ(w->lstRecords->currentRow(), 0);
        // One list row per end-of-block character in the first record, and at least one. For
        // example, kMsh + "\rPID|1||X\r" gives 2 rows; under `odd` each LF counts instead.
        EXPECT_EQ(w->lstSegments->count(),
                  std::max<std::ptrdiff_t>(
                      1, std::count(first.begin(), first.end(), c.envelope.EndOfBlockChar)));
        EXPECT_EQ(w->lblTCPIPcount->text(), QStringLiteral("Count: %1").arg(n));
        EXPECT_EQ(w->lblFile->text(), QStringLiteral("Rec 1/%1").arg(n));
        EXPECT_EQ(w->lblPageOf->text(), QStringLiteral("Pg 1/1"));
        // The source names the peer host found by the reverse lookup, which Connect waited for.
        // The arg() calls fill %1 and %2 in order.
        const QString source = QStringLiteral("Data from TCP/IP Client %1 at 127.0.0.1 Port: %2")
                                   .arg(w->Winsock1->RemoteHost())
                                   .arg(client.localPort());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillon - ") + source);
        EXPECT_EQ(st.session.CurrentFileName, source);
        // A user ACK type with no file chosen falls back to the generated ACK and sets UseAckBytes
        // back to 0.
        if (c.ackType == 2 && c.ackFile.empty()) {
            EXPECT_EQ(st.ack.UseAckBytes, 0);
        }

        // The next case connects only after the server is back to Listening, so it never meets
        // this client's connection.
        client.disconnectFromHost();
        ASSERT_TRUE(WaitFor([&] { return w->Winsock1->State() == wstate::Listening; }));
    }
}

// Whatever ends the segments of a message, its ACK holds the received header and nothing of
// the segments after it.
TEST_F(ServerEngine, AckHoldsTheHeaderAloneWhateverEndsTheSegments)
{
    const std::string ack =
        "\x0bMSH|^~\\&|A|B|C|D|||ACK|X4|P|2.5\rMSA|AA|X4|ACK Created by QN\r\x1c\r";
    // The same message ended by CR, by LF, and by CR LF.
    for (const std::string end : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
        // The PID and OBX text must never appear in the reply. Only the header, with MSH-9
        // replaced, goes back.
        const std::string message = "MSH|^~\\&|A|B|C|D|||ADT^A01|X4|P|2.5" + end
                                    + "PID|1||123^^^H||DOE^JANE" + end
                                    + "OBX|1|TX|NOTE||private text" + end;
        st.records.Reset(1);
        QTcpSocket& client = Connect();
        Send(client, Frame(message));
        ASSERT_TRUE(WaitForRecords(1));
        EXPECT_EQ(Reply(client, ack.size()), ack);
        // The stored record keeps the original segment ends, whatever the ACK uses.
        EXPECT_EQ(st.records.Record(1), message);
        client.disconnectFromHost();
        ASSERT_TRUE(WaitFor([&] { return w->Winsock1->State() == wstate::Listening; }));
    }
}

TEST_F(ServerEngine, UnfinishedRecordOfAnEarlierClientIsNotContinued)
{
    // A start-of-block and a header followed by a PID segment cut short, with no end-of-data.
    const std::string partial = "\x0bMSH|^~\\&|A|B|C|D|||ADT^A01|1|P|2.3\rPID|";
    // Three ways the first client can go away while its record is unfinished. With IsReplaced, the
    // second Connect itself displaces the first client.
    enum class Then { Closes, IsReplaced, ListeningRestarts };
    for (const Then then : {Then::Closes, Then::IsReplaced, Then::ListeningRestarts}) {
        SCOPED_TRACE(static_cast<int>(then));
        st.records.Reset(1);
        QTcpSocket& first = Connect();
        Send(first, partial);
        // The partial must have reached the receive buffer. Otherwise the test could pass only
        // because the bytes were still in flight.
        ASSERT_TRUE(WaitFor([&] { return !st.server.ReceiveBuffer.Text().empty(); }));
        if (then == Then::Closes) {
            first.disconnectFromHost();
            ASSERT_TRUE(WaitFor([&] { return w->Winsock1->State() == wstate::Listening; }));
        } else if (then == Then::ListeningRestarts) {
            // Stopping and restarting listening while the first client is still connected.
            w->StopListening();
            first.abort();
            ASSERT_TRUE(w->StartListening(nullptr));
        }
        QTcpSocket& second = Connect();
        Send(second, Frame(Rec("123")));
        ASSERT_TRUE(WaitForRecords(1));
        // Only the second client's record is stored, with no bytes of the first client's partial
        // in front of it.
        EXPECT_EQ(st.records.RecordCount, 1);
        EXPECT_EQ(st.records.Record(1), Rec("123"));
        EXPECT_EQ(Reply(second, AckFor("123").size()), AckFor("123"));
        second.disconnectFromHost();
        ASSERT_TRUE(WaitFor([&] { return w->Winsock1->State() == wstate::Listening; }));
    }
}

TEST_F(ServerEngine, EndlessUnfinishedRecordIsDroppedAndTraced)
{
    QTcpSocket& client = Connect();
    // A started record that never ends. Filling it past kMaxPending with 'x' means no end-of-data
    // ever comes inside it.
    std::string flood = "\x0bMSH|^~\\&|A|B|C|D|||ADT^A01|1|P|2.3\rZ|";
    flood.resize(RecordCutter::kMaxPending + 64, 'x');
    // A raw write: Send would wait for the whole flood to drain, but here the trace entry is the
    // signal to wait for.
    client.write(flood.data(), static_cast<qint64>(flood.size()));
    // The longer bound gives the flood time to cross the loopback and reach the log.
    ASSERT_TRUE(WaitFor(
        [&] { return LogText().contains(QStringLiteral("SERVER: Receive buffer full: ")); },
        20000));
    // The pending text is emptied once the limit is passed.
    EXPECT_TRUE(st.server.ReceiveBuffer.Text().empty());
    // The rest of the dropped record goes too, up to its end; the next record is whole.
    Send(client, "xx\x1c");
    Send(client, "\r" + Frame(Rec("9")));
    ASSERT_TRUE(WaitForRecords(1));
    ASSERT_EQ(st.records.RecordCount, 1);
    // Checking the length first makes stray bytes from the dropped record show up plainly.
    ASSERT_EQ(st.records.Record(1).size(), Rec("9").size());
    EXPECT_EQ(st.records.Record(1), Rec("9"));
    EXPECT_EQ(Reply(client, AckFor("9").size()), AckFor("9"));
}

TEST_F(ServerEngine, FileAckConfigurationAnswersFromTheStart)
{
    // The file's first item is "FILE ACK"; the quotes are not part of the reply.
    const QString ack = f.WriteFile("ack.txt", "\"FILE ACK\",x\r\n");
    QString path = st.folders.ServersFolder + QStringLiteral("file.server");
    // A server configuration whose last field is the quoted path of the ACK file. Loading it sets
    // UseAckBytes to 2, as checked next.
    WriteBytes(path, "3000,0,11,13,28,1,MSA|AA,06,2,/l.dat,\"" + ack.toStdString() + "\"\r\n");
    w->LoadServerConfiguration(path);
    EXPECT_EQ(st.ack.UseAckBytes, 2);
    QTcpSocket& client = Connect();
    Send(client, Frame(Rec("1")));
    ASSERT_TRUE(WaitForRecords(1));
    // Eight bytes: the item's text, with neither envelope nor quotes.
    EXPECT_EQ(Reply(client, 8), "FILE ACK");
    // With a file named, type 2 stays in place after a reply, unlike type 2 with no file.
    EXPECT_EQ(st.ack.UseAckBytes, 2);
}

TEST_F(ServerEngine, EmptyAckIsTracedAndNothingSent)
{
    // The TCP/IP trace must be on for the log to hold the "No ACK sent" entry.
    st.trace.LogTCPIP = true;
    struct Case {
        const char* name;
        std::string record;
        int16_t ackType;
        size_t boxes;
    };
    // With no MSH-9 there is nothing to generate, and no box appears. A missing user file raises
    // one box and then sends nothing.
    const std::vector<Case> cases = {
        {"no MSH-9", "MSH|^~\\&|A|B\r", 0, 0},
        {"user ACK file missing", Rec("4"), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The logs folder is made anew for each case, so LogText sees only this case's trace.
        QDir(st.folders.LogsFolder).removeRecursively();
        QDir().mkpath(st.folders.LogsFolder);
        f.responder.Clear();
        st.ack.UseAckBytes = c.ackType;
        // This path never exists. It matters only when the case selects ACK type 2.
        st.ack.UserAckFile = f.home.filePath(QStringLiteral("no-such-ack.txt"));
        // The store is not reset between cases, so each case waits for one more record than it
        // found.
        const int32_t before = st.records.RecordCount;
        QTcpSocket& client = Connect();
        Send(client, Frame(c.record));
        ASSERT_TRUE(WaitForRecords(before + 1));
        // The 300 ms wait for a zero-byte reply would catch any late ACK.
        EXPECT_EQ(Reply(client, 0), "");
        const QString log = LogText();
        EXPECT_TRUE(log.contains(QStringLiteral("SERVER: No ACK sent (empty ACK).")));
        EXPECT_FALSE(log.contains(QStringLiteral("SERVER: Sent ACK"))) << log.toStdString();
        EXPECT_EQ(f.responder.shown().size(), c.boxes);
        client.disconnectFromHost();
        ASSERT_TRUE(WaitFor([&] { return w->Winsock1->State() == wstate::Listening; }));
    }
    f.responder.Clear();
}

TEST_F(ServerEngine, RecordIsStoredAndLoggedBeforeItsAck)
{
    // The log file name must be set before the checkbox turns logging on.
    st.server.ServerLogFile = f.home.filePath(QStringLiteral("kept.dat"));
    w->chkLogToDisk->click();
    ASSERT_TRUE(w->chkLogToDisk->isChecked());
    // A missing ACK file stops the engine in a box at the moment the ACK is made.
    st.ack.UseAckBytes = 2;
    st.ack.UserAckFile = f.home.filePath(QStringLiteral("no-such-ack.txt"));
    int32_t storedAtAck = 0;
    std::string loggedAtAck;
    // Runs while the box is up, that is, while the ACK is being made. It records what the store
    // and the disk log held at that moment.
    f.responder.whileShown = [&](const platform::ScriptedResponder::Shown&) {
        storedAtAck = st.records.RecordCount;
        loggedAtAck = ReadBytes(st.server.ServerLogFile);
    };
    QTcpSocket& client = Connect();
    Send(client, Frame(Rec("1")));
    ASSERT_TRUE(WaitForRecords(1));
    EXPECT_EQ(storedAtAck, 1);
    // A logged record is followed by CR LF in the plain (unenveloped) log.
    EXPECT_EQ(loggedAtAck, Rec("1") + "\r\n");
    f.responder.whileShown = nullptr;
    f.responder.Clear();
}

// A record the server takes in after a command has returned stays when a file of that command
// fails beside the window and the command is taken back: it follows the records as they were.
TEST_F(ServerEngine, RecordReceivedAfterASortStaysWhenTheSortIsTakenBack)
{
    const FullFolder full;  // made before the writing thread starts
    // Skipped when the small full disk could not be made.
    if (!full.Ok())
        GTEST_SKIP() << full.Error().toStdString();
    // Undo is on and temporary files go to the full disk, so the sort's files written beside the
    // window fail.
    st.undo.UndoEnabled = true;
    st.folders.TempFolder = QFileInfo(full.FilePath("x")).path() + "/";
    w->WriteBesideFrom = 0;
    // More than the small disk holds, in descending order of MSH-7.
    std::vector<std::string> before;
    // MSH-7 falls from 90000, so sorting on it reverses the order. Record 1 then holds the last
    // record appended.
    for (int i = 0; i < 2000; ++i) {
        before.push_back("MSH|^~\\&|A|B|C|D|" + std::to_string(90000 - i) + "||ADT|"
                         + std::to_string(i) + "\rPID|1\r");
        st.records.Append(before.back());
    }
    w->DisplayPage(w->CurrentPage);
    QTcpSocket& client = Connect();
    {
        // Inside this scope the background writes are held. The late record therefore arrives
        // after the sort has returned but before its writes run.
        HeldWrites held(w->backgroundWrites_);
        ASSERT_TRUE(ChooseMenuItem(w->mnuToolsSortMSH7));
        ASSERT_EQ(st.records.Record(1), before.back());
        Send(client, Frame(Rec("late")));
        ASSERT_TRUE(WaitForRecords(2001));
        // Any reply byte at all shows that the late record was acknowledged.
        EXPECT_FALSE(Reply(client, 1).empty());  // acknowledged
    }
    // The held writes now run and fail, and the sort is taken back.
    w->AwaitWrites();
    // The undo point's write or the sorted file's, side by side, fails first.
    ASSERT_FALSE(f.responder.shown().empty());
    const QString title = f.responder.shown().front().title;
    EXPECT_TRUE(title == "Undo" || title == "Can't Save to Disk") << title.toStdString();
    f.responder.Clear();
    // The first 2000 records are back in their old order, and the late record is kept at the end.
    ASSERT_EQ(st.records.RecordCount, 2001);
    for (int32_t i = 1; i <= 2000; ++i)
        ASSERT_EQ(st.records.Record(i), before[static_cast<size_t>(i - 1)]) << i;
    EXPECT_EQ(st.records.Record(2001), Rec("late"));
}

TEST_F(ServerEngine, FailedLogWriteStaysInPanel4UntilTheNextGoodOne)
{
    const QString folder = f.home.filePath(QStringLiteral("a-folder"));
    QDir().mkpath(folder);
    // A directory where a file is expected: logging is turned on, but every append fails.
    st.server.ServerLogFile = folder;  // exists, but cannot be appended to
    w->chkLogToDisk->click();
    ASSERT_TRUE(w->chkLogToDisk->isChecked());
    // The text after the colon is the system's error text for writing to a directory.
    const QString failed =
        QStringLiteral("Received records cannot be logged to ") + folder + ": Is a directory";
    QTcpSocket& client = Connect();
    // Both records leave the same failure text in panel 4. It stays until a write succeeds.
    for (int i = 1; i <= 2; ++i) {
        Send(client, Frame(Rec(std::to_string(i))));
        ASSERT_TRUE(WaitForRecords(i));
        EXPECT_EQ(w->stsPanels[4]->text(), failed);
    }
    // The trace may be on its way through the writer thread.
    const std::string traced = "SERVER: " + failed.toStdString() + "\n";
    ASSERT_TRUE(WaitFor([&] {
        return TraceEntries(st.folders.LogsFolder).find(traced) != std::string::npos;
    }));
    // Switching to a writable file: the next record succeeds and clears the failure.
    st.server.ServerLogFile = f.home.filePath(QStringLiteral("good.dat"));
    Send(client, Frame(Rec("3")));
    ASSERT_TRUE(WaitForRecords(3));
    EXPECT_EQ(w->stsPanels[4]->text(), QStringLiteral("Logging to: ") + st.server.ServerLogFile);
    // The good file holds only the record logged after the switch.
    EXPECT_EQ(ReadBytes(st.server.ServerLogFile), Rec("3") + "\r\n");
}

// A file put in the log's place gets the records after it: nothing lost, nothing twice.
TEST_F(ServerEngine, LogFollowsItsNameWhenTheFileIsReplaced)
{
    const QString log = f.home.filePath(QStringLiteral("log.dat"));
    // Queued for File > Open and for the "File Changed" question that File > Save Now asks.
    f.responder.QueueFiles({log});                      // File > Open
    f.responder.QueueAnswer(platform::MsgAnswer::Yes);  // File > Save Now: "File Changed"
    // Two ways the log file is replaced before the next record: from inside the window, and by a
    // rename from outside.
    const std::function<void(int record)> before[] = {
        [&](int i) {  // File > Open of the log, then File > Save Now over it
            // Record 1 opens the log, record 2 saves over it, and record 3 does nothing. A failed
            // ASSERT only leaves this lambda.
            ASSERT_TRUE(i == 3 || ChooseMenuItem(i == 1 ? w->mnuFileOpen : w->mnuFileSaveNow));
        },
        [&](int i) {  // a copy renamed over it from outside
            // The copy is renamed over the log, so a new file stands under the old name.
            if (i == 2 && QFile::copy(log, log + "~")) {
                ASSERT_EQ(std::rename(QFile::encodeName(log + "~"), QFile::encodeName(log)), 0);
            }
        }};
    st.server.ServerLogFile = log;
    w->chkLogToDisk->click();
    QTcpSocket& client = Connect();
    for (const auto& replace : before) {
        // Each way starts from a log holding only Rec("0"), then three records follow.
        std::string logged = Rec("0") + "\r\n";
        WriteBytes(log, logged);
        for (int i = 1; i <= 3; ++i) {
            replace(i);
            // The store grows across both ways, so the target count is taken before each send.
            const int32_t count = st.records.RecordCount + 1;
            Send(client, Frame(Rec(std::to_string(i))));
            ASSERT_TRUE(WaitForRecords(count));
            logged += Rec(std::to_string(i)) + "\r\n";
        }
        // Each record appears once in the log, in order, whichever file held the name when it
        // arrived.
        EXPECT_EQ(ReadBytes(log), logged);
    }
    // The queued "Yes" was used, which shows Save Now really asked.
    EXPECT_TRUE(f.responder.allAnswersUsed());
    f.responder.Clear();
}

TEST_F(ServerEngine, DataArrivingWhileABoxIsOpenIsTakenWhenItCloses)
{
    // A missing user ACK file raises one box for each record.
    st.ack.UseAckBytes = 2;
    st.ack.UserAckFile = f.home.filePath(QStringLiteral("no-such-ack.txt"));
    QTcpSocket& client = Connect();
    // Only during the first box, the client sends two more frames. It waits until the window's
    // socket has bytes received, so the data is certain to arrive while the box is open.
    f.responder.whileShown = [&](const platform::ScriptedResponder::Shown&) {
        if (f.responder.shown().size() != 1)
            return;
        // The client sends on while the first record's box is open.
        client.write(QByteArray::fromStdString(Frame(Rec("2")) + Frame(Rec("3"))));
        WaitFor([&] { return w->Winsock1->BytesReceived() > 0; }, 2000);
    };
    Send(client, Frame(Rec("1")));
    ASSERT_TRUE(WaitForRecords(3));
    EXPECT_EQ(st.records.Record(3), Rec("3"));
    // Records 2 and 3 are taken after the box closes, and each raises its own box.
    EXPECT_EQ(f.responder.shown().size(), 3u);
    f.responder.whileShown = nullptr;
    f.responder.Clear();
}

TEST_F(ServerEngine, NewClientReplacesTheConnectedOne)
{
    QTcpSocket& first = Connect();
    // The second connection makes the server drop the first; the first client's socket goes to
    // Unconnected.
    QTcpSocket& second = Connect();
    EXPECT_TRUE(WaitFor([&] { return first.state() == QAbstractSocket::UnconnectedState; }));
    Send(second, Frame(Rec("2")));
    ASSERT_TRUE(WaitForRecords(1));
    EXPECT_EQ(Reply(second, AckFor("2").size()), AckFor("2"));
    EXPECT_EQ(st.records.Record(1), Rec("2"));
    // The server stays connected to the newer client.
    EXPECT_EQ(w->Winsock1->State(), wstate::Connected);
}

TEST_F(ServerEngine, RecordBeyondTheShownPageIsStoredNotListed)
{
    QTcpSocket& client = Connect();
    // 401 frames in writes of 100; the last write holds one frame.
    for (int from = 1; from <= 401; from += 100) {
        std::string chunk;
        for (int i = from; i < from + 100 && i <= 401; ++i)
            chunk += Frame(Rec(std::to_string(i)));
        Send(client, chunk);
    }
    ASSERT_TRUE(WaitForRecords(401));
    EXPECT_EQ(st.records.RecordCount, 401);
    EXPECT_EQ(st.records.Record(401), Rec("401"));
    // Only the first page, 400 rows, is listed. Record 401 is stored but not shown.
    EXPECT_EQ(w->lstRecords->count(), 400);
    EXPECT_EQ(w->lstRecords->item(399)->text(), QString::fromLatin1(Rec("400")));
    EXPECT_EQ(w->lblPageOf->text(), QStringLiteral("Pg 1/2"));
    // Only the end is checked: the total that follows the slash.
    EXPECT_TRUE(w->lblFile->text().endsWith(QStringLiteral("/401")))
        << w->lblFile->text().toStdString();
    EXPECT_EQ(w->lblTCPIPcount->text(), QStringLiteral("Count: 401"));
}

TEST_F(ServerEngine, RowsAndLabelsFollowAtMostEvery50ms)
{
    // Rows added in one go are one redraw; a pause of more than 2 ms starts another.
    QElapsedTimer clock;
    std::vector<qint64> added;
    // Records the time of each rowsInserted signal, so the test can tell how often rows were
    // added.
    QObject::connect(w->lstRecords->model(), &QAbstractItemModel::rowsInserted,
                     [&] { added.push_back(clock.elapsed()); });
    QTcpSocket& client = Connect();
    clock.start();
    // Thirty records about 5 ms apart. One redraw each would be thirty.
    for (int i = 1; i <= 30; ++i) {
        Send(client, Frame(Rec(std::to_string(i))));
        QTest::qWait(5);
    }
    // No flush from the test: the rows and labels come by themselves.
    ASSERT_TRUE(WaitFor([&] { return w->lstRecords->count() == 30; }));
    EXPECT_EQ(w->lblTCPIPcount->text(), QStringLiteral("Count: 30"));
    EXPECT_EQ(w->lstRecords->item(29)->text(), QString::fromLatin1(Rec("30")));
    // Each gap of more than 2 ms between insertions starts a new redraw.
    int redraws = 1;
    for (size_t i = 1; i < added.size(); ++i)
        redraws += added[i] - added[i - 1] > 2 ? 1 : 0;
    // About one redraw per 50 ms elapsed, plus two. For example, 300 ms allows 8.
    EXPECT_LE(redraws, 2 + clock.elapsed() / 50) << clock.elapsed() << " ms";
}

TEST_F(ServerEngine, LogsRecordsToDisk)
{
    const std::string r1 = Rec("1"), r2 = kMsh + "\rPID|1\r";
    struct Case {
        const char* name;
        bool envelope;
        QString logFile;  // in the scratch folder; one in a missing folder falls back on DataFolder
        std::string expected;
    };
    // The framed log wraps each record as "\x0b" + record + "\r\x1c\r", an extra CR after the
    // record's own. The fallback log starts with " \r\n".
    const std::vector<Case> cases = {
        {"plain", false, QStringLiteral("plain.dat"), r1 + "\r\n" + r2 + "\r\n"},
        {"framed", true, QStringLiteral("framed.dat"),
         "\x0b" + r1 + "\r\x1c\r" + "\x0b" + r2 + "\r\x1c\r"},
        {"folder missing: the default log", false, QStringLiteral("missing/x.dat"),
         " \r\n" + r1 + "\r\n" + r2 + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback log is removed, so its content comes only from this case.
        const QString defaultLog = st.folders.DataFolder + QStringLiteral("LoggedMessages.dat");
        QFile::remove(defaultLog);
        st.options.DiskUseEnvelope = c.envelope;
        st.server.ServerLogFile = f.home.filePath(c.logFile);
        if (c.logFile.contains(QLatin1Char('/')))
            QFile::remove(st.server.ServerLogFile);
        else  // an existing file is appended to
            WriteBytes(st.server.ServerLogFile, "");
        // Turned off, then on again, so the new file name is taken up and shown in panel 4.
        if (w->chkLogToDisk->isChecked())
            w->chkLogToDisk->click();
        w->chkLogToDisk->click();
        ASSERT_TRUE(w->chkLogToDisk->isChecked());
        EXPECT_EQ(w->stsPanels[4]->text(),
                  QStringLiteral("Logging to: ") + st.server.ServerLogFile);

        const int32_t before = st.records.RecordCount;
        QTcpSocket& client = Connect();
        Send(client, Frame(r1) + Frame(r2));
        ASSERT_TRUE(WaitForRecords(before + 2));
        // Records go to the fallback log when the named file's folder is missing.
        const QString written =
            c.logFile.contains(QLatin1String("missing")) ? defaultLog : st.server.ServerLogFile;
        EXPECT_EQ(ReadBytes(written), c.expected);
        client.disconnectFromHost();
        ASSERT_TRUE(WaitFor([&] { return w->Winsock1->State() == wstate::Listening; }));
    }
    w->chkLogToDisk->click();  // cleared: logging stops with the next record
    EXPECT_TRUE(w->stsPanels[4]->text().isEmpty());
    // The content before the last record arrives. Logging is now off, so it must not change.
    const std::string before = ReadBytes(f.home.filePath(QStringLiteral("plain.dat")));
    st.server.ServerLogFile = f.home.filePath(QStringLiteral("plain.dat"));
    QTcpSocket& client = Connect();
    Send(client, Frame(Rec("9")));
    // Waits on the store alone: no list flush is needed to check the log.
    ASSERT_TRUE(WaitFor([&] { return st.records.Record(st.records.RecordCount) == Rec("9"); }));
    EXPECT_EQ(ReadBytes(st.server.ServerLogFile), before);
}

// The trace as written, each time stamp masked: the entries, their order and every byte of the
// character-code dumps.
TEST_F(ServerEngine, TracesArrivalsAndAcks)
{
    // Both traces are on: the TCP/IP entries and the record dumps.
    st.trace.LogTCPIP = true;
    st.trace.LogMessageASCII = true;
    QTcpSocket& client = Connect();
    const std::string frame = Frame(Rec("5"));
    // The first 10 bytes, the start-of-block and "MSH|^~\\&|", arrive alone. The trace must show
    // them as one incomplete arrival.
    Send(client, frame.substr(0, 10));
    // Waiting for the "NOT found" entry before sending the rest makes the two arrivals separate
    // trace entries.
    ASSERT_TRUE(WaitFor([&] { return LogText().contains(QStringLiteral("NOT found")); }));
    Send(client, frame.substr(10));
    ASSERT_TRUE(WaitForRecords(1));
    EXPECT_EQ(Reply(client, AckFor("5").size()), AckFor("5"));
    std::string log = LogText().toStdString();
    // Each entry starts after a CR LF. When the line has ':' at its third character and '.' at its
    // ninth, the 11-character time stamp is masked, so the comparison no longer depends on the
    // clock.
    for (size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += 2)
        if (at + 13 <= log.size() && log[at + 4] == ':' && log[at + 10] == '.')
            log.replace(at + 2, 11, "hh:mm:ss.cc");
    // Dumps show the text, then the character codes. Long data goes on over lines whose category
    // column is blank.
    const std::vector<std::string> lines = {
        " ",
        "hh:mm:ss.cc  TCPIP  SERVER: Received _ConnectionRequest",
        "hh:mm:ss.cc  TCPIP  SERVER: Connection already exists.  Closing existing connection.",
        "hh:mm:ss.cc  TCPIP  SERVER: Accepting new _ConnectionRequest.",
        "hh:mm:ss.cc  TCPIP  SERVER: Received following 10 characters of data in _DataArrival:",
        "hh:mm:ss.cc  TCPIP  \x0bMSH|^~\\&|          0B 4D 53 48 7C 5E 7E 5C 26 7C ",
        "hh:mm:ss.cc  TCPIP  SERVER: EndOfDataChar/EndOfBlockChar NOT found. Incomplete record "
        "received.  Waiting for more data.",
        "hh:mm:ss.cc  TCPIP  SERVER: Received following 28 characters of data in _DataArrival:",
        "hh:mm:ss.cc  TCPIP  A|B|C|D|||ADT^A01|5 41 7C 42 7C 43 7C 44 7C 7C 7C 41 44 54 5E 41 30 "
        "31 "
        "7C 35 ",
        "hh:mm:ss.cc         |P|2.3\r\x1c\r           7C 50 7C 32 2E 33 0D 1C 0D ",
        "hh:mm:ss.cc  TCPIP  SERVER: EndOfDataChar/EndOfBlockChar found. Complete record received.",
        "hh:mm:ss.cc  ASCSV  MSH|^~\\&|A|B|C|D||| 4D 53 48 7C 5E 7E 5C 26 7C 41 7C 42 7C 43 7C 44 "
        "7C "
        "7C 7C ",
        "hh:mm:ss.cc         ADT^A01|5|P|2.3\r\x1c\r  41 44 54 5E 41 30 31 7C 35 7C 50 7C 32 2E 33 "
        "0D "
        "1C 0D ",
        "hh:mm:ss.cc  TCPIP  CLIENT: _SendComplete",
        "hh:mm:ss.cc  TCPIP  SERVER: Sent ACK 'MSA|AA' to external system.",
        "hh:mm:ss.cc  TCPIP  SERVER: ACK message sent is as follows:",
        "hh:mm:ss.cc  TCPIP  \x0bMSH|^~\\&|A|B|C|D|| 0B 4D 53 48 7C 5E 7E 5C 26 7C 41 7C 42 7C 43 "
        "7C "
        "44 7C 7C ",
        "hh:mm:ss.cc         |ACK|5|P|2.3\rMSA|AA 7C 41 43 4B 7C 35 7C 50 7C 32 2E 33 0D 4D 53 41 "
        "7C "
        "41 41 ",
        "hh:mm:ss.cc         |5|ACK Created by Q 7C 35 7C 41 43 4B 20 43 72 65 61 74 65 64 20 62 "
        "79 "
        "20 51 ",
        "hh:mm:ss.cc         N\r\x1c\r                4E 0D 1C 0D ",
    };
    // The entries are joined with CR LF, as the log writes them, so the comparison covers every
    // byte.
    std::string expected;
    for (const std::string& line : lines)
        expected += line + "\r\n";
    EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace quillon::test
