// The FTP window: connection, listing, navigation, reconnection and remote file operations
// against a real pyftpdlib on 127.0.0.1, and its rules without a server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <optional>

#include "FtpTestServer.h"
#include "TestSupport.h"
#include "app/Settings.h"
#include "ftp/frmFTP.h"

using namespace quillon;
using platform::MsgAnswer;
using quillon::test::FtpTestServer;

namespace {

// Holds everything one window under test needs. The members are declared in this order so that the
// state, the responder and the cancelled flag exist before frmFTP is built with references to
// them. The scripted responder plays the user: it hands out queued answers, inputs and file
// choices, and it records each message the window shows.
struct Window {
    AppState state;
    platform::ScriptedResponder responder;
    bool cancelled = false;
    frmFTP w{state, responder, cancelled};

    // Reads the first column of every top-level row of the file list, in the order the rows are
    // displayed.
    QStringList Files() const
    {
        QStringList names;
        for (int i = 0; i < w.lvFileList->topLevelItemCount(); ++i)
            names << w.lvFileList->topLevelItem(i)->text(0);
        return names;
    }
    // Reads the folder list in display order, including ".." when the window lists one.
    QStringList Directories() const
    {
        QStringList names;
        for (int i = 0; i < w.lstDirectoryList->count(); ++i) names << w.lstDirectoryList->item(i)->text();
        return names;
    }
    // Gives the titles of the messages the responder has shown so far, in the order they were
    // shown, so a test can compare the whole sequence at once.
    QStringList Titles() const
    {
        QStringList titles;
        for (const auto& s : responder.shown()) titles << s.title;
        return titles;
    }
    // Requires exactly one row whose first column matches the name. A failed ASSERT here only
    // leaves this helper, so the calling test goes on and fails on its own next checks.
    void Select(const QString& file)
    {
        const auto found = w.lvFileList->findItems(file, Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1) << file.toStdString();
        w.lvFileList->setCurrentItem(found[0]);
    }
    // Types the extension into the editable combo and calls its click handler directly, so the
    // list is refiltered without a real user event.
    void SetType(const QString& type)
    {
        w.cboFilesOfType->setEditText(type);
        w.cboFilesOfType_Click();
    }
};

// Runs against a real server on 127.0.0.1. Each test calls Start itself, so a test can add files
// or change the server's line-end and listing settings first.
class FtpWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The files are written before the server starts. a.dat, a.DAT and a.dat.gz differ only in
        // case or in a further extension, which lets the type filter be checked. sub/inner.dat
        // gives the root one folder to enter.
        server.WriteFile(QStringLiteral("a.dat"), "abc");
        server.WriteFile(QStringLiteral("a.DAT"), "x");
        server.WriteFile(QStringLiteral("a.dat.gz"), "x");
        server.WriteFile(QStringLiteral("big.dat"), QByteArray(1234, 'x'));
        server.WriteFile(QStringLiteral("sub/inner.dat"), "inner");
    }
    void TearDown() override { server.Stop(); }

    // Creates one account, user/secret, with the given permission letters. On failure the server's
    // error text is printed with the assertion.
    void Start(const QString& permissions = QStringLiteral("elradfmwMT"))
    {
        ASSERT_TRUE(server.Start({{QStringLiteral("user"), QStringLiteral("secret"), permissions}}))
            << server.Error().toStdString();
    }
    // The host box takes host and port as "host:port", which SplitHostPort splits. Only the
    // password varies, so a test can force a refused login.
    void Connect(const QString& password = QStringLiteral("secret"))
    {
        x.w.cboHostNames->setEditText(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        x.w.txtUserName->setText(QStringLiteral("user"));
        x.w.txtPassword->setText(password);
        x.w.cmdConnect_Click();
    }

    // x is declared after server, so the window is destroyed before the server it may still be
    // connected to.
    FtpTestServer server;
    Window x;
};

