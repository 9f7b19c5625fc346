// The File commands of the main window: New, Open (plain, joined and compressed files), the
// recent-files list, Save and Save As.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>

#include "BackgroundSupport.h"
#include "FtpTestServer.h"
#include "TestSupport.h"
#include "app/TraceLog.h"
#include "files/Manual.h"
#include "files/OpenPipeline.h"
#include "ftp/frmFTP.h"
#include "platform/FtpControl.h"
#include "platform/QtDialogs.h"
#include "platform/WinsockControl.h"
#include "platform/SettingsStore.h"
#include "records/UndoRing.h"
#include "reports/frmExportReport.h"
#include "reports/frmReport.h"
#include "tcpip/ClientConfig.h"
#include "tcpip/frmClientConfig.h"
#include "tcpip/frmServerConfig.h"

namespace quillon::test {
namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

// Message boxes are the real ones; file dialogs answer as queued.
class RealBoxes : public platform::ScriptedResponder {
public:
    // Forwards to the real QtDialogs, so tests can answer these boxes through AnswerModals while
    // file dialogs still answer from the queue.
    MsgAnswer MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                     const QString& title) override
    {
        return real.MsgBox(text, buttons, icon, title);
    }
    MsgAnswer MsgBoxDefault(const QString& text, MsgButtons buttons, MsgIcon icon,
                            const QString& title, MsgAnswer defaultAnswer) override
    {
        return real.MsgBoxDefault(text, buttons, icon, title, defaultAnswer);
    }
    // The real dialogs that both overrides forward to.
    platform::QtDialogs real;
};

// One MSH segment with its closing \r, so Rec("a") is MSH|^~\&|a followed by \r. FileOf adds the
// \n that ends the line in a file.
std::string Rec(const std::string& tag) { return "MSH|^~\\&|" + tag + "\r"; }
std::string FileOf(const std::string& tag) { return Rec(tag) + "\n"; }

