// Records the server receives while a command runs: whatever the command, once it has ended the
// store holds every record the server acknowledged, once and as it was sent (or as the command
// answered meanwhile made it), after the records the command left. Real sockets on 127.0.0.1; each command reached through its menu item, its
// dialogs answered; the client writes as soon as the command lets window events run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "BackgroundSupport.h"
#include "FtpTestServer.h"
#include "OdbcTestDatabases.h"
#include "TestSupport.h"
#include "editing/frmEditRecord.h"
#include "editing/frmFilterRecords.h"
#include "editing/frmReplaceInRecordList.h"
#include "ftp/frmFTP.h"
#include "platform/WinsockControl.h"
#include "sources/frmCernerInterfaces.h"
#include "sources/frmCernerLogin.h"
#include "sources/frmEnsembleInterfaces.h"

namespace quillon::test {
namespace {

namespace wstate = platform::winsock_state;

const std::string kArrived = "MSH|^~\\&|SRV|X|||20200101||ADT^A01|ARRIVED|P|2.3\rPID|1||A9\r";

std::string Frame(const std::string& record)
{
    return "\x0b" + record + "\x1c\r";
}

std::string Records(int n)
{
    std::string bytes;
    for (int i = 1; i <= n; ++i)
        bytes += "MSH|^~\\&|A|B|||202601" + std::to_string(10 + (i * 7) % 20) + "||ADT^A01|"
                 + std::to_string(i) + "|P|2.3\r\nPID|1||ID" + std::to_string(i) + "||DOE^JOHN\r\n";
    return bytes;
}

std::string LogText(const AppState& st)
{
    std::string all;
    const QDir logs(st.folders.LogsFolder);
    for (const QString& name : logs.entryList(QDir::Files))
        all += ReadBytes(logs.filePath(name));
    return all;
}

// A record that comes while a command waits for the user is acknowledged while the wait lasts:
// the box stays open up to kAckWaitMs for its ACK, which must come within kAckBoundMs, room for
// a machine whose every core is busy (bench_server's "dialog" run measures the delay against
// its 0.5 s goal). An ACK held back until the box closes never comes within the wait.
constexpr int kAckWaitMs = 10000;
constexpr int kAckBoundMs = 5000;

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A main window listening on a port of its own, one client connected to it.
struct Scene {
    MainWindowFixture f;
    frmMain& w = *f.window;
    AppState& st = f.state;
    QTcpSocket client;
    std::unique_ptr<HeldWrites> disk;
    std::unique_ptr<FtpTestServer> ftp;
    std::unique_ptr<ScratchOdbc> odbc;
    std::unique_ptr<SqliteTestDatabase> sqlite;
    std::unique_ptr<EnsembleDialectFilter> dialect;
    QString dsn;
    std::string replies;

    bool LoadRecords(int n)
    {
        return w.LoadHL7File(f.WriteFile(QStringLiteral("in.hl7"), Records(n)));
    }
    // Undo points are written beside the window, behind a write that waits for the client: one
    // that passes for the next undo point's own, or one of its own.
    void UndoOnASlowDisk(bool asTheNextPoint)
    {
        st.undo.UndoEnabled = true;
        st.session.InstanceId = QStringLiteral("A1");
        st.undo.StartEmpty(st.folders.TempFolder, QStringLiteral("A1"));
        w.WriteBesideFrom = 0;
        const int tag = asTheNextPoint ? (st.undo.UndoLevel + 1) % UndoRing::Slots : 99;
        disk = std::make_unique<HeldWrites>(w.backgroundWrites_, std::chrono::seconds(20), tag);
        EXPECT_TRUE(disk->AwaitBegun());
    }
    bool DeleteRow(int row)
    {
        w.lstRecords->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        w.mnuOptionsPromptBeforeDeleting->setChecked(false);
        return ChooseMenuItem(w.mnuRecordListDelete);
    }

    bool Listen()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            st.server.LocalPort = probe.serverPort();
            probe.close();
            w.Winsock1->setListenAddress(QStringLiteral("127.0.0.1"));
            if (w.StartListening(nullptr))
                return true;
        }
        return false;
    }
    // Connects `socket` and waits until the server has accepted it.
    bool Connect(QTcpSocket& socket)
    {
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(st.server.LocalPort));
        return QTest::qWaitFor([&] {
            return w.Winsock1->State() == wstate::Connected
                   && w.Winsock1->RemotePort() == socket.localPort();
        });
    }
    // Writes the record and returns once the server's side has seen it (taken it, or holds it).
    bool Write(QTcpSocket& socket)
    {
        socket.write(QByteArray::fromStdString(Frame(kArrived)));
        socket.flush();
        return QTest::qWaitFor(
            [&] { return w.Winsock1->BytesReceived() > 0 || socket.bytesAvailable() > 0; }, 3000);
    }
    // Reads the client's replies until `frames` of them ended (5 s at most), then 100 ms more.
    void AwaitReplies(QTcpSocket& socket, size_t frames, int timeoutMs = 5000)
    {
        static_cast<void>(QTest::qWaitFor(
            [&] {
                replies += socket.readAll().toStdString();
                return Occurrences(replies, "\x1c\r") >= frames;
            },
            timeoutMs));
        QTest::qWait(100);
        replies += socket.readAll().toStdString();
    }
    size_t Stored(const std::string& record = kArrived) const
    {
        size_t n = 0;
        for (int32_t i = 1; i <= st.records.RecordCount; ++i)
            n += st.records.Record(i) == record ? 1 : 0;
        return n;
    }
};

using Step = std::function<bool(Scene&)>;  // true once it found its window and acted

// Works the windows a command waits for: each step is tried every 10 ms until it acted, never
// while the client writes; whatever besides the main window is still open after 20 s is closed,
// so that nothing hangs.
class Steps : public QObject {
public:
    Steps(Scene& s, std::vector<Step> steps, const bool& paused)
    {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this, &s, steps = std::move(steps), &paused] {
            if (!paused && next_ < steps.size() && steps[next_](s))
                ++next_;
            if (clock_.elapsed() > 20000)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && !qobject_cast<frmMain*>(w))
                        w->close();
        });
        timer_.start(10);
    }

