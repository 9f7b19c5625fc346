/*
 * Runs the FTP window: the user logs on to a saved or typed host, browses its folders and files,
 * and gets, views, deletes or renames files, or in Put mode stores the file ftp.dat from the temp
 * folder on the server under a chosen name. Each connect, disconnect, listing, folder change,
 * delete, rename, Get and Put call on FileTransfer1 runs inside a BusyCall, which disables the
 * window for the call and turns a close-box click into a cancel followed by a deferred close
 * through CloseOnceIdle. A result meaning the connection was lost goes to AskReconnect, which
 * either reconnects and restores the folder and selection through Reconnect, or cancels and closes
 * the window. Login fields reach FtpHosts as an FtpLoginControls snapshot taken by LoginControls
 * and written back by SetLoginControls. Column layout and transfer options are read while the
 * window is built and written back by SaveDefaults when it unloads.
 */
#include "ftp/frmFTP.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/WindowUtility.h"
#include "files/OpenPipeline.h"
#include "files/TextEditor.h"
#include "ftp/FtpNames.h"
#include "ftp/FtpTransfers.h"
#include "ftp/frmFTPfileExtensions.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "reports/TreeSort.h"

namespace quillon {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;
namespace ftp_result = platform::ftp_result;

namespace {

const QString kNotConnected = QStringLiteral("Not Connected");
// Appended to a reason text so that one message box both explains the drop and asks the Yes/No
// reconnect question.
const QString kReconnectQuestion = QStringLiteral("\r\n\r\nDo you want to reconnect to the server?");
const QString kServerClosed =
    QStringLiteral("The server has closed the connection, probably due to your session timing out.");
const QString kConnectionClosed =
    QStringLiteral("The connection has closed, probably due to your session timing out.");

// The leading number of a text as the classic Val reads it: blanks skipped, digits taken.
int LeadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    // The text is trimmed at both ends, and at most 9 digits are read, so toInt cannot leave the
    // int range; for example " 2121x" gives 2121, while "x21" or "" gives 0.
    qsizetype end = 0;
    while (end < t.size() && t[end].isDigit() && end < 9) ++end;
    return end == 0 ? 0 : t.left(end).toInt();
}

}  // namespace

// Takes the remote name offered in Put mode from the main window caption: the " - filtered" suffix
// is dropped, then the part after the last path separator is kept. For example "C:\data\adt.hl7 -
// filtered" gives "adt.hl7".
QString ProposeRemoteName(const QString& mainCaption)
{
    QString caption = mainCaption;
    const qsizetype filtered = caption.indexOf(QLatin1String(" - filtered"));
    if (filtered >= 0) caption = caption.left(filtered);
    QString proposal;
    // A caption about data pasted from the clipboard, or the bare application name, names no file,
    // so the proposal stays empty and falls back below.
    if (!caption.contains(QLatin1String("data pasted from clipboard"))
        && caption != QLatin1String("Quillon")) {
        // When the caption holds both kinds of separator, '/' wins because it is checked second. A
        // caption ending in a separator leaves an empty proposal, which also falls back to
        // "new_file".
        QChar separator;
        if (caption.contains(QLatin1Char('\\'))) separator = QLatin1Char('\\');
        if (caption.contains(QLatin1Char('/'))) separator = QLatin1Char('/');
        proposal = separator.isNull() ? caption : caption.mid(caption.lastIndexOf(separator) + 1);
    }
    return proposal.isEmpty() ? QStringLiteral("new_file") : proposal;
}

// Splits "host:port" at the first colon; for example "myhost:2121" gives host "myhost", port 2121
// and portGiven true. Without a colon only the host is set, and port keeps the FtpHostPort
// default.
FtpHostPort SplitHostPort(const QString& hostText)
{
    FtpHostPort hp;
    const qsizetype colon = hostText.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        hp.host = hostText;
        return hp;
    }
    hp.host = hostText.left(colon);
    // Anything after the colon that does not start with a digit, as in "myhost:" or "myhost:abc",
    // gives port 0 while portGiven is still true.
    hp.port = LeadingNumber(hostText.mid(colon + 1));
    hp.portGiven = true;
    return hp;
}

// Groups the digits by the locale given, so in an English locale 1234567 shows as "1,234,567".
QString FormatFileSize(qint64 size, const QLocale& locale)
{
    // "#,###": a zero shows no digit at all.
    return size == 0 ? QString() : locale.toString(size);
}

// Shows the time in local time, using the locale's short date format followed by a 24-hour time
// with seconds; an invalid date gives an empty cell.
QString FormatModified(const QDateTime& modified, const QLocale& locale)
{
    if (!modified.isValid()) return QString();
    return modified.toLocalTime().toString(locale.dateFormat(QLocale::ShortFormat)
                                           + QStringLiteral(" hh:mm:ss"));
}

// While a control call runs the window takes no commands; the events that run during the call
// keep the window drawn and let the close box end the call (the window then closes).
class frmFTP::BusyCall {
public:
    // The guards nest by way of busy_: only the first one disables the body and the menu bar and
    // sets the wait cursor, so a call made while another is running changes nothing on screen.
    explicit BusyCall(frmFTP& w) : w_(w)
    {
        if (w_.busy_++ == 0) {
            w_.body_->setEnabled(false);
            w_.menuBar_->setEnabled(false);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    // Only the last guard to end enables the window again and restores the cursor, which keeps the
    // override cursor stack balanced with the single set made in the constructor.
    ~BusyCall()
    {
        if (--w_.busy_ == 0) {
            w_.body_->setEnabled(true);
            w_.menuBar_->setEnabled(true);
            QApplication::restoreOverrideCursor();
            // The close is queued rather than done here, so the command that made the call can
            // finish its own steps and messages first; CloseOnceIdle checks again when it runs.
            if (w_.closeAsked_)
                QTimer::singleShot(0, &w_, [w = &w_] { w->CloseOnceIdle(); });
        }
    }
    BusyCall(const BusyCall&) = delete;
    BusyCall& operator=(const BusyCall&) = delete;

private:
    // A reference to the window; each guard is a local inside one of the window's methods, so it
    // never outlives the window.
    frmFTP& w_;
};

frmFTP::frmFTP(AppState& state, platform::Dialogs& dialogs, bool& ftpCancelled,
               std::unique_ptr<FtpPasswordStore> passwords, QWidget* parent)
    : QDialog(parent), st(state), dlg(dialogs), FtpCancelled(ftpCancelled), passwords_(std::move(passwords))
{
    // The password store must exist before hosts_ is built, because FtpHosts is handed a reference
    // to it.
    if (!passwords_) passwords_ = std::make_unique<FtpPasswords>(st.settings, nullptr);
    hosts_ = std::make_unique<FtpHosts>(st.settings, *passwords_);

    menuBar_ = new QMenuBar(this);
    mnufile = menuBar_->addMenu(QStringLiteral("File"));
    mnuFileDisconnect = mnufile->addAction(QStringLiteral("Disconnect"));
    mnufile->addSeparator();
    mnuFileViewFileInQuillon = mnufile->addAction(QStringLiteral("View File in Quillon"));
    mnuFileGetFile = mnufile->addAction(QStringLiteral("Get File"));
    mnuViewFileInEditor = mnufile->addAction(QStringLiteral("View File in Editor"));
    mnufile->addSeparator();
    mnuFileRefreshFileList = mnufile->addAction(QStringLiteral("Refresh File List"));
    mnufile->addSeparator();
    mnuFileExit = mnufile->addAction(QStringLiteral("Exit"));
    mnuOptions = menuBar_->addMenu(QStringLiteral("Options"));
    mnuOptionsDefineFileExtensions =
        mnuOptions->addAction(QStringLiteral("Define File Types (extensions)..."));
    mnuOptions->addSeparator();
    mnuOptionsDownloadUsingASCIIMode = mnuOptions->addAction(QStringLiteral("Download Using ASCII Mode"));
    mnuOptionsDownloadUsingBinaryMode =
        mnuOptions->addAction(QStringLiteral("Download Using Binary Mode"));
    mnuOptions->addSeparator();
    // The title carries the current choice in brackets and is rewritten from IfFileExistsCaption
    // whenever the options are loaded or changed.
    mnuOptionsIfFileExists = mnuOptions->addMenu(QStringLiteral("If File Exists [overwrite]"));
    mnuOptionsIfFileExistsOverwrite = mnuOptionsIfFileExists->addAction(QStringLiteral("Overwrite"));
    mnuOptionsIfFileExistsAppend = mnuOptionsIfFileExists->addAction(QStringLiteral("Append"));
    mnuOptions->addSeparator();
    mnuOptionsSetCurrentDirAsDefaultDir =
        mnuOptions->addAction(QStringLiteral("Set Current Directory as Default Directory"));
    // These four are shown with check marks; mnuOptionsChoose keeps the ASCII/Binary pair and the
    // Append/Overwrite pair in step.
    for (QAction* a : {mnuOptionsDownloadUsingASCIIMode, mnuOptionsDownloadUsingBinaryMode,
                       mnuOptionsIfFileExistsOverwrite, mnuOptionsIfFileExistsAppend})
        a->setCheckable(true);
    // Shown by eventFilter when the folder label is right-clicked.
    mnuLabelDirectoryPopup = new QMenu(this);
    mnuSetInitialDirectory = mnuLabelDirectoryPopup->addAction(
        QStringLiteral("Set the directory as the Initial Directory for this host"));

    body_ = new QWidget(this);
    fraFTPConnect = new QGroupBox(QStringLiteral("FTP Server "), body_);
    cboHostNames = new QComboBox(fraFTPConnect);
    cboHostNames->setEditable(true);
    cboHostNames->setInsertPolicy(QComboBox::NoInsert);
    txtUserName = new QLineEdit(fraFTPConnect);
    txtPassword = new QLineEdit(fraFTPConnect);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtInitialDirectory = new QLineEdit(fraFTPConnect);
    chkPassive = new QCheckBox(QStringLiteral("Passive FTP syntax"), fraFTPConnect);
    chkUseSSL = new QCheckBox(QStringLiteral("Use SSL"), fraFTPConnect);
    txtSSL = new QLineEdit(fraFTPConnect);
    chkAutoConnectToHost = new QCheckBox(
        QStringLiteral("Auto-Connect to Host (connect when server is selected from list)"), fraFTPConnect);
    chkOverRideAutoConnect = new QCheckBox(
        QStringLiteral("Do not auto-connect even if server is configured to auto-connect"), fraFTPConnect);
    chkDisconnect = new QCheckBox(QStringLiteral("Disconnect after FTPing the file."), fraFTPConnect);
    chkSavePassword = new QCheckBox(QStringLiteral("Save Host Password"), fraFTPConnect);
    cmdConnect = new QPushButton(QStringLiteral("&Connect"), fraFTPConnect);
    // The index of each button is the command number passed to hosts_->cmdCommand_Click: 0 saves
    // the host, 1 deletes it.
    cmdCommand[0] = new QPushButton(QStringLiteral("&Save"), fraFTPConnect);
    cmdCommand[1] = new QPushButton(QStringLiteral("Delete"), fraFTPConnect);
    cmdSetInitialDir = new QPushButton(QStringLiteral("Set Dir as Default ->"), fraFTPConnect);
    // A default-built FtpLoginControls gives the first state of the four check boxes before any
    // saved host is loaded.
    const FtpLoginControls design;
    chkPassive->setChecked(design.Passive != 0);
    chkAutoConnectToHost->setChecked(design.AutoConnectToHost != 0);
    chkDisconnect->setChecked(design.Disconnect != 0);
    chkSavePassword->setChecked(design.SavePassword != 0);

    auto* login = new QGridLayout(fraFTPConnect);
    int row = 0;
    // Each call puts a label in column 0 and the control across columns 1 and 2, then moves down
    // one row.
    auto addRow = [&](const char* label, QWidget* w) {
        login->addWidget(new QLabel(QString::fromLatin1(label), fraFTPConnect), row, 0);
        login->addWidget(w, row++, 1, 1, 2);
    };
    addRow("Server Name / IP:", cboHostNames);
    addRow("User Name:", txtUserName);
    addRow("Password:", txtPassword);
    login->addWidget(new QLabel(QStringLiteral("Default Directory:"), fraFTPConnect), row, 0);
    login->addWidget(txtInitialDirectory, row, 1);
    login->addWidget(cmdSetInitialDir, row++, 2);
    for (QWidget* w : std::initializer_list<QWidget*>{chkPassive, chkAutoConnectToHost,
                                                      chkOverRideAutoConnect, chkDisconnect,
                                                      chkSavePassword})
        login->addWidget(w, row++, 0, 1, 3);
    login->addWidget(chkUseSSL, row, 0);
    login->addWidget(txtSSL, row++, 1);
    auto* loginButtons = new QHBoxLayout;
    loginButtons->addWidget(cmdConnect);
    loginButtons->addWidget(cmdCommand[0]);
    loginButtons->addWidget(cmdCommand[1]);
    login->addLayout(loginButtons, row, 0, 1, 3);

    // The label holds the remote folder path; RemotePath builds every file path from its text, so
    // it must always match the server's current folder.
    lblDirectory = new QLabel(FtpLoginControls::kNoDirectory, body_);
    lstDirectoryList = new QListWidget(body_);
    lvFileList = new QTreeWidget(body_);
    lvFileList->setRootIsDecorated(false);
    lvFileList->setUniformRowHeights(true);
    lvFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFileList->header()->setSectionsMovable(true);
    // A tree view keeps its first column in place by default; every column here can move.
    lvFileList->header()->setFirstSectionMovable(true);
    lvFileList->header()->setSectionsClickable(true);
    lvFileList->header()->setStretchLastSection(false);
    cboFilesOfType = new QComboBox(body_);
    cboFilesOfType->setEditable(true);
    cboFilesOfType->setInsertPolicy(QComboBox::NoInsert);
    // The file name box is used only in Put mode and stays hidden until a Put connection shows it.
    lblFileName = new QLabel(QStringLiteral("File &Name:"), body_);
    txtFileName = new QLineEdit(body_);
    lblFileName->setBuddy(txtFileName);
    lblFileName->hide();
    txtFileName->hide();

    cmdDisconnect = new QPushButton(QStringLiteral("&Disconnect"), body_);
    cmdGet = new QPushButton(kGetCaption, body_);
    cmdOpen = new QPushButton(QStringLiteral("View as HL7"), body_);
    cmdViewInWP = new QPushButton(QStringLiteral("View in Editor"), body_);
    cmdDelete = new QPushButton(QStringLiteral("Delete"), body_);
    cmdRename = new QPushButton(QStringLiteral("Rename"), body_);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), body_);
    // Without auto-default, a focused button does not take Enter for itself; Enter goes only to
    // the button that SetButtonStatus or txtFileName_KeyPress makes the default.
    for (QPushButton* b : {cmdConnect, cmdCommand[0], cmdCommand[1], cmdSetInitialDir, cmdDisconnect,
                           cmdGet, cmdOpen, cmdViewInWP, cmdDelete, cmdRename, cmdCancel})
        b->setAutoDefault(false);
    // These act on a listing, so they stay off until one is shown.
    for (QPushButton* b : {cmdDisconnect, cmdGet, cmdOpen, cmdViewInWP, cmdDelete, cmdRename})
        b->setEnabled(false);

