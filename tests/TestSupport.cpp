// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "BackgroundSupport.h"
#include "editing/FindDialog.h"
#include "editing/frmReplaceInRecordList.h"

namespace quillon::test {

// Truncate drops any older, longer contents. A file that cannot be opened throws, so a test whose
// setup fails stops at once instead of checking against a file that was never written.
void WriteBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A missing or unreadable file gives an empty string, the same as an empty file. Callers that must
// tell the two apart check for the file themselves, as Recorded does with its mark.
std::string ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

// Reads every file in the folder in name order and cuts at CR LF, so a last line without CR LF is
// not taken. For example, a header line holding "open /a/very/long" and then 20 blanks followed by
// "/name.dat" give the single entry "open /a/very/long/name.dat\n".
std::string TraceEntries(const QString& logsFolder)
{
    constexpr size_t kHeader = 20;  // time, category and blanks before the text
    const std::string continuation(kHeader, ' ');
    std::string entries;
    const QDir logs(logsFolder);
    for (const QString& name : logs.entryList(QDir::Files, QDir::Name)) {
        const std::string all = ReadBytes(logs.filePath(name));
        size_t at = 0;
        for (size_t end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string_view line = std::string_view(all).substr(at, end - at);
            if (line.size() < kHeader)
                continue;  // the blank line a new file starts with
            // The newline added after the previous piece is taken back, so this piece joins it. A
            // continuation that comes before any entry simply starts a line of its own.
            if (line.starts_with(continuation) && !entries.empty())
                entries.pop_back();  // the next piece of the entry before
            entries.append(line.substr(kHeader));
            entries += '\n';
        }
    }
    return entries;
}

// Restores in reverse order, so a name changed twice ends with its first saved state. For example,
// with X unset, Set("X","a") then Set("X","b") saves {unset} and then {"a"}; undoing puts back "a"
// and then unsets X.
ScopedEnvironment::~ScopedEnvironment()
{
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        it->had ? qputenv(it->name, it->value) : qunsetenv(it->name);
}

void ScopedEnvironment::Set(const char* name, const QString& value)
{
    // Saves first, so the destructor knows what was there before this change.
    Save(name);
    qputenv(name, value.toLocal8Bit());
}

void ScopedEnvironment::Unset(const char* name)
{
    Save(name);
    qunsetenv(name);
}

void ScopedEnvironment::Save(const char* name)
{
    // Keeps whether the name was set apart from its value, because an unset name and an empty
    // value both read as an empty array.
    saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
}

ScratchDesktop::ScratchDesktop()
{
    for (const char* folder : {"bin", "config", "data/applications", "data-dirs"})
        QDir().mkpath(dir_.filePath(QLatin1String(folder)));
    // The system's file types, but none of its programs.
    QFile::link(QStringLiteral("/usr/share/mime"), dir_.filePath(QStringLiteral("data-dirs/mime")));
    const QString recorder = dir_.filePath(QStringLiteral("bin/recorder"));
    // Only the shell's own commands: the search path holds nothing else. The mark says the
    // argument is written whole.
    const std::string record = dir_.filePath(QStringLiteral("recorded")).toStdString();
    // The recorder prints its first argument with no newline added, then creates the ".done" mark.
    // Recorded waits for the mark, so it never reads a record that is only half written.
    WriteBytes(recorder, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\n: > '" + record + ".done'\n");
    // The script is run by its path, so it needs the owner's execute bit.
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env_.Set("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")));
    env_.Set("XDG_CONFIG_DIRS", dir_.filePath(QStringLiteral("config-dirs")));
    env_.Set("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")));
    env_.Set("XDG_DATA_DIRS", dir_.filePath(QStringLiteral("data-dirs")));
    // Any program looked up by name can only be the recorder, or the terminal once AddTerminal has
    // added it.
    env_.Set("PATH", dir_.filePath(QStringLiteral("bin")));
    // The bus address names a socket that does not exist, so nothing can reach a real session bus.
    env_.Set("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/quillon-test-bus"));
    // These names could pick a desktop environment or a browser, so they are cleared for as long
    // as the object lives.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
        env_.Unset(name);
}

