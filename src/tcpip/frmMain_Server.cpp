// The TCP/IP server: configuration loading and the receive engine.
#include <QFileInfo>
#include <algorithm>

#include "app/TraceLog.h"
#include "app/frmMain.h"
#include "tcpip/ServerConfig.h"

namespace quillon {

namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

std::string Utf8(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A code as the trace shows it: one blank before a non-negative number.
QString WithSignPlace(int n)
{
    // For example, 11 gives " 11" and -1 gives "-1".
    return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n);
}

// The shared lead-in of both default-log messages; each caller appends its own instructions.
QString DefaultLogFileText(const QString& file)
{
    return QStringLiteral("You have not selected a file into which to save the incoming "
                          "records.  By default, the following file will be used:\r\n\r\n     ")
           + file + QStringLiteral("\r\n\r\n");
}

}  // namespace

void frmMain::LoadServerConfiguration(QString& path)
{
    auto fail = [&](int number, const QString& description, const QString& reason = {}) {
        dlg.MsgBox(QStringLiteral("Error ") + QString::number(number) + QStringLiteral(" - ")
                       + description + QStringLiteral(" in LoadServerConfiguration(") + path
                       + QStringLiteral(").Please contact Tech Support")
                       + (reason.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + reason),
                   MsgButtons::OKOnly, MsgIcon::Exclamation, QStringLiteral("Error"));
    };

    QString name = IsOlderWindows() ? GetShortPath(path) : path;
    if (name.isEmpty() || !QFileInfo(name).isFile()) {
        // A missing configuration falls back on default.server, which is written only when it
        // is missing itself: defaults the user edited survive a stale configuration name.
        const QString defaultFile = st.folders.ServersFolder + QStringLiteral("default.server");
        QString reason;
        if (!QFileInfo(defaultFile).isFile()
            && !WriteServerConfigFile(defaultFile,
                                      DefaultServerConfigLine(st.folders.DataFolder, st.folders.DataRoot),
                                      &reason)) {
            // A folder that could not be created has been told of at start-up.
            if (!st.folders.Unusable.contains(st.folders.ServersFolder))
                fail(75, QStringLiteral("Path/File access error"), reason);
            return;
        }
        // Unlike path, the default file name is used as built, without GetShortPath.
        name = defaultFile;
    }

    const ServerConfigParse parsed = ReadServerConfigFile(name);
    // What was read before an error is in force; the port only once the whole line was read.
    const ServerConfig& c = parsed.config;
    const int read = parsed.itemsRead;
    // Each setting is applied only when its item was accepted. If SendAck is not a number,
    // itemsRead is 5: the three codes are applied and the rest keep their former values. The port
    // and display base are not taken here.
    if (read >= ItemStartOfBlock)
        st.server.ServerStartOfBlockCode = c.StartOfBlockCode;
    if (read >= ItemEndOfBlock)
        st.server.ServerEndOfBlockCode = c.EndOfBlockCode;
    if (read >= ItemEndOfData)
        st.server.ServerEndOfDataCode = c.EndOfDataCode;
    if (read >= ItemSendAck)
        st.server.SendAck = c.SendAck;
    if (read >= ItemAckText)
        st.ack.AckText = c.AckText;
    if (read >= ItemAckBytes)
        st.ack.AckBytes = c.AckBytes;
    if (read >= ItemUseAckBytes)
        st.ack.UseAckBytes = c.UseAckBytes;
    if (read >= ItemLogFile)
        st.server.ServerLogFile = c.LogFile;
    if (read >= ItemUserAckFile)
        st.ack.UserAckFile = c.UserAckFile;
    // After an error the port, menu and panels are left as they were.
    if (!parsed.ok()) {
        fail(parsed.errorNumber, parsed.errorDescription);
        return;
    }

    // With a log file set, the panel shows it only while logging is ticked. With none and logging
    // unticked, the panel is cleared. With none and logging ticked, the data folder's
    // LoggedMessages.dat is chosen and the user is told.
    if (!st.server.ServerLogFile.isEmpty()) {
        if (chkLogToDisk->isChecked())
            stsPanels[4]->setText(QStringLiteral("Logging to: ") + st.server.ServerLogFile);
    } else if (!chkLogToDisk->isChecked()) {
        stsPanels[4]->clear();
    } else {
        st.server.ServerLogFile = st.folders.DataFolder + QStringLiteral("LoggedMessages.dat");
        dlg.MsgBox(DefaultLogFileText(st.server.ServerLogFile)
                       + QStringLiteral("If you wish to use a different file, then edit the "
                                        "Server configuration."),
                   MsgButtons::OKOnly, MsgIcon::None, QStringLiteral("Using Default Filename"));
        stsPanels[4]->setText(QStringLiteral("Logging to: ") + st.server.ServerLogFile);
    }

    if (st.trace.LogTCPIP)
        WriteLog(st, "TCPIP", "Selected Server Configuration " + Utf8(name));

    // The item was read as 32-bit, so the TCP port range is checked only here. The log file and
    // ACK settings are already in force when this fails.
    if (c.LocalPort < 0 || c.LocalPort > 65535) {
        fail(380, QStringLiteral("Invalid property value"));
        return;
    }
    st.server.LocalPort = c.LocalPort;
    const QString port = QString::number(st.server.LocalPort);

    if (st.trace.LogTCPIP)
        WriteLog(st, "TCPIP",
                 Utf8(QStringLiteral("Set local port = ") + port
                      + QStringLiteral(", StartOfBlockChar=")
                      + WithSignPlace(st.server.ServerStartOfBlockCode)
                      + QStringLiteral(", EndOfBlockChar=")
                      + WithSignPlace(st.server.ServerEndOfBlockCode)
                      + QStringLiteral(", EndOfDataChar=")
                      + WithSignPlace(st.server.ServerEndOfDataCode)));

    mnuServerStartListeningForRecords->setEnabled(true);
    mnuServerStartListeningForRecords->setText(
        QStringLiteral("Start Listening for Records on Port ") + port);

    // As in the client, the panel shows the file name from path.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')),
                                     path.lastIndexOf(QLatin1Char('\\')));
    stsPanels[2]->setText(QStringLiteral("TCP/IP Server: ") + path.mid(slash + 1));
    stsPanels[3]->setText(QStringLiteral("Not Listening"));
}