    stsStatus = new QStatusBar(this);
    stsStatus->setSizeGripEnabled(false);
    // Slots 1 to 3 are used and 0 is left empty; panel 1 takes the spare width and holds the
    // status text, panel 3 the name of the file being moved.
    for (size_t i = 1; i <= 3; ++i) {
        stsPanels[i] = new QLabel(stsStatus);
        stsStatus->addWidget(stsPanels[i], i == 1 ? 1 : 0);
    }
    prStatus = new QProgressBar(stsStatus);
    prStatus->setRange(0, 100);
    prStatus->setTextVisible(false);
    prStatus->hide();
    // Put at index 2, between panels 2 and 3, so the bar takes panel 2's place when
    // ShowProgressBar(2) hides that panel.
    stsStatus->insertWidget(2, prStatus);

    auto* lists = new QGridLayout;
    lists->addWidget(lblDirectory, 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Files of Type:"), body_), 0, 1);
    lists->addWidget(cboFilesOfType, 0, 2);
    lists->addWidget(lstDirectoryList, 1, 0);
    lists->addWidget(lvFileList, 1, 1, 1, 2);
    lists->addWidget(lblFileName, 2, 1);
    lists->addWidget(txtFileName, 2, 2);
    // The folder list takes a third of the width, the file list with its three columns the rest.
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 2);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdDisconnect, cmdGet, cmdOpen, cmdViewInWP, cmdDelete, cmdRename, cmdCancel})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(lists, 1);
    top->addLayout(buttons);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(fraFTPConnect);
    bodyLayout->addLayout(top, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar_);
    layout->addWidget(body_, 1);
    layout->addWidget(stsStatus);
    // Where the screen is too low for the whole window (a high scale) the controls scroll, so
    // that the window fits the screen; elsewhere it opens large enough to show all of them.
    const QSize whole = layout->totalMinimumSize();
    // The minimum size must be measured before the scroll area takes the body in, since afterwards
    // the layout only asks for the scroll area's small minimum.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // replaceWidget hands back the old layout item for the body, which the caller has to delete.
    delete layout->replaceWidget(body_, scroll);
    scroll->setWidget(body_);
    // For example, a body that needs 1100 by 550 gives a 1100 by 600 window.
    resize(QSize(1000, 600).expandedTo(whole));

    // The control's progress drives the status bar's progress bar through FileTransfer1_Progress.
    connect(&FileTransfer1, &platform::FtpControl::Progress, this, &frmFTP::FileTransfer1_Progress);
    connect(cmdConnect, &QPushButton::clicked, this, &frmFTP::cmdConnect_Click);
    connect(cmdDisconnect, &QPushButton::clicked, this, &frmFTP::cmdDisconnect_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFTP::cmdCancel_Click);
    connect(cmdGet, &QPushButton::clicked, this, &frmFTP::cmdGet_Click);
    connect(cmdOpen, &QPushButton::clicked, this, &frmFTP::cmdOpen_Click);
    connect(cmdViewInWP, &QPushButton::clicked, this, &frmFTP::cmdViewInWP_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmFTP::cmdDelete_Click);
    connect(cmdRename, &QPushButton::clicked, this, &frmFTP::cmdRename_Click);
    connect(cmdCommand[0], &QPushButton::clicked, this, [this] { cmdCommand_Click(0); });
    connect(cmdCommand[1], &QPushButton::clicked, this, [this] { cmdCommand_Click(1); });
    connect(cmdSetInitialDir, &QPushButton::clicked, this, &frmFTP::cmdSetInitialDir_Click);
    // activated fires only on a choice the user makes, not when SetLoginControls or
    // LoadFTPExtensions fill the boxes from code.
    connect(cboHostNames, &QComboBox::activated, this, [this] { cboHostNames_Click(); });
    connect(cboFilesOfType, &QComboBox::activated, this, [this] { cboFilesOfType_Click(); });
    connect(lstDirectoryList, &QListWidget::itemDoubleClicked, this, [this] { lstDirectoryList_DblClick(); });
    connect(lvFileList, &QTreeWidget::itemClicked, this, [this] { lvFileList_ItemClick(); });
    connect(lvFileList, &QTreeWidget::itemDoubleClicked, this, [this] { lvFileList_DblClick(); });
    // A click on a header sorts the file list on that column through the shared ColumnClickSort.
    connect(lvFileList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ColumnClickSort(lvFileList, column); });
    connect(mnufile, &QMenu::aboutToShow, this, &frmFTP::mnufile_Click);
    connect(mnuOptions, &QMenu::aboutToShow, this, &frmFTP::mnuOptions_Click);
    connect(mnuFileDisconnect, &QAction::triggered, this, &frmFTP::cmdDisconnect_Click);
    connect(mnuFileViewFileInQuillon, &QAction::triggered, this, &frmFTP::cmdOpen_Click);
    connect(mnuFileGetFile, &QAction::triggered, this, &frmFTP::cmdGet_Click);
    connect(mnuViewFileInEditor, &QAction::triggered, this, &frmFTP::cmdViewInWP_Click);
    connect(mnuFileRefreshFileList, &QAction::triggered, this, &frmFTP::mnuFileRefreshFileList_Click);
    // Exit goes straight to Form_Unload, which saves the defaults and disconnects before closing.
    connect(mnuFileExit, &QAction::triggered, this, &frmFTP::Form_Unload);
    connect(mnuOptionsDefineFileExtensions, &QAction::triggered, this,
            &frmFTP::mnuOptionsDefineFileExtensions_Click);
    for (QAction* a : {mnuOptionsDownloadUsingASCIIMode, mnuOptionsDownloadUsingBinaryMode,
                       mnuOptionsIfFileExistsOverwrite, mnuOptionsIfFileExistsAppend})
        connect(a, &QAction::triggered, this, [this, a] { mnuOptionsChoose(a); });
    connect(mnuOptionsSetCurrentDirAsDefaultDir, &QAction::triggered, this,
            &frmFTP::cmdSetInitialDir_Click);
    connect(mnuSetInitialDirectory, &QAction::triggered, this, &frmFTP::mnuSetInitialDirectory_Click);
    // Focus, key and mouse events on these controls go through eventFilter, which stands in for
    // the lost-focus, got-focus, key-press and right-click handlers.
    cboHostNames->installEventFilter(this);
    txtInitialDirectory->installEventFilter(this);
    txtUserName->installEventFilter(this);
    txtPassword->installEventFilter(this);
    cboFilesOfType->lineEdit()->installEventFilter(this);
    lblDirectory->installEventFilter(this);
    txtFileName->installEventFilter(this);

    // Form_Load.
    LoadFTPHostNames();
    // The window starts logged off, with the last used host's details loaded and the transfer
    // options and file types read from the settings.
    SetStatusText(kNotConnected);
    const FtpTransferOptions options = LoadTransferOptions(st.settings);
    mnuOptionsDownloadUsingBinaryMode->setChecked(options.DownloadUsingBinaryMode);
    mnuOptionsDownloadUsingASCIIMode->setChecked(options.DownloadUsingASCIIMode);
    mnuOptionsIfFileExistsAppend->setChecked(options.IfFileExistsAppend);
    mnuOptionsIfFileExistsOverwrite->setChecked(options.IfFileExistsOverwrite);
    mnuOptionsIfFileExists->setTitle(options.IfFileExistsCaption());
    LoadFTPExtensions();
    QStringList headers;
    FtpColumns current;
    for (const FtpListColumn& c : kFtpColumns) headers << QString::fromLatin1(c.header);
    lvFileList->setHeaderLabels(headers);
    // Column c takes its header, width, alignment and tag from kFtpColumns, and its default layout
    // (1-based position, width) goes into current for use when nothing is stored.
    for (int c = 0; c < 3; ++c) {
        const FtpListColumn& column = kFtpColumns[static_cast<size_t>(c)];
        lvFileList->setColumnWidth(c, column.width);
        lvFileList->headerItem()->setTextAlignment(
            c, column.alignRight ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        SetColumnTag(lvFileList, c, QString::fromLatin1(column.tag));
        current[static_cast<size_t>(c)] = {c + 1, static_cast<double>(column.width)};
    }
    // The stored layout, or current where none is stored, gives each column's 1-based screen
    // position and width.
    const FtpColumns stored = LoadColumnLayout(st.settings, current);
    QHeaderView* header = lvFileList->header();
    for (int c = 0; c < 3; ++c) {
        const FtpColumnLayout& l = stored[static_cast<size_t>(c)];
        // Each logical column is moved from where it now shows to its stored place; for example
        // position 3 moves it to the last visual slot.
        header->moveSection(header->visualIndex(c), l.position - 1);
        // A stored width of 120.6 rounds to 121 pixels.
        header->resizeSection(c, static_cast<int>(l.width + 0.5));
    }
    // Keeps the settings as they stand after loading; SaveDefaults later passes this copy to
    // WriteBack together with the values current at unload.
    WriteDefaults(defaultsAsRead_);
    SetCaption(QStringLiteral("FTP Get"));
    CenterForm(this);
}