// Each test gets a fresh main window and state from MainWindowFixture, plus a user folder under
// the fixture's home.
class FilesTest : public ::testing::Test {
public:
    MainWindowFixture f;
    // Declared after f, so these bind to the fixture's window and state once it is built.
    frmMain& w = *f.window;
    AppState& st = f.state;
    // The user's own folder; several tests check that opening files leaves it untouched.
    const QString user = f.home.filePath(QStringLiteral("user"));

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(user)); }

    QString U(const QString& name) const { return user + QLatin1Char('/') + name; }
    // Writes the bytes under the user folder and returns the full path.
    QString Put(const QString& name, const std::string& bytes) const
    {
        WriteBytes(U(name), bytes);
        return U(name);
    }
    // Runs a tool in dir and fails the test if the tool does not end within 20 s or exits
    // non-zero. Since this is a void helper, the ASSERTs return from Run only.
    static void Run(const QString& dir, const QString& tool, const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(tool, args);
        ASSERT_TRUE(p.waitForFinished(20000)) << tool.toStdString();
        ASSERT_EQ(p.exitCode(), 0) << tool.toStdString();
    }
    // Writes `name` and compresses it in place with gzip or compress (name + ".gz"/".Z").
    QString Pack(const QString& name, const std::string& bytes, const QString& tool)
    {
        // With -f, gzip overwrites an existing .gz, and compress writes its output even when it
        // would not be smaller, as happens with tiny test files.
        Put(name, bytes);
        Run(user, tool, {QStringLiteral("-f"), U(name)});
        // Both tools replace the file with the compressed one under the name plus their suffix.
        return U(name + (tool == QLatin1String("gzip") ? ".gz" : ".Z"));
    }
    // Every file of the user's folder tree, path to bytes.
    std::map<QString, std::string> Snapshot() const
    {
        // Includes hidden files and subfolders, so any file left behind or changed shows in the
        // comparison.
        std::map<QString, std::string> out;
        for (QDirIterator it(user, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            out[it.next()] = ReadBytes(it.filePath());
        return out;
    }
    std::vector<std::string> Records() const
    {
        std::vector<std::string> out;
        // Records are numbered from 1 to RecordCount.
        for (int32_t i = 1; i <= st.records.RecordCount; ++i)
            out.emplace_back(st.records.Record(i));
        return out;
    }
    QStringList Mru() const
    {
        QStringList out;
        // MRUCount is the index of the last entry, not a count. Four entries give 3, so the loop
        // runs up to it inclusive.
        for (int i = 0; i <= w.MRUCount; ++i)
            out << w.mnuMRU[static_cast<size_t>(i)]->text();
        return out;
    }
    void Open(const QStringList& files)
    {
        // The scripted dialog returns these paths as the user's choice; an empty list answers as
        // Cancel.
        f.responder.QueueFiles(files);
        w.mnuFileOpen_Click();
    }
    // Where several chosen files are joined into one before loading.
    QString Joined() const { return st.folders.Files2LoadFolder + "MultipleFiles.dat"; }
    void SetRecords(const std::vector<std::string>& recs)
    {
        // Reset(100) empties the store, and the records are then appended in order from number 1.
        st.records.Reset(100);
        for (const auto& r : recs)
            st.records.Append(r);
    }
};

// ---------------------------------------------------------------------------------------------
// Open

TEST_F(FilesTest, OpenDecompressesJoinsAndLoadsWithoutTouchingTheUserFolder)
{
    // A folder outside the user's, zipped with its subfolder, so the archive holds sub/c1.hl7 and
    // sub/C2.hl7.
    const QString stage = f.home.filePath("stage");
    QDir().mkpath(stage + "/sub");
    WriteBytes(stage + "/sub/c1.hl7", FileOf("c1"));
    WriteBytes(stage + "/sub/C2.hl7", FileOf("C2"));
    // zip -r keeps the sub/ path inside the archive; the files are loaded all the same.
    Run(stage, "zip", {"-qr", U("c.zip"), "sub"});
    // One file each of gzip, compress and zip, plus two plain files, all in the user folder.
    const QStringList chosen = {
        Pack("a.hl7", FileOf("a"), "gzip"), Pack("b.hl7", FileOf("b"), "compress"),
        U("c.zip"), Put("d.hl7", FileOf("d")), Put("E.hl7", FileOf("E"))};
    // Once decompressed the working folder holds <stem>.hl7 for these stems, each file holding
    // its stem's record; byte order of the names is the order of the records.
    std::vector<std::string> stems = {"a", "b", "c1", "C2", "d", "E"};
    // std::sort orders by byte, upper case first: C2, E, a, b, c1, d.
    std::sort(stems.begin(), stems.end());
    std::vector<std::string> wanted;
    for (const auto& s : stems)
        wanted.push_back(Rec(s));

    // Taken before the open and compared after it, so the user folder must come out byte for byte
    // the same, packed files included.
    const auto before = Snapshot();
    Open(chosen);
    EXPECT_TRUE(f.responder.shown().empty());
    EXPECT_EQ(Records(), wanted);
    // Several files load as the joined file, which becomes the title, the current file and the
    // newest recent entry.
    EXPECT_EQ(w.windowTitle(), "Quillon - " + Joined());
    EXPECT_EQ(st.session.CurrentFileName, Joined());
    EXPECT_EQ(w.mnuMRU[0]->text(), Joined());
    EXPECT_TRUE(w.mnuMRU[0]->isVisible());
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(FilesTest, OnePlainFileIsLoadedWhereItLies)
{
    // "*.dat" is entry 1 of the list, so the dialog's selected pattern is 1.
    st.options.DefaultExtensions = {"*.*", "*.dat", "*.txt"};
    st.options.DefaultExtension = "*.dat";
    st.options.LastFileOpenPath = "/previous";
    // A file left in the working folder from before. A single plain file is read where it lies,
    // and the working folder is emptied.
    WriteBytes(st.folders.Files2LoadFolder + "leftover.hl7", FileOf("old"));
    const QString path = Put("one.hl7", FileOf("one"));
    // Opening resets the TCP/IP count label to its bare text.
    w.lblTCPIPcount->setText("Count: 3");
    Open({path});

    EXPECT_EQ(Records(), std::vector<std::string>{Rec("one")});
    EXPECT_EQ(w.lblTCPIPcount->text(), "Count:");
    EXPECT_TRUE(QDir(st.folders.Files2LoadFolder).isEmpty());
    EXPECT_EQ(st.session.CurrentFileName, path);
    // The last open folder is stored without a trailing slash, unlike LastFileSavePath.
    EXPECT_EQ(st.options.LastFileOpenPath, user);
    // Exactly one file dialog: an open dialog allowing several files, starting in the last open
    // folder.
    ASSERT_EQ(f.responder.fileDialogs().size(), 1u);
    const auto& r = f.responder.fileDialogs().front();
    EXPECT_EQ(r.title, "File Open");
    EXPECT_TRUE(r.multiple);
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.folder, "/previous");
    EXPECT_EQ(r.patterns, QStringList({"*.*", "*.dat", "*.txt"}));
    EXPECT_EQ(r.selectedPattern, 1);
}

TEST_F(FilesTest, SeveralPlainFilesAreJoinedInOrdinalOrder)
{
    // Byte order puts A.hl7 before b.hl7, whatever order they were chosen in.
    const QString b = Put("b.hl7", FileOf("b"));
    const QString a = Put("A.hl7", "MSH|^~\\&|A");  // no final line break
    Open({b, a});
    // The file without a final line break gets \r\n after it when joined, and its record then ends
    // in \r like the others.
    EXPECT_EQ(ReadBytes(Joined()), "MSH|^~\\&|A\r\n" + FileOf("b"));
    EXPECT_EQ(Records(), (std::vector<std::string>{Rec("A"), Rec("b")}));
    EXPECT_EQ(st.session.CurrentFileName, Joined());
    EXPECT_EQ(w.windowTitle(), "Quillon - " + Joined());
}

TEST_F(FilesTest, FailedOpenKeepsTheRecordsShownBefore)
{
    // Builds records until the text reaches 400,000 bytes, so a cut or changed byte lands inside
    // the compressed data.
    const auto many = [] {
        std::string text;
        for (int i = 0; text.size() < 400000; ++i)
            text += "MSH|^~\\&|" + std::to_string(i * 7919 % 100003) + "\r";
        return text;
    };
    // Keeps the first half of the file's bytes and returns that file as the single one to open.
    const auto cutInHalf = [](const QString& path) {
        WriteBytes(path, ReadBytes(path).substr(0, QFileInfo(path).size() / 2));
        return QStringList{path};
    };
    // The title of the boxes about decompression.
    const QString kUnzip = QStringLiteral("Can't Unzip/Uncompress File");
    // Serves the FtpViewOfTruncatedGzip case; started once for all cases.
    FtpTestServer ftp;
    ASSERT_TRUE(ftp.Start()) << ftp.Error().toStdString();
    // FTP > View as HL7 of the first of these files of the server.
    const auto viewOnFtp = [&](const QStringList& names) {
        // Runs once the FTP window opens modal from mnuFTPReceive_Click. It logs on to the local
        // server and opens the first name.
        OnNextModal<frmFTP>([&ftp, names](frmFTP* window) {
            window->cboHostNames->setEditText(QStringLiteral("127.0.0.1:%1").arg(ftp.Port()));
            window->txtUserName->setText(QStringLiteral("user"));
            window->txtPassword->setText(QStringLiteral("secret"));
            window->cmdConnect_Click();
            // The list's file types leave the name out: it is given as the user could type it.
            window->lvFileList->setCurrentItem(new QTreeWidgetItem(window->lvFileList, {names.front()}));
            window->cmdOpen_Click();
        });
        w.mnuFTPReceive_Click();
    };
    struct Case {
        const char* name;
        std::function<QStringList(FilesTest&)> prepare;
        const char* text;  // the box's text starts with it ("" no box)
        // The text the box must end with; "" asks for no particular ending.
        const char* ends;
        QString title;
        bool onFtp = false;  // the files prepared are viewed from the FTP server, not opened
    };
    const Case cases[] = {
        {"GzipWillNotOverwrite",
         [](FilesTest& t) {
             // x.hl7.gz and a plain x.hl7 are both chosen. Decompressing would give the name the
             // plain file already has, so the gz file is refused.
             const QString gz = t.Pack("x.hl7", FileOf("gz"), "gzip");
             return QStringList{t.Put("x.hl7", FileOf("plain")), gz};
         },
         "The file 'x.hl7.gz' could not be decompressed.", "", kUnzip},
        {"NotGzipData", [](FilesTest& t) { return QStringList{t.Put("bad.gz", "plain text")}; },
         "The file does not appear to be a zipped/compressed file.", "(retval=1)", kUnzip},
        // gzip writes part of the file before it finds the damage: none of it is loaded.
        {"TruncatedGzip", [&](FilesTest& t) { return cutInHalf(t.Pack("cut.hl7", many(), "gzip")); },
         "The compressed file 'cut.hl7.gz' is damaged: unexpected end of file.  Therefor, the HL7 "
         "messages can not be displayed.",
         "(retval=1)", kUnzip},
        // The same, with another file beside it: nothing is loaded.
        {"DamagedGzipAmongOthers",
         [&](FilesTest& t) {
             const QString gz = t.Pack("bad.hl7", many(), "gzip");
             std::string bytes = ReadBytes(gz);
             // The last eight bytes of a gzip file are its CRC-32 and its length. Flipping bits
             // six bytes from the end changes the CRC, and gzip reports a crc error.
             bytes[bytes.size() - 6] ^= 0x55;
             WriteBytes(gz, bytes);
             return QStringList{t.Put("a.hl7", FileOf("a")), gz};
         },
         "The compressed file 'bad.hl7.gz' is damaged: invalid compressed data--crc error.", "(retval=1)",
         kUnzip},
        {"DamagedCompress",
         [&](FilesTest& t) {
             const QString z = t.Pack("bad.hl7", many(), "compress");
             std::string bytes = ReadBytes(z);
             // Overwrites 100 bytes from offset 1,000 with 0xFF, inside the compressed codes.
             bytes.replace(1000, 100, std::string(100, '\xff'));
             WriteBytes(z, bytes);
             return QStringList{z};
         },
         "The compressed file 'bad.hl7.Z' is damaged: corrupt input.", "(retval=1)", kUnzip},
        // compress data has no end of its own: gzip reads bytes after it as more codes, and
        // these ones are no valid codes.
        {"CompressWithBytesAfterItsEnd",
         [&](FilesTest& t) {
             const QString z = t.Pack("g.hl7", FileOf("g"), "compress");
             // Appended after compressed data that has no end marker of its own.
             WriteBytes(z, ReadBytes(z) + "GARBAGE");
             return QStringList{z};
         },
         "The compressed file 'g.hl7.Z' is damaged: corrupt input.", "(retval=1)", kUnzip},
        // gzip data that fails its check, with bytes after it: the damage is what counts.
        {"DamagedGzipWithBytesAfterItsEnd",
         [&](FilesTest& t) {
             const QString gz = t.Pack("d.hl7", many(), "gzip");
             std::string bytes = ReadBytes(gz);
             bytes[bytes.size() - 6] ^= 0x55;
             // The same CRC damage with bytes appended: the crc error is reported, not the
             // trailing bytes.
             WriteBytes(gz, bytes + "GARBAGE");
             return QStringList{gz};
         },
         "The compressed file 'd.hl7.gz' is damaged: invalid compressed data--crc error.", "(retval=1)",
         kUnzip},
        // The archive's own message names the damage; what it let out is not loaded.
        {"DamagedZip",
         [](FilesTest& t) {
             t.Put("a.hl7", FileOf("a"));
             t.Put("b.hl7", FileOf("b-entry"));
             // -0 stores the entries uncompressed, so "b-entry" lies in the archive as written and
             // can be changed in place. The entry's stored CRC then no longer matches.
             Run(t.user, "zip", {"-q0", "c.zip", "a.hl7", "b.hl7"});
             std::string bytes = ReadBytes(t.U("c.zip"));
             // Same length, so no offsets in the archive move.
             bytes.replace(bytes.find("b-entry"), 7, "B-ENTRY");
             WriteBytes(t.U("c.zip"), bytes);
             return QStringList{t.U("c.zip")};
         },
         "Archive:", "", QStringLiteral("Quillon")},
        {"Cancel", [](FilesTest&) { return QStringList{}; }, "", "", ""},
        {"FtpViewOfTruncatedGzip",
         [&](FilesTest& t) {
             // The cut file goes on the server and is viewed from there, so no file dialog is
             // used.
             const QString gz = cutInHalf(t.Pack("cut.hl7", many(), "gzip")).front();
             ftp.WriteFile(QStringLiteral("cut.hl7.gz"), QByteArray::fromStdString(ReadBytes(gz)));
             return QStringList{QStringLiteral("cut.hl7.gz")};
         },
         "The compressed file 'cut.hl7.gz' is damaged: unexpected end of file.", "(retval=1)", kUnzip,
         true},
        // The end-of-central-directory record alone: a valid archive without entries.
        {"EmptyZip",
         [](FilesTest& t) {
             // An archive with no entries opens to nothing: no box, and the records stay.
             return QStringList{t.Put("e.zip", std::string("PK\x05\x06", 4) + std::string(18, 0))};
         },
         "", "", ""},
    };
    // Three records of two segments; the second one is clicked.
    std::vector<std::string> three;
    std::string firstFile;
    for (const char* tag : {"one", "two", "three"}) {
        // Each record has an MSH and a PID segment, so the segment list has rows.
        three.push_back(Rec(tag) + "PID|1||" + tag + "^^^X||DOE^" + tag + "\r");
        firstFile += three.back() + "\n";
    }
    // What the window shows of the records: labels, and each list's rows, selection and
    // current row.
    const auto shown = [&] {
        // Holds the labels, then for each list its current row and every row, marked * when
        // selected. Comparing it before and after shows whether anything moved.
        std::string out = (w.lblFile->text() + " " + w.lblPageOf->text()).toStdString();
        for (const ListBox* list : {w.lstRecords, w.lstSegments, w.lstFields}) {
            out += "\n-- current " + std::to_string(list->currentRow());
            for (int i = 0; i < list->count(); ++i)
                out += (list->item(i)->isSelected() ? "\n* " : "\n  ") + list->item(i)->text().toStdString();
        }
        return out;
    };
    // Shown and exposed so that the mouse click below lands on a real row.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh user folder for each case, so files from the case before cannot interfere.
        QDir(user).removeRecursively();
        QDir().mkpath(user);
        const QString first = Put("first.hl7", firstFile);
        Open({first});
        ASSERT_EQ(Records(), three);
        // Clicks the second record at the centre of its row.
        QTest::mouseClick(w.lstRecords->viewport(), Qt::LeftButton, {},
                          w.lstRecords->visualItemRect(w.lstRecords->item(1)).center());
        QTest::qWait(50);  // the click's handler runs at the next turn
        // Each of these commands first switches any view off, which shows the record afresh.
        w.mnuViewsDisable_Click();
        const std::string before = shown();
        // A starts-with check: the labels read record 2 of 3 on page 1 of 1, and the current
        // record row is 1.
        ASSERT_EQ(before.rfind("Rec 2/3 Pg 1/1\n-- current 1", 0), 0u) << before;
        f.responder.Clear();
        // Kept to check that a failed open adds nothing to the recent files.
        const QStringList mruBefore = Mru();

        QElapsedTimer timer;
        timer.start();
        if (c.onFtp)
            viewOnFtp(c.prepare(*this));
        else
            Open(c.prepare(*this));
        // Each failure must be reported within 30 s.
        EXPECT_LT(timer.elapsed(), 30000);
        // The FTP view opens no file dialog; every other case opens one.
        EXPECT_EQ(f.responder.fileDialogs().size(), c.onFtp ? 0u : 1u);
        if (*c.text) {
            ASSERT_EQ(f.responder.shown().size(), 1u);
            const auto& box = f.responder.shown().front();
            EXPECT_TRUE(box.text.startsWith(c.text)) << box.text.toStdString();
            EXPECT_TRUE(box.text.endsWith(c.ends)) << box.text.toStdString();
            EXPECT_EQ(box.title, c.title);
            // Boxes titled kUnzip show the critical icon; the archive's own message, titled
            // Quillon, shows none.
            EXPECT_EQ(box.icon, c.title == kUnzip ? MsgIcon::Critical : MsgIcon::None);
        } else {
            EXPECT_TRUE(f.responder.shown().empty());
        }
        // The three records, what the lists show, the title, the current file and the recent files
        // all stay as they were before the open.
        EXPECT_EQ(Records(), three);
        EXPECT_EQ(shown(), before);
        EXPECT_TRUE(w.lstRecords->isEnabled());
        EXPECT_EQ(w.windowTitle(), "Quillon - " + first);
        EXPECT_EQ(st.session.CurrentFileName, first);
        EXPECT_EQ(Mru(), mruBefore);
    }
}