private:
    size_t next_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
};

template <class W>
W* Shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<W*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

// Fills the replace (or assign) dialog once the command waits for it, and presses its button.
Step ReplaceInAll(const char* segment, const char* find, const char* replacement)
{
    return [=](Scene& s) {
        auto* d = Shown<ReplaceDialog>();
        if (!d || s.st.search.SearchDialogDone)
            return false;
        if (*segment)
            d->cboSegmentReplace->setEditText(QString::fromLatin1(segment));
        if (*find)
            d->txtFind->setText(QString::fromLatin1(find));
        d->txtReplace->setText(QString::fromLatin1(replacement));
        d->optScope[0]->setChecked(true);
        d->cmdCommand[0]->click();
        return true;
    };
}

// Fills the find and replace boxes of a replace dialog that offers no scope, and presses Replace.
Step ReplaceInShown(const char* find, const char* replacement)
{
    return [=](Scene& s) {
        auto* d = Shown<ReplaceDialog>();
        if (!d || s.st.search.SearchDialogDone)
            return false;
        d->txtFind->setText(QString::fromLatin1(find));
        d->txtReplace->setText(QString::fromLatin1(replacement));
        d->cmdCommand[0]->click();
        return true;
    };
}

// Runs `act` at every turn of window events until `done`.
void AtEveryTurnUntil(QTimer& turn, const std::function<void()>& act, const bool& done)
{
    QObject::connect(&turn, &QTimer::timeout, [&turn, act, &done] {
        act();
        if (done)
            turn.stop();
    });
    turn.start(0);
}

const char* const kCernerTables = R"sql(
create table OEN_PROCINFO (PROC_NAME text, INTERFACEID integer, CONTROLLABLE integer);
create table OEN_PERSONALITY (INTERFACEID integer, NAME text, VALUE text);
create table OEN_TXLOG (INTERFACEID integer, TX_KEY text, MSG_TEXT text);
insert into OEN_PROCINFO values ('ADT IN', 12, 1);
insert into OEN_PERSONALITY values (12, 'TRANSACTION_LOG', 'Y');
insert into OEN_TXLOG values (12, ' 001282549255090001', 'MSH|^~\&|first' || char(13) || 'PID|1');
)sql";

const char* const kEnsembleSql = R"(
ALTER ROLE arrivals SET search_path = "$user", public, qm;
SET ROLE arrivals;
CREATE SCHEMA ens; CREATE SCHEMA enslib_hl7; CREATE SCHEMA qm;
CREATE TABLE enslib_hl7.message (id integer PRIMARY KEY, name text, rawcontent text, whole text);
CREATE TABLE ens.messageheader (messagebodyid integer, sourceconfigname text,
                                targetconfigname text, timecreated text);
CREATE FUNCTION qm.listinterfaces() RETURNS TABLE (name text, description text, enabled integer,
                                                   businesstype integer) AS $$
  VALUES ('ADT_IN', 'a', 1, 1)
$$ LANGUAGE sql;
CREATE FUNCTION qm.gethl7msg_gethl7(msgid text) RETURNS text AS $$
  SELECT whole FROM enslib_hl7.message WHERE id = msgid::integer
$$ LANGUAGE sql;
INSERT INTO enslib_hl7.message VALUES (1, 'ADT_A01', 'MSH|1' || chr(13), NULL);
INSERT INTO ens.messageheader VALUES (1, 'ADT_IN', 'ROUTER', '2024-02-01 08:00:00');
)";

QString Loaded(Scene& s, int records)
{
    return s.LoadRecords(records) ? QString() : QStringLiteral("no load");
}

std::function<QAction*(frmMain&)> Item(QAction* frmMain::*item)
{
    return [item](frmMain& w) { return w.*item; };
}

// Whether the command waits for the user now, given the title of the box or file dialog open.
using Waits = std::function<bool(const QString& box)>;
template <class W>
Waits Modal()
{
    return [](const QString&) { return qobject_cast<W*>(QApplication::activeModalWidget()); };
}
Waits Box(const char* title)
{
    return [title](const QString& box) { return box == QLatin1String(title); };
}

QString OpenFileBesidesThree(Scene& s)
{
    s.f.responder.QueueFiles({s.f.WriteFile(QStringLiteral("other.hl7"), Records(300))});
    return Loaded(s, 3);
}