void ScratchDesktop::AddDefault(const QString& id, bool terminal, const QStringList& types)
{
    // Each call appends its types to defaults_ and rewrites mimeapps.list whole, so associations
    // from earlier calls stay in force.
    WriteBytes(dir_.filePath(QStringLiteral("data/applications/") + id),
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec="
                   + dir_.filePath(QStringLiteral("bin/recorder")).toStdString() + " %u\nTerminal="
                   + (terminal ? "true" : "false") + "\n");
    for (const QString& type : types)
        defaults_ += type + QLatin1Char('=') + id + QLatin1Char('\n');
    WriteBytes(dir_.filePath(QStringLiteral("config/mimeapps.list")),
               "[Default Applications]\n" + defaults_.toStdString());
    // The program sees a changed association once its event loop has passed the change on.
    const auto isDefault = [&id](const QString& type) {
        // mid(17) drops the 17 characters of "x-scheme-handler/": "x-scheme-handler/mailto" asks
        // GIO for the handler of "mailto".
        GAppInfo* app = type.startsWith(QLatin1String("x-scheme-handler/"))
                            ? g_app_info_get_default_for_uri_scheme(type.mid(17).toUtf8().constData())
                            : g_app_info_get_default_for_type(type.toUtf8().constData(), FALSE);
        // GIO hands back a reference of the caller's own, or null, so it is released only when one
        // was given.
        const bool is = app && QString::fromUtf8(g_app_info_get_id(app)) == id;
        if (app)
            g_object_unref(app);
        return is;
    };
    // qWaitFor runs the event loop while it polls. Running out of time is only an expectation
    // failure, and the test goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::all_of(types.begin(), types.end(), isDefault); }, 5000));
}

void ScratchDesktop::AddTerminal()
{
    const QString terminal = dir_.filePath(QStringLiteral("bin/xterm"));
    // A leading "-e" is dropped and the rest is executed, so "xterm -e recorder URL" runs the
    // recorder with the URL as its first argument.
    WriteBytes(terminal, "#!/bin/sh\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n");
    QFile::setPermissions(terminal, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::string ScratchDesktop::Recorded(int waitMs)
{
    const QString record = dir_.filePath(QStringLiteral("recorded"));
    const QString done = record + QStringLiteral(".done");
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms while running the event loop, so the program under test can go on working
    // while this waits.
    while (!QFile::exists(done) && waited.elapsed() < waitMs)
        QTest::qWait(20);
    // Without the mark the answer is "(nothing)", even when a partial record exists. Both files
    // are removed afterwards, so the next call waits for a new run.
    std::string got = QFile::exists(done) ? ReadBytes(record) : std::string("(nothing)");
    QFile::remove(record);
    QFile::remove(done);
    return got;
}

bool FakeDesktop::OpenDocument(const QString& verb, const QString& path)
{
    // Every call is recorded, including those answered as failures.
    opened.push_back({verb, path});
    return openSucceeds;
}

bool FakeDesktop::StartProgram(const QString& program, const QStringList& arguments)
{
    started.push_back(QStringList{program} + arguments);
    return startSucceeds;
}

MainWindowFixture::MainWindowFixture(platform::Dialogs* dialogs)
{
    InitDataFolders(state.folders, home.path(), QStringLiteral("quillon"));
    // The window is declared after the state, the responder and the desktop, so it is destroyed
    // before the objects it was given.
    window = std::make_unique<frmMain>(state, dialogs ? *dialogs : responder, desktop);
}

FullFolder::FullFolder(int kib)
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no scratch folder");
        return;
    }
    const QByteArray path = QFile::encodeName(dir_.path());
    // On failure each step sets its own message, and errno from that step is added at the end. For
    // example: "no mount namespace of its own: Operation not permitted".
    if (unshare(CLONE_NEWNS) != 0)
        error_ = QStringLiteral("no mount namespace of its own");
    // A mount made in the thread's own namespace must not reach the one it came from.
    else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        error_ = QStringLiteral("mounts not made private");
    else if (mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                   QByteArray("size=" + QByteArray::number(kib) + "k,mode=0700").constData())
             != 0)
        error_ = QStringLiteral("no small file system");
    else {
        mounted_ = true;
        return;
    }
    error_ += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