// gzip that only warns of bytes after the compressed data ("trailing garbage ignored", exit 2)
// has decompressed it all: the records are what "gzip -dc" gives, and the trace tells of the
// warning. Opened, several files at once, and through FTP > View as HL7.
TEST_F(FilesTest, CompressedFileWithBytesAfterItsEndLoadsWhatGzipGives)
{
    FtpTestServer ftp;
    ASSERT_TRUE(ftp.Start()) << ftp.Error().toStdString();
    // Appends seven bytes after the compressed data.
    const auto addGarbage = [](const QString& path) {
        WriteBytes(path, ReadBytes(path) + "GARBAGE");
        return path;
    };
    // What gzip -dc writes for the file, gzip's own view of its data.
    const auto gzipDc = [](const QString& path) {
        QProcess p;
        p.start("gzip", {"-dc", path});
        p.waitForFinished(20000);
        return p.readAllStandardOutput().toStdString();
    };
    struct Case {
        const char* name;
        std::function<QStringList(FilesTest&)> prepare;
        std::vector<std::string> records;
        bool warned = true;    // the trace tells of the ignored bytes
        bool onFtp = false;    // the first file is put on the FTP server and viewed from there
    };
    const Case cases[] = {
        {"OneGzip", [&](FilesTest& t) { return QStringList{addGarbage(t.Pack("t.hl7", FileOf("1") + FileOf("2") + FileOf("3"), "gzip"))}; },
         {Rec("1"), Rec("2"), Rec("3")}},
        {"TwoGzipMembers",
         [&](FilesTest& t) {
             // The second Pack overwrites m.hl7.gz (gzip -f), so the first one's bytes are read
             // before it runs. Joined, the file holds two gzip members, and gzip gives both.
             const QString gz = t.Pack("m.hl7", FileOf("1"), "gzip");
             const std::string first = ReadBytes(gz);
             t.Pack("m.hl7", FileOf("2"), "gzip");
             WriteBytes(gz, first + ReadBytes(gz));
             return QStringList{addGarbage(gz)};
         },
         {Rec("1"), Rec("2")}},
        {"GzipBesideAPlainFile",
         [&](FilesTest& t) { return QStringList{addGarbage(t.Pack("b.hl7", FileOf("b"), "gzip")), t.Put("a.hl7", FileOf("a"))}; },
         {Rec("a"), Rec("b")}},
        {"GzipDataNamedZ",
         [&](FilesTest& t) {
             // gzip data under a .Z name; gzip tells the format from the content.
             const QString gz = t.Pack("z.hl7", FileOf("z"), "gzip");
             QFile::rename(gz, t.U("z.hl7.Z"));
             return QStringList{addGarbage(t.U("z.hl7.Z"))};
         },
         {Rec("z")}},
        {"ZipWithBytesAfterItsEnd",
         [&](FilesTest& t) {
             // Bytes after a zip archive give no gzip warning, hence warned is false. The archive
             // still loads.
             t.Put("a.hl7", FileOf("a"));
             Run(t.user, "zip", {"-q", "c.zip", "a.hl7"});
             QFile::remove(t.U("a.hl7"));
             return QStringList{addGarbage(t.U("c.zip"))};
         },
         {Rec("a")}, false},
        {"FtpViewOfGzip",
         [&](FilesTest& t) {
             // The local copy only gives gzip -dc's output to compare. The FTP view opens the
             // server's f.hl7.gz, which holds the same bytes.
             const QString gz = addGarbage(t.Pack("f.hl7", FileOf("f1") + FileOf("f2"), "gzip"));
             ftp.WriteFile(QStringLiteral("f.hl7.gz"), QByteArray::fromStdString(ReadBytes(gz)));
             return QStringList{gz};
         },
         {Rec("f1"), Rec("f2")}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(user).removeRecursively();
        QDir().mkpath(user);
        // Removed so that the trace check below sees only this case.
        QFile::remove(CurrentLogFilePath(st));
        // Each case starts from one loaded record.
        Open({Put("first.hl7", FileOf("first"))});
        ASSERT_EQ(Records(), std::vector<std::string>{Rec("first")});
        f.responder.Clear();
        const QStringList files = c.prepare(*this);
        // For one non-zip file, the current file must afterwards hold what gzip -dc writes. Zip
        // archives and several files are not compared.
        const std::string plain = files.size() == 1 && !IsZipName(files.front()) ? gzipDc(files.front()) : "";
        if (c.onFtp) {
            OnNextModal<frmFTP>([&ftp](frmFTP* window) {
                window->cboHostNames->setEditText(QStringLiteral("127.0.0.1:%1").arg(ftp.Port()));
                window->txtUserName->setText(QStringLiteral("user"));
                window->txtPassword->setText(QStringLiteral("secret"));
                window->cmdConnect_Click();
                window->lvFileList->setCurrentItem(new QTreeWidgetItem(window->lvFileList, {"f.hl7.gz"}));
                window->cmdOpen_Click();
            });
            w.mnuFTPReceive_Click();
        } else {
            Open(files);
        }
        QStringList boxes;
        for (const auto& box : f.responder.shown())
            boxes << box.text;
        // Joined into one string, so any unexpected box shows in the failure.
        EXPECT_EQ(boxes.join("\n").toStdString(), "");
        EXPECT_EQ(Records(), c.records);
        if (!plain.empty()) {
            EXPECT_EQ(ReadBytes(st.session.CurrentFileName), plain);
        }
        EXPECT_TRUE(w.mnuFileSave->isEnabled());
        // Pending trace writes reach the file before it is read.
        FlushTraceWrites(st);
        EXPECT_EQ(QString::fromStdString(ReadBytes(CurrentLogFilePath(st)))
                      .contains(": decompression OK, trailing garbage ignored\r\n"),
                  c.warned);
    }
}

// A named pipe no one writes to. Should a reader ever wait on it, a writer comes within 10 s and
// goes, so a test of that fault fails instead of hanging.
class PipeWithoutWriter {
public:
    explicit PipeWithoutWriter(const QString& path) : path_(QFile::encodeName(path))
    {
        // mkfifo returns 0 only when it made the pipe, readable and writable by the owner alone.
        // An existing path makes it fail and Ok() false.
        ok_ = mkfifo(path_.constData(), 0600) == 0;
        // Every 10 s until finished_, tries to open the pipe for writing without blocking. Such an
        // open fails while no one reads. When a reader is blocked in open it succeeds, and the
        // close that follows gives that reader end of file.
        rescuer_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            // wait_for with a predicate returns false only when the 10 s run out with finished_
            // still false.
            while (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; }))
                if (const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close(fd);
        });
    }
    // finished_ is set under the mutex, so the thread cannot miss it between its check and its
    // wait. join ends the thread before the members are destroyed.
    ~PipeWithoutWriter()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        rescuer_.join();
    }
    bool Ok() const { return ok_; }

private:
    // The path as local 8-bit bytes for the POSIX calls.
    QByteArray path_;
    bool ok_ = false;
    std::mutex mutex_;
    std::condition_variable done_;
    // Guarded by mutex_; true ends the thread's loop.
    bool finished_ = false;
    std::thread rescuer_;
};