TEST(ServerArrivals, ARecordAcknowledgedDuringACommandIsInTheStoreAfterIt)
{
    struct Command {
        const char* name;
        int32_t leaves;  // records the command leaves
        // Readies the scene before the server listens; a message when it cannot be readied here.
        std::function<QString(Scene&)> prepare;
        std::function<QAction*(frmMain&)> item;  // chosen from its menu
        std::vector<Step> steps = {};            // the dialogs it waits for, answered
        // The client writes at the command's first turn of window events, or, for a command
        // waiting for a dialog while the window stays in use, once it is at work (wait cursor).
        bool atWork = false;
        // Set: the client writes while the command waits for the user, and the ACK comes
        // while the wait lasts (see kAckBoundMs).
        Waits waits = {};
        // The arrival as the command leaves it, when it answered the command's question.
        std::string arrivedAs = kArrived;
    };
    const std::vector<Command> commands = {
        {"Edit > Undo", 300,
         [](Scene& s) {
             // The undo point's copy goes to a slow disk: its write is under way when Undo
             // stops it, and ends only at its next block, once the client has written.
             s.UndoOnASlowDisk(true);
             return s.LoadRecords(300) && s.DeleteRow(3) ? QString() : QStringLiteral("no edit");
         },
         Item(&frmMain::mnuEditUndo)},
        {"Tools > Sort on MSH-7", 300, [](Scene& s) { return Loaded(s, 300); },
         Item(&frmMain::mnuToolsSortMSH7)},
        {"Edit > Filter Record List",
         189,
         [](Scene& s) { return Loaded(s, 300); },
         Item(&frmMain::mnuEditFilterRecordList),
         {[](Scene&) {
             auto* d = qobject_cast<frmFilterRecords*>(QApplication::activeModalWidget());
             if (!d)
                 return false;
             // Drops ID1, ID10-ID19 and ID100-ID199; keeps the new record.
             d->cboFilterRecords->setEditText(QStringLiteral("ID1"));
             d->optInclude[1]->click();
             d->cmdApplyFilter->click();
             return true;
         }},
         false,
         Modal<frmFilterRecords>()},
        {"Record list > Replace",
         300,
         [](Scene& s) { return Loaded(s, 300); },
         Item(&frmMain::mnuRecordListReplace),
         {ReplaceInAll("", "DOE", "ROE")},
         true},
        {"Record list > Assign Value to Field",
         300,
         [](Scene& s) {
             s.st.dictionary.DescriptionKeys = {"PID-3", "PID-5"};
             s.st.dictionary.Descriptions = {"Patient ID", "Patient Name"};
             s.st.dictionary.SegmentNames = {"MSH", "PID"};
             return Loaded(s, 300);
         },
         Item(&frmMain::mnuRecordListAssignValueToField),
         {ReplaceInAll("PID", "", "X")},
         true},
        {"Record list > Delete this Record thru Last", 5,
         [](Scene& s) {
             s.w.mnuOptionsPromptBeforeDeleting->setChecked(true);
             s.f.responder.QueueAnswer(platform::MsgAnswer::Yes);
             const QString loaded = Loaded(s, 300);
             s.w.lstRecords->setCurrentRow(5, QItemSelectionModel::ClearAndSelect);
             return loaded;
         },
         Item(&frmMain::mnuRecordListDeleteThisThruLast),
         {},
         false,
         Box("OK to Delete Record?")},
        {"Edit > Paste Records from Clipboard", 6,
         [](Scene& s) {
             // The delete's undo copy still on its way to a slow disk: the paste first waits
             // for it, since a failed write would take the delete back.
             s.UndoOnASlowDisk(false);
             QGuiApplication::clipboard()->setText(QString::fromLatin1(Records(3)));
             return s.LoadRecords(300) && s.DeleteRow(3)
                        ? QString()
                        : QStringLiteral("no edit");
         },
         Item(&frmMain::mnuClipboardPaste)},
        {"Tools > Change Message Delimiters", 300,
         [](Scene& s) {
             s.f.responder.QueueInput(QStringLiteral("#^~\\&"));
             return Loaded(s, 300);
         },
         Item(&frmMain::mnuToolsChangeDelimiters),
         {},
         false,
         Box("Change Message Delimiters"),
         // It came while the prompt waited: it takes the new delimiters as well.
         "MSH#^~\\&#SRV#X###20200101##ADT^A01#ARRIVED#P#2.3\rPID#1##A9\r"},
        {"File > Open", 300, OpenFileBesidesThree, Item(&frmMain::mnuFileOpen)},
        {"File > Open, its file dialog", 300, OpenFileBesidesThree, Item(&frmMain::mnuFileOpen),
         {}, false, Box("File Open")},
        {"File > a recent file", 300,
         [](Scene& s) {
             s.w.AddToMRUList(s.f.WriteFile(QStringLiteral("recent.hl7"), Records(300)));
             return Loaded(s, 3);
         },
         [](frmMain& w) { return w.mnuMRU[0]; }},
        {"File > a compressed recent file", 300,
         [](Scene& s) {
             const QString plain = s.f.WriteFile(QStringLiteral("recent.hl7"), Records(300));
             if (QProcess::execute(QStringLiteral("gzip"), {QStringLiteral("-f"), plain}) != 0)
                 return QStringLiteral("no gzip");
             s.w.AddToMRUList(plain + QStringLiteral(".gz"));
             return Loaded(s, 3);
         },
         [](frmMain& w) { return w.mnuMRU[0]; }},
        {"File > Open from FTP",
         300,
         [](Scene& s) {
             s.ftp = std::make_unique<FtpTestServer>();
             if (!s.ftp->Start())
                 return s.ftp->Error();
             s.ftp->WriteFile(QStringLiteral("got.dat"), QByteArray::fromStdString(Records(300)));
             return Loaded(s, 3);
         },
         Item(&frmMain::mnuFileFTPReceive),
         {[](Scene& s) {
             auto* w = qobject_cast<frmFTP*>(QApplication::activeModalWidget());
             if (!w)
                 return false;
             w->cboHostNames->setEditText(QStringLiteral("127.0.0.1:%1").arg(s.ftp->Port()));
             w->txtUserName->setText(QStringLiteral("user"));
             w->txtPassword->setText(QStringLiteral("secret"));
             w->cmdConnect_Click();
             const auto found =
                 w->lvFileList->findItems(QStringLiteral("got.dat"), Qt::MatchExactly);
             if (found.isEmpty()) {
                 w->cmdCancel_Click();
                 return true;
             }
             w->lvFileList->setCurrentItem(found[0]);
             w->cmdOpen_Click();
             return true;
         }},
         false,
         Modal<frmFTP>()},
        {"File > Open from Cerner",
         1,
         [](Scene& s) {
             s.odbc = std::make_unique<ScratchOdbc>();
             s.sqlite = std::make_unique<SqliteTestDatabase>(*s.odbc, kCernerTables,
                                                             QStringLiteral("ArrivalsCerner"));
             return s.sqlite->Ok() ? Loaded(s, 300) : s.sqlite->Error();
         },
         Item(&frmMain::mnuFileOpenCerner),
         {[](Scene& s) {
              auto* w = qobject_cast<frmCernerLogin*>(QApplication::activeModalWidget());
              if (!w || w->Timer1->isActive())
                  return false;
              w->cboDataSource->setEditText(s.sqlite->Dsn());
              w->txtUserID->setText(QStringLiteral("clerk"));
              w->txtPassword->setText(QStringLiteral("pw"));
              w->chkSavePassword->setChecked(false);
              w->cmdCommand[0]->click();
              return true;
          },
          [](Scene&) {
              auto* w = Shown<frmCernerInterfaces>();
              if (!w || w->lstInterfaceName->count() == 0)
                  return false;
              w->lstInterfaceName->setCurrentRow(0);
              const std::array<const char*, 12> range = {"1", "2", "2026", "07", "05", "09",
                                                         "1", "3", "2026", "18", "00", "00"};
              const std::array<frmCernerInterfaces::PartBoxes*, 4> boxes = {
                  &w->txtStartDate, &w->txtStartTime, &w->txtEndDate, &w->txtEndTime};
              for (size_t k = 0; k < range.size(); ++k)
                  (*boxes[k / 3])[k % 3]->setText(QString::fromLatin1(range[k]));
              w->cmdCommand[0]->click();
              return true;
          }},
         false,
         Modal<frmCernerLogin>()},
        {"File > Open from Ensemble",
         1,
         [](Scene& s) {
             auto& cluster = PostgresTestCluster::Instance();
             if (!cluster.Running())
                 return cluster.Error();
             static const bool made = cluster.CreateUserAndDatabase("arrivals", "arr-pw", "arrdb")
                                      && cluster.RunSql(kEnsembleSql, "arrdb");
             if (!made)
                 return QStringLiteral("cannot set up the database");
             s.odbc = std::make_unique<ScratchOdbc>();
             s.dialect = std::make_unique<EnsembleDialectFilter>();
             s.dsn = cluster.AddDataSource(*s.odbc, "ArrivalsEns", "arrdb", "InterSystems ODBC",
                                           {{"Username", "arrivals"}, {"Password", "arr-pw"}});
             s.w.Form_Load();  // offers the command once such a data source exists
             return Loaded(s, 300);
         },
         Item(&frmMain::mnuOpenFromEnsemble),
         {[](Scene& s) {
             frmEnsembleInterfaces* p = s.w.EnsemblePicker;
             if (!p || !p->isVisible())
                 return false;
             const auto dsns = p->lstDSNs->findItems(s.dsn, Qt::MatchExactly);
             if (dsns.isEmpty())
                 return false;
             p->lstDSNs->setCurrentItem(dsns[0]);
             p->lstDSNs_Click();
             p->optBusinessServices->click();
             p->lstInterfaceName->setCurrentRow(0);
             p->dateStartDate->setDate(QDate(2024, 2, 1));
             p->dateStartTime->setTime(QTime(0, 0, 0));
             p->dateStopDate->setDate(QDate(2024, 2, 3));
             p->DateStopTime->setTime(QTime(18, 0, 0));
             p->cmdCommand_Click(0);
             return true;
         }},
         false,
         [](const QString&) { return Shown<frmEnsembleInterfaces>() != nullptr; }},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        Scene s;
        const QString unavailable = c.prepare(s);
        if (!unavailable.isEmpty()) {
            ADD_FAILURE() << "cannot set up: " << unavailable.toStdString();
            continue;
        }
        const int32_t before = s.st.records.RecordCount;
        ASSERT_TRUE(s.Listen());
        ASSERT_TRUE(s.Connect(s.client));
        ASSERT_EQ(s.st.records.RecordCount, before);

        bool inCommand = false, writing = false, written = false;
        QString box;  // the responder's box or file dialog open now
        qint64 ackAfter = 0;
        auto write = [&] {
            if (!inCommand || written || (c.atWork && QApplication::overrideCursor() == nullptr)
                || (c.waits && !c.waits(box)))
                return;
            written = writing = true;
            QElapsedTimer clock;
            clock.start();
            s.Write(s.client);
            if (c.waits) {
                s.AwaitReplies(s.client, 1, kAckWaitMs);
                ackAfter = clock.elapsed();
            }
            writing = false;
            if (s.disk)
                s.disk->Release();
        };
        QTimer turn;
        AtEveryTurnUntil(turn, write, written);
        s.f.responder.whileShown = [&](const platform::ScriptedResponder::Shown& open) {
            if (open.kind == platform::ScriptedResponder::Shown::Kind::File && !c.waits)
                return;
            box = open.title;
            write();
            box.clear();
        };
        {
            const Steps steps(s, c.steps, writing);
            inCommand = true;
            EXPECT_TRUE(ChooseMenuItem(c.item(s.w)));
            inCommand = false;
        }
        turn.stop();
        s.f.responder.whileShown = nullptr;
        EXPECT_TRUE(written) << "the command let no window events run";
        EXPECT_LE(ackAfter, kAckBoundMs);

        s.AwaitReplies(s.client, 1);
        EXPECT_EQ(Occurrences(s.replies, "MSA|AA|ARRIVED"), 1u);
        EXPECT_EQ(Occurrences(s.replies, "\x1c\r"), 1u);
        EXPECT_EQ(s.Stored(c.arrivedAs), 1u);
        EXPECT_EQ(s.st.records.RecordCount, c.leaves + 1);
        if (s.st.records.RecordCount > 0) {
            EXPECT_EQ(s.st.records.Record(s.st.records.RecordCount), c.arrivedAs);
        }
        s.client.abort();
        s.w.StopListening();
    }
}