frmFTP::~frmFTP()
{
    // A window destroyed without going through Form_Unload still clears the shared caption, so the
    // rest of the program does not see an FTP window that is gone.
    if (!unloaded_) st.ftp.FtpWindowCaption.clear();
}

QString frmFTP::StatusText() const { return stsPanels[1]->text(); }
void frmFTP::SetStatusText(const QString& text) { stsPanels[1]->setText(text); }

void frmFTP::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
    // The shared caption is kept equal to the window title; Form_Unload and the destructor clear
    // it.
    st.ftp.FtpWindowCaption = caption;
}

// Form_Activate runs each time the window is shown, after the base class has handled the show.
void frmFTP::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

void frmFTP::Form_Activate()
{
    // Only the bare "FTP Put" title gets the envelope note; once it is added the title no longer
    // matches, so showing the window again does not add it twice.
    if (windowTitle() != QLatin1String("FTP Put")) return;
    SetCaption(windowTitle() + (st.options.FtpUseEnvelope ? QStringLiteral(" (with envelope characters)")
                                                           : QStringLiteral(" (w/o envelope characters)")));
}

// Always passes the event on to the base class afterwards, except for the Enter in the file-type
// box and a key that txtFileName_KeyPress zeroes.
bool frmFTP::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == cboHostNames) cboHostNames_LostFocus();
        else if (watched == txtInitialDirectory) txtInitialDirectory_LostFocus();
    } else if (event->type() == QEvent::FocusIn
               && (watched == txtUserName || watched == txtPassword || watched == txtInitialDirectory)) {
        // Entering a login box selects from the caret to the end: with the caret at the start,
        // the whole text, ready to be typed over.
        auto* box = static_cast<QLineEdit*>(watched);
        // Queued so that it runs after the focus change, and any click that caused it, have placed
        // the caret; a selection made already (as by Tab) is kept.
        QTimer::singleShot(0, box, [box] {
            if (!box->hasSelectedText()) box->setSelection(box->cursorPosition(), box->text().size());
        });
    } else if (event->type() == QEvent::KeyPress && watched == cboFilesOfType->lineEdit()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cboFilesOfType_Click();
            return true;  // not the default button's Enter
        }
    } else if (event->type() == QEvent::KeyPress && watched == txtFileName) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Backspace maps to 8 and a key with text maps to its first character's code; keys without
        // text give 0 and are not handed on.
        int code = key->key() == Qt::Key_Backspace ? 8 : key->text().isEmpty() ? 0 : key->text()[0].unicode();
        if (code != 0) {
            txtFileName_KeyPress(code);
            // txtFileName_KeyPress sets code to 0 to refuse the key, and returning true keeps it
            // out of the box; for example a space typed into an empty name is dropped.
            if (code == 0) return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == lblDirectory) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a right-button release opens the popup, at the cursor's screen position.
        if (mouse->button() == Qt::RightButton)
            mnuLabelDirectoryPopup->popup(mouse->globalPosition().toPoint());
    }
    return QDialog::eventFilter(watched, event);
}

void frmFTP::reject()
{
    // reject is reached by the close box and by Escape; while a call runs it only marks the
    // request and cancels the transfer, and the last BusyCall to end queues CloseOnceIdle.
    if (busy_ > 0) {
        // The close box during a control call ends the call; the window closes when the command
        // that made the call is over (it may still tell what the stopped transfer left behind).
        closeAsked_ = true;
        FileTransfer1.Cancel();
        return;
    }
    Form_Unload();
}

// Finishes a close asked for during a call, but only once no call runs, the window is still shown
// and no other modal box is open.
void frmFTP::CloseOnceIdle()
{
    if (!closeAsked_ || unloaded_ || busy_ > 0)
        return;  // a call still under way asks again when it ends
    if (!isVisible()) {
        closeAsked_ = false;  // the command hid the window itself
        return;
    }
    if (QWidget* top = QApplication::activeModalWidget(); top && top != this) {
        // A box of the command still waits for the user.
        QTimer::singleShot(50, this, [this] { CloseOnceIdle(); });
        return;
    }
    closeAsked_ = false;
    Form_Unload();
}

void frmFTP::Form_Unload()
{
    // Form_Unload can be reached from Exit, Cancel, reject and CloseOnceIdle; the flag makes only
    // the first call save and close.
    if (unloaded_) return;
    SaveDefaults();
    cmdDisconnect_Click();
    FtpCancelled = true;
    unloaded_ = true;
    st.ftp.FtpWindowCaption.clear();
    // Calls the base reject directly, since this class's own reject would route back to
    // Form_Unload.
    QDialog::reject();
}

void frmFTP::cmdCancel_Click()
{
    FtpCancelled = true;
    cmdDisconnect_Click();
    // Removes the hand-over file an earlier View as HL7 left, so nothing is passed on to the main
    // window after a cancel.
    if (!HandOverFile.isEmpty()) QFile::remove(HandOverFile);
    Form_Unload();
}

// ---------------------------------------------------------------------------------------------
// Connection.