// Whatever way a user's file is read, a named pipe is refused before it is read, and the records
// shown stay. One name goes through the real dialog and boxes; several names go through the
// scripted dialog, since Qt's own dialog lists no pipes to pick beside other files (a desktop's
// dialog may).
TEST(FilesThatAreNoFiles, NamedPipeIsRefusedOnEveryWayIn)
{
    // real uses Qt's own dialogs and boxes; scripted answers file dialogs from its queue.
    platform::QtDialogs dialogs;
    MainWindowFixture real(&dialogs), scripted;
    const QString user = real.home.filePath(QStringLiteral("user"));
    ASSERT_TRUE(QDir().mkpath(user));
    const auto U = [&user](const QString& name) { return user + QLatin1Char('/') + name; };
    WriteBytes(U("first.hl7"), FileOf("first"));
    WriteBytes(U("a.hl7"), FileOf("a"));
    WriteBytes(U("b.hl7"), FileOf("b"));
    // b.hl7 becomes b.hl7.gz.
    ASSERT_EQ(QProcess::execute(QStringLiteral("gzip"), {QStringLiteral("-f"), U("b.hl7")}), 0);
    // One pipe named as a plain file and one named as a compressed file.
    PipeWithoutWriter pipe(U("pipe.hl7")), gzPipe(U("pipe.gz"));
    ASSERT_TRUE(pipe.Ok() && gzPipe.Ok());
    // So the real dialog opens in the user folder, where the typed names are found.
    real.state.options.LastFileOpenPath = user;

    enum class Way { Open, Recent, CommandLine };
    const struct {
        const char* name;
        Way way;
        QStringList chosen;
        const char* refused;
    } cases[] = {
        {"a pipe", Way::Open, {"pipe.hl7"}, "pipe.hl7"},
        {"named as compressed", Way::Open, {"pipe.gz"}, "pipe.gz"},
        {"among several files", Way::Open, {"a.hl7", "pipe.hl7"}, "pipe.hl7"},
        {"beside a compressed file", Way::Open, {"b.hl7.gz", "pipe.hl7"}, "pipe.hl7"},
        {"a recent file", Way::Recent, {"pipe.hl7"}, "pipe.hl7"},
        {"a recent compressed file", Way::Recent, {"pipe.gz"}, "pipe.gz"},
        {"the command line", Way::CommandLine, {"pipe.hl7"}, "pipe.hl7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several names take the scripted fixture; one name takes the real one.
        const bool several = c.chosen.size() > 1;
        MainWindowFixture& f = several ? scripted : real;
        frmMain& w = *f.window;
        // Loads first.hl7 as from the command line, giving the one record each case must keep.
        f.state.session.CommandLineFile = U("first.hl7");
        w.Form_Activate();
        ASSERT_EQ(f.state.records.RecordCount, 1);
        f.responder.Clear();

        QStringList boxes;
        // Answers each modal as it opens. The file dialog gets the first name typed and Return,
        // each message box is recorded and accepted, and anything else is closed.
        auto answer = AnswerModals([&](QWidget& modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(&modal)) {
                // The line edit that Qt's own file dialog names fileNameEdit.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name->setText(c.chosen.front());
                QTest::keyClick(name, Qt::Key_Return);
            } else if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
                // Without the breaks a long word gets for wrapping.
                boxes << box->windowTitle() + QStringLiteral(": ") + box->text().remove(QChar(0x200B));
                box->accept();
            } else {
                modal.close();
            }
        });
        QStringList paths;
        for (const QString& name : c.chosen)
            paths << U(name);
        QElapsedTimer clock;
        clock.start();
        if (c.way == Way::Open) {
            f.responder.QueueFiles(paths);
            ASSERT_TRUE(ChooseMenuItem(w.mnuFileOpen));
        } else if (c.way == Way::Recent) {
            // Listed first, then chosen.
            w.AddToMRUList(paths.front());
            w.mnuMRU[0]->trigger();
        } else {
            // A command-line file is loaded when the window activates.
            f.state.session.CommandLineFile = paths.front();
            w.Form_Activate();
        }
        // Stops answering modals before the checks.
        answer.reset();
        // Under the 10 s after which the pipe's writer first comes, so a read that waited on the
        // pipe shows here.
        EXPECT_LT(clock.elapsed(), 10000);
        // The scripted fixture's boxes join the ones the real boxes gave.
        for (const auto& box : f.responder.shown())
            boxes << box.title + QStringLiteral(": ") + box.text;
        // Exactly one box, naming the pipe, even when other files were chosen beside it.
        EXPECT_EQ(boxes.join(QLatin1Char('|')).toStdString(),
                  QStringLiteral("Can't Read File: The file '%1' cannot be read: It is a named pipe, not a file.")
                      .arg(U(QLatin1String(c.refused)))
                      .toStdString());
        EXPECT_EQ(f.state.records.RecordCount, 1);
        EXPECT_EQ(w.windowTitle().toStdString(), ("Quillon - " + U("first.hl7")).toStdString());
    }
}

// ---------------------------------------------------------------------------------------------
// The recent-files list

TEST_F(FilesTest, RecentFilesKeepFourNewestFirstAndTakeTheNewCase)
{
    QStringList paths;
    // Five files, opened one after another.
    for (const char* n : {"f1.hl7", "f2.hl7", "f3.hl7", "f4.hl7", "f5.hl7"}) {
        paths << Put(n, FileOf(n));
        Open({paths.back()});
    }
    // Four are kept, newest first; f1 drops off the end.
    EXPECT_EQ(Mru(), QStringList({paths[4], paths[3], paths[2], paths[1]}));
    // Every entry is visible, and so is the separator mnuDash2.
    for (QAction* a : w.mnuMRU)
        EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(w.mnuDash2->isVisible());

    // Listed third; the same path in other letters moves it up and renames the entry.
    const QString upper = Put("F3.HL7", FileOf("F3"));
    Open({upper});
    EXPECT_EQ(Mru(), QStringList({upper, paths[4], paths[3], paths[1]}));
}

// A name holding "&" shows as it is in the File menu (no shortcut mark), is stored as it is and
// opens its file when chosen.
TEST_F(FilesTest, RecentFileWithAnAmpersandShowsAndOpensAsNamed)
{
    // Opened first, so after other.hl7 it is the second entry.
    const QString rd = Put("R&D.hl7", FileOf("rd"));
    Open({rd});
    Open({Put("other.hl7", FileOf("other"))});
    // The File menu is the first menu in the menu bar.
    QMenu* file = w.menuBar()->actions().at(0)->menu();
    ASSERT_EQ(file->title(), "&File");
    file->popup(QPoint(0, 0));  // as the user opens it
    QAction* item = w.mnuMRU[1];
    ASSERT_TRUE(item->isVisible());
    // The menu text doubles &, so the character shows as itself and marks no shortcut.
    EXPECT_EQ(item->text(), QString(rd).replace("&", "&&"));
    // Stored under key "1", the second entry, without the doubling.
    w.SaveMRUList();
    EXPECT_EQ(st.settings.Get("Quillon", "MRUFiles", "1"), rd);
    // Triggering the entry loads the file by its real name.
    item->trigger();
    file->hide();
    EXPECT_EQ(Records(), std::vector<std::string>{Rec("rd")});
    EXPECT_EQ(st.session.CurrentFileName, rd);
}

TEST_F(FilesTest, RecentFilesLoadAndSaveThroughTheSettings)
{
    // Keys 0, 2 and 3 are saved, with no key 1.
    const QString app = "Quillon", sec = "MRUFiles";
    st.settings.Save(app, sec, "0", "/data/X.hl7");
    st.settings.Save(app, sec, "2", "/data/Y.hl7");
    st.settings.Save(app, sec, "3", "/DATA/x.HL7");  // the same file as key "0"
    // Loading skips the missing key and drops key 3, which names key 0's file in other case, so
    // two entries remain.
    w.LoadMRUList();
    EXPECT_EQ(Mru(), QStringList({"/data/X.hl7", "/data/Y.hl7"}));
    // Saving rewrites keys 0 and 1 only; keys 2 and 3 keep their old values.
    w.SaveMRUList();
    EXPECT_EQ(st.settings.Get(app, sec, "0"), "/data/X.hl7");
    EXPECT_EQ(st.settings.Get(app, sec, "1"), "/data/Y.hl7");
    EXPECT_EQ(st.settings.Get(app, sec, "2"), "/data/Y.hl7");
    EXPECT_EQ(st.settings.Get(app, sec, "3"), "/DATA/x.HL7");
}

TEST_F(FilesTest, RecentCompressedFileIsDecompressedInTheWorkingFolder)
{
    // Listed first, so after plain.hl7 is added it is entry 1.
    const QString gz = Pack("r.hl7", FileOf("r"), "gzip");
    const QString plain = Put("p.hl7", FileOf("p"));
    w.AddToMRUList(gz);
    w.AddToMRUList(plain);
    const auto before = Snapshot();
    // Decompressed into the working folder, leaving the user folder unchanged; the opened entry
    // moves to the front.
    w.mnuMRU_Click(1);
    EXPECT_TRUE(f.responder.shown().empty());
    EXPECT_EQ(Records(), std::vector<std::string>{Rec("r")});
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(ReadBytes(st.folders.Files2LoadFolder + "r.hl7"), FileOf("r"));
    EXPECT_EQ(Mru(), QStringList({gz, plain}));
}