using Texts = std::vector<std::string>;

// Records a peer sends while the command asks: one of them holds what the filters keep.
const std::string kOther = "MSH|^~\\&|O|B|||20260101||ADT^A01|O1|P|2.3\r";

const Texts kWhileAsked = {
    "MSH|^~\\&|SRV|X|||20200103||ADT^A01|ARR1|P|2.3\rPID|1||A1||DOE^JANE\r",
    "MSH|^~\\&|SRV|X|||20200101||ORU^R01|ARR2|P|2.3\rPID|1||ID1||ROE^RICH\r",
    "MSH|^~\\&|SRV|X|||20200102||ORU^R01|ARR3|P|2.3\rPID|1||A3||DOE^JOHN\r",
};

Texts StoreTexts(const AppState& st)
{
    Texts all;
    for (int32_t i = 1; i <= st.records.RecordCount; ++i)
        all.emplace_back(st.records.Record(i));
    return all;
}

Texts Joined(Texts first, const Texts& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Each text through `change`; `count` of them from the first (all when negative).
Texts Changed(Texts texts, const std::function<std::string(const std::string&)>& change,
              int count = -1)
{
    for (size_t i = 0; i < texts.size() && (count < 0 || i < static_cast<size_t>(count)); ++i)
        texts[i] = change(texts[i]);
    return texts;
}

Texts Containing(const Texts& texts, const std::string& part)
{
    Texts kept;
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos)
            kept.push_back(t);
    return kept;
}

