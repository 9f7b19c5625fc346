// The TCP/IP client: configuration loading.
#include <QFileInfo>
#include <algorithm>

#include "app/TraceLog.h"
#include "app/frmMain.h"
#include "platform/WinsockControl.h"
#include "tcpip/ClientConfig.h"

namespace quillon {

namespace {

// A UTF-8 copy of a QString for the trace log.
std::string Utf8(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

void frmMain::LoadClientConfiguration(QString& path)
{
    // The system's reason is appended after a blank line only when one is given.
    auto fail = [&](int number, const QString& description, const QString& reason = {}) {
        dlg.MsgBox(QStringLiteral("Unanticipated error in LoadClientConfiguration(") + path
                       + QStringLiteral(") ") + QString::number(number) + QLatin1Char(' ')
                       + description + QStringLiteral("Please contact Tech Support")
                       + (reason.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + reason),
                   platform::MsgButtons::OKOnly, platform::MsgIcon::Critical,
                   QStringLiteral("Error"));
    };

    // On older Windows, the name returned by GetShortPath is the one checked and read instead of
    // path.
    QString name = IsOlderWindows() ? GetShortPath(path) : path;
    if (name.isEmpty() || !QFileInfo(name).isFile()) {
        // A missing configuration falls back on default.client, which is written only when it
        // is missing itself: defaults the user edited survive a stale configuration name.
        const QString folder = IsOlderWindows() ? GetShortPath(st.folders.ClientsFolder)
                                                : st.folders.ClientsFolder;
        const QString defaultFile = folder + QStringLiteral("default.client");
        QString reason;
        // When default.client is missing and cannot be written, the function returns without
        // changing any setting.
        if (!QFileInfo(defaultFile).isFile()
            && !WriteClientConfigFile(defaultFile, kDefaultClientConfigLine, &reason)) {
            // A folder that could not be created has been told of at start-up.
            if (!st.folders.Unusable.contains(st.folders.ClientsFolder))
                fail(75, QStringLiteral("Path/File access error"), reason);
            return;
        }
        name = IsOlderWindows() ? GetShortPath(defaultFile) : defaultFile;
    }

    const ClientConfigParse parsed = ReadClientConfigFile(name);
    // What was read before an error stays in force.
    ApplyClientConfig(parsed.config, parsed.itemsRead, st.client, st.ack);
    if (!parsed.ok()) {
        fail(parsed.errorNumber, parsed.errorDescription);
        return;
    }

    const ClientState& c = st.client;
    // The socket takes host and port from the state after ApplyClientConfig has run.
    sock->setRemoteHost(c.ClientServerHost);
    sock->setRemotePort(c.ClientServerPort);

    // When no host name is set, the menu names the server by its address.
    const QString server = c.ClientServerHost.isEmpty() ? c.ClientServerAddress
                                                        : c.ClientServerHost;
    mnuClientStartSendingRecords->setEnabled(true);
    mnuClientStartSendingRecords->setText(QStringLiteral("Start Sending Records to ") + server
                                          + QStringLiteral(", port ")
                                          + QString::number(c.ClientServerPort));

    // The text after the last separator of either kind is shown; with none, lastIndexOf gives -1
    // and the whole path is shown. The name comes from path, the one asked for, even when
    // default.client was read instead.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')),
                                     path.lastIndexOf(QLatin1Char('\\')));
    stsPanels[2]->setText(QStringLiteral("TCP/IP Client: ") + path.mid(slash + 1));
    stsPanels[3]->setText(QStringLiteral("Not Sending"));

    // The log records name, the file actually read.
    if (st.trace.LogTCPIP)
        WriteLog(st, "TCPIP", "CLIENT: Selected Client Configuration " + Utf8(name));
}

}  // namespace quillon