// With the administrator's File Open switch on, the recent-files entries are disabled when the
// File menu opens and open nothing, however chosen: the reproduction is a restart with a listed
// file and the switch set in the settings.
TEST_F(FilesTest, RecentFilesFollowTheFileOpenSwitch)
{
    const QString path = Put("listed.hl7", FileOf("L"));
    QMenu* file = w.menuBar()->actions().at(0)->menu();
    // Three ways to choose the entry: a click on it, Return with it as the active action, and the
    // handler called directly.
    const std::map<std::string, std::function<void()>> routes = {
        {"click",
         [&] {
             QTest::mouseClick(file, Qt::LeftButton, {},
                               file->actionGeometry(w.mnuMRU[0]).center());
         }},
        {"keyboard",
         [&] {
             file->setActiveAction(w.mnuMRU[0]);
             QTest::keyClick(file, Qt::Key_Return);
         }},
        {"handler", [&] { w.mnuMRU_Click(0); }},
    };
    // Each route with the switch off, then on.
    for (const bool locked : {false, true})
        for (const auto& [route, choose] : routes) {
            SCOPED_TRACE(route + (locked ? " locked" : ""));
            // Empties the window and the current file, then reruns Form_Load from settings holding
            // the one entry and the switch.
            w.mnuFileNew_Click();
            st.session.CurrentFileName.clear();
            st.settings.Save("Quillon", "MRUFiles", "0", path);
            st.settings.Save("Quillon", "AdminFileOpen", "0", locked ? "True" : "False");
            w.Form_Load();
            ASSERT_EQ(Mru(), QStringList{path});
            // The entry's enabled state is set when the menu opens.
            file->popup(QPoint(0, 0));
            EXPECT_EQ(w.mnuMRU[0]->isEnabled(), !locked);
            // The switch disables File Open as well.
            EXPECT_NE(w.mnuFileOpen->isEnabled(), locked);
            choose();
            file->hide();
            // When locked, no route loads anything: no current file and no records.
            EXPECT_EQ(st.session.CurrentFileName, locked ? QString() : path);
            EXPECT_EQ(Records(),
                      locked ? std::vector<std::string>{} : std::vector<std::string>{Rec("L")});
        }
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(FilesTest, SaveAllWritesPlainOrEnvelopedRecords)
{
    // Plain saves follow each record with \r\n, so "A\r" is written as "A\r\r\n". Enveloped saves
    // put each record between 0x0B and 0x1C 0x0D, with no line break.
    const struct {
        bool envelope;
        std::string bytes;
        const char* title;
    } cases[] = {
        {false, "A\r\r\nB\r\r\n", "Save All Records (w/o envelope characters)"},
        {true, "\x0b" "A\r\r\x1c\r\x0b" "B\r\r\x1c\r",
         "Save All Records (with envelope characters)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        st.options.DiskUseEnvelope = c.envelope;
        SetRecords({"A\r", "B\r"});
        const QString path = U(c.envelope ? "env.hl7" : "plain.hl7");
        f.responder.QueueFiles({path});
        // true saves all records; false saves only the selected rows.
        w.SaveRecords(true);
        EXPECT_EQ(ReadBytes(path), c.bytes);
        ASSERT_FALSE(f.responder.fileDialogs().empty());
        EXPECT_EQ(f.responder.fileDialogs().back().title, c.title);
        EXPECT_TRUE(f.responder.fileDialogs().back().save);
        EXPECT_EQ(st.session.CurrentFileName, path);
        EXPECT_EQ(w.windowTitle(), "Quillon - " + path);
        // The save folder is stored with its trailing slash.
        EXPECT_EQ(st.options.LastFileSavePath, user + "/");
    }
}

TEST_F(FilesTest, SaveSelectedWritesTheSelectedRowsInListOrder)
{
    std::string bytes;
    // 407 records, more than one page holds.
    for (int i = 1; i <= 407; ++i)
        bytes += FileOf("R" + std::to_string(i));
    ASSERT_TRUE(w.LoadHL7File(Put("many.hl7", bytes)));
    // Pages hold 400 records, so item(1) is record 402 and item(4) is record 405.
    w.cmdNextPage_Click();  // rows 1 to 7: records 401 to 407
    ASSERT_EQ(w.lstRecords->count(), 7);
    w.lstRecords->clearSelection();
    // The fifth row is selected before the second, yet the file follows list order: R402 before
    // R405.
    w.lstRecords->item(4)->setSelected(true);
    w.lstRecords->item(1)->setSelected(true);
    const QString out = U("sel.hl7");
    f.responder.QueueFiles({out});
    w.mnuRecordListSaveSelectedRecords_Click();
    EXPECT_EQ(ReadBytes(out), Rec("R402") + "\r\n" + Rec("R405") + "\r\n");
    EXPECT_EQ(f.responder.fileDialogs().back().title,
              "Save Selected Records (w/o envelope characters)");
}

TEST_F(FilesTest, SaveAfterSaveAsRewritesThatFile)
{
    // mnuFileSave is Save As. It asks for the name, which becomes the current file.
    SetRecords({"A\r", "B\r"});
    const QString path = U("saved.hl7");
    f.responder.QueueFiles({path});
    w.mnuFileSave_Click();
    // Record 1 is changed in place after the save.
    st.records.Records[1] = RecordText("C\r");
    // Save (mnuFileSaveNow) writes to that file without asking, so the dialog count stays at 1.
    w.mnuFileSaveNow_Click();
    EXPECT_EQ(f.responder.fileDialogs().size(), 1u);
    EXPECT_EQ(ReadBytes(path), "C\r\r\nB\r\r\n");
    EXPECT_EQ(w.windowTitle(), "Quillon - " + path);
}

TEST_F(FilesTest, SaveUsesTheDialogWhenRecordsHaveNoFileOfTheirOwn)
{
    const QString own = Put("own.hl7", "original");
    // Only a caption naming the current file, with that file outside the program's own folders,
    // saves in place. Records from TCP/IP, the clipboard or FTP Get, no current file, or a file in
    // the working, temp or FTP folder all ask for a name.
    const struct {
        const char* name;
        QString caption, current;
        bool dialog;
    } cases[] = {
        {"OwnFile", "Quillon - " + own, own, false},
        {"TcpIp", "Quillon - Data from TCP/IP", own, true},
        {"Clipboard", "Quillon - data pasted from clipboard", own, true},
        {"FtpGet", "Quillon - FTP Get - host", own, true},
        {"NoCurrentFile", "Quillon", "", true},
        {"WorkingFolder", "Quillon - x", st.folders.Files2LoadFolder + "MultipleFiles.dat", true},
        {"TempFolder", "Quillon - x", st.folders.TempFolder + "t.hl7", true},
        {"FtpFolder", "Quillon - x", st.folders.FTPFolder + "ftp.dat", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored for each case, so a save in place shows as a change.
        WriteBytes(own, "original");
        SetRecords({"A\r"});
        w.setWindowTitle(c.caption);
        st.session.CurrentFileName = c.current;
        const size_t dialogs = f.responder.fileDialogs().size();
        // With an empty queue the dialog answers Cancel, and nothing is written.
        f.responder.QueueFiles({});  // Cancel, when asked
        w.mnuFileSaveNow_Click();
        EXPECT_EQ(f.responder.fileDialogs().size(), dialogs + (c.dialog ? 1 : 0));
        EXPECT_EQ(ReadBytes(own), c.dialog ? "original" : "A\r\r\n");
        // The caption and the current file stay as set, even after a cancelled dialog.
        EXPECT_EQ(w.windowTitle(), c.caption);
        EXPECT_EQ(st.session.CurrentFileName, c.current);
        f.responder.Clear();
    }
}

TEST_F(FilesTest, SaveProblemsAreReportedAndChangeNothing)
{
    // The file already current, which no failing save may touch.
    const QString current = Put("current.hl7", "original");
    // A regular file, used as a folder in the UnderARegularFile path.
    Put("regular", "x");
    // The missing folder and the path through a regular file fail in the write and give the
    // system's reason after the colon. No records or no selected rows stop before any dialog
    // opens.
    const struct {
        const char* name;
        bool all;
        std::vector<std::string> records;
        QString target;  // empty: no dialog expected
        QString text, title;
    } cases[] = {
        {"MissingFolder", true, {"A\r"}, U("nope/out.hl7"),
         "The records could not be saved to '" + U("nope/out.hl7") + "': ", "Can't Save to Disk"},
        {"UnderARegularFile", true, {"A\r"}, U("regular/out.hl7"),
         "The records could not be saved to '" + U("regular/out.hl7") + "': ",
         "Can't Save to Disk"},
        {"NoRecords", true, {}, "", "There are no records to save.", "No Records to Save"},
        {"NoSelectedRows", false, {"A\r"}, "", "No records were selected for saving.",
         "No Records to Save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.responder.Clear();
        SetRecords(c.records);
        int32_t page = 1;
        // Lists the records on page 1, then clears the selection for the NoSelectedRows case.
        w.DisplayPage(page);
        w.lstRecords->clearSelection();
        ASSERT_EQ(w.lstRecords->count(), static_cast<int>(c.records.size()));
        w.setWindowTitle("Quillon - " + current);
        st.session.CurrentFileName = current;
        st.options.LastFileSavePath = user + "/";
        if (!c.target.isEmpty())
            f.responder.QueueFiles({c.target});
        w.SaveRecords(c.all);
        EXPECT_EQ(f.responder.fileDialogs().size(), c.target.isEmpty() ? 0u : 1u);
        ASSERT_EQ(f.responder.shown().size(), 1u);
        EXPECT_TRUE(f.responder.shown().front().text.startsWith(c.text))
            << f.responder.shown().front().text.toStdString();
        EXPECT_EQ(f.responder.shown().front().title, c.title);
        EXPECT_EQ(st.session.CurrentFileName, current);
        EXPECT_EQ(w.windowTitle(), "Quillon - " + current);
        EXPECT_EQ(st.options.LastFileSavePath, user + "/");
        EXPECT_EQ(ReadBytes(current), "original");
        // Nothing is created at the target; with no target, QFileInfo::exists of an empty path is
        // false.
        EXPECT_FALSE(QFileInfo::exists(c.target));
    }
}

// Every file the program writes, over a file already there on a disk that runs out of space:
// the failure is told (a box, the status bar or the caller's result, with the system's reason
// where the writer has one) and the old bytes stay as they were, with nothing left beside them.
// Writes smaller than a write buffer, and those that end within the last 16 KiB of the disk,
// are the ones whose failure a buffered writer let pass unseen.
TEST_F(FilesTest, SavesThatRunOutOfSpaceGiveTheSystemsReasonAndKeepTheOldFile)
{
    // The system's text for a full disk, expected in most of the messages.
    const QString full = QStringLiteral("No space left on device");
    // Each record is exactly size bytes: "MSH|", size - 5 x's, and \r. So records(2, 150) gives
    // two 150-byte records.
    const auto records = [](int count, size_t size) {
        return std::vector<std::string>(static_cast<size_t>(count),
                                        "MSH|" + std::string(size - 5, 'x') + "\r");
    };
    // Every box's text since the writer began.
    const auto boxes = [this] {
        QStringList texts;
        for (const auto& shown : f.responder.shown())
            texts << shown.text;
        return texts.join("\n\n");
    };
    // The texts of the message boxes alone (no question), and how many.
    const auto messages = [this] {
        QStringList texts;
        for (const auto& shown : f.responder.shown())
            if (shown.kind == platform::ScriptedResponder::Shown::Kind::Message)
                texts << shown.text;
        return QString("%1 boxes: ").arg(texts.size()) + texts.join("\n\n");
    };
    // Puts the records on page 1, with current as the current file and in the caption.
    const auto show = [this](const std::vector<std::string>& recs, const QString& current) {
        SetRecords(recs);
        int32_t page = 1;
        w.DisplayPage(page);
        w.setWindowTitle("Quillon - " + current);
        st.session.CurrentFileName = current;
    };
    // Builds a writer that shows recs with the path as current file, queues that path for any
    // dialog, and runs the menu item. recs is copied into the closure, which runs after this call
    // has returned.
    const auto menuSave = [&](QAction* item, std::vector<std::string> recs) {
        return [&, item, recs](const QString& path) {
            show(recs, path);
            f.responder.QueueFiles({path});
            EXPECT_TRUE(ChooseMenuItem(item));
            return boxes();
        };
    };
    // Runs the event loop until done() holds or 5 s pass, and returns the final answer.
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    // The old content of the server configuration file.
    const std::string configLine = "3000,0,11,13,28,1,MSA|AA,0b 06 1c 0d,0,\"\",\"\"\r\n";
    // A file that gzip and zip shrink below one page of the file system.
    std::string plain;
    // 2000 lines of 42 bytes make 84,000 bytes.
    for (int i = 0; i < 2000; ++i)
        plain += "MSH|^~\\&|A|B|||20260101||ADT^A01|1|P|2.3\r\n";
    FtpTestServer ftpServer;
    // Gets the server's 20,000-byte get.hl7 into path, overwriting or appending. The local write
    // must fail, and the control's error text is returned.
    const auto ftpGet = [&](bool append) {
        return [&, append](const QString& path) {
            platform::FtpControl ftp;
            ftp.setHost(QStringLiteral("127.0.0.1"));
            ftp.setPort(ftpServer.Port());
            ftp.setUserName(QStringLiteral("user"));
            ftp.setPassword(QStringLiteral("secret"));
            EXPECT_EQ(ftp.Connect(), platform::ftp_result::Ok);
            ftp.setTransferType(platform::ftp_type::Binary);
            ftp.setLocalAppend(append);
            EXPECT_EQ(ftp.Get(path, QStringLiteral("get.hl7")), platform::ftp_result::LocalFileError);
            return ftp.LastErrorText();
        };
    };
    // Leaving by File > Exit or by closing the window, from its event loop as the program runs.
    const auto leave = [](bool byMenu, bool changeAnOption = false) {
        return [byMenu, changeAnOption](const QString& path) {
            MainWindowFixture leaving;
            EXPECT_TRUE(leaving.state.settings.Open(path));
            frmMain* window = leaving.window.get();
            // Changes an option, so leaving has something new to save.
            if (changeAnOption)
                window->mnuOptionsUseMFU->setChecked(!window->mnuOptionsUseMFU->isChecked());
            QTimer::singleShot(0, window, [window, byMenu] {
                if (byMenu)
                    window->mnuFileExit->trigger();
                else
                    window->close();
            });
            // After 5 s, exec is ended with 1, which fails the check instead of hanging.
            QTimer::singleShot(5000, window, [] { QApplication::exit(1); });
            EXPECT_EQ(QApplication::exec(), 0);
            // The first box shown while leaving, or "" when there was none.
            return leaving.responder.shown().empty() ? "" : leaving.responder.shown()[0].text;
        };
    };
    // Texts that what was told must hold, each.
    struct Parts : QStringList {
        Parts(const QString& one) : QStringList{one} {}
        Parts(const char* one) : QStringList{QString(one)} {}
        Parts(std::initializer_list<QString> all) : QStringList(all) {}
    };

    // Set for each row before its write; FirstStartOnAFullDisk uses it to fill the disk after
    // set-up.
    FullFolder* currentDisk = nullptr;  // the one the row at work writes to
    const struct Writer {
        const char* name;
        QString file;                    // written in the full folder
        std::optional<std::string> old;  // the bytes there before, none: no file
        qint64 room;                     // left by filling the disk; -1: not filled
        int kib;                         // the disk's size
        std::function<QString(const QString& path)> write;  // answers what was told
        Parts told;                      // what that must hold
        QStringList left = {};           // files the folder holds afterwards besides `file`
        bool readOnly = false;           // the file system is mounted read-only before the write
    } writers[] = {
        {"SaveAsSmall", "old.hl7", "old\r\n", 0, 64, menuSave(w.mnuFileSave, records(2, 150)),
         "The records could not be saved to '%1': " + full},
        {"SaveSmall", "old.hl7", "old\r\n", 0, 64, menuSave(w.mnuFileSaveNow, records(20, 150)),
         "Can't save to that drive.\r\n" + full},
        {"SaveLarge", "old.hl7", "old\r\n", -1, 64,
         menuSave(w.mnuFileSaveNow, records(1000, 105)), "Can't save to that drive.\r\n" + full},
        {"SaveAsEndingInTheLast16KiB", "old.hl7", "old\r\n", -1, 1028,
         menuSave(w.mnuFileSave, records(1052, 1000)),
         "The records could not be saved to '%1': " + full},
        {"SortedFile", "SortedFile.dat", "old\r\n", 0, 64,
         [&](const QString& path) {
             // Sorting writes SortedFile.dat into the temp folder, which here is on the full disk.
             st.folders.TempFolder = QFileInfo(path).path() + "/";
             show({Rec("B|||20260102"), Rec("A|||20260101")}, "sorted.hl7");
             EXPECT_TRUE(ChooseMenuItem(w.mnuToolsSortMSH7));
             return boxes();
         },
         "The sorted records could not be written to '%1': " + full},
        {"UndoPoint", "undo.dat", "old\r\n", 0, 64,
         [&](const QString& path) {
             // The error pointer receives the reason when the write fails.
             QString error;
             EXPECT_FALSE(WriteUndoFile(
                 path, std::vector<RecordText>{RecordText(), RecordText(Rec("A")), RecordText(Rec("B"))},
                 &error));
             return error;
         },
         full},
        {"UndoPointWrittenBesideAChange", "old.hl7", "old\r\n", 0, 64,
         [&](const QString& path) {
             st.folders.TempFolder = QFileInfo(path).path() + "/";
             st.undo.UndoEnabled = true;
             st.session.InstanceId = QStringLiteral("F1");
             // Starts an empty undo store in the full folder for this instance.
             st.undo.StartEmpty(st.folders.TempFolder, st.session.InstanceId);
             // With WriteBesideFrom at 0, the undo point is written beside the change. The 1000
             // delimiters are replaced first, then put back when the point fails, which gives two
             // boxes.
             w.WriteBesideFrom = 0;
             const std::vector<std::string> before = records(1000, 105);
             show(before, "kept.hl7");
             // The new delimiters, given to the input box.
             f.responder.QueueInput(QStringLiteral("#^~\\&"));
             EXPECT_TRUE(ChooseMenuItem(w.mnuToolsChangeDelimiters));
             // Waits for the undo point's write to end before checking.
             w.AwaitWrites();
             EXPECT_EQ(st.records.Record(1), before[0]);  // taken back
             return messages();
         },
         "2 boxes: 1000 delimiters were replaced.\n\nThe change of 1000 delimiters was taken "
         "back: the undo point could not be saved: " + full},
        // A small store's point is written before the change, which is not carried out then.
        {"UndoPointWrittenBeforeAChange", "old.hl7", "old\r\n", 0, 64,
         [&](const QString& path) {
             st.folders.TempFolder = QFileInfo(path).path() + "/";
             st.undo.StartEmpty(st.folders.TempFolder, st.session.InstanceId);
             // Stores under 16 MiB (size_t{16} << 20) write their point before the change. 1000
             // records of 105 bytes, about 105,000 bytes, are far below that, so the failure stops
             // the command first.
             w.WriteBesideFrom = size_t{16} << 20;
             const std::vector<std::string> before = records(1000, 105);
             show(before, "kept.hl7");
             f.responder.QueueInput(QStringLiteral("#^~\\&"));
             EXPECT_TRUE(ChooseMenuItem(w.mnuToolsChangeDelimiters));
             EXPECT_EQ(st.records.Record(1), before[0]);
             return messages();
         },
         "1 boxes: The command was not carried out: the undo point could not be saved: " + full},
        {"FtpPutHandOver", "ftp.dat", "old\r\n", 0, 64,
         [&](const QString& path) {
             SetRecords({Rec("A")});
             // Writes the records for an FTP put and reports the failure through its result and a
             // box.
             EXPECT_FALSE(w.WriteFtpPutFile(path));
             return boxes();
         },
         full},
        {"ExportThroughItsWindow", "old.txt", "old\r\n", 0, 64,
         [&](const QString& path) {
             // A report window with one column and one row, wired to the state and the scripted
             // dialogs, for the export window to read.
             frmReport report;
             report.lvReportList->setHeaderLabels({"PID-5"});
             report.lvReportList->addTopLevelItem(new QTreeWidgetItem({"SMITH^JOHN"}));
             report.dictionary = &st.dictionary;
             report.dialogs = &f.responder;
             report.settings = &st.settings;
             report.mainWindow = &w;
             frmExportReport window(report);
             f.responder.QueueFiles({path});
             // The path comes from the queued dialog.
             window.cmdExport->click();
             return boxes();
         },
         full},
        {"ReportDefinition", "old.report", "PID-5\r\n", 0, 64,
         [&](const QString& path) {
             st.folders.ReportsFolder = QFileInfo(path).path() + "/";
             // The name typed for the report; old.report is already there.
             f.responder.QueueInput(QStringLiteral("old"));
             EXPECT_FALSE(w.SaveReportAs({"PID-3", "PID-5"}));
             return boxes();
         },
         full},
        {"View", "old.view", "PID-5\r\n", 0, 64,
         [&](const QString& path) {
             st.folders.ViewsFolder = QFileInfo(path).path() + "/";
             EXPECT_TRUE(w.LoadHL7File(Put("view.hl7", "MSH|^~\\&|A\rPID|1||ID1||DOE\r")));
             // Selects the first field and names the view "old", whose file is already there.
             w.lstFields->item(0)->setSelected(true);
             f.responder.QueueInput(QStringLiteral("old"));
             w.mnuFieldListCreateView_Click();
             return boxes();
         },
         full},
        {"Settings", "old.settings", "[Quillon\\Options]\r\nKept=1\r\n", 0, 64,
         [&](const QString& path) {
             platform::SettingsStore store;
             EXPECT_TRUE(store.Open(path));
             // Save's result is turned into text for the table.
             return store.Save("Quillon", "Options", "New", "2") ? QString("saved")
                                                                  : QString("not saved");
         },
         "not saved"},
        {"SettingsAtFileExit", "old.settings", "[Quillon\\Options]\r\nKept=1\r\n", 0, 64,
         leave(true), "The options and recent files could not be saved to '%1': " + full},
        {"SettingsAtWindowClose", "old.settings", "[Quillon\\Options]\r\nKept=1\r\n", 0, 64,
         leave(false), "The options and recent files could not be saved to '%1': " + full},
        {"SettingsAtFileExitOnAReadOnlyRoot", "old.settings", "[Quillon\\Options]\r\nKept=1\r\n", -1, 64,
         leave(true, true),
         "The options and recent files could not be saved to '%1': Read-only file system", {}, true},
        {"ServerConfiguration", "old.server", configLine, 0, 64,
         [&](const QString& path) {
             // The configuration window saves to the path given by the queued dialog.
             frmServerConfig window(st, f.responder, path);
             f.responder.QueueFiles({path});
             window.mnuFileSaveAs->trigger();
             return boxes();
         },
         "Unanticipated error 75"},
        {"ClientConfiguration", "old.client", std::string(kDefaultClientConfigLine) + "\r\n", 0,
         64,
         [&](const QString& path) {
             frmClientConfig window(st, f.responder, path);
             f.responder.QueueFiles({path});
             window.mnuFileSaveAs->trigger();
             return boxes();
         },
         "Unanticipated error 75"},
        // Appends: more than the page the old bytes lie in still holds, so part of it fits.
        {"TraceLog", "old.log", "old\r\n", 0, 64,
         [&](const QString& path) {
             // Trace writes go to old.log in the full folder. The reported flag is reset so this
             // failure is reported, on the status bar.
             st.folders.LogsFolder = QFileInfo(path).path() + "/";
             st.trace.LogFilename = QStringLiteral("old.log");
             st.trace.WriteFailureReported = false;
             WriteLog(st, "TEST", std::string(10000, 'x'));
             return w.stsBar->currentMessage();
         },
         "The trace log cannot be written: %1: " + full},
        {"ReceivedMessagesLog", "old.dat", "old\r\n", 0, 64,
         [&](const QString& path) {
             SetRecords({Rec("A")});  // the record arriving is not the first shown
             QString error;
             // Listening on port 0 gives a free port, which is then closed so the server can take
             // it.
             QTcpServer probe;
             EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
             st.server.LocalPort = probe.serverPort();
             probe.close();
             w.Winsock1->setListenAddress(QStringLiteral("127.0.0.1"));
             EXPECT_TRUE(w.StartListening(&error)) << error.toStdString();
             // Received records are logged to path once the log box is checked.
             st.server.ServerLogFile = path;
             if (!w.chkLogToDisk->isChecked())
                 w.chkLogToDisk->click();
             QTcpSocket client;
             client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(st.server.LocalPort));
             // One record of about 10 KB between the 0x0B start byte and the 0x1C 0x0D end bytes.
             const std::string frame = "\x0b" + Rec(std::string(10000, 'x')) + "\x1c\r";
             EXPECT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
             client.write(frame.data(), static_cast<qint64>(frame.size()));
             // The arriving record becomes record 2.
             EXPECT_TRUE(waitFor([&] { return st.records.RecordCount == 2; }));
             // Status panel 4 holds the logging failure.
             const QString told = w.stsPanels[4]->text();
             client.abort();
             w.StopListening();
             return told;
         },
         "Received records cannot be logged to %1: " + full},
        {"FtpGet", "old.hl7", "old\r\n", 0, 64, ftpGet(false), full},
        {"FtpGetAppending", "old.hl7", "old\r\n", 0, 64, ftpGet(true), full},
        // Into the working folder: room for the compressed copy, not for what it holds.
        {"GzipIntoFiles2Load", "p.hl7", std::nullopt, 4096, 64,
         [&](const QString& path) {
             // With 4,096 bytes free the compressed copy fits, but its 84,000 decompressed bytes
             // do not. The copy stays, and no p.hl7 may remain.
             st.folders.Files2LoadFolder = QFileInfo(path).path() + "/";
             f.responder.QueueFiles({Pack("p.hl7", plain, "gzip")});
             EXPECT_TRUE(ChooseMenuItem(w.mnuFileOpen));
             return boxes();
         },
         {"The file 'p.hl7.gz' could not be decompressed.", full}, {"p.hl7.gz"}},
        {"GzipPairIntoFiles2Load", "p.hl7", std::nullopt, 8192, 64,
         [&](const QString& path) {
             st.folders.Files2LoadFolder = QFileInfo(path).path() + "/";
             // 8,192 bytes: room for both compressed copies, but not for p.hl7 decompressed.
             f.responder.QueueFiles({Pack("p.hl7", plain, "gzip"), Pack("q.hl7", plain, "gzip")});
             EXPECT_TRUE(ChooseMenuItem(w.mnuFileOpen));
             return boxes();
         },
         {"The file 'p.hl7.gz' could not be decompressed.", full}, {"p.hl7.gz", "q.hl7.gz"}},
        {"ZipIntoFiles2Load", "z.hl7", std::nullopt, 4096, 64,
         [&](const QString& path) {
             st.folders.Files2LoadFolder = QFileInfo(path).path() + "/";
             // The zip archive is made in the user folder, then chosen.
             Put("z.hl7", plain);
             Run(user, "zip", {"-q", "z.zip", "z.hl7"});
             f.responder.QueueFiles({U("z.zip")});
             EXPECT_TRUE(ChooseMenuItem(w.mnuFileOpen));
             return boxes();
         },
         full},
        {"CopyIntoFiles2Load", "p.hl7.gz", std::nullopt, 0, 64,
         [&](const QString& path) {
             // No room at all, so even the copy of the compressed file fails and no p.hl7.gz
             // remains.
             st.folders.Files2LoadFolder = QFileInfo(path).path() + "/";
             f.responder.QueueFiles({Pack("p.hl7", plain, "gzip")});
             EXPECT_TRUE(ChooseMenuItem(w.mnuFileOpen));
             return boxes();
         },
         full},
        {"JoinIntoFiles2Load", "MultipleFiles.dat", std::nullopt, 0, 64,
         [&](const QString& path) {
             // The two plain files are joined into MultipleFiles.dat in the full folder.
             st.folders.Files2LoadFolder = QFileInfo(path).path() + "/";
             f.responder.QueueFiles({Put("j1.hl7", FileOf("J1")), Put("j2.hl7", FileOf("J2"))});
             EXPECT_TRUE(ChooseMenuItem(w.mnuFileOpen));
             return boxes();
         },
         "The chosen files could not be joined: " + full},
        {"DescriptionFile", "fsa.dat", std::nullopt, 0, 64,
         [&](const QString& path) {
             // Description files are installed under the data root.
             st.folders.DataRoot = QFileInfo(path).path() + "/";
             w.LoadDescriptionFiles();
             return boxes();
         },
         "The description file '%1' could not be installed: " + full + "."},
        // First start through the window's own start-up: the data folders are there (made
        // before the disk filled up), the disk is full.
        {"FirstStartOnAFullDisk", "Marrowby/quillon/fsa.dat", std::nullopt, -1, 256,
         [&](const QString& path) {
             // The root given is the full folder, three levels above the file's path.
             InitDataFolders(st.folders, QFileInfo(path + "/../../..").absoluteFilePath(),
                             QStringLiteral("quillon"));
             // The folders exist and are usable before the disk fills.
             EXPECT_TRUE(st.folders.Unusable.isEmpty());
             // The disk is filled only now, after the folders were made.
             currentDisk->Fill();
             // Start-up loads both configurations and installs fsa.dat, and each of these fails on
             // the full disk.
             w.Form_Load();
             return boxes();
         },
         {"in LoadServerConfiguration(", "in LoadClientConfiguration(", "fsa.dat' could not be installed: " + full}},
        {"ServerConfigurationAtStartUp", "default.server", std::nullopt, 0, 64,
         [&](const QString& path) {
             st.folders.ServersFolder = QFileInfo(path).path() + "/";
             QString none;
             // Called with an empty name; default.server must not be left behind.
             w.LoadServerConfiguration(none);
             return boxes();
         },
         {"Error 75 - Path/File access error in LoadServerConfiguration(", full}},
        {"ClientConfigurationAtStartUp", "default.client", std::nullopt, 0, 64,
         [&](const QString& path) {
             st.folders.ClientsFolder = QFileInfo(path).path() + "/";
             QString none;
             w.LoadClientConfiguration(none);
             return boxes();
         },
         {"Unanticipated error in LoadClientConfiguration() 75 Path/File access error", full}},
        {"ZSegmentsFile", "z-segments.dat", std::nullopt, 0, 64,
         [&](const QString& path) {
             st.folders.DataRoot = QFileInfo(path).path() + "/";
             // Opens the Z-segment editor, which creates z-segments.dat under the data root.
             w.mnuToolsEditZSegments_Click();
             return boxes();
         },
         "The file '%1' could not be created: " + full},
        {"Manual", "Manual.pdf", std::nullopt, 0, 64,
         [&](const QString& path) {
             // Installs Manual.pdf into the folder and reports through its result.
             return InstallManual(QFileInfo(path).path() + "/") ? QString("installed")
                                                                : QString("not installed");
         },
         "not installed"},
        {"PrintToPdf", "old.pdf", "old\r\n", 0, 64,
         [&](const QString& path) {
             EXPECT_TRUE(w.LoadHL7File(Put("print.hl7", "MSH|^~\\&|A\rPID|1||ID1||DOE\r")));
             // The printer choice sends the output to path.
             f.responder.QueuePrint(platform::PrintChoice{1, 1, false, {}, path});
             w.mnuRecordListPrint_Click();
             return boxes();
         },
         full},
    };
    // Started once; get.hl7 is the file both FTP rows fetch.
    ASSERT_TRUE(ftpServer.Start()) << ftpServer.Error().toStdString();
    ftpServer.WriteFile(QStringLiteral("get.hl7"), QByteArray(20000, 'g'));
    // Rows redirect folders, so each row starts again from these.
    const DataFolders folders = st.folders;
    for (const Writer& c : writers) {
        SCOPED_TRACE(c.name);
        st.folders = folders;
        // Each row gets a small file system of kib KiB. Where none can be made, the rest of the
        // test is skipped.
        FullFolder folder(c.kib);
        if (!folder.Ok())
            GTEST_SKIP() << folder.Error().toStdString();
        const QString path = folder.FilePath(c.file);
        // The old bytes are written before the disk is filled, so they fit.
        if (c.old)
            WriteBytes(path, *c.old);
        // A room of -1 leaves the disk unfilled here.
        if (c.room >= 0)
            folder.Fill(c.room);
        if (c.readOnly) {
            ASSERT_TRUE(folder.MakeReadOnly());
        }
        currentDisk = &folder;
        f.responder.Clear();
        const QString told = c.write(path);
        // Each part must appear in what was told, with %1 replaced by the file's path.
        for (const QString& part : c.told)
            EXPECT_TRUE(told.contains(part.contains("%1") ? part.arg(path) : part))
                << told.toStdString();
        const std::string now = ReadBytes(path);
        // The old bytes must be unchanged, or no file must exist where there was none.
        if (c.old)
            EXPECT_TRUE(now == *c.old) << "now " << now.size() << " bytes: " << now.substr(0, 40);
        else
            EXPECT_FALSE(QFileInfo::exists(path));
        // The folder must hold exactly the file and the listed leftovers, so no temporary file may
        // remain.
        QStringList expected = c.left;
        if (c.old)
            expected << c.file;
        expected.sort();
        EXPECT_EQ(QDir(folder.FilePath(".")).entryList(QDir::Files | QDir::Hidden, QDir::Name)
                      .join(" ")
                      .toStdString(),
                  expected.join(" ").toStdString());  // nothing left beside it
    }
    ftpServer.Stop();
}

// A file that changed after the records were read from it or written to it (grew, or was
// rewritten at the same size) is replaced by Save only when the user says so; a file gone
// meanwhile is written again without asking. Loaded by File > Open, a recent-files entry, the
// command line, or written by Save As.
TEST_F(FilesTest, SaveAsksBeforeReplacingAFileThatChangedSinceItWasRead)
{
    // Real message boxes, answered through AnswerModals; file dialogs answer from the queue.
    RealBoxes boxes;
    MainWindowFixture real(&boxes);
    frmMain& rw = *real.window;
    AppState& rs = real.state;
    const QString path = U("log.hl7");
    // The file as first written, with \n line ends. Save writes \r\n after each record instead, so
    // a save always changes the bytes.
    const std::string first = FileOf("A") + FileOf("B");
    const std::string grown = first + FileOf("C");
    const std::string saved = Rec("A") + "\r\n" + Rec("B") + "\r\n";
    const auto grow = [&] { WriteBytes(path, grown); };
    // The same size as first, with a modification time 5 s later, so only the time shows the
    // change.
    const auto rewrite = [&] {  // same size, later time
        WriteBytes(path, FileOf("X") + FileOf("Y"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                         QFileDevice::FileModificationTime);
    };
    const auto remove = [&] { QFile::remove(path); };
    const auto keep = [] {};
    // The ways the records come to have path as the file they were read from or written to.
    const std::map<std::string, std::function<void()>> loads = {
        {"open",
         [&] {
             boxes.QueueFiles({path});
             rw.mnuFileOpen_Click();
         }},
        {"recent",
         [&] {
             rw.AddToMRUList(path);
             ASSERT_TRUE(ChooseMenuItem(rw.mnuMRU[0]));
         }},
        {"command line",
         [&] {
             rs.session.CommandLineFile = path;
             rw.Form_Activate();
         }},
        {"sorted",
         [&] {  // the sorted file becomes the current one; Save then asks for a name
             // After the sort, the current file is SortedFile.dat in the temp folder. Save then
             // asks for a name, and path is queued as the answer.
             boxes.QueueFiles({path});
             rw.mnuFileOpen_Click();
             rw.mnuToolsSortMSH7_Click();
             boxes.QueueFiles({path});
         }},
        {"save as",
         [&] {
             // other.hl7 is read, then Save As writes path, which becomes the file later saves
             // compare with.
             boxes.QueueFiles({U("other.hl7")});
             rw.mnuFileOpen_Click();
             boxes.QueueFiles({path});
             rw.mnuFileSave_Click();
         }},
    };
    // A grown or rewritten file makes Save ask. No keeps the file and Yes writes saved. A removed
    // file is written without asking.
    const struct {
        const char* load;
        std::function<void()> change;
        std::optional<MsgAnswer> answer;  // none: no box
        std::string after;
        bool saveAs = false;  // File > Save As onto the same file instead of File > Save
    } cases[] = {
        {"open", keep, {}, saved},
        {"open", grow, MsgAnswer::No, grown},
        {"open", grow, MsgAnswer::Yes, saved},
        {"open", rewrite, MsgAnswer::No, FileOf("X") + FileOf("Y")},
        {"open", remove, {}, saved},
        {"recent", grow, MsgAnswer::No, grown},
        {"command line", grow, MsgAnswer::Yes, saved},
        {"save as", keep, {}, saved},
        {"save as", grow, MsgAnswer::No, grown},
        {"open", grow, MsgAnswer::No, grown, true},
        {"sorted", grow, MsgAnswer::No, grown},
    };
    WriteBytes(U("other.hl7"), first);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.load)
                     + (c.answer ? (*c.answer == MsgAnswer::Yes ? " yes" : " no") : "")
                     + (c.saveAs ? " save as" : ""));
        QStringList shown;
        // Records each message box as its title and text, then clicks the case's button, or closes
        // the box when it lacks that button.
        auto answer = AnswerModals([&](QWidget& box) {
            auto* message = qobject_cast<QMessageBox*>(&box);
            if (!message)
                return;  // the sort's progress window
            // As read: without the breaks the box may put into long words or lines.
            shown << message->windowTitle() + ": "
                         + message->text().remove(QChar(0x200B)).simplified();
            QAbstractButton* button =
                message->button(c.answer == MsgAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
            if (button)
                button->click();
            else
                message->close();
        });
        // Each case starts from the same file content.
        WriteBytes(path, first);
        loads.at(c.load)();
        const bool sorted = c.load == std::string("sorted");
        ASSERT_EQ(rs.session.CurrentFileName,
                  sorted ? rs.folders.TempFolder + "SortedFile.dat" : path);
        // Loading must show no box.
        ASSERT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
        c.change();
        if (c.saveAs)
            boxes.QueueFiles({path});
        // Save As onto path is asked the same question as Save.
        ASSERT_TRUE(ChooseMenuItem(c.saveAs ? rw.mnuFileSave : rw.mnuFileSaveNow));
        if (c.answer)
            EXPECT_EQ(shown, QStringList{"File Changed: The file '" + path
                                         + "' has changed since it was "
                                           "loaded or saved. Saving now replaces those changes. "
                                           "Do you want to save anyway?"});
        else
            EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
        EXPECT_EQ(ReadBytes(path), c.after);
        // The records stay two, whatever the answer.
        EXPECT_EQ(rs.records.RecordCount, 2);
        // A save that wrote the file is what a later one compares with.
        if (c.after == saved) {
            shown.clear();
            ASSERT_TRUE(ChooseMenuItem(rw.mnuFileSaveNow));
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(ReadBytes(path), saved);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// New

TEST_F(FilesTest, NewEmptiesTheWindowAndKeepsTheCurrentFile)
{
    // 401 records fill more than one page, so the page buttons are enabled.
    std::string bytes;
    for (int i = 1; i <= 401; ++i)
        bytes += FileOf("N" + std::to_string(i));
    const QString path = Put("big.hl7", bytes);
    Open({path});
    ASSERT_TRUE(w.cmdNextPage->isEnabled());
    ASSERT_TRUE(w.tbarButtons[3]->isEnabled() && w.tbarButtons[12]->isEnabled());
    // New resets this label to "Count:".
    w.lblTCPIPcount->setText("Count: 12");
    w.mnuFileNew_Click();
    EXPECT_EQ(w.lblTCPIPcount->text(), "Count:");
    EXPECT_EQ(w.lstRecords->count() + w.lstSegments->count() + w.lstFields->count(), 0);
    EXPECT_EQ(st.records.RecordCount, 0);
    EXPECT_EQ(w.windowTitle(), "Quillon");
    // These toolbar buttons and the four page buttons are disabled once there are no records.
    for (int b : {3, 4, 6, 9, 12, 13, 15, 16})
        EXPECT_FALSE(w.tbarButtons[static_cast<size_t>(b)]->isEnabled()) << "button " << b;
    for (QPushButton* b : {w.cmdFirstPage, w.cmdPrevPage, w.cmdNextPage, w.cmdLastPage})
        EXPECT_FALSE(b->isEnabled());
    // New keeps the current file name.
    EXPECT_EQ(st.session.CurrentFileName, path);
}

}  // namespace
}  // namespace quillon::test