void frmFTP::cmdConnect_Click()
{
    // Builds the connection from the login boxes, connects and logs in, then lists the starting
    // folder and switches the window to its Get or Put layout.
    const QString hostText = cboHostNames->currentText();
    if (hostText.trimmed().isEmpty()) {
        dlg.MsgBox(QStringLiteral("Please enter a host name or IP address"), MsgButtons::OKOnly,
                   MsgIcon::Information, QStringLiteral("Missing Host Name"));
        cboHostNames->setFocus();
        return;
    }
    SetStatusText(QStringLiteral("Attempting to connect to ") + hostText);
    const FtpHostPort hp = SplitHostPort(hostText);
    FileTransfer1.setHost(hp.host);
    FileTransfer1.setPort(hp.port);
    // The port-given flag is only ever set here, never cleared, so a port typed once stays marked
    // as given for the control.
    if (hp.portGiven) FileTransfer1.setPortGiven(true);
    FileTransfer1.setUserName(txtUserName->text());
    FileTransfer1.setPassword(txtPassword->text());
    FileTransfer1.setTimeout(platform::FtpControl::DefaultTimeoutSeconds);
    FileTransfer1.setLoginOnConnect(true);
    FileTransfer1.setPassive(chkPassive->isChecked());
    FileTransfer1.setSecure(chkUseSSL->isChecked());
    // The SSL box's leading number is used only with SSL on; for example "990 implicit" gives 990,
    // and SSL off gives 0.
    FileTransfer1.setSecureNumber(chkUseSSL->isChecked() ? LeadingNumber(txtSSL->text()) : 0);
    int r;
    {
        // The guard sits in its own block, so the window is enabled again before any message box
        // below appears.
        BusyCall busy(*this);
        r = FileTransfer1.Connect();
    }
    // Both refusal codes are taken as a wrong user name or password, and the user name is selected
    // so it can be typed over.
    if (r == ftp_result::LoginRefused || r == ftp_result::LoginRefusedOther) {
        SetStatusText(QStringLiteral("Invalid User Name or Password"));
        dlg.MsgBox(QStringLiteral("The User Name or Password was invalid."), MsgButtons::OKOnly,
                   MsgIcon::Exclamation, QStringLiteral("Unable to Login"));
        txtUserName->selectAll();
        txtUserName->setFocus();
        return;
    }
    // A connect stopped by the close box shows no error; the window closes once the guard has
    // ended.
    if (StoppedByClose(r)) {
        SetStatusText(kNotConnected);
        return;
    }
    if (r != ftp_result::Ok) {
        const QString text = QStringLiteral("Connect Failed.  ") + FileTransfer1.LastErrorText();
        SetStatusText(text);
        dlg.MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, QStringLiteral("FTP Error"));
        return;
    }
    // ConnectedHost keeps the text as typed, port included, which cboHostNames_Click compares with
    // the chosen host.
    ConnectedHost = hostText;
    SetStatusText(QStringLiteral("Successfully Connected to ") + ConnectedHost);
    SetCaption((PutMode() ? QStringLiteral("FTP Put - ") : QStringLiteral("FTP Get - ")) + ConnectedHost);
    // The listing starts at the host's saved default directory, or, when none is set, at the
    // folder the server reports after login.
    lblDirectory->setText(txtInitialDirectory->text().isEmpty() ? FileTransfer1.CurrentDirectory()
                                                                : txtInitialDirectory->text());
    cmdConnect->setEnabled(false);
    cmdDisconnect->setEnabled(true);
    OpenDirectory();
    // In both modes the login frame is hidden; only Put mode shows the file name box, filled with
    // the name taken from the main window caption.
    if (!PutMode()) {
        lblFileName->hide();
        txtFileName->hide();
        fraFTPConnect->hide();
        lvFileList->setFocus();
    } else {
        lblFileName->show();
        txtFileName->clear();
        txtFileName->show();
        fraFTPConnect->hide();
        txtFileName->setText(ProposeRemoteName(MainWindowCaption));
        txtFileName->selectAll();
        txtFileName->setFocus();
    }
}

// Disconnects and puts the window back into its logged-off state; Form_Unload and cmdCancel_Click
// also call it on the way out.
void frmFTP::cmdDisconnect_Click()
{
    int r;
    {
        BusyCall busy(*this);
        r = FileTransfer1.Disconnect();
    }
    // A failed disconnect shows its code and leaves every control as it was, so the window still
    // shows itself as connected.
    if (r != ftp_result::Ok) {
        dlg.MsgBox(QStringLiteral("Disconnect error: ") + QString::number(r), MsgButtons::OKOnly,
                   MsgIcon::None, QString());
        return;
    }
    SetStatusText(kNotConnected);
    cmdConnect->setEnabled(true);
    cmdDisconnect->setEnabled(false);
    lstDirectoryList->clear();
    lblDirectory->clear();
    for (QPushButton* b : {cmdOpen, cmdGet, cmdDelete, cmdRename, cmdViewInWP}) b->setEnabled(false);
    cmdOpen->setDefault(false);
    fraFTPConnect->show();
    // Setting the caption again removes the host name that cmdConnect_Click added.
    SetCaption(PutMode() ? QStringLiteral("FTP Put") : QStringLiteral("FTP Get"));
    lvFileList->clear();
}

bool frmFTP::ReconnectIfNecessary()
{
    // A Disconnect button that is off means no session is open, so there is nothing to restore and
    // the caller may go on.
    if (!cmdDisconnect->isEnabled()) return true;
    QString selected;
    // The name is taken only when the current row is also selected, so that Reconnect can select
    // the same file again.
    if (QTreeWidgetItem* item = lvFileList->currentItem(); item && item->isSelected())
        selected = item->text(0);
    int r;
    {
        BusyCall busy(*this);
        r = FileTransfer1.Connect();
    }
    if (r == ftp_result::Ok) return true;
    // Any result but Ok is treated as a dropped session and goes to the user, who may reconnect or
    // close the window.
    return AskReconnect(kServerClosed, selected);
}

// Returns true only when the user chose Yes and the reconnection left the window connected; No
// cancels and closes the window, then returns false.
bool frmFTP::AskReconnect(const QString& text, const QString& fileToSelect)
{
    const MsgAnswer a = dlg.MsgBox(text + kReconnectQuestion, MsgButtons::YesNo, MsgIcon::Question,
                                   QStringLiteral("Server Disconnected"));
    if (a != MsgAnswer::Yes) {
        cmdCancel_Click();
        return false;
    }
    Reconnect(fileToSelect);
    // Reconnect leaves Disconnect enabled only when the new session was opened.
    return cmdDisconnect->isEnabled();
}

void frmFTP::Reconnect(const QString& fileToSelect)
{
    // The folder and the folder row are read before connecting, because cmdConnect_Click resets
    // the label to the starting folder.
    const QString directory = lblDirectory->text();
    const int directoryRow = lstDirectoryList->currentRow();
    // Puts the buttons into the logged-off state, so that afterwards an enabled Connect button
    // shows that the connect failed.
    cmdConnect->setEnabled(true);
    cmdDisconnect->setEnabled(false);
    // While reconnecting_ is above zero, OpenDirectory does not ask about a lost connection
    // itself, which stops a nested reconnect question.
    ++reconnecting_;
    cmdConnect_Click();
    --reconnecting_;
    // A successful connect disables the Connect button, so an enabled one here means the
    // connection was not made.
    if (cmdConnect->isEnabled()) {
        // The server did not take us back: the window shows the login again, not stale lists.
        cmdDisconnect_Click();
        return;
    }
    // Goes back to the folder that was open, lists it and selects the same folder row again.
    ChangeDirectory(directory);
    OpenDirectory();
    lstDirectoryList->setCurrentRow(directoryRow);
    // Rows before the match are deselected and the search stops at the first row named like the
    // file, which is selected and made current without changing any other selection.
    for (int i = 0; i < lvFileList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvFileList->topLevelItem(i);
        if (item->text(0) != fileToSelect) {
            item->setSelected(false);
        } else {
            item->setSelected(true);
            lvFileList->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            break;
        }
    }
    lstDirectoryList->setCurrentRow(directoryRow);
}

void frmFTP::SetButtonStatus()
{
    // In Get mode all five file buttons follow whether the list has rows, and View as HL7 takes
    // Enter; for example an empty folder turns them all off.
    const int n = lvFileList->topLevelItemCount();
    if (!PutMode()) {
        for (QPushButton* b : {cmdGet, cmdOpen, cmdDelete, cmdRename, cmdViewInWP}) b->setEnabled(n > 0);
        cmdOpen->setDefault(n > 0);
        return;
    }
    // In Put mode the Get button sends the file, so it is on when a name is typed or the folder
    // has files, and it takes Enter.
    const bool e = !txtFileName->text().isEmpty() || n > 0;
    cmdGet->setEnabled(e);
    cmdGet->setDefault(e);
    cmdDelete->setEnabled(e);
    cmdRename->setEnabled(e);
    cmdOpen->setEnabled(false);
    cmdViewInWP->setEnabled(false);
    cmdOpen->setDefault(false);
}

void frmFTP::cboHostNames_Click()
{
    LoadUserName(cboHostNames->currentText());
    // Choosing another host while connected ends the current session first; the same host keeps
    // it.
    if (!cmdConnect->isEnabled() && cboHostNames->currentText() != ConnectedHost) cmdDisconnect_Click();
    if (chkAutoConnectToHost->isChecked()) {
        // An auto-connect host connects only when the override box is clear and a user name was
        // loaded for it.
        if (!chkOverRideAutoConnect->isChecked() && !txtUserName->text().isEmpty()) cmdConnect_Click();
        return;
    }
    // Without auto-connect, the focus goes to the first login box still empty.
    if (txtUserName->text().isEmpty()) txtUserName->setFocus();
    else if (txtPassword->text().isEmpty()) txtPassword->setFocus();
}

