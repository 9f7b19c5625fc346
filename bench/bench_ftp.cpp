// The FTP control against the curl program, both talking to the same local pyftpdlib server in
// the same run: listing a folder of 10,000 files (login included on both sides) and downloading
// a 100 MB file. Best of three runs each.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "FtpTestServer.h"
#include "platform/FtpControl.h"

using namespace quillon;
using namespace quillon::platform;

namespace {

constexpr int kFiles = 10000;
constexpr qint64 kBigBytes = 100LL * 1024 * 1024;

double Seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

// Runs curl with these arguments; the seconds it took, or a huge figure when it failed.
double RunCurl(const QStringList& args)
{
    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0) return 1e9;
    return Seconds(t);
}

void Print(const char* what, double ours, double reference)
{
    std::printf("%-34s FtpControl %8.3f s   curl %8.3f s   ratio %.2f\n", what, ours, reference,
                ours / reference);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::FtpTestServer server;
    if (!server.Start()) {
        std::printf("the pyftpdlib server did not start: %s\n", qPrintable(server.Error()));
        return 1;
    }
    server.MakeDir(QStringLiteral("many"));
    for (int i = 0; i < kFiles; ++i)
        server.WriteFile(QStringLiteral("many/ADT_%1.hl7").arg(i, 5, 10, QLatin1Char('0')), QByteArray(i % 900 + 1, 'x'));
    {
        QFile big(server.Root() + QStringLiteral("/big.bin"));
        if (!big.open(QIODevice::WriteOnly)) return 1;
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 % 251);
        for (qint64 done = 0; done < kBigBytes; done += block.size()) big.write(block);
    }
    const QString base = QStringLiteral("ftp://user:secret@127.0.0.1:%1").arg(server.Port());
    QTemporaryDir local;
    const QString ourFile = local.filePath(QStringLiteral("ours.bin"));
    const QString curlFile = local.filePath(QStringLiteral("curl.bin"));

    double listOurs = 1e9, listCurl = 1e9, getOurs = 1e9, getCurl = 1e9;
    int entries = 0;
    bool right = true;
    for (int run = 0; run < 3; ++run) {
        {
            QElapsedTimer t;
            t.start();
            FtpControl ftp;
            ftp.setHost(QStringLiteral("127.0.0.1"));
            ftp.setPort(server.Port());
            ftp.setUserName(QStringLiteral("user"));
            ftp.setPassword(QStringLiteral("secret"));
            right = right && ftp.Connect() == ftp_result::Ok && ftp.OpenListing(QStringLiteral("/many")) == ftp_result::Ok;
            FtpEntry e;
            entries = 0;
            while (ftp.ReadNextEntry(e) == ftp_result::Ok) ++entries;
            listOurs = std::min(listOurs, Seconds(t));
            ftp.CloseListing();

            t.restart();
            ftp.setTransferType(ftp_type::Binary);
            right = right && ftp.Get(ourFile, QStringLiteral("/big.bin")) == ftp_result::Ok;
            getOurs = std::min(getOurs, Seconds(t));
            ftp.Disconnect();
        }
        listCurl = std::min(listCurl, RunCurl({QStringLiteral("-s"), base + QStringLiteral("/many/")}));
        getCurl = std::min(getCurl, RunCurl({QStringLiteral("-s"), QStringLiteral("-o"), curlFile,
                                              base + QStringLiteral("/big.bin")}));
    }
    right = right && entries == kFiles && QFile(ourFile).size() == kBigBytes &&
            QFile(curlFile).size() == kBigBytes;
    std::printf("FTP against a local pyftpdlib server (best of 3; curl lists with LIST)\n");
    Print("list 10,000 files (with login)", listOurs, listCurl);
    Print("get 100 MB (binary)", getOurs, getCurl);
    std::printf("%s\n", right ? "results checked: 10,000 entries, both files 100 MB" : "WRONG RESULT");
    server.Stop();
    return right ? 0 : 1;
}