// The records of Pasted, as the paste cuts them: as the paste leaves them, without the end of the last segment.
std::string PastedRecord(int n)
{
    return "MSH|^~\\&|C|D|||20250101||ADT^A01|P" + std::to_string(n) + "|P|2.3\rPID|1||P"
           + std::to_string(n) + "||DOE^JOHN";
}

std::string Pasted(int n)
{
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += PastedRecord(i) + "\r\n";
    return text;
}

std::string PidThreeIsX(const std::string& record)
{
    const size_t pid = record.find("PID|1||");
    const size_t start = pid + 7, end = record.find('|', start);
    return record.substr(0, start) + "X" + record.substr(end);
}

int FieldRow(const frmMain& w, const QString& designation)
{
    for (int i = 0; i < w.lstFields->count(); ++i)
        if (w.lstFields->item(i)->text().section(QLatin1Char(' '), 0, 0) == designation)
            return i;
    return -1;
}

void ShowRecordRow(frmMain& w, int row)
{
    w.lstRecords->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    w.lstRecords_Click();
}

// A command that asks the user something, while a peer sends records: each is acknowledged
// while the question waits (see kAckBoundMs), joins the records when the user answers and takes
// part in what the command then does (kept or dropped by a filter, changed by an edit, after
// the range a delete named); Undo of the command brings back every record as it was before it,
// the arrivals with them, each once. A load of the server's own log holds each arrival once.
TEST(ServerArrivals, RecordsArrivingWhileACommandAsksTakePartInIt)
{
    struct Command {
        const char* name;
        std::function<QString(Scene&)> prepare;  // loads the records, answers what it can
        std::function<bool(Scene&)> choose;      // the menu item, as the user chooses it
        std::vector<Step> steps;                 // the dialogs it waits for, answered
        // The peer writes once this holds, given the title of the responder's box open now.
        std::function<bool(Scene&, const QString& box)> asks;
        // The records the command leaves, from the ones before it and the arrivals.
        std::function<Texts(const Texts& before, const Texts& arrived)> leaves;
        bool undoes = true;  // Edit > Undo then takes it back
        // The peer writes at the command's first turn of window events, before its box opens;
        // the ACKs come while the box waits.
        // No box: the peer writes at its first turn, and the ACKs may come once it has ended.
        bool early = false;
        Texts sent = kWhileAsked;  // what the peer writes
    };
    const auto box = [](const char* title) {
        return [title](Scene&, const QString& open) { return open == QLatin1String(title); };
    };
    const auto filterDialog = [](Scene&, const QString&) {
        return qobject_cast<frmFilterRecords*>(QApplication::activeModalWidget()) != nullptr;
    };
    const auto replaceDialog = [](Scene& s, const QString&) {
        return Shown<ReplaceDialog>() != nullptr && !s.st.search.SearchDialogDone;
    };
    const auto loaded = [](Scene& s) { return Loaded(s, 5); };
    const auto deleting = [](int row) {
        return [row](Scene& s) {
            s.w.mnuOptionsPromptBeforeDeleting->setChecked(true);
            s.f.responder.QueueAnswer(platform::MsgAnswer::Yes);
            const QString loaded = Loaded(s, 5);
            s.w.lstRecords->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return loaded;
        };
    };
    const auto choose = [](QAction* frmMain::*item) {
        return [item](Scene& s) { return ChooseMenuItem(s.w.*item); };
    };
    const auto chooseField = [](const char* designation, QAction* frmMain::*item) {
        return [=](Scene& s) {
            ShowRecordRow(s.w, 0);
            return ChooseFieldListMenuItem(s.w, FieldRow(s.w, QLatin1String(designation)),
                                           s.w.*item);
        };
    };
    const auto applyFilter = [](const char* text, bool keep) -> Step {
        return [=](Scene&) {
            auto* d = qobject_cast<frmFilterRecords*>(QApplication::activeModalWidget());
            if (!d)
                return false;
            if (*text)
                d->cboFilterRecords->setEditText(QString::fromLatin1(text));
            d->optInclude[keep ? 0 : 1]->click();
            d->cmdApplyFilter->click();
            return true;
        };
    };
    const auto toDelimiters = [](const std::string& r) { return Replaced(r, "|", "#"); };
    const auto doeToRoe = [](const std::string& r) { return Replaced(r, "DOE", "ROE"); };
    const std::vector<Command> commands = {
        {"Edit > Filter Record List: the arrivals kept or dropped by their text", loaded,
         choose(&frmMain::mnuEditFilterRecordList), {applyFilter("DOE^JOHN", true)}, filterDialog,
         [](const Texts& b, const Texts& a) { return Joined(b, Containing(a, "DOE^JOHN")); }},
        {"Field list > Filter by this Field", loaded,
         chooseField("PID-5", &frmMain::mnuFieldListFilterByThisField), {applyFilter("", true)},
         filterDialog,
         [](const Texts& b, const Texts& a) { return Joined(b, Containing(a, "DOE^JOHN")); }},
        {"Tools > Change Message Delimiters: the arrivals take them too",
         [](Scene& s) {
             s.f.responder.QueueInput(QStringLiteral("#^~\\&"));
             return Loaded(s, 5);
         },
         choose(&frmMain::mnuToolsChangeDelimiters), {}, box("Change Message Delimiters"),
         [=](const Texts& b, const Texts& a) { return Changed(Joined(b, a), toDelimiters); }},
        {"Tools > Change Message Delimiters, the records in before its prompt",
         [](Scene& s) {
             // The last change's undo copy on its way to a slow disk: the command lets window
             // events run before it asks.
             s.UndoOnASlowDisk(false);
             s.f.responder.QueueInput(QStringLiteral("#^~\\&"));
             return s.LoadRecords(5) && s.DeleteRow(4) ? QString() : QStringLiteral("no edit");
         },
         choose(&frmMain::mnuToolsChangeDelimiters), {}, box("Change Message Delimiters"),
         [=](const Texts& b, const Texts& a) { return Changed(Joined(b, a), toDelimiters); },
         true, true},
        {"Tools > Change Message Delimiters: an arrival with others keeps them",
         [](Scene& s) {
             s.f.responder.QueueInput(QStringLiteral("$^~\\&"));
             return Loaded(s, 5);
         },
         choose(&frmMain::mnuToolsChangeDelimiters), {}, box("Change Message Delimiters"),
         [](const Texts& b, const Texts& a) {
             return Joined(Changed(b, [](const std::string& r) { return Replaced(r, "|", "$"); }), a);
         },
         true, false, Changed(kWhileAsked, toDelimiters)},
        {"Record list > Replace", loaded, choose(&frmMain::mnuRecordListReplace),
         {ReplaceInAll("", "DOE", "ROE")}, replaceDialog,
         [=](const Texts& b, const Texts& a) { return Changed(Joined(b, a), doeToRoe); }},
        {"Segment list > Replace",
         [](Scene& s) {
             const QString loaded = Loaded(s, 5);
             ShowRecordRow(s.w, 0);
             s.w.lstSegments->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
             return loaded;
         },
         choose(&frmMain::mnuSegmentListReplace), {ReplaceInAll("", "DOE", "ROE")},
         replaceDialog,
         [=](const Texts& b, const Texts& a) { return Joined(Changed(b, doeToRoe, 1), a); }},
        {"Field list > Replace",
         [](Scene& s) {
             const QString loaded = Loaded(s, 5);
             ShowRecordRow(s.w, 0);
             return loaded;
         },
         choose(&frmMain::mnuFieldListReplace), {ReplaceInShown("DOE", "ROE")}, replaceDialog,
         [=](const Texts& b, const Texts& a) { return Joined(Changed(b, doeToRoe, 1), a); }},
        {"Record list > Assign Value to Field",
         [](Scene& s) {
             s.st.dictionary.DescriptionKeys = {"PID-3", "PID-5"};
             s.st.dictionary.Descriptions = {"Patient ID", "Patient Name"};
             s.st.dictionary.SegmentNames = {"MSH", "PID"};
             return Loaded(s, 5);
         },
         choose(&frmMain::mnuRecordListAssignValueToField), {ReplaceInAll("PID", "", "X")},
         replaceDialog,
         [](const Texts& b, const Texts& a) { return Changed(Joined(b, a), PidThreeIsX); }},
        {"Tools > Sort on MSH-7: what came while it sorted follows the sorted records", loaded,
         choose(&frmMain::mnuToolsSortMSH7), {}, [](Scene&, const QString&) { return false; },
         [](Texts b, const Texts& a) {
             std::stable_sort(b.begin(), b.end(), [](const std::string& x, const std::string& y) {
                 return x.substr(15, 8) < y.substr(15, 8);
             });
             return Joined(b, a);
         },
         true, true},
        {"Record list > Delete this Record thru Last: the last the user saw", deleting(2),
         choose(&frmMain::mnuRecordListDeleteThisThruLast), {}, box("OK to Delete Record?"),
         [](const Texts& b, const Texts& a) { return Joined({b[0], b[1]}, a); }},
        {"Record list > Delete First thru this Record", deleting(2),
         choose(&frmMain::mnuRecordListDeleteThisThruFirst), {}, box("OK to Delete Record?"),
         [](const Texts& b, const Texts& a) { return Joined({b[3], b[4]}, a); }},
        {"Edit > Paste Records from Clipboard",
         [](Scene& s) {
             s.UndoOnASlowDisk(false);  // the paste waits for the last change's undo copy
             QGuiApplication::clipboard()->setText(QString::fromLatin1(Pasted(2)));
             return s.LoadRecords(5) && s.DeleteRow(4) ? QString() : QStringLiteral("no edit");
         },
         choose(&frmMain::mnuClipboardPaste), {}, [](Scene&, const QString&) { return false; },
         [](const Texts&, const Texts& a) { return Joined({PastedRecord(1), PastedRecord(2)}, a); },
         true, true},
        {"Record list > Edit Record",
         [](Scene& s) {
             const QString loaded = Loaded(s, 5);
             ShowRecordRow(s.w, 0);
             return loaded;
         },
         choose(&frmMain::mnuRecordListEdit),
         {[](Scene&) {
             auto* d = qobject_cast<frmEditRecord*>(QApplication::activeModalWidget());
             if (!d)
                 return false;
             d->txtRecord->setPlainText(d->txtRecord->toPlainText().replace(
                 QStringLiteral("DOE"), QStringLiteral("ROE")));
             d->cmdOK->click();
             return true;
         }},
         [](Scene&, const QString&) {
             return qobject_cast<frmEditRecord*>(QApplication::activeModalWidget()) != nullptr;
         },
         [=](const Texts& b, const Texts& a) { return Joined(Changed(b, doeToRoe, 1), a); },
         false},
        {"Field list > Edit Field",
         [](Scene& s) {
             s.f.responder.QueueInput(QStringLiteral("ROE^JOHN"));
             return Loaded(s, 5);
         },
         chooseField("PID-5", &frmMain::mnuFieldListEdit), {}, box("Edit Field"),
         [=](const Texts& b, const Texts& a) {
             // The record is built again from its segments, without an end after the last.
             return Joined(Changed(b,
                                   [&](const std::string& r) {
                                       const std::string edited = doeToRoe(r);
                                       return edited.substr(0, edited.size() - 1);
                                   },
                                   1),
                           a);
         }},
        {"File > Open the received-records log: each arrival once",
         [](Scene& s) {
             const QString log = s.f.WriteFile(QStringLiteral("received.hl7"), Records(5));
             s.st.server.ServerLogFile = log;
             s.w.chkLogToDisk->setChecked(true);
             s.f.responder.QueueFiles({log});
             return s.w.LoadHL7File(log) ? QString() : QStringLiteral("no load");
         },
         choose(&frmMain::mnuFileOpen), {}, box("File Open"),
         [](const Texts& b, const Texts& a) { return Joined(b, a); }, false},
        {"File > Open the received-records log with another file: each arrival once",
         [](Scene& s) {
             const QString log = s.f.WriteFile(QStringLiteral("received.hl7"), Records(5));
             s.st.server.ServerLogFile = log;
             s.w.chkLogToDisk->setChecked(true);
             s.f.responder.QueueFiles({log, s.f.WriteFile(QStringLiteral("other.hl7"), kOther + "\n")});
             return s.w.LoadHL7File(log) ? QString() : QStringLiteral("no load");
         },
         choose(&frmMain::mnuFileOpen), {}, box("File Open"),
         [](const Texts& b, const Texts& a) { return Joined(Joined({kOther}, b), a); }, false},
        {"File > Open the log, its first line no HL7, its records salvaged: each arrival once",
         [](Scene& s) {
             const QString log = s.f.WriteFile(QStringLiteral("received.hl7"), "NOTE\r\n" + Records(5));
             s.st.server.ServerLogFile = log;
             s.w.chkLogToDisk->setChecked(true);
             s.f.responder.QueueAnswer(platform::MsgAnswer::Yes);
             s.f.responder.QueueFiles({log});
             s.f.responder.QueueAnswer(platform::MsgAnswer::Yes);
             return s.w.LoadHL7File(log) ? QString() : QStringLiteral("no load");
         },
         choose(&frmMain::mnuFileOpen), {}, box("Attempt to Load Non-HL7 File"),
         [](const Texts& b, const Texts& a) { return Joined(b, a); }, false},
        {"File > Open the log, read through and declined as no HL7: the arrivals stay",
         [](Scene& s) {
             const QString log = s.f.WriteFile(QStringLiteral("received.hl7"), "NOTE\r\n" + Records(5));
             s.st.server.ServerLogFile = log;
             s.w.chkLogToDisk->setChecked(true);
             s.f.responder.QueueAnswer(platform::MsgAnswer::Yes);
             s.f.responder.QueueFiles({log});
             s.f.responder.QueueAnswer(platform::MsgAnswer::No);  // no records looked for
             s.f.responder.QueueAnswer(platform::MsgAnswer::No);  // nor a viewer
             return s.w.LoadHL7File(log) ? QString() : QStringLiteral("no load");
         },
         choose(&frmMain::mnuFileOpen), {}, box("File Open"),
         [](const Texts&, const Texts& a) { return a; }, false},  // nothing of the file is kept
        {"File > Open from FTP, a box of its window answered first",
         [](Scene& s) { return Loaded(s, 5); }, choose(&frmMain::mnuFileFTPReceive),
         {[](Scene& s) {
              auto* w = qobject_cast<frmFTP*>(QApplication::activeModalWidget());
              if (!w)
                  return false;
              w->cboHostNames->setEditText(QString());
              w->cmdConnect_Click();  // asks for a host name
              return !s.f.responder.shown().empty();
          },
          [](Scene& s) {
              auto* w = qobject_cast<frmFTP*>(QApplication::activeModalWidget());
              if (!w || s.replies.empty())
                  return false;
              w->cmdCancel_Click();
              return true;
          }},
         [](Scene& s, const QString& box) {  // once the box has been answered
             return qobject_cast<frmFTP*>(QApplication::activeModalWidget()) != nullptr
                    && !s.f.responder.shown().empty() && box.isEmpty();
         },
         [](const Texts& b, const Texts& a) { return Joined(b, a); }, false},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.st.undo.UndoEnabled = true;
        s.st.session.InstanceId = QStringLiteral("A3");
        const QString unavailable = c.prepare(s);
        if (!unavailable.isEmpty()) {
            ADD_FAILURE() << "cannot set up: " << unavailable.toStdString();
            continue;
        }
        const Texts before = StoreTexts(s.st);
        ASSERT_TRUE(s.Listen());
        ASSERT_TRUE(s.Connect(s.client));

        bool inCommand = false, writing = false, written = false, acked = false;
        QString open;  // the title of the responder's box open now
        QElapsedTimer clock;
        qint64 ackAfter = -1;
        const auto awaitAcks = [&] {
            writing = true;
            s.AwaitReplies(s.client, c.sent.size(), kAckWaitMs);
            ackAfter = clock.elapsed();
            acked = true;
            writing = false;
        };
        const auto write = [&] {
            if (!inCommand || written || !(c.early || c.asks(s, open)))
                return;
            written = true;
            std::string frames;
            for (const std::string& r : c.sent)
                frames += Frame(r);
            clock.start();
            s.client.write(QByteArray::fromStdString(frames));
            s.client.flush();
            if (!c.early)
                awaitAcks();
            else
                EXPECT_TRUE(QTest::qWaitFor([&] { return s.w.Winsock1->BytesReceived() > 0; }, 3000));
            if (s.disk)
                s.disk->Release();
        };
        QTimer turn;
        AtEveryTurnUntil(turn, write, written);
        s.f.responder.whileShown = [&](const platform::ScriptedResponder::Shown& shown) {
            open = shown.title;
            write();
            if (c.early && written && !acked && c.asks(s, open)) {
                clock.start();  // from the box opening
                awaitAcks();
            }
            open.clear();
        };
        {
            const Steps steps(s, c.steps, writing);
            inCommand = true;
            EXPECT_TRUE(c.choose(s));
            inCommand = false;
        }
        turn.stop();
        s.f.responder.whileShown = nullptr;
        EXPECT_TRUE(written) << "the command let no window events run";
        if (c.early && !acked)
            awaitAcks();
        EXPECT_LE(ackAfter, kAckBoundMs);
        s.AwaitReplies(s.client, c.sent.size());
        for (const std::string id : {"ARR1", "ARR2", "ARR3"})
            EXPECT_EQ(Occurrences(s.replies, "MSA|AA" + c.sent.front().substr(3, 1) + id), 1u) << id;
        EXPECT_EQ(StoreTexts(s.st), c.leaves(before, c.sent));
        if (c.undoes) {
            EXPECT_TRUE(ChooseMenuItem(s.w.mnuEditUndo));
            EXPECT_EQ(StoreTexts(s.st), Joined(before, c.sent));
        }
        s.client.abort();
        s.w.StopListening();
    }
}