void frmMain::chkLogToDisk_Click()
{
    // Unticking clears the panel, closes the log and resets serverLogFailed_ before returning.
    if (!chkLogToDisk->isChecked()) {
        stsPanels[4]->clear();
        CloseServerLog();
        serverLogFailed_ = false;
        return;
    }
    QString& logFile = st.server.ServerLogFile;
    // A bare file name with no separator of either kind is placed in the data folder. For example,
    // "log.dat" becomes DataFolder + "log.dat".
    if (!logFile.isEmpty() && !logFile.contains(QLatin1Char('/'))
        && !logFile.contains(QLatin1Char('\\')))
        logFile = st.folders.DataFolder + logFile;
    // The box stays unticked while the user is asked. The proposed file is the data folder plus
    // the configuration name.
    if (logFile.isEmpty()) {
        chkLogToDisk->setChecked(false);
        stsPanels[4]->clear();
        logFile = st.folders.DataFolder + st.server.ServerConfigName;
        const MsgAnswer answer = dlg.MsgBox(
            DefaultLogFileText(logFile)
                + QStringLiteral("If this is OK, click <YES>.  If you wish to use a different "
                                 "file, click <NO>.  If you want to cancel logging, click "
                                 "<CANCEL>."),
            MsgButtons::YesNoCancel, MsgIcon::Question, QStringLiteral("Specify Logging File"));
        // Cancel leaves logging unticked with no file name.
        if (answer == MsgAnswer::Cancel) {
            logFile.clear();
            return;
        }
        if (answer == MsgAnswer::No) {
            st.server.SelectLogFileRequest = true;
            // The editor opens with SelectLogFileRequest set. The recursive call then rechecks its
            // result, so if the editor left no file the user is asked again.
            cmdEditConfig_Click();
            // Whatever the editor left goes through the same rules, as a new tick would.
            chkLogToDisk->setChecked(true);
            chkLogToDisk_Click();
            return;
        }
        // Yes keeps the proposed name and ticks the box again.
        chkLogToDisk->setChecked(true);
    }
    stsPanels[4]->setText(QStringLiteral("Logging to: ") + logFile);
}



}  // namespace quillon
