/*
 * Runs a throwaway FTP server for tests: the constructor writes an embedded Python script built on
 * pyftpdlib into a scratch folder, and Launch starts it with python3, passing the served root, a
 * port and one name:permissions:password argument per user. The flag members (mlsd, lfOnly,
 * storeLimit and the rest) become environment variables that the script reads once at startup, so
 * they take effect only if set before Start or Restart. Launch reads the bound port from the
 * script's first stdout line into port_, and Restart binds that same port again. WriteFile,
 * ReadFile, Exists and MakeDir work directly on the served root folder, so tests can prepare and
 * inspect files without going through FTP.
 */
#include "FtpTestServer.h"

#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace quillon::test {

namespace {

// Arguments: root, port (0 picks one), then name:permissions:password for each user. Prints the
// bound port on its first line.
const char kScript[] = R"PY(
import errno, logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
root, port = sys.argv[1], int(sys.argv[2])
authorizer = DummyAuthorizer()
for entry in sys.argv[3:]:
    name, perm, password = entry.split(':', 2)
    authorizer.add_user(name, password, root, perm=perm)
class Handler(FTPHandler):
    pass
Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0
if os.environ.get('FTP_NO_MLSD'):
    Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ('MLSD', 'MLST')}
if os.environ.get('FTP_SEND_LIMIT'):
    from pyftpdlib.handlers import ThrottledDTPHandler
    class Throttled(ThrottledDTPHandler):
        write_limit = int(os.environ['FTP_SEND_LIMIT'])
    Handler.dtp_handler = Throttled
from pyftpdlib.filesystems import AbstractedFS
ends = os.environ.get('FTP_LINE_ENDS', '')  # 'lf': LF alone; 'mixed': every second line so
abort_after = int(os.environ.get('FTP_LIST_ABORT', '-1'))  # listing lines sent before a 426
def ended(lines):
    for i, line in enumerate(lines):
        if i == abort_after:
            raise OSError(errno.EIO, os.strerror(errno.EIO))
        yield line[:-2] + b'\n' if ends == 'lf' or (ends == 'mixed' and i % 2) else line
class Fs(AbstractedFS):
    def format_list(self, *args, **kwargs):
        return ended(AbstractedFS.format_list(self, *args, **kwargs))
    def format_mlsx(self, *args, **kwargs):
        return ended(AbstractedFS.format_mlsx(self, *args, **kwargs))
    # A disk that fills after FTP_STORE_LIMIT bytes of a stored file, a disk that fails to
    # read after FTP_READ_LIMIT bytes of a sent one.
    def open(self, filename, mode):
        f = AbstractedFS.open(self, filename, mode)
        limit = os.environ.get('FTP_READ_LIMIT' if 'r' in mode else 'FTP_STORE_LIMIT')
        if 'r' not in mode and os.environ.get('FTP_STORE_DROP'):
            return Limited(f, int(os.environ['FTP_STORE_DROP']), True)
        return Limited(f, int(limit)) if limit else f
# A stored file that passes its limit fills the disk, or with `drop` ends the whole server there
# (every connection dropped at once).
class Limited:
    def __init__(self, f, left, drop=False):
        self.f, self.left, self.drop = f, left, drop
    def write(self, data):
        if len(data) > self.left:
            self.f.write(data[:self.left])
            if self.drop:
                self.f.flush()
                os._exit(1)
            self.left = 0
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        self.left -= len(data)
        return self.f.write(data)
    def read(self, n=-1):
        if self.left <= 0:
            raise OSError(errno.EIO, os.strerror(errno.EIO))
        data = self.f.read(self.left if n < 0 else min(n, self.left))
        self.left -= len(data)
        return data
    def __getattr__(self, name):
        return getattr(self.f, name)
Handler.abstracted_fs = Fs
if os.environ.get('FTP_READ_LIMIT'):
    Handler.use_sendfile = False  # sendfile would bypass the failing read
# FTP_REFUSE=COMMAND:reply answers that command with the reply and does nothing else;
# FTP_FINAL_REPLY replaces the reply to a whole Get or Put; FTP_SILENT_ABORT leaves out the
# reply to an aborted one.
if os.environ.get('FTP_REFUSE'):
    command, reply = os.environ['FTP_REFUSE'].split(':', 1)
    setattr(Handler, 'ftp_' + command, lambda self, *args, **kwargs: self.respond(reply))
if os.environ.get('FTP_SILENT_ABORT'):
    class Silent(Handler.dtp_handler):
        def close(self):
            if not self._closed and self._resp and self._resp[0].startswith('426'):
                self._resp = ()
            super().close()
    Handler.dtp_handler = Silent
if os.environ.get('FTP_NO_FINAL_REPLY'):
    class Unconfirmed(Handler.dtp_handler):
        def close(self):
            if not self._closed and self.cmd in ('RETR', 'STOR') and self._resp and self._resp[0].startswith('226'):
                self._resp = ()
            super().close()
    Handler.dtp_handler = Unconfirmed
if os.environ.get('FTP_FINAL_REPLY'):
    class Final(Handler.dtp_handler):
        def close(self):
            if not self._closed and self.cmd in ('RETR', 'STOR') and self._resp and self._resp[0].startswith('226'):
                self._resp = (os.environ['FTP_FINAL_REPLY'], self._resp[1])
            super().close()
    Handler.dtp_handler = Final
server = FTPServer(('127.0.0.1', port), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)PY";

}  // namespace

FtpTestServer::FtpTestServer()
{
    // The script is written once per object. If it cannot be written, python3 finds no script and
    // prints no port, so Launch fails and takes its error text from stderr.
    QFile script(scratch_.filePath(QStringLiteral("ftpserver.py")));
    if (script.open(QIODevice::WriteOnly)) script.write(kScript);
}