// An undo puts back the records as they were before a command, and then every record received
// since that point: a record the server acknowledged stays, once, whether it came before the
// point, between two points or after both, and whether the point comes back from memory or from
// its file.
TEST(ServerArrivals, ARecordReceivedAfterAnUndoPointStaysThroughTheUndo)
{
    enum Step { Arrive, Delete, Undo };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"after the point, one undo", {Delete, Arrive, Undo}},
        {"between two points, two undos", {Delete, Arrive, Delete, Undo, Undo}},
        {"after two points, two undos", {Delete, Delete, Arrive, Undo, Undo}},
        {"before both points, two undos", {Arrive, Delete, Delete, Undo, Undo}},
        {"after two points, one undo, then a point and its undo",
         {Delete, Delete, Arrive, Undo, Delete, Undo}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.st.undo.UndoEnabled = true;
        s.st.session.InstanceId = QStringLiteral("A2");
        ASSERT_TRUE(s.LoadRecords(300));
        ASSERT_TRUE(s.Listen());
        ASSERT_TRUE(s.Connect(s.client));
        int deletes = 0, undos = 0;
        for (const Step step : c.steps) {
            if (step == Arrive) {
                ASSERT_TRUE(s.Write(s.client));
                ASSERT_TRUE(QTest::qWaitFor([&] { return s.Stored() == 1; }, 3000));
            } else if (step == Delete) {
                ASSERT_TRUE(s.DeleteRow(0));
                ++deletes;
            } else {
                ASSERT_TRUE(ChooseMenuItem(s.w.mnuEditUndo));
                ++undos;
            }
        }
        s.AwaitReplies(s.client, 1);
        EXPECT_EQ(Occurrences(s.replies, "MSA|AA|ARRIVED"), 1u);
        EXPECT_EQ(s.Stored(), 1u);
        EXPECT_EQ(s.st.records.RecordCount, 300 - (deletes - undos) + 1);
        EXPECT_EQ(s.st.records.Record(1).find("|1|P|") != std::string_view::npos,
                  deletes == undos);
        s.client.abort();
        s.w.StopListening();
    }
}