FullFolder::~FullFolder()
{
    // A detached unmount does not wait for files that are still open on it.
    if (mounted_)
        umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

bool FullFolder::MakeReadOnly()
{
    // A remount sets the flags again, so nosuid and nodev are repeated. The result is false when
    // nothing was mounted or the remount fails.
    return mounted_
        && mount(nullptr, QFile::encodeName(dir_.path()).constData(), nullptr,
                 MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
               == 0;
}

void FullFolder::Fill(qint64 room)
{
    const QString folder = FilePath(QStringLiteral(".fill"));
    QDir().mkpath(folder);
    // Each call writes a new numbered file, so the files of earlier fills stay in place.
    const QByteArray path = QFile::encodeName(folder + "/" + QString::number(++fills_));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const std::string zeros(4096, '\0');
    // Free space is measured before each 4 KiB write. For example, with room = 8192 the loop stops
    // once 8192 bytes or fewer are left. With room = 0 it ends when no blocks are free or when the
    // write itself is refused.
    for (;;) {
        struct statvfs fs {};
        if (fstatvfs(fd, &fs) != 0
            || static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize) <= room)
            break;
        if (::write(fd, zeros.data(), zeros.size()) <= 0)
            break;
    }
    ::close(fd);
}

void ExpectSaveStaysInTheTempFolder(MainWindowFixture& f)
{
    const QString current = f.state.session.CurrentFileName;
    // Both sides are cleaned, so a trailing slash or a ".." does not make the same folder compare
    // unequal.
    EXPECT_EQ(QFileInfo(QDir::cleanPath(current)).absolutePath().toStdString(),
              QDir::cleanPath(f.state.folders.TempFolder).toStdString());
    // The empty answer cancels the next file dialog. The count shows that Save asked for exactly
    // one file, and the checks after it show that the cancel wrote nothing.
    const size_t asked = f.responder.fileDialogs().size();
    f.responder.QueueFiles({});  // Cancel
    EXPECT_TRUE(ChooseMenuItem(f.window->mnuFileSaveNow));
    EXPECT_EQ(f.responder.fileDialogs().size(), asked + 1);
    EXPECT_FALSE(QFileInfo::exists(f.state.folders.DataRoot + QStringLiteral("../escaped.dat")));
    EXPECT_FALSE(QFileInfo::exists(current));
}

QString MainWindowFixture::WriteFile(const QString& name, const std::string& bytes) const
{
    const QString path = home.filePath(name);
    WriteBytes(path, bytes);
    return path;
}

FindDialog* ShownFindDialog()
{
    // Hidden dialogs that still exist are skipped. The first visible one found is the answer.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<FindDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

std::unique_ptr<QTimer> AnswerModals(std::function<void(QWidget&)> answer)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(1);
    // The last window answered is remembered, so a window that is still closing is not answered
    // twice. The QPointer turns null once that window is deleted, so a new window at the same
    // address is still answered. Polling stops when the returned timer is destroyed.
    auto answered = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer.get(), &QTimer::timeout, [answer = std::move(answer), answered] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == *answered)
            return;
        *answered = modal;
        answer(*modal);
    });
    timer->start();
    return timer;
}

void ClickInto(QComboBox* box)
{
    box->window()->activateWindow();
    // The activation is handled before the click arrives, so the click lands in a window that has
    // the focus.
    QApplication::processEvents();
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
}

void ChooseFromList(QComboBox* box, int row)
{
    box->showPopup();
    QAbstractItemView* list = box->view();
    // modelColumn() picks the column the box shows. Return in the list chooses the line and closes
    // the list.
    list->setCurrentIndex(list->model()->index(row, box->modelColumn()));
    QTest::keyClick(list, Qt::Key_Return);
}