// Each caption maps to the name offered for the upload. It is the last part of the path after
// "Quillon - ". Either kind of slash separates folders, and a trailing " - filtered" is dropped. A
// caption with no file name, or one ending in a slash, gives new_file. A caption without that
// prefix comes back unchanged.
TEST(FtpWindowRules, RemoteNameProposal)
{
    const struct {
        const char* caption;
        const char* proposal;
    } cases[] = {
        {"Quillon - /home/u/in/adt.hl7 - filtered", "adt.hl7"},
        {"Quillon - C:\\in\\adt.hl7", "adt.hl7"},
        {"Quillon - C:\\in/x\\y/last.dat", "last.dat"},
        {"Quillon - data pasted from clipboard", "new_file"},
        {"Quillon", "new_file"},
        {"Quillon - /home/u/", "new_file"},
        {"FTP Get - host", "FTP Get - host"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposeRemoteName(QString::fromUtf8(c.caption)), QString::fromUtf8(c.proposal)) << c.caption;
}

// The third field records whether a colon was present. Without a colon the text is kept as typed,
// spaces included, and the port defaults to 21. With a colon, the port is read from the leading
// digits after any spaces, so "990x" gives 990 and nothing at all gives 0.
TEST(FtpWindowRules, HostPortSplit)
{
    const struct {
        const char* text;
        FtpHostPort expected;
    } cases[] = {
        {"host:2121", {"host", 2121, true}},
        {"host", {"host", 21, false}},
        {" host ", {" host ", 21, false}},
        {"host:", {"host", 0, true}},
        {"host: 990x", {"host", 990, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitHostPort(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// A host made only of spaces counts as missing. One message is shown and the window stays ready
// for another try.
TEST(FtpWindowRules, MissingHostNameAsksForOneAndStaysUnconnected)
{
    Window x;
    x.w.cboHostNames->setEditText(QStringLiteral("   "));
    x.w.cmdConnect_Click();
    ASSERT_EQ(x.Titles(), QStringList{QStringLiteral("Missing Host Name")});
    EXPECT_EQ(x.responder.shown()[0].text, QStringLiteral("Please enter a host name or IP address"));
    EXPECT_TRUE(x.w.cmdConnect->isEnabled());
    EXPECT_EQ(x.w.StatusText(), QStringLiteral("Not Connected"));
}

// Entering a login box with the caret at its start selects its whole text.
TEST(FtpWindowRules, LoginBoxesSelectTheirTextOnEntry)
{
    // The focus event is sent straight to each box, so the box does not need to be visible or
    // actually focused for its entry handling to run.
    Window x;
    for (QLineEdit* box : {x.w.txtUserName, x.w.txtPassword, x.w.txtInitialDirectory}) {
        box->setText(QStringLiteral("abc"));
        box->setCursorPosition(0);
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(box, &in);
        QApplication::processEvents();
        EXPECT_EQ(box->selectedText(), QStringLiteral("abc"));
    }
}

// Rows are read as Get or Put mode, then file rows and typed name in, then the expected button
// states out. In Get mode, rows alone enable every command and make Open the default. In Put mode,
// Open and View stay off even with rows, and either a typed name or one row enables Put, Delete
// and Rename and makes Put the default.
TEST(FtpWindowRules, ButtonStatusFollowsModeRowsAndTypedName)
{
    const struct {
        bool put;
        int rows;
        const char* typed;
        bool get, open, deleteRename, view, openDefault, getDefault;
    } cases[] = {
        {false, 0, "", false, false, false, false, false, false},
        {false, 2, "", true, true, true, true, true, false},
        {true, 0, "", false, false, false, false, false, false},
        {true, 0, "out.dat", true, false, true, false, false, true},
        {true, 1, "", true, false, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.put << " " << c.rows << " " << c.typed);
        Window x;
        // The window's mode is read from the caption of this button, so setting the caption
        // switches the mode.
        x.w.cmdGet->setText(c.put ? frmFTP::kPutCaption : frmFTP::kGetCaption);
        // Open and View are enabled first, so the cases show SetButtonStatus turning them off.
        x.w.cmdOpen->setEnabled(true);
        x.w.cmdViewInWP->setEnabled(true);
        for (int i = 0; i < c.rows; ++i) x.w.lvFileList->addTopLevelItem(new QTreeWidgetItem({"f"}));
        x.w.txtFileName->setText(QString::fromUtf8(c.typed));
        x.w.SetButtonStatus();
        EXPECT_EQ(x.w.cmdGet->isEnabled(), c.get);
        EXPECT_EQ(x.w.cmdOpen->isEnabled(), c.open);
        EXPECT_EQ(x.w.cmdDelete->isEnabled(), c.deleteRename);
        EXPECT_EQ(x.w.cmdRename->isEnabled(), c.deleteRename);
        EXPECT_EQ(x.w.cmdViewInWP->isEnabled(), c.view);
        EXPECT_EQ(x.w.cmdOpen->isDefault(), c.openDefault);
        EXPECT_EQ(x.w.cmdGet->isDefault(), c.getDefault);
    }
}

// Each key goes through the real keyboard path of the name box. A letter enables Put, makes it the
// default and turns Delete off. A space is refused and leaves the buttons as they were. A minus is
// accepted and enables Put without making it the default. Deleting the last character turns Put
// off.
TEST(FtpWindowRules, TypingTheRemoteNameSetsThePutButton)
{
    const struct {
        const char* before;
        Qt::Key key;
        char character;
        const char* after;
        bool get, getDefault, deleteEnabled;
    } cases[] = {
        {"", Qt::Key_A, 'a', "a", true, true, false},
        {"", Qt::Key_Space, ' ', "", false, false, true},
        {"a", Qt::Key_Backspace, 0, "", false, false, false},
        {"", Qt::Key_Minus, '-', "-", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + std::string("+") + c.character);
        Window x;
        x.w.cmdGet->setText(frmFTP::kPutCaption);
        // The name box is only shown in Put mode, so it is shown here to let the key clicks reach
        // it.
        x.w.txtFileName->show();
        x.w.txtFileName->setText(QString::fromUtf8(c.before));
        // Delete is enabled first, so each case shows whether typing turned it off.
        x.w.cmdDelete->setEnabled(true);
        QTest::keyClick(x.w.txtFileName, c.key, Qt::NoModifier);
        EXPECT_EQ(x.w.txtFileName->text(), QString::fromUtf8(c.after));
        EXPECT_EQ(x.w.cmdGet->isEnabled(), c.get);
        EXPECT_EQ(x.w.cmdGet->isDefault(), c.getDefault);
        EXPECT_EQ(x.w.cmdDelete->isEnabled(), c.deleteEnabled);
    }
}

// The transfer-mode and if-file-exists choices are written to the shared AppState when a window
// unloads, and the next window reads them back. The last case opens a second window before the
// choice and unloads it after the first one. That window never made a choice, and it must not
// overwrite the stored one with the state it started with.
TEST(FtpWindowRules, OptionChoicesAreRememberedAcrossOpenings)
{
    const struct {
        const char* name;
        // This member pointer names which menu action the case chooses; nullptr means no choice is
        // made.
        QAction* frmFTP::*item;
        bool ascii, append;
        const char* caption;
        bool otherWindow = false;  // one more, opened before the choice, closes after it untouched
    } cases[] = {
        {"defaults", nullptr, true, false, "If File Exists [overwrite]"},
        {"binary", &frmFTP::mnuOptionsDownloadUsingBinaryMode, false, false, "If File Exists [overwrite]"},
        {"append", &frmFTP::mnuOptionsIfFileExistsAppend, true, true, "If File Exists [append]"},
        {"binary, another window closing later", &frmFTP::mnuOptionsDownloadUsingBinaryMode,
         false, false, "If File Exists [overwrite]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        platform::ScriptedResponder responder;
        bool cancelled = false;
        {
            // The other window lives only in its case. It is built before the first window and is
            // destroyed with it when the braces close.
            std::optional<frmFTP> other;
            if (c.otherWindow) other.emplace(state, responder, cancelled);
            frmFTP first(state, responder, cancelled);
            if (c.item) first.mnuOptionsChoose(first.*(c.item));
            first.Form_Unload();
            if (other) other->Form_Unload();
        }
        frmFTP w(state, responder, cancelled);
        EXPECT_EQ(w.mnuOptionsDownloadUsingASCIIMode->isChecked(), c.ascii);
        EXPECT_EQ(w.mnuOptionsDownloadUsingBinaryMode->isChecked(), !c.ascii);
        EXPECT_EQ(w.mnuOptionsIfFileExistsAppend->isChecked(), c.append);
        EXPECT_EQ(w.mnuOptionsIfFileExistsOverwrite->isChecked(), !c.append);
        EXPECT_EQ(w.mnuOptionsIfFileExists->title(), QString::fromUtf8(c.caption));
        EXPECT_EQ(w.cboFilesOfType->currentText(), QStringLiteral(".dat"));
        // With no connection, the File and Options menu handlers must leave the connection-only
        // items disabled. Cancelled is checked afterwards, once the earlier windows have unloaded.
        w.mnufile_Click();
        w.mnuOptions_Click();
        EXPECT_FALSE(w.mnuFileDisconnect->isEnabled());
        EXPECT_FALSE(w.mnuFileRefreshFileList->isEnabled());
        EXPECT_FALSE(w.mnuOptionsSetCurrentDirAsDefaultDir->isEnabled());
        EXPECT_TRUE(cancelled);
    }
}

// The file list's columns, the first among them, can be dragged to any place; the order is
// stored when the window closes and comes back with the next window.
TEST(FtpWindowRules, DraggedColumnOrderIsStoredAndRestored)
{
    AppState state;
    platform::ScriptedResponder responder;
    bool cancelled = false;
    {
        frmFTP first(state, responder, cancelled);
        first.show();
        test::DragHeaderSection(first.lvFileList->header(), 2, 0);  // in front of the first
        test::DragHeaderSection(first.lvFileList->header(), 1, 2);  // the first to the end
        first.Form_Unload();
    }
    // The first three columns start in the order 1, 2, 3. The first drag makes that 3, 1, 2 and
    // the second makes it 3, 2, 1. Column 1 therefore sits third, column 2 second and column 3
    // first. The places are stored 1-based as Col1 to Col3 under FTP_Settings.
    const int places[] = {3, 2, 1};  // of columns 1 to 3
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(state.settings.Get(kSettingsApp, QStringLiteral("FTP_Settings"),
                                     QStringLiteral("Col%1").arg(c + 1)),
                  QString::number(places[c]));
    frmFTP again(state, responder, cancelled);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(again.lvFileList->header()->visualIndex(c) + 1, places[c]) << c;
}

// A wrong password gives a single message and a status line. The login frame stays visible and
// Connect stays enabled, so the user can simply try again.
TEST_F(FtpWindowTest, RefusedLoginSaysSoAndKeepsTheLogin)
{
    Start();
    Connect(QStringLiteral("wrong"));
    ASSERT_EQ(x.Titles(), QStringList{QStringLiteral("Unable to Login")});
    EXPECT_EQ(x.responder.shown()[0].text, QStringLiteral("The User Name or Password was invalid."));
    EXPECT_EQ(x.w.StatusText(), QStringLiteral("Invalid User Name or Password"));
    EXPECT_TRUE(x.w.cmdConnect->isEnabled());
    EXPECT_FALSE(x.w.fraFTPConnect->isHidden());
}

// After a good login there are no messages, the login frame hides, and the title names the mode
// and the host with its port. Each type keeps only names ending in exactly that text, with case
// counting: ".dat" excludes a.DAT and a.dat.gz. ".*" shows every file. The status counts the
// filtered files, and the folder list is not filtered.
TEST_F(FtpWindowTest, ConnectListsTheRootFilteredByType)
{
    Start();
    Connect();
    ASSERT_TRUE(x.responder.shown().empty()) << x.responder.shown()[0].text.toStdString();
    EXPECT_FALSE(x.w.cmdConnect->isEnabled());
    EXPECT_TRUE(x.w.cmdDisconnect->isEnabled());
    EXPECT_TRUE(x.w.fraFTPConnect->isHidden());
    EXPECT_EQ(x.w.windowTitle(), QStringLiteral("FTP Get - 127.0.0.1:%1").arg(server.Port()));
    EXPECT_EQ(x.w.lblDirectory->text(), QStringLiteral("/"));
    EXPECT_EQ(x.Directories(), QStringList{QStringLiteral("sub")});  // no ".." at the root

    const struct {
        const char* type;
        QStringList files;
    } cases[] = {
        {".dat", {"a.dat", "big.dat"}},
        {".DAT", {"a.DAT"}},
        {".gz", {"a.dat.gz"}},
        {".*", {"a.DAT", "a.dat", "a.dat.gz", "big.dat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        x.SetType(QString::fromUtf8(c.type));
        QStringList files = x.Files();
        files.sort();
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(x.w.StatusText(), QStringLiteral("Directory contains %1 files.").arg(c.files.size()));
        EXPECT_EQ(x.Directories(), QStringList{QStringLiteral("sub")});
    }
    x.Select(QStringLiteral("big.dat"));
    // The size column is formatted by the current locale, so 1234 appears with that locale's
    // grouping rather than as raw digits.
    EXPECT_EQ(x.w.lvFileList->currentItem()->text(1), QLocale().toString(1234));
    EXPECT_FALSE(x.w.lvFileList->currentItem()->text(2).isEmpty());
    EXPECT_TRUE(x.w.cmdOpen->isDefault());
}

// Double-clicking "sub" enters it and lists ".." as its only folder. Double-clicking ".." returns
// to the root, where the default .dat filter again shows two files.
TEST_F(FtpWindowTest, DoubleClickMovesDownAndBackUp)
{
    Start();
    Connect();
    const struct {
        const char* line;
        const char* directory;
        QStringList directories;
        QStringList files;
    } steps[] = {
        {"sub", "/sub", {".."}, {"inner.dat"}},
        {"..", "/", {"sub"}, {"a.dat", "big.dat"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.line);
        const auto lines = x.w.lstDirectoryList->findItems(QString::fromUtf8(s.line), Qt::MatchExactly);
        ASSERT_EQ(lines.size(), 1);
        x.w.lstDirectoryList->setCurrentItem(lines[0]);
        x.w.lstDirectoryList_DblClick();
        EXPECT_EQ(x.w.lblDirectory->text(), QString::fromUtf8(s.directory));
        EXPECT_EQ(x.Directories(), s.directories);
        QStringList files = x.Files();
        files.sort();
        EXPECT_EQ(files, s.files);
    }
    EXPECT_TRUE(x.responder.shown().empty());

    // A folder the server refuses to list is reported as that, not as a lost connection.
    x.w.lblDirectory->setText(QStringLiteral("/missing"));
    // The label is set to a folder the server does not have before the listing is reopened. The
    // result must be one error message with the connection still held.
    x.w.OpenDirectory();
    ASSERT_EQ(x.responder.shown().size(), 1u);
    EXPECT_TRUE(x.responder.shown()[0].text.startsWith(QStringLiteral("OpenDirectory error: ")))
        << x.responder.shown()[0].text.toStdString();
    EXPECT_TRUE(x.w.cmdDisconnect->isEnabled());
}

// The window connects, and then the server stops and starts again, which drops the window's
// session. The next refresh must ask "Server Disconnected". Yes reconnects and relists the two
// .dat files at the root. No unloads the window and sets cancelled.
TEST_F(FtpWindowTest, RestartedServerIsOfferedForReconnection)
{
    const struct {
        MsgAnswer answer;
        bool connected;
    } cases[] = {{MsgAnswer::Yes, true}, {MsgAnswer::No, false}};
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connected);
        // Each case gets a fresh window, because the No answer unloads it.
        Window y;
        y.w.cboHostNames->setEditText(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        y.w.txtUserName->setText(QStringLiteral("user"));
        y.w.txtPassword->setText(QStringLiteral("secret"));
        y.w.cmdConnect_Click();
        ASSERT_TRUE(y.w.cmdDisconnect->isEnabled());
        server.Stop();
        ASSERT_TRUE(server.Restart());
        y.responder.QueueAnswer(c.answer);
        y.w.mnuFileRefreshFileList_Click();
        ASSERT_EQ(y.Titles(), QStringList{QStringLiteral("Server Disconnected")});
        EXPECT_EQ(y.w.cmdDisconnect->isEnabled(), c.connected);
        EXPECT_EQ(y.w.Unloaded(), !c.connected);
        EXPECT_EQ(y.cancelled, !c.connected);
        if (c.connected) {
            EXPECT_EQ(y.Directories(), QStringList{QStringLiteral("sub")});
            EXPECT_EQ(y.w.StatusText(), QStringLiteral("Directory contains 2 files."));
        }
    }
}

// Each case restarts the server with a fresh a.dat and the case's permission letters. The narrower
// "elr" set makes the server refuse rename and delete with reply code 550, and the window shows
// that as an FTP Error. A refused or successful command must still leave the window connected.
TEST_F(FtpWindowTest, RenameAndDeleteWorkOrShowTheRefusal)
{
    const struct {
        const char* name;
        const char* permissions;
        bool rename;
        const char* gone;
        const char* made;
        const char* refusal;
        bool restart = false;  // the server restarts after the listing: reconnect, then once more
    } cases[] = {
        {"rename", "elradfmwMT", true, "a.dat", "b_c.dat", nullptr},
        {"delete", "elradfmwMT", false, "a.dat", nullptr, nullptr},
        {"refused rename", "elr", true, nullptr, nullptr, "reply code 550"},
        {"refused delete", "elr", false, nullptr, nullptr, "reply code 550"},
        {"rename after a restart", "elradfmwMT", true, "a.dat", "b_c.dat", nullptr, true},
        {"delete after a restart", "elradfmwMT", false, "a.dat", nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is stopped before a.dat is rewritten, so a file deleted or renamed by the
        // previous case is back for this one.
        server.Stop();
        server.WriteFile(QStringLiteral("a.dat"), "abc");
        Window y;
        ASSERT_TRUE(server.Start({{QStringLiteral("user"), QStringLiteral("secret"),
                                   QString::fromUtf8(c.permissions)}}));
        y.w.cboHostNames->setEditText(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        y.w.txtUserName->setText(QStringLiteral("user"));
        y.w.txtPassword->setText(QStringLiteral("secret"));
        y.w.cmdConnect_Click();
        y.Select(QStringLiteral("a.dat"));
        if (c.restart) {
            server.Stop();
            ASSERT_TRUE(server.Restart());
        }
        if (c.rename) {
            // The typed name "  b c.dat " must reach the server as b_c.dat: the outer spaces are
            // dropped and the inner space becomes an underscore.
            y.responder.QueueInput(QStringLiteral("  b c.dat "));
            if (c.restart)
                y.responder.QueueAnswer(MsgAnswer::Yes);
            y.w.cmdRename_Click();
        } else {
            // Answers are used in the order they are asked for. Delete first asks for
            // confirmation, and only then finds the lost session and asks to reconnect, so the
            // confirmation Yes is queued first.
            y.responder.QueueAnswer(MsgAnswer::Yes);
            if (c.restart)
                y.responder.QueueAnswer(MsgAnswer::Yes);
            y.w.cmdDelete_Click();
        }
        EXPECT_EQ(y.Titles().contains(QStringLiteral("Server Disconnected")), c.restart);
        EXPECT_EQ(server.Exists(QStringLiteral("a.dat")), c.gone == nullptr);
        if (c.made) {
            EXPECT_TRUE(server.Exists(QString::fromUtf8(c.made)));
            EXPECT_TRUE(y.Files().contains(QString::fromUtf8(c.made)));
        }
        if (c.gone) {
            EXPECT_FALSE(y.Files().contains(QString::fromUtf8(c.gone)));
        }
        const auto& shown = y.responder.shown();
        if (c.refusal) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back().title, QStringLiteral("FTP Error"));
            EXPECT_TRUE(shown.back().text.contains(QString::fromUtf8(c.refusal))) << shown.back().text.toStdString();
        } else {
            EXPECT_FALSE(y.Titles().contains(QStringLiteral("FTP Error")));
        }
        EXPECT_TRUE(y.w.cmdDisconnect->isEnabled());
        // The renamed file is removed while the server is stopped, so the next case starts with
        // only a fresh a.dat.
        if (c.made) server.Stop(), QFile::remove(server.Root() + QStringLiteral("/") + c.made);
    }
}

// A listed name holding a bare CR or LF is listed whole, not cut into pieces that stand for
// other files (here "big.dat", after which the rest reads as a listing line), and is refused
// with a message before any command: the server's file or folder stays as it was.
TEST_F(FtpWindowTest, NameWithALineBreakIsRefusedBeforeAnyCommand)
{
    const QString cr = QStringLiteral("big.dat\rold.dat"), lf = QStringLiteral("a\nb.dat");
    const QString folder = QStringLiteral("c\rd");
    // This name holds a line feed followed by text that looks like another listing entry, so its
    // pieces could pass for separate files.
    server.WriteFile(QStringLiteral("big.dat\ntype=file;size=1; z.dat"), "x");
    server.WriteFile(cr, "x");
    server.WriteFile(lf, "x");
    server.MakeDir(folder);
    Start();
    Connect();
    const QStringList files = x.Files();
    ASSERT_TRUE(files.contains(cr) && files.contains(lf)) << files.join('|').toStdString();
    // Only the real big.dat may appear under that name. The names that begin with "big.dat" must
    // not add a second row.
    EXPECT_EQ(files.count(QStringLiteral("big.dat")), 1);
    // The name holding what reads as a second listing line shows as its pieces: z.dat is none
    // of the server's files, and a command on it reaches none.
    EXPECT_TRUE(files.contains(QStringLiteral("z.dat")));
    ASSERT_TRUE(x.Directories().contains(folder));
    EXPECT_FALSE(x.Directories().contains(QStringLiteral("c")));
    QTemporaryDir local;
    // Each case selects one broken name and runs one command on it. The message shows each line
    // break as "<line break>". The folder case selects its line in the folder list itself rather
    // than through Select.
    const struct {
        const char* name;
        QString entry;
        std::function<void()> command;
        const char* shown;
    } cases[] = {
        {"delete", cr, [&] { x.responder.QueueAnswer(MsgAnswer::Yes); x.w.cmdDelete_Click(); },
         "big.dat<line break>old.dat"},
        {"rename", lf,
         [&] { x.responder.QueueInput(QStringLiteral("renamed.dat")); x.w.cmdRename_Click(); },
         "a<line break>b.dat"},
        {"get", lf,
         [&] { x.responder.QueueFiles({local.filePath(QStringLiteral("got.dat"))}); x.w.cmdGet_Click(); },
         "a<line break>b.dat"},
        {"change folder", folder, [&] {
             const auto lines = x.w.lstDirectoryList->findItems(folder, Qt::MatchExactly);
             x.w.lstDirectoryList->setCurrentItem(lines[0]);
             x.w.lstDirectoryList_DblClick();
         }, "c<line break>d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are cleared per case, so each command must produce exactly one refusal. The
        // checks after it confirm that the server, the current folder and the local disk are
        // unchanged.
        x.responder.Clear();
        if (c.entry != folder) x.Select(c.entry);
        c.command();
        ASSERT_EQ(x.Titles(), QStringList{QStringLiteral("Invalid File Name")});
        EXPECT_TRUE(x.responder.shown()[0].text.contains(QString::fromUtf8(c.shown)))
            << x.responder.shown()[0].text.toStdString();
        EXPECT_TRUE(server.Exists(c.entry));
        EXPECT_TRUE(server.Exists(QStringLiteral("big.dat")));
        EXPECT_FALSE(server.Exists(QStringLiteral("renamed.dat")));
        EXPECT_EQ(x.w.lblDirectory->text(), QStringLiteral("/"));
        EXPECT_FALSE(QFileInfo::exists(local.filePath(QStringLiteral("got.dat"))));
    }

    // The control itself sends no such name either.
    platform::FtpControl& control = x.w.FileTransfer1;
    const QString path = QStringLiteral("/") + cr;
    const QString put = local.filePath(QStringLiteral("put.dat"));
    // The local source file exists, so Put can only fail because of the remote name.
    test::WriteBytes(put, "y");
    EXPECT_EQ(control.Delete(path), platform::ftp_result::InvalidName);
    EXPECT_EQ(control.Rename(path, QStringLiteral("/renamed.dat")), platform::ftp_result::InvalidName);
    EXPECT_EQ(control.Rename(QStringLiteral("/a.dat"), QStringLiteral("/x\ny.dat")),
              platform::ftp_result::InvalidName);
    EXPECT_EQ(control.ChangeDirectory(QStringLiteral("/") + folder), platform::ftp_result::InvalidName);
    EXPECT_EQ(control.Put(put, QStringLiteral("/new\r.dat")), platform::ftp_result::InvalidName);
    EXPECT_EQ(control.Get(local.filePath(QStringLiteral("got.dat")), path), platform::ftp_result::InvalidName);
    EXPECT_TRUE(server.Exists(cr));
    EXPECT_TRUE(server.Exists(QStringLiteral("a.dat")));
    EXPECT_FALSE(server.Exists(QStringLiteral("renamed.dat")));
    EXPECT_FALSE(server.Exists(QStringLiteral("new\r.dat")));
    EXPECT_EQ(control.CurrentDirectory(), QStringLiteral("/"));
}

// Servers end listing lines with CR LF, with LF alone, or with both: beside names holding line
// breaks, one of them holding what reads as two more listing lines, the window lists every
// other file exactly as named, and Get fetches the real report.
TEST_F(FtpWindowTest, EveryServerLineEndListsEachRealFile)
{
    // This name holds two lines that look like MLSD entries. One of them names other.hl7, which is
    // also a real file.
    const QString evil = QStringLiteral("evil\ntype=file;size=1; other.hl7\ntype=file;size=1; x\ny\nz");
    const QStringList broken = {evil, QStringLiteral("big.dat\rold.dat"), QStringLiteral("a\nb.dat"),
                                QStringLiteral("c\r\nd.dat")};
    for (const QString& name : broken) server.WriteFile(name, "x");
    server.WriteFile(QStringLiteral("report.hl7"), "MSH|report\r");
    server.WriteFile(QStringLiteral("other.hl7"), "MSH|other\r");
    // A name ending in CR beside the same name without it.
    const QString icon = QStringLiteral("Icon\r");
    // "Icon" followed by a CR sits beside a plain "Icon" with different contents, so a row that
    // loses the CR would point at the other file.
    server.WriteFile(icon, "0123456789abc");
    server.WriteFile(QStringLiteral("Icon"), "0123");
    const QStringList real = {QStringLiteral("Icon"),    QStringLiteral("a.DAT"),     QStringLiteral("a.dat"),
                              QStringLiteral("a.dat.gz"), QStringLiteral("big.dat"), QStringLiteral("other.hl7"),
                              QStringLiteral("report.hl7")};
    // Three line-end styles are combined with the two listing commands. The server's settings are
    // changed only while it is stopped. The window then disconnects and reconnects, so it lists
    // the server as it now is.
    const struct {
        const char* name;
        bool lfOnly, mixed, mlsd;
    } cases[] = {
        {"CR LF, MLSD", false, false, true}, {"CR LF, LIST", false, false, false},
        {"LF, MLSD", true, false, true},     {"LF, LIST", true, false, false},
        {"mixed, MLSD", false, true, true},  {"mixed, LIST", false, true, false},
    };
    QTemporaryDir local;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Stop();
        server.lfOnly = c.lfOnly;
        server.mixedEnds = c.mixed;
        server.mlsd = c.mlsd;
        Start();
        x.w.cmdDisconnect_Click();
        x.responder.Clear();
        Connect();
        x.SetType(QStringLiteral(".*"));
        QStringList files = x.Files();
        files.sort();
        // MLSD shows the evil name as its pieces (its "other.hl7" is the real one's row); LIST
        // lines look nothing like it, so there it stays whole.
        QStringList expected = real;
        expected << broken.mid(1);
        // MLSD splits the evil name into "evil" and "x\ny\nz". Its fake other.hl7 coincides with
        // the real file's row, which real already contains.
        if (c.mlsd) expected << QStringLiteral("evil") << QStringLiteral("x\ny\nz");
        else expected << evil;
        // Where a line may end in CR LF or LF alone, Icon<CR> ending its line in LF reads as Icon
        // ending in CR LF: it shows as that file's row. On a CR LF server it has its own.
        const bool crLf = !c.lfOnly && !c.mixed;
        if (crLf) expected << icon;
        else files.removeAll(icon);
        expected.sort();
        EXPECT_EQ(files, expected) << files.join(QStringLiteral(" | ")).replace('\r', "<CR>").replace('\n', "<LF>").toStdString();
        EXPECT_EQ(x.Directories(), QStringList{QStringLiteral("sub")});

        x.Select(QStringLiteral("report.hl7"));
        // Spaces in the case name become underscores, and each case writes its own file, so one
        // case's download cannot satisfy another's check.
        const QString target = local.filePath(QString::fromUtf8(c.name).replace(' ', '_'));
        x.responder.QueueFiles({target});
        x.w.cmdGet_Click();
        EXPECT_EQ(x.Titles().value(0), QStringLiteral("FTP Get Complete"));
        EXPECT_EQ(QByteArray::fromStdString(test::ReadBytes(target)), QByteArray("MSH|report\r"));
        // Only on a CR LF server does Icon with its CR have a row of its own. Selecting that row
        // and asking for Get must give only the refusal, and the file is never fetched.
        if (!crLf) continue;
        x.responder.Clear();
        x.Select(icon);
        x.w.cmdGet_Click();
        EXPECT_EQ(x.Titles(), QStringList{QStringLiteral("Invalid File Name")});
    }
}

// Each menu command opens the window modally, so the checks run from a zero-delay timer once the
// modal loop has started. The timer closes the window through its window handle, as the close box
// would. The option chosen just before that close must still be saved.
TEST(FtpWindowMain, MenuCommandsOpenTheWindowInTheirMode)
{
    const struct {
        bool put;
        const char* caption;
        QString button;
    } cases[] = {
        {false, "FTP Get", frmFTP::kGetCaption},
        {true, "FTP Put (w/o envelope characters)", frmFTP::kPutCaption},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        test::MainWindowFixture f;
        frmMain& m = *f.window;
        // The flag is cleared first, so the later check shows that closing the window set it.
        m.FtpCancelled = false;
        QString caption, button;
        bool fileNameShown = false;
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<frmFTP*>(QApplication::activeModalWidget());
            if (!w) return;
            caption = w->windowTitle();
            button = w->cmdGet->text();
            fileNameShown = !w->txtFileName->isHidden();
            // A choice made, then the close box: the choice is written as the window closes.
            w->mnuOptionsChoose(w->mnuOptionsDownloadUsingBinaryMode);
            w->windowHandle()->close();
        });
        // If the window never appears or fails to close, this timer closes any modal widget after
        // ten seconds, so the test cannot hang.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        safety.start(10000);
        if (c.put) m.mnuFTPSend_Click();
        else m.mnuFTPReceive_Click();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(button, c.button);
        EXPECT_EQ(fileNameShown, c.put);
        // After closing, the main window has dropped its pointer to the FTP window and cleared the
        // stored caption. The binary-mode choice is stored as "True".
        EXPECT_TRUE(m.FtpCancelled);
        EXPECT_TRUE(m.FtpWindow.isNull());
        EXPECT_TRUE(m.st.ftp.FtpWindowCaption.isEmpty());
        EXPECT_EQ(m.st.settings.Get(kSettingsApp, QStringLiteral("DownloadUsingBinaryMode"), QStringLiteral("0")),
                  QStringLiteral("True"));
    }
}

}  // namespace