// The hold itself: nothing is taken or acknowledged while one lives (an inner one ending takes
// nothing up); what waited is taken up, in order, once the last has ended, whatever ended it and
// whatever the client did meanwhile. The trace says once that data waits.
TEST(ServerArrivals, WhatWaitedIsTakenUpWhenTheLastHoldEnds)
{
    enum class Meanwhile { Nothing, ExceptionEnds, ClientCloses, NewClientComes, ListeningStops };
    const struct {
        const char* name;
        Meanwhile meanwhile;
        size_t stored;  // records stored afterwards
        size_t acks;    // ACKs the first client got
    } cases[] = {
        {"held", Meanwhile::Nothing, 1, 1},
        {"the hold ends by an exception", Meanwhile::ExceptionEnds, 1, 1},
        {"the client closes: stored, nobody to answer", Meanwhile::ClientCloses, 1, 0},
        {"a new client replaces it: the first one's record first", Meanwhile::NewClientComes, 1, 1},
        {"listening stops: nothing taken, nothing answered", Meanwhile::ListeningStops, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.st.trace.LogTCPIP = true;
        ASSERT_TRUE(s.Listen());
        ASSERT_TRUE(s.Connect(s.client));
        QTcpSocket second;
        auto hold = std::make_unique<frmMain::ArrivalsHold>(s.w);
        {
            const frmMain::ArrivalsHold inner(s.w);
            s.Write(s.client);
            s.Write(s.client);
        }
        EXPECT_GT(s.w.Winsock1->BytesReceived(), 0);
        if (c.meanwhile == Meanwhile::ClientCloses) {
            s.client.disconnectFromHost();
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return s.w.Winsock1->State() == wstate::PeerClosing; }));
        } else if (c.meanwhile == Meanwhile::NewClientComes) {
            second.connectToHost(QHostAddress::LocalHost,
                                 static_cast<quint16>(s.st.server.LocalPort));
            EXPECT_TRUE(QTest::qWaitFor([&] { return s.w.Winsock1->PendingRequests() > 0; }));
        } else if (c.meanwhile == Meanwhile::ListeningStops) {
            s.w.StopListening();
        }
        QTest::qWait(100);
        EXPECT_EQ(s.st.records.RecordCount, 0);
        EXPECT_EQ(s.client.bytesAvailable(), 0);
        if (c.meanwhile == Meanwhile::ExceptionEnds) {
            try {
                const auto last = std::move(hold);
                throw std::runtime_error("the command failed");
            } catch (const std::runtime_error&) {
            }
        }
        hold.reset();
        s.AwaitReplies(s.client, 2 * c.acks);
        EXPECT_EQ(s.Stored(), 2 * c.stored);
        EXPECT_EQ(Occurrences(s.replies, "MSA|AA|ARRIVED"), 2 * c.acks);
        EXPECT_EQ(Occurrences(LogText(s.st), "Data arrived while a command changes the records"),
                  1u);
        if (c.meanwhile == Meanwhile::NewClientComes) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return s.w.Winsock1->RemotePort() == second.localPort(); }));
            s.Write(second);
            EXPECT_TRUE(QTest::qWaitFor([&] { return s.Stored() == 3; }));
        }
        if (c.meanwhile == Meanwhile::ClientCloses) {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return s.w.Winsock1->State() == wstate::Listening; }));
        }
        second.abort();
        s.client.abort();
        s.w.StopListening();
    }
}

}  // namespace
}  // namespace quillon::test