void frmFTP::cboHostNames_LostFocus()
{
    const QString text = cboHostNames->currentText();
    // Only text that exactly matches a listed host loads that host's details; a new or partly
    // typed host leaves the boxes as they are.
    for (int i = 0; i < cboHostNames->count(); ++i) {
        if (cboHostNames->itemText(i) == text) {
            LoadUserName(text);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Listing and navigation.

QString frmFTP::CurrentFileName() const
{
    // Gives the current row's name; when no row is current it falls back to the first row, and an
    // empty list gives an empty name.
    if (lvFileList->topLevelItemCount() == 0) return QString();
    const QTreeWidgetItem* item = lvFileList->currentItem();
    return (item ? item : lvFileList->topLevelItem(0))->text(0);
}

// The path is built from the folder label, so the label must show the server's folder before any
// remote call.
QString frmFTP::RemotePath(const QString& name) const { return RemoteFilePath(lblDirectory->text(), name); }

// A call cancelled because the close box was used counts as stopped, not as failed, so no error
// box holds the closing window open.
bool frmFTP::StoppedByClose(int result) const { return result == ftp_result::Cancelled && closeAsked_; }

void frmFTP::ShowControlError(const QString& prefix, int code)
{
    if (StoppedByClose(code)) return;
    // The message is the prefix, the numeric result and, when the control has one, its last error
    // text after " - ".
    QString text = prefix + QString::number(code);
    if (!FileTransfer1.LastErrorText().isEmpty()) text += QStringLiteral(" - ") + FileTransfer1.LastErrorText();
    dlg.MsgBox(text, MsgButtons::OKOnly, MsgIcon::None, QString());
}

void frmFTP::OpenDirectory()
{
    // Once the close box was used, no new listing holds the window open (a delete or rename
    // stopped by it would list the folder again).
    if (cmdConnect->isEnabled() || closeAsked_) return;
    const QString path = lblDirectory->text().trimmed();
    int r;
    {
        BusyCall busy(*this);
        r = FileTransfer1.OpenListing(path);
    }
    // Inside Reconnect the question is not asked again; the caller's reconnect already handles the
    // drop.
    if (platform::IsConnectionLost(r)) {
        if (reconnecting_ == 0) AskReconnect(kServerClosed, QString());
        return;
    }
    // The lists are cleared only further down, so after this message the previous folder's
    // contents stay on screen.
    if (r == ftp_result::ExtendedError && FileTransfer1.TransferBegun()) {
        // The server began the listing and ended it early, keeping the connection: nothing of
        // it is shown as the folder.
        dlg.MsgBox(QStringLiteral("The server stopped sending the listing of %1 before its end:\r\n%2")
                       .arg(path, FileTransfer1.LastErrorText()),
                   MsgButtons::OKOnly, MsgIcon::Exclamation, QStringLiteral("FTP Error"));
        return;
    }
    if (r != ftp_result::Ok) {
        ShowControlError(QStringLiteral("OpenDirectory error: "), r);
        return;
    }
    // One default locale formats every size and date in this listing.
    const QLocale locale;
    const QString type = cboFilesOfType->currentText();
    // Drawing is paused while the list is refilled, then resumed once all rows are in.
    lvFileList->setUpdatesEnabled(false);
    lstDirectoryList->clear();
    // At the root "/" there is no parent entry; everywhere else ".." comes first, ahead of the
    // folders.
    if (lblDirectory->text() != QLatin1String("/")) lstDirectoryList->addItem(QStringLiteral(".."));
    lvFileList->clear();
    QStringList directories;
    QList<QTreeWidgetItem*> files;
    platform::FtpEntry e;
    while ((r = FileTransfer1.ReadNextEntry(e)) == ftp_result::Ok) {
        // Folders are listed whatever the file type; files are shown when the type is ".*" or the
        // name ends with the type, case counted, so ".hl7" shows "a.hl7" but not "A.HL7".
        if (e.isDirectory) {
            directories << e.name;
        } else if (type == QLatin1String(".*") || e.name.endsWith(type, Qt::CaseSensitive)) {
            auto* item = new QTreeWidgetItem({e.name, FormatFileSize(e.size, locale),
                                              FormatModified(e.modified, locale)});
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            // The size is kept with the row, so ListedSize can give the expected size for the
            // progress bar during a Get.
            item->setData(0, Qt::UserRole, static_cast<qlonglong>(e.size));
            files << item;
        }
    }
    lstDirectoryList->addItems(directories);
    lvFileList->addTopLevelItems(files);
    lvFileList->setUpdatesEnabled(true);
    // The listing is closed before its end result is checked, whatever that result is.
    FileTransfer1.CloseListing();
    // Reading that ended with anything but the end-of-list codes keeps the rows read so far and
    // shows an error; the status line and buttons are then left unchanged.
    if (r != ftp_result::NoMoreEntries && r != ftp_result::NoMoreEntriesOther) {
        ShowControlError(QStringLiteral("OpenDirectory error: "), r);
        return;
    }
    // The count is of the files shown after the type filter, folders not counted.
    SetStatusText(QStringLiteral("Directory contains ") + QString::number(files.size())
                  + QStringLiteral(" files."));
    SetButtonStatus();
}

// Changes the server folder, then sets the label to the folder the server reports, so on failure
// the label still shows where the session really is.
void frmFTP::ChangeDirectory(const QString& path)
{
    int r;
    {
        BusyCall busy(*this);
        r = FileTransfer1.ChangeDirectory(path.trimmed());
    }
    if (r != ftp_result::Ok && !StoppedByClose(r))
        dlg.MsgBox(QStringLiteral("ChangeDirectory error: ") + QString::number(r), MsgButtons::OKOnly,
                   MsgIcon::None, QString());
    lblDirectory->setText(FileTransfer1.CurrentDirectory());
}

void frmFTP::lstDirectoryList_DblClick()
{
    // File buttons go off at once, since the file list is about to be replaced.
    for (QPushButton* b : {cmdGet, cmdOpen, cmdViewInWP, cmdDelete, cmdRename}) b->setEnabled(false);
    const QListWidgetItem* line = lstDirectoryList->currentItem();
    if (!line) return;
    // A folder name holding a line break cannot be sent in a command, so the buttons are set back
    // for the old listing and nothing is changed.
    if (!CheckCommandNames({line->text()})) {
        SetButtonStatus();
        return;
    }
    const QString name = line->text().trimmed();
    // Each round is a reconnection the user asked for; a server that keeps dropping us ends it.
    for (int round = 0; round < 3; ++round) {
        // Lets pending events run before the blocking call, and again before each retry.
        QCoreApplication::processEvents();
        int r;
        {
            BusyCall busy(*this);
            // The path is built from the folder label, which is why the label is set back to the
            // old folder after a reconnect.
            r = FileTransfer1.ChangeDirectory(RemotePath(name));
        }
        if (r == ftp_result::Ok) break;
        if (platform::IsConnectionLost(r)) {
            const MsgAnswer a = dlg.MsgBox(kConnectionClosed + kReconnectQuestion, MsgButtons::YesNo,
                                           MsgIcon::Question, QStringLiteral("Server Disconnected"));
            if (a != MsgAnswer::Yes) {
                cmdCancel_Click();
                return;
            }
            // cmdConnect_Click sets the label to the starting folder; restoring the old one makes
            // the next round open the same folder as before.
            const QString directory = lblDirectory->text();
            cmdConnect->setEnabled(true);
            cmdDisconnect->setEnabled(false);
            cmdConnect_Click();
            if (cmdConnect->isEnabled()) {
                cmdDisconnect_Click();
                return;
            }
            // For example, in /data double-clicking "in" when the session dropped: after
            // reconnecting at /home the label is set back to /data, and the next round opens
            // /data/in.
            lblDirectory->setText(directory);
            continue;
        }
        if (r == ftp_result::AccessDenied)
            dlg.MsgBox(QStringLiteral("Access is denied to that file or directory."), MsgButtons::OKOnly,
                       MsgIcon::Information, QStringLiteral("Access Denied"));
        else
            ShowControlError(QStringLiteral("ChangeDirectory error: "), r);
        break;
    }
    // Whether the change worked, failed or ran out of rounds, the label and lists are taken from
    // where the server now is.
    lblDirectory->setText(FileTransfer1.CurrentDirectory());
    OpenDirectory();
    lvFileList->setFocus();
    SetButtonStatus();
}

void frmFTP::lvFileList_ItemClick()
{
    // In Put mode a click copies the file's name into the file name box, so the Put goes to that
    // name on the server.
    if (PutMode()) {
        if (const QTreeWidgetItem* item = lvFileList->currentItem()) txtFileName->setText(item->text(0));
        txtFileName->selectAll();
        txtFileName->setFocus();
    }
    SetButtonStatus();
}

void frmFTP::lvFileList_DblClick()
{
    // In Get mode a double click views the file as HL7; in Put mode it takes the name and starts
    // the Put at once.
    if (!PutMode()) {
        cmdOpen_Click();
        return;
    }
    if (const QTreeWidgetItem* item = lvFileList->currentItem()) txtFileName->setText(item->text(0));
    txtFileName->selectAll();
    txtFileName->setFocus();
    cmdGet_Click();
}

void frmFTP::cboFilesOfType_Click()
{
    // Lets pending events finish before the listing blocks the window.
    QCoreApplication::processEvents();
    OpenDirectory();
}

// ---------------------------------------------------------------------------------------------
// Remote file operations.

bool frmFTP::CheckRemoteResult(int result, const QString& what)
{
    if (result == ftp_result::Ok) return true;
    if (StoppedByClose(result)) return false;
    QString text;
    // A server refusal gives a reply code of 300 or above with the extended error; for example a
    // refused delete with reply 550 reads "The server refused to delete a.txt (reply code 550)."
    const int reply = FileTransfer1.LastReplyCode();
    if (result == ftp_result::ExtendedError && reply >= 300)
        text = QStringLiteral("The server refused to %1 (reply code %2).").arg(what).arg(reply);
    else
        text = QStringLiteral("Could not %1 (error %2).").arg(what).arg(result);
    if (!FileTransfer1.LastErrorText().isEmpty())
        text += QStringLiteral("\r\n\r\n") + FileTransfer1.LastErrorText();
    dlg.MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, QStringLiteral("FTP Error"));
    return false;
}

void frmFTP::cmdDelete_Click()
{
    // Only the current file is deleted, not every selected one; an empty list stops before
    // anything is asked.
    if (lvFileList->topLevelItemCount() == 0) {
        dlg.MsgBox(QStringLiteral("Please select a file first."), MsgButtons::OKOnly, MsgIcon::Information,
                   QStringLiteral("No File Selected"));
        return;
    }
    const QString name = CurrentFileName();
    if (!CheckCommandNames({name})) return;
    if (dlg.MsgBox(QStringLiteral("Are you sure that you want to delete\r\n") + name + QStringLiteral(" ?"),
                   MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("OK to Delete File"))
        != MsgAnswer::Yes)
        return;
    const QString path = RemotePath(name);
    // The guard covers just the call, so a reconnect question or result message shows with the
    // window enabled.
    auto run = [&] {
        BusyCall busy(*this);
        return FileTransfer1.Delete(path);
    };
    // A lost connection gets one reconnect and one more try; a second failure is only reported.
    int r = run();
    if (platform::IsConnectionLost(r)) {
        if (!AskReconnect(kServerClosed, name)) return;
        r = run();
    }
    CheckRemoteResult(r, QStringLiteral("delete ") + name);
    // The folder is listed again after success or failure, so the list shows what the server now
    // holds.
    OpenDirectory();
    // OpenDirectory enables the Put button again through SetButtonStatus; in Put mode it is turned
    // off once more.
    if (PutMode()) cmdGet->setEnabled(false);
}

void frmFTP::cmdRename_Click()
{
    if (lvFileList->topLevelItemCount() == 0) {
        dlg.MsgBox(QStringLiteral("Please select a file first."), MsgButtons::OKOnly, MsgIcon::Information,
                   QStringLiteral("No File Selected"));
        return;
    }
    const QString oldName = CurrentFileName();
    if (!CheckCommandNames({oldName})) return;
    const std::optional<QString> answer =
        dlg.InputBox(QStringLiteral("Enter the new filename:"), QStringLiteral("Rename File"), oldName);
    // A cancelled box or a blank name ends the rename with nothing sent.
    QString newName = answer.value_or(QString()).trimmed();
    if (newName.isEmpty()) return;
    // Spaces become underscores, so "my file.txt" is renamed to "my_file.txt".
    newName.replace(QLatin1Char(' '), QLatin1Char('_'));
    // The new name is checked as well, since the box can take pasted text with line breaks.
    if (!CheckCommandNames({newName})) return;
    auto run = [&] {
        BusyCall busy(*this);
        // Both paths use the current folder, so a rename never moves a file to another folder.
        return FileTransfer1.Rename(RemotePath(oldName), RemotePath(newName));
    };
    int r = run();
    if (platform::IsConnectionLost(r)) {
        if (!AskReconnect(kServerClosed, oldName)) return;
        r = run();
    }
    CheckRemoteResult(r, QStringLiteral("rename %1 to %2").arg(oldName, newName));
    OpenDirectory();
    if (PutMode()) cmdGet->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Transfers.

QStringList frmFTP::SelectedFiles() const
{
    // Names come in list order, not in the order the rows were selected.
    QStringList names;
    for (int i = 0; i < lvFileList->topLevelItemCount(); ++i)
        if (const QTreeWidgetItem* item = lvFileList->topLevelItem(i); item->isSelected()) names << item->text(0);
    return names;
}

void frmFTP::NoFileSelected()
{
    dlg.MsgBox(QStringLiteral("Please select a file first."), MsgButtons::OKOnly, MsgIcon::Information,
               QStringLiteral("No File Selected"));
}

void frmFTP::ShowProgressBar(int panel)
{
    // The panel's text is saved in one shared field, so each show must be followed by a hide of
    // the same panel before the next show.
    QLabel* label = stsPanels[static_cast<size_t>(panel)];
    SavedPanelText = label->text();
    label->hide();
    prStatus->setRange(0, 100);
    prStatus->setValue(0);
    prStatus->show();
}

qint64 frmFTP::ListedSize(const QString& name) const
{
    // The first row with exactly this name gives its size, read from the value OpenDirectory
    // stored; no such row gives 0, and the progress then relies on the control alone.
    const auto found = lvFileList->findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? 0 : found[0]->data(0, Qt::UserRole).toLongLong();
}

void frmFTP::HideProgressBar(int panel)
{
    // Puts back the text the panel held when the bar was shown.
    prStatus->hide();
    QLabel* label = stsPanels[static_cast<size_t>(panel)];
    label->setText(SavedPanelText);
    label->show();
}

void frmFTP::FileTransfer1_Progress(qint64 first, qint64 second, qint64 /*third*/, int percent)
{
    // When the control reports a positive second count, its percent is used, clamped to 0..100.
    if (second > 0) {
        prStatus->setValue(std::clamp(percent, 0, 100));
    } else if (expectedSize_ > 0) {
        // ASCII downloads start without a size from the server: the listing's size stands in.
        prStatus->setValue(static_cast<int>(std::min<qint64>(100, first * 100 / expectedSize_)));
    }
}

bool frmFTP::CheckCommandNames(const QStringList& names)
{
    for (const QString& name : names) {
        if (!platform::HoldsLineBreak(name)) continue;
        // A CR LF pair is matched first as one break, so "a\r\nb" shows as "a<line break>b" rather
        // than with two markers.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        const QString shown = QString(name).replace(lineBreak, QStringLiteral("<line break>"));
        dlg.MsgBox(QStringLiteral("The name \"%1\" on the server holds a line break, which cannot be sent in an "
                                  "FTP command.  Please rename it on the server by other means.")
                       .arg(shown),
                   MsgButtons::OKOnly, MsgIcon::Exclamation, QStringLiteral("Invalid File Name"));
        return false;
    }
    return true;
}

bool frmFTP::CheckLocalName(const QString& folder, const QString& name, QString* path)
{
    // The local path is written through path only when LocalDownloadPath accepts the name; on
    // failure a message is shown and path is left as it was.
    const std::optional<QString> local = LocalDownloadPath(folder, name);
    if (local) {
        *path = *local;
        return true;
    }
    dlg.MsgBox(QStringLiteral("The remote file name \"%1\" cannot be used as the name of a local file. "
                              "Please rename it on the server first.")
                   .arg(name),
               MsgButtons::OKOnly, MsgIcon::Exclamation, QStringLiteral("Invalid File Name"));
    return false;
}

int frmFTP::Download(const QStringList& files, const std::function<Target(int, const QString&)>& local,
                     bool binaryForCompressed, qint64* total, QString* failed)
{
    // The ASCII menu choice applies to all files of the run, while DownloadTransferType decides
    // each file's mode from its name.
    const bool ascii = mnuOptionsDownloadUsingASCIIMode->isChecked();
    int r = ftp_result::Ok;
    *total = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString& name = files[i];
        // The callback gives each file's local path and whether to append to it, so one routine
        // serves both a single target and one target per file.
        const Target target = local(i, name);
        stsPanels[3]->setText(name);
        ShowProgressBar(2);
        // The listed size feeds the progress bar when the control reports no size of its own.
        expectedSize_ = ListedSize(name);
        FileTransfer1.setLocalAppend(target.append);
        FileTransfer1.setTransferType(DownloadTransferType(name, ascii, binaryForCompressed));
        {
            BusyCall busy(*this);
            r = FileTransfer1.Get(target.path, RemotePath(name));
        }
        HideProgressBar(2);
        *total += FileTransfer1.BytesTransferred();
        // The bytes of the failing file are counted in total too; the run stops at the first
        // failure and reports that file's name.
        if (r != ftp_result::Ok) {
            *failed = name;
            break;
        }
    }
    stsPanels[3]->clear();
    // Returns the last result, which is Ok when every file arrived or when the list is empty.
    return r;
}

void frmFTP::ShowTransferFailure(const QString& title, const QString& name, int result, const QString& partial)
{
    if (StoppedByClose(result)) return;
    // The message gives the file, the numeric result, the control's error text when it has one,
    // and the caller's note on what a partial target holds.
    QString text = QStringLiteral("The file %1 could not be transferred (error %2).").arg(name).arg(result);
    if (!FileTransfer1.LastErrorText().isEmpty()) text += QStringLiteral("\r\n\r\n") + FileTransfer1.LastErrorText();
    if (!partial.isEmpty()) text += QStringLiteral("\r\n\r\n") + partial;
    dlg.MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, title);
}

void frmFTP::ShowComplete(const QString& title, bool ascii, qint64 bytes, double seconds)
{
    dlg.MsgBox(TransferCompleteText(ascii, bytes, seconds), MsgButtons::OKOnly, MsgIcon::Information, title);
}

void frmFTP::cmdGet_Click()
{
    if (PutMode()) PutFile();
    else GetMode();
}

void frmFTP::GetMode()
{
    // Cleared here so the caller reads a started Get as not cancelled.
    FtpCancelled = false;
    const QStringList files = SelectedFiles();
    if (files.isEmpty()) {
        NoFileSelected();
        return;
    }
    if (!CheckCommandNames(files)) return;
    const QString current = CurrentFileName();
    // The proposed local name is taken from the current row when it is among the selected files,
    // otherwise from the first selected one.
    const QString name = files.contains(current) ? current : files.front();
    const bool appendChosen = mnuOptionsIfFileExistsAppend->isChecked();
    // Characters the local file system cannot take are replaced with hyphens, and the user is told
    // before the save box opens.
    const QString valid = MakeValidFileName(name);
    if (valid != name)
        dlg.MsgBox(QStringLiteral("The filename ") + name
                       + QStringLiteral(" contains characters which are not compatible with Windows.  ")
                       + QStringLiteral("They will be changed to hyphens.  You may change them to another "
                                        "character if you wish."),
                   MsgButtons::OKOnly, MsgIcon::Information, QStringLiteral("Illegal Windows Character in Filename"));
    // Each round after the first follows a reconnection the user asked for.
    for (;;) {
        platform::FileDialogRequest request;
        request.save = true;
        request.title = appendChosen ? QStringLiteral("Append FTP'd File To ...") : QStringLiteral("Save FTP'd File To ...");
        request.folder = st.options.LastFileSavePath;
        request.fileName = valid;
        request.patterns = {QStringLiteral("All Files (*.*)"), QStringLiteral("Text Files (*.txt)"),
                            QStringLiteral("Data Files (*.dat)"), QStringLiteral("HL7 Files (*.hl7)")};
        request.selectedPattern = 2;
        // Appending adds to the chosen file: nothing there is replaced.
        request.confirmOverwrite = !appendChosen;
        const QStringList chosen = dlg.FileDialog(request);
        QCoreApplication::processEvents();
        // Closing the save box without a choice ends the Get with nothing transferred.
        if (chosen.isEmpty()) return;
        const QString target = chosen.front();
        // The chosen folder, with a trailing slash, becomes the starting folder of the next save
        // box.
        st.options.LastFileSavePath = QFileInfo(target).absolutePath() + QLatin1Char('/');

        QElapsedTimer timer;
        timer.start();
        qint64 total = 0;
        QString failed;
        // All selected files go into the one chosen file: the first replaces it unless Append is
        // on, and later files are added to it; for example three files with Overwrite give the
        // first file's text followed by the other two.
        const int r = Download(
            files, [&](int i, const QString&) { return Target{target, i > 0 || appendChosen}; }, true, &total,
            &failed);
        if (r == ftp_result::Ok) {
            // A single file reports its own bytes and several files report the total, with the
            // ASCII flag taken from the last file's transfer type.
            ShowComplete(QStringLiteral("FTP Get Complete"), FileTransfer1.TransferType() == platform::ftp_type::Ascii,
                         files.size() == 1 ? FileTransfer1.BytesTransferred() : total,
                         static_cast<double>(timer.nsecsElapsed()) / 1e9);
            return;
        }
        if (platform::IsConnectionLost(r)) {
            if (!AskReconnect(kServerClosed, name)) return;
            // After a reconnect the save box opens again, so the user chooses the target again.
            continue;
        }
        // When the failing file is not the first, or Append was on, the target holds only part of
        // the data, and the message says so.
        const qsizetype done = files.indexOf(failed);
        ShowTransferFailure(QStringLiteral("FTP Get Failed"), failed, r,
                            done > 0 || appendChosen
                                ? QStringLiteral("%1 holds only what was transferred before it.").arg(target)
                                : QString());
        return;
    }
}

void frmFTP::PutFile()
{
    FtpCancelled = false;
    QString remote = txtFileName->text().trimmed();
    // An empty name box falls back to the current row's name; with neither there is nothing to
    // send.
    if (remote.isEmpty()) remote = CurrentFileName();
    if (remote.isEmpty()) {
        NoFileSelected();
        return;
    }
    if (!CheckCommandNames({remote})) return;
    // The file sent is always ftp.dat in the temp folder.
    const QString local = st.folders.TempFolder + QStringLiteral("ftp.dat");
    const QString question = QStringLiteral("OK to put file \"") + remote + QLatin1Char('"')
                             + (st.options.FtpUseEnvelope ? QStringLiteral(" with envelope characters around records.")
                                                          : QStringLiteral(" without envelope characters around records."));
    if (dlg.MsgBox(question, MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("OK to Put File?")) != MsgAnswer::Yes)
        return;
    const bool ascii = mnuOptionsDownloadUsingASCIIMode->isChecked();
    // The ASCII/Binary download option also decides the mode of the Put.
    FileTransfer1.setTransferType(ascii ? platform::ftp_type::Ascii : platform::ftp_type::Binary);
    FileTransfer1.setLocalAppend(mnuOptionsIfFileExistsAppend->isChecked());
    for (;;) {
        stsPanels[3]->setText(remote);
        ShowProgressBar(2);
        // A zero expected size leaves the progress bar to the control's own percent.
        expectedSize_ = 0;
        QElapsedTimer timer;
        timer.start();
        int r;
        {
            BusyCall busy(*this);
            r = FileTransfer1.Put(local, RemotePath(remote));
        }
        HideProgressBar(2);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (r == ftp_result::Ok) {
            // The byte count is read before the folder is listed again.
            const qint64 bytes = FileTransfer1.BytesTransferred();
            OpenDirectory();
            ShowComplete(QStringLiteral("FTP Put Complete"), ascii, bytes, seconds);
            break;
        }
        // Whether the server began taking the data decides if part of the file may be left on the
        // server, and which message is shown.
        const bool begun = FileTransfer1.TransferBegun();
        const QString sent = QLocale().toString(FileTransfer1.BytesTransferred());
        const QString left =
            QStringLiteral("\r\n\r\nPart of the file may be left on the server as %1.").arg(RemotePath(remote));
        // A drop after data began to flow also says how many bytes went out and where a partial
        // copy may be; before that it shows the plain timeout text.
        if (platform::IsConnectionLost(r)) {
            const QString lost =
                begun ? QStringLiteral("The connection to the server was lost while %1 was being stored, after %2 "
                                       "bytes had been sent.")
                                .arg(remote, sent)
                            + left
                      : kServerClosed;
            if (!AskReconnect(lost, remote)) {
                stsPanels[3]->clear();
                return;
            }
            continue;
        }
        // A Put the server began and then aborted (a full disk: 426, 451, 452, 552) may have left
        // what it stored so far: say so, and with the server's own reason, not permissions.
        QString text;
        // Nothing was taken, so the control's error text is shown with permissions named as the
        // other possible cause.
        if (!begun) {
            text = FileTransfer1.LastErrorText() + QStringLiteral(" or because of permissions.");
        } else if (r == ftp_result::TimedOut) {
            // The data went out, but the server never said what it kept (or stopped taking the
            // data without a word, which looks the same from here).
            const bool whole = FileTransfer1.BytesTransferred() >= QFileInfo(local).size();
            // All bytes count as sent when the sent count reaches the local file's size; for
            // example 5000 of a 5000-byte file reads "All 5,000 bytes", in an English locale.
            text = QStringLiteral("%1%2 bytes of %3 were sent, but the server did not confirm that it stored them "
                                  "(no answer in %4 seconds).")
                       .arg(whole ? QStringLiteral("All ") : QString(), sent, remote)
                       .arg(FileTransfer1.Timeout())
                   + (whole ? QStringLiteral("\r\n\r\nThe file may be left on the server as %1, whole or in part.")
                                  .arg(RemotePath(remote))
                            : left);
        } else if (r == ftp_result::Cancelled) {
            text = QStringLiteral("The Put of %1 was stopped after %2 bytes had been sent.").arg(remote, sent) + left;
        } else if (FileTransfer1.LastReplyCode() < 400) {
            // A reply code below 400 means the server gave no error reply for stopping, so no
            // reason can be quoted.
            text = QStringLiteral("The server stopped taking %1 after %2 bytes had been sent, without a reply "
                                  "saying why.")
                       .arg(remote, sent)
                   + left;
        } else {
            text = QStringLiteral("The server stopped storing %1:\r\n%2").arg(remote, FileTransfer1.LastErrorText())
                   + left;
        }
        dlg.MsgBox(QStringLiteral("Upload Failed\r\n") + text, MsgButtons::OKOnly, MsgIcon::Exclamation,
                   QStringLiteral("FTP Put Failed"));
        break;
    }
    stsPanels[3]->clear();
}

void frmFTP::cmdOpen_Click()
{
    const QStringList files = SelectedFiles();
    if (files.isEmpty()) {
        NoFileSelected();
        return;
    }
    FtpCancelled = false;
    if (!CheckCommandNames(files)) return;
    const QString& folder = st.folders.Files2LoadFolder;
    // The hand-over file is what the main window loads; cmdCancel_Click deletes it.
    HandOverFile = folder + QStringLiteral("ftp.dat");
    // A folder written with square brackets (DISK1:[USER.HL7]) gives one hand-over file, the
    // selected files one after the other; elsewhere each file keeps its own name, so that the
    // main window knows compressed ones by their extension.
    const bool bracketed = IsBracketedFolder(lblDirectory->text());
    // Names are checked before anything is downloaded, so an unusable name stops the whole run
    // with no file fetched.
    QStringList locals;
    for (const QString& name : files) {
        QString path;
        // A bracketed folder keeps one entry per file but leaves its path empty, since every file
        // goes into the hand-over file.
        if (!bracketed && !CheckLocalName(folder, name, &path)) return;
        locals << path;
    }
    for (;;) {
        // What an earlier attempt left would be loaded with these files.
        EmptyFolder(folder);
        // The folder is emptied before each attempt, so a retry after a reconnect does not load
        // files an earlier attempt left.
        qint64 total = 0;
        QString failed;
        const int r = Download(
            files,
            [&](int i, const QString&) {
                // For a bracketed folder the first file replaces the hand-over file and the rest
                // are added to it; otherwise each file goes to its own checked path and replaces
                // any file there.
                return bracketed ? Target{HandOverFile, i > 0} : Target{locals[i], false};
            },
            true, &total, &failed);
        if (r == ftp_result::Ok) break;
        if (platform::IsConnectionLost(r)) {
            if (!AskReconnect(kServerClosed, failed)) return;
            continue;
        }
        // After a failure the folder is emptied again, so nothing partial is handed to the main
        // window.
        EmptyFolder(folder);
        ShowTransferFailure(QStringLiteral("FTP Get Failed"), failed, r);
        return;
    }
    // Records the host, folder and files for the main window to describe where the data came from.
    st.ftp.FtpSourceDescription = FtpSourceText(ConnectedHost, lblDirectory->text(), files);
    // The Disconnect after FTPing box ends the session once the files are in.
    if (chkDisconnect->isChecked()) cmdDisconnect_Click();
    // Hidden, not closed: the main window goes on to load what arrived.
    hide();
}

void frmFTP::cmdViewInWP_Click()
{
    if (lvFileList->topLevelItemCount() == 0) {
        NoFileSelected();
        return;
    }
    FtpCancelled = false;
    const QString name = CurrentFileName();
    if (!CheckCommandNames({name})) return;
    QString local;
    // The file is fetched into the temp folder under its own name, once that name is found usable
    // for a local file.
    if (!CheckLocalName(st.folders.TempFolder, name, &local)) return;
    for (;;) {
        stsPanels[3]->setText(name);
        ShowProgressBar(2);
        // The listed size stands in for the progress because this Get is always in ASCII mode.
        expectedSize_ = ListedSize(name);
        FileTransfer1.setLocalAppend(false);
        // ASCII mode with append off, so the viewer gets a text copy that replaces any earlier
        // one.
        FileTransfer1.setTransferType(platform::ftp_type::Ascii);
        int r;
        {
            BusyCall busy(*this);
            r = FileTransfer1.Get(local, RemotePath(name));
        }
        HideProgressBar(2);
        stsPanels[3]->clear();
        if (r == ftp_result::Ok) break;
        if (platform::IsConnectionLost(r)) {
            if (!AskReconnect(kServerClosed, name)) return;
            continue;
        }
        // A file that did not arrive is not opened: the viewer would show an old copy or nothing.
        ShowTransferFailure(QStringLiteral("FTP Get Failed"), name, r);
        return;
    }
    // Used only when no desktop object was given to the window.
    static platform::SystemDesktop systemDesktop;
    const QString& editor = st.session.TextEditorForViewer;
    // With no editor set, the file is opened by whatever the system uses for its type; the window
    // stays open either way.
    const PlainFileOpening opening = OpenPlainFile(desktop ? *desktop : systemDesktop, editor, local);
    if (opening.ok) return;
    // The failure message names the editor, or, when none is set, the system viewer for the file's
    // type.
    const QString viewer = editor.isEmpty()
                               ? QStringLiteral("the Windows selected viewer for files like ") + local
                               : editor;
    dlg.MsgBox(QStringLiteral("Could not find the viewer selected: ") + viewer
                   + QStringLiteral("\r\n\r\nPlease either reinstall the viewer or select a different viewer in the ")
                   + QStringLiteral("[Select Text Editor For Viewing] menu option."),
               MsgButtons::OKOnly, MsgIcon::Critical, QStringLiteral("Can't Find Viewer"));
}

// ---------------------------------------------------------------------------------------------
// Saved hosts.

FtpLoginControls frmFTP::LoginControls() const
{
    // Takes a snapshot of every login control, the host list included, for the FtpHosts routines
    // to read and change.
    FtpLoginControls c;
    c.HostText = cboHostNames->currentText();
    for (int i = 0; i < cboHostNames->count(); ++i) c.HostList << cboHostNames->itemText(i);
    c.UserName = txtUserName->text();
    c.Password = txtPassword->text();
    c.InitialDirectory = txtInitialDirectory->text();
    c.Passive = chkPassive->isChecked() ? 1 : 0;
    c.Disconnect = chkDisconnect->isChecked() ? 1 : 0;
    c.AutoConnectToHost = chkAutoConnectToHost->isChecked() ? 1 : 0;
    c.SavePassword = chkSavePassword->isChecked() ? 1 : 0;
    c.Directory = lblDirectory->text();
    return c;
}

void frmFTP::SetLoginControls(const FtpLoginControls& c)
{
    QStringList current;
    for (int i = 0; i < cboHostNames->count(); ++i) current << cboHostNames->itemText(i);
    // The list is rebuilt only when its entries differ; the edit text is set afterwards in either
    // case, since clearing the box empties it.
    if (current != c.HostList) {
        cboHostNames->clear();
        cboHostNames->addItems(c.HostList);
    }
    cboHostNames->setEditText(c.HostText);
    txtUserName->setText(c.UserName);
    txtPassword->setText(c.Password);
    txtInitialDirectory->setText(c.InitialDirectory);
    chkPassive->setChecked(c.Passive != 0);
    chkDisconnect->setChecked(c.Disconnect != 0);
    chkAutoConnectToHost->setChecked(c.AutoConnectToHost != 0);
    chkSavePassword->setChecked(c.SavePassword != 0);
}

void frmFTP::LoadFTPHostNames()
{
    // Each saved-host action follows the same pattern: snapshot the controls, let FtpHosts change
    // the snapshot, then write it back to the controls.
    FtpLoginControls c = LoginControls();
    hosts_->LoadFTPHostNames(c);
    SetLoginControls(c);
}

void frmFTP::LoadUserName(const QString& host)
{
    FtpLoginControls c = LoginControls();
    hosts_->LoadUserName(c, host);
    SetLoginControls(c);
}

void frmFTP::cmdCommand_Click(int index)
{
    FtpLoginControls c = LoginControls();
    hosts_->cmdCommand_Click(c, index, dlg);
    SetLoginControls(c);
}

void frmFTP::cmdSetInitialDir_Click()
{
    FtpLoginControls c = LoginControls();
    hosts_->cmdSetInitialDir_Click(c);
    SetLoginControls(c);
}

void frmFTP::mnuSetInitialDirectory_Click()
{
    FtpLoginControls c = LoginControls();
    hosts_->mnuSetInitialDirectory_Click(c);
    SetLoginControls(c);
}

// The snapshot is only read here; nothing is written back to the controls.
void frmFTP::txtInitialDirectory_LostFocus() { hosts_->txtInitialDirectory_LostFocus(LoginControls()); }

// ---------------------------------------------------------------------------------------------
// Menus and options.

void frmFTP::mnufile_Click()
{
    // The File menu mirrors the buttons each time it opens, so an action is offered only when its
    // button is enabled.
    mnuFileDisconnect->setEnabled(cmdDisconnect->isEnabled());
    mnuFileRefreshFileList->setEnabled(cmdDisconnect->isEnabled());
    mnuFileGetFile->setEnabled(cmdGet->isEnabled());
    mnuFileViewFileInQuillon->setEnabled(cmdOpen->isEnabled());
    mnuViewFileInEditor->setEnabled(cmdViewInWP->isEnabled());
}

// Setting the current folder as default needs an open session, which a disabled Connect button
// shows.
void frmFTP::mnuOptions_Click() { mnuOptionsSetCurrentDirAsDefaultDir->setEnabled(!cmdConnect->isEnabled()); }

void frmFTP::mnuFileRefreshFileList_Click()
{
    // False means the user chose not to reconnect, so the window is closing, or the reconnect
    // failed; the listing is not attempted.
    if (!ReconnectIfNecessary()) return;
    OpenDirectory();
}

FtpTransferOptions frmFTP::TransferOptions() const
{
    FtpTransferOptions o;
    o.DownloadUsingBinaryMode = mnuOptionsDownloadUsingBinaryMode->isChecked();
    o.DownloadUsingASCIIMode = mnuOptionsDownloadUsingASCIIMode->isChecked();
    o.IfFileExistsAppend = mnuOptionsIfFileExistsAppend->isChecked();
    o.IfFileExistsOverwrite = mnuOptionsIfFileExistsOverwrite->isChecked();
    return o;
}

void frmFTP::mnuOptionsChoose(QAction* item)
{
    FtpTransferOptions o = TransferOptions();
    // The Choose method of the option picked sets it and clears its partner; all four check marks
    // and the submenu title are then set from the result.
    if (item == mnuOptionsDownloadUsingASCIIMode) o.ChooseASCIIMode();
    else if (item == mnuOptionsDownloadUsingBinaryMode) o.ChooseBinaryMode();
    else if (item == mnuOptionsIfFileExistsAppend) o.ChooseAppend();
    else if (item == mnuOptionsIfFileExistsOverwrite) o.ChooseOverwrite();
    mnuOptionsDownloadUsingBinaryMode->setChecked(o.DownloadUsingBinaryMode);
    mnuOptionsDownloadUsingASCIIMode->setChecked(o.DownloadUsingASCIIMode);
    mnuOptionsIfFileExistsAppend->setChecked(o.IfFileExistsAppend);
    mnuOptionsIfFileExistsOverwrite->setChecked(o.IfFileExistsOverwrite);
    mnuOptionsIfFileExists->setTitle(o.IfFileExistsCaption());
}

void frmFTP::mnuOptionsDefineFileExtensions_Click()
{
    // A hook set from outside replaces the built-in dialog; either way the file types are loaded
    // again and the folder listed with the current type.
    if (showFileTypesDialog) {
        showFileTypesDialog();
    } else {
        frmFTPfileExtensions dialog(FileTypes, st.settings, dlg, this);
        dialog.exec();
    }
    LoadFTPExtensions();
    cboFilesOfType_Click();
}

void frmFTP::txtFileName_KeyPress(int& keyAscii)
{
    const QString name = txtFileName->text().trimmed();
    // A space as the first character is refused by zeroing the key, which eventFilter then keeps
    // out of the box; this holds in both modes.
    if (keyAscii == ' ' && name.isEmpty()) {
        keyAscii = 0;
        return;
    }
    // The name is the text before the key is applied, since the filter sees the key before the box
    // does.
    if (!PutMode()) return;
    // Backspace on a one-character name leaves it empty, so every file button goes off; for
    // example "a" then Backspace.
    if (keyAscii == 8 && name.size() == 1) {
        for (QPushButton* b : {cmdOpen, cmdGet, cmdDelete, cmdRename, cmdViewInWP}) b->setEnabled(false);
        cmdOpen->setDefault(false);
    } else if (!name.isEmpty() || (keyAscii >= '0' && keyAscii <= 'z')) {
        // A name already typed, or a first key from '0' to 'z', makes the Put button the only one
        // enabled and the one that takes Enter.
        for (QPushButton* b : {cmdOpen, cmdDelete, cmdRename, cmdViewInWP}) b->setEnabled(false);
        cmdGet->setEnabled(true);
        cmdGet->setDefault(true);
        cmdOpen->setDefault(false);
    } else {
        // Any other first key still enables the Put button but does not make it the default.
        cmdGet->setEnabled(true);
        cmdOpen->setDefault(false);
    }
}

void frmFTP::LoadFTPExtensions()
{
    // The free function fills FileTypes and returns the entries for the box; the edit text then
    // shows the default extension.
    const QStringList entries = quillon::LoadFTPExtensions(st.settings, FileTypes);
    cboFilesOfType->clear();
    cboFilesOfType->addItems(entries);
    cboFilesOfType->setEditText(FileTypes.FtpDefaultExtension);
}

void frmFTP::SaveDefaults()
{
    // Current values go into a new store, WriteBack is given both the new store and the one kept
    // from loading, and the new store then replaces the kept one.
    platform::SettingsStore now;
    WriteDefaults(now);
    st.settings.WriteBack(now, defaultsAsRead_);
    defaultsAsRead_ = std::move(now);
}

void frmFTP::WriteDefaults(platform::SettingsStore& to) const
{
    FtpColumns columns;
    // Each column is saved as its 1-based screen position and its width; for example the name
    // column dragged to the end is saved with position 3.
    const QHeaderView* header = lvFileList->header();
    for (int c = 0; c < 3; ++c)
        columns[static_cast<size_t>(c)] = {header->visualIndex(c) + 1,
                                           static_cast<double>(header->sectionSize(c))};
    quillon::SaveDefaults(to, columns, TransferOptions());
}

}  // namespace quillon