void DragHeaderSection(QHeaderView* header, int from, int to)
{
    QWidget* viewport = header->viewport();
    // Turns a visual place into its logical section and then into a viewport x, at half the
    // viewport's height.
    auto at = [&](int place, int x) {
        return QPoint(header->sectionViewportPosition(header->logicalIndex(place)) + x,
                      viewport->height() / 2);
    };
    const QPoint start = at(from, header->sectionSize(header->logicalIndex(from)) / 2);
    // Past the middle of the section at the target place, on the side the section comes from.
    const QPoint end = to > from ? at(to, header->sectionSize(header->logicalIndex(to)) - 2) : at(to, 2);
    auto send = [&](QEvent::Type type, const QPoint& p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, viewport->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A first move halfway there lets the header see a drag under way before the end point.
    // sendEvent delivers each event at once, in order.
    send(QEvent::MouseMove, (start + end) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
}

ReplaceDialog* ShownReplaceDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<ReplaceDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

void DriveReplaceDialog(AppState& state, std::vector<std::function<void(ReplaceDialog&)>> steps)
{
    // The timer has no parent. It deletes itself once the driver ends.
    auto* timer = new QTimer;
    auto queue = std::make_shared<std::deque<std::function<void(ReplaceDialog&)>>>(steps.begin(), steps.end());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(1);
    // The dialog of the last step; it stays null once that dialog is gone.
    auto worked = std::make_shared<QPointer<ReplaceDialog>>();
    auto stepped = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, queue, clock, worked, stepped, &state] {
        ReplaceDialog* dialog = ShownReplaceDialog();
        const bool late = clock->elapsed() > 10000;
        // Done with its own command: a dialog of a later one is not this driver's.
        if (!dialog || (queue->empty() && *stepped && dialog != *worked)) {
            if (queue->empty() || late) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // The dialog has answered, and its command has not waited again yet. The next step waits
        // for that.
        if (state.search.SearchDialogDone)
            return;
        // After the last step, or after 10 s, the queue is emptied and button 1 is clicked, the
        // cancel that ends the command.
        if (queue->empty() || late) {
            queue->clear();
            dialog->cmdCommand[1]->click();
            return;
        }
        // The step is copied before pop_front destroys the element it came from.
        const auto step = queue->front();
        queue->pop_front();
        *worked = dialog;
        *stepped = true;
        step(*dialog);
    });
    timer->start();
}

void DriveFindDialog(AppState& state, std::vector<std::function<void(FindDialog&)>> steps)
{
    auto* timer = new QTimer;
    auto queue = std::make_shared<std::deque<std::function<void(FindDialog&)>>>(steps.begin(),
                                                                                  steps.end());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(1);
    auto watching = std::make_shared<QPointer<FindDialog>>();
    QObject::connect(timer, &QTimer::timeout, [timer, queue, clock, watching, &state] {
        FindDialog* dialog = ShownFindDialog();
        const bool late = clock->elapsed() > 10000;
        if (!dialog) {
            // Before the first step the command has not shown its dialog yet; after the last
            // one the command has ended.
            if (queue->empty() || late) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // Each dialog that appears is connected once. Done stops the driver only while FindText is
        // empty. The connection belongs to the timer and goes away with it.
        if (*watching != dialog) {
            // A cancellation ends the command: this driver stops with it, so it never works a
            // dialog that a later command shows.
            *watching = dialog;
            QObject::connect(dialog, &FindDialog::Done, timer, [timer, &state] {
                if (state.search.FindText.empty()) {
                    timer->stop();
                    timer->deleteLater();
                }
            });
        }
        if (state.search.SearchDialogDone)
            return;
        if (queue->empty() || late) {
            queue->clear();
            dialog->cmdCommand[1]->click();
            return;
        }
        const auto step = queue->front();
        queue->pop_front();
        step(*dialog);
    });
    timer->start();
}

bool ChooseFieldListMenuItem(frmMain& w, int row, QAction* item)
{
    ListBox* list = w.lstFields;
    // The line is scrolled into view first, so its rectangle lies inside the viewport where the
    // click is sent.
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                      list->visualItemRect(list->item(row)).center());
    // The menu's state is read before the menu is hidden. The item runs only after the menu has
    // closed, and a disabled item is never triggered.
    const bool enabled = w.mnuFieldList->isVisible() && item->isEnabled();
    w.mnuFieldList->hide();
    if (enabled)
        item->trigger();
    return enabled;
}

}  // namespace quillon::test