// Stopping here means no python process outlives the test object.
FtpTestServer::~FtpTestServer() { Stop(); }

bool FtpTestServer::Start()
{
    return Start({User{QStringLiteral("user"), QStringLiteral("secret")}});
}

bool FtpTestServer::Start(std::vector<User> users)
{
    users_ = std::move(users);
    // Port 0 lets the script bind any free port. Launch reads the chosen one back from the
    // script's output.
    return Launch(0);
}

bool FtpTestServer::Restart()
{
    Stop();
    // The port was just freed; a few tries cover a slow release.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Reusing port_ and users_ from the previous run keeps the address and accounts that
        // clients already know. Twenty tries 100 ms apart allow about two seconds for the port to
        // be released.
        if (Launch(port_)) return true;
        QThread::msleep(100);
    }
    // After all tries fail, the server stays stopped and error_ holds the reason from the last
    // Launch.
    return false;
}

bool FtpTestServer::Launch(int port)
{
    // Each launch gets a fresh QProcess. SeparateChannels keeps stderr out of stdout, so the first
    // stdout line is only the port number.
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script only checks that a variable is set and non-empty, so only flags that are switched
    // on are inserted.
    if (!mlsd) env.insert(QStringLiteral("FTP_NO_MLSD"), QStringLiteral("1"));
    if (lfOnly) env.insert(QStringLiteral("FTP_LINE_ENDS"), QStringLiteral("lf"));
    // If lfOnly and mixedEnds are both set, this insert replaces the first, so FTP_LINE_ENDS
    // becomes "mixed".
    if (mixedEnds) env.insert(QStringLiteral("FTP_LINE_ENDS"), QStringLiteral("mixed"));
    // A negative limit means off, but 0 is a real limit: "0" is a non-empty string, so the script
    // wraps the file with 0 bytes left and the first write fails with ENOSPC.
    if (storeLimit >= 0) env.insert(QStringLiteral("FTP_STORE_LIMIT"), QString::number(storeLimit));
    if (readLimit >= 0) env.insert(QStringLiteral("FTP_READ_LIMIT"), QString::number(readLimit));
    if (!refuse.isEmpty()) env.insert(QStringLiteral("FTP_REFUSE"), refuse);
    if (!finalReply.isEmpty()) env.insert(QStringLiteral("FTP_FINAL_REPLY"), finalReply);
    if (silentAbort) env.insert(QStringLiteral("FTP_SILENT_ABORT"), QStringLiteral("1"));
    if (listAbort >= 0) env.insert(QStringLiteral("FTP_LIST_ABORT"), QString::number(listAbort));
    if (noFinalReply) env.insert(QStringLiteral("FTP_NO_FINAL_REPLY"), QStringLiteral("1"));
    // For stored files the script checks FTP_STORE_DROP first, so storeDrop overrides storeLimit.
    if (storeDrop >= 0) env.insert(QStringLiteral("FTP_STORE_DROP"), QString::number(storeDrop));
    // Unlike the other limits, sendLimit is only passed when it is positive.
    if (sendLimit > 0) env.insert(QStringLiteral("FTP_SEND_LIMIT"), QString::number(sendLimit));
    process_->setProcessEnvironment(env);
    QStringList args{scratch_.filePath(QStringLiteral("ftpserver.py")), root_.path(),
                     QString::number(port)};
    for (const User& u : users_) args << u.name + QLatin1Char(':') + u.permissions + QLatin1Char(':') + u.password;
    process_->start(QStringLiteral("/usr/bin/python3"), args);
    // If the process fails to start within 5 seconds, process_ is dropped, so Running reports
    // false and Stop does nothing.
    if (!process_->waitForStarted(5000)) {
        error_ = process_->errorString();
        process_.reset();
        return false;
    }
    // The pid is kept so that Stop can signal the process directly.
    pid_ = process_->processId();
    // Waits up to 15 seconds for a complete line, polling every 200 ms. The loop ends early if the
    // script exits, for example when the port is busy.
    QDeadlineTimer deadline(15000);
    while (!process_->canReadLine() && !deadline.hasExpired() &&
           process_->state() == QProcess::Running)
        process_->waitForReadyRead(200);
    // A missing or non-numeric line converts to 0. That counts as failure, and stderr explains
    // why.
    const int bound = QString::fromLatin1(process_->readLine()).trimmed().toInt();
    if (bound <= 0) {
        error_ = QString::fromLocal8Bit(process_->readAllStandardError());
        Stop();
        return false;
    }
    port_ = bound;
    return true;
}

void FtpTestServer::Stop()
{
    if (!process_) return;
    // SIGKILL ends the process at once. The wait of up to 5 seconds lets QProcess see it finish
    // before the object is destroyed.
    if (process_->state() != QProcess::NotRunning && pid_ > 0) {
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        process_->waitForFinished(5000);
    }
    process_.reset();
    pid_ = 0;
}

// This becomes false once the script has ended itself, for example through os._exit when
// FTP_STORE_DROP is reached.
bool FtpTestServer::Running() const { return process_ && process_->state() == QProcess::Running; }

QString FtpTestServer::WriteFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = root_.filePath(relative);
    // Missing parent folders are created so nested relative paths work. A failed open is ignored,
    // and the path is returned anyway.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

QByteArray FtpTestServer::ReadFile(const QString& relative) const
{
    QFile f(root_.filePath(relative));
    // A missing or unreadable file gives an empty array, which looks the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool FtpTestServer::Exists(const QString& relative) const
{
    return QFileInfo::exists(root_.filePath(relative));
}

// mkpath creates any missing intermediate folders and also succeeds when the folder already
// exists.
void FtpTestServer::MakeDir(const QString& relative) const { QDir().mkpath(root_.filePath(relative)); }

}  // namespace quillon::test
