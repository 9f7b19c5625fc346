// Display benchmark.
// - A 64 KB record of 2,000 segments is designated (the field table of the locators, and the
//   field-list lines of the display) and shown by the main window: records per second.
// - Huge records shown by the real window (offscreen platform, window shown), each case in its
//   own process so its peak memory (VmHWM) is its own: one segment of 1, 2, 4 and 10 MB (the
//   time should grow in proportion), a 5 MB segment of a million fields, and a million segments. Each prints the time to load and show the record,
//   to show it again, and to repaint the three lists, next to its goal and to a plain read of
//   the same bytes.
// Every case checks what it shows against the record's segments and fields worked out apart in
// the same run (the field table and field lines of the 64 KB record too): a difference prints
// WRONG RESULT and the exit status is 1.
// Usage: bench_display [case [screenshot.png]]   (no case: every case, each in a child process)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "app/frmMain.h"
#include "platform/QtDialogs.h"
#include "records/FieldDesignations.h"
#include "records/FieldLines.h"

using namespace quillon;

namespace {

const char* const kHeader = "MSH|^~\\&|SEND|FAC|RECV|LAB|20261208083000||ORU^R01|MSG1|P|2.4\r";

std::string MakeRecord()
{
    std::string record = kHeader;
    for (int i = 1; record.size() < 64 * 1024 - 40; ++i)
        record += "OBX|" + std::to_string(i) + "|NM|C^T^L||" + std::to_string(i % 97) + "|U|N\r";
    return record;
}

// A base64 document in OBX-5: one segment of `megabytes` MB.
std::string MakeHugeSegment(size_t megabytes)
{
    std::string record = kHeader;
    record += "OBX|1|ED|PDF^Report||^application^pdf^Base64^";
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < megabytes * 1024 * 1024; ++i)
        record += alphabet[(i * 7 + i / 64) % 64];
    record += "||||||F\r";
    return record;
}

std::string MakeMillionFields()
{
    std::string record = kHeader;
    record += "ZZZ";
    for (int i = 0; i < 1000000; ++i)
        record += "|abcd";
    record += '\r';
    return record;
}

std::string MakeMillionSegments()
{
    std::string record = kHeader;
    for (int i = 0; i < 1000000; ++i)
        record += "NTE|1|ab\r";
    return record;
}

long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}

template <typename F>
double PerSecond(F&& work, int minimumRuns)
{
    QElapsedTimer t;
    t.start();
    int runs = 0;
    while (runs < minimumRuns || t.elapsed() < 1000) {
        work();
        ++runs;
    }
    return runs / (static_cast<double>(t.nsecsElapsed()) / 1e9);
}

template <typename F>
double Ms(F&& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void WriteFile(const QString& path, const std::string& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A field-list row as this bench works it out, apart from the program's own line builder.
struct FieldRow {
    std::string designation;  // empty: a blank row
    std::string_view value;
    bool compound = false;  // a field's whole value; its component rows follow it
};

// The field-list rows of `record`, for the records this bench makes (delimiters |^~\&, fields
// with components but no repetitions): a blank row before every segment but the header, the
// header's MSH-1 (its field separator) and MSH-2 as they are, then a row per field and, for a
// field with components, its whole value and then a row per component. The record's last CR
// leaves an empty piece after it, which gives the last blank row. The display options are
// followed: empty values left out, a field with components shown whole or as a note.
template <typename Fn>
void ForEachFieldRow(std::string_view record, const DisplayOptions& options, Fn&& take)
{
    bool any = false, lastBlank = false;
    auto row = [&](FieldRow r) {
        any = true;
        lastBlank = r.designation.empty();
        take(r);
    };
    auto value = [&](std::string designation, std::string_view v) {
        if (!v.empty() || options.DisplayEmptyFields)
            row({std::move(designation), v});
    };
    for (size_t start = 0;;) {
        const size_t end = std::min(record.find('\r', start), record.size());
        const std::string_view segment = record.substr(start, end - start);
        const std::string name(segment.substr(0, 3));
        const bool header = name == "MSH";
        if (header)
            row({"MSH-1", "|"});
        else if (any && !lastBlank)
            row({});
        int field = header ? 1 : 0;
        for (size_t at = segment.find('|'); at != std::string_view::npos;) {
            const size_t next = segment.find('|', at + 1);
            const std::string_view piece = segment.substr(at + 1, next == std::string_view::npos
                                                                      ? std::string_view::npos
                                                                      : next - at - 1);
            at = next;
            const std::string designation = name + "-" + std::to_string(++field);
            if ((header && field == 2) || piece.find('^') == std::string_view::npos) {
                value(designation, piece);
                continue;
            }
            if (options.DisplayCompoundFields)
                row({designation, piece, true});
            else if (options.DisplaySegmentDescriptions)
                row({designation, ParsedDataFollows, true});
            int component = 0;
            for (size_t from = 0;;) {
                const size_t cut = std::min(piece.find('^', from), piece.size());
                value(designation + "-" + std::to_string(++component),
                      piece.substr(from, cut - from));
                if (cut == piece.size())
                    break;
                from = cut + 1;
            }
        }
        if (end == record.size())
            return;
        start = end + 1;
    }
}

QString Latin1(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Whether a field-list row's text is `expected`: a blank row, or its designation at the head
// and its value from the value column (a line too long to show whole: its first 100 characters
// and the note that the rest is too large). The description column is not checked.
bool RowShows(const QString& text, const FieldRow& expected, bool descriptions)
{
    if (expected.designation.empty())
        return text.trimmed().isEmpty();
    if (!text.startsWith(Latin1(expected.designation) + QLatin1Char(' ')))
        return false;
    const qsizetype column = static_cast<qsizetype>(ValueColumn(descriptions) - 1);
    const std::string_view value = expected.value;
    if (static_cast<size_t>(column) + value.size() <= LongestFieldLine)
        return text.size() == column + static_cast<qsizetype>(value.size())
               && text.mid(column) == Latin1(value);
    const qsizetype head = 100 - column;
    return text.size() == 100 + static_cast<qsizetype>(FieldTooLarge.size())
           && text.mid(column, head) == Latin1(value.substr(0, static_cast<size_t>(head)))
           && text.endsWith(Latin1(FieldTooLarge));
}

// The start of a row's text, to tell what was wrong.
std::string Head(const QString& text)
{
    return text.left(70).toLatin1().toStdString() + (text.size() > 70 ? "..." : "");
}

// Whether the window shows `record` alone: one record row (the store holding just that record),
// its segments that are not blank as the segment rows, and the field rows worked out by
// ForEachFieldRow. The first difference is printed.
bool ShowsRecord(frmMain& window, const std::string& record)
{
    if (window.lstRecords->count() != 1 || window.st.records.RecordCount != 1
        || window.st.records.Record(1) != record) {
        std::printf("  record list: %d rows, %d records, the record %s\n",
                    window.lstRecords->count(), window.st.records.RecordCount,
                    window.st.records.RecordCount == 1 && window.st.records.Record(1) == record
                        ? "as written"
                        : "not as written");
        return false;
    }
    const ListModel& segments = window.lstSegments->Model();
    int row = 0;
    for (size_t start = 0; start < record.size();) {
        const size_t end = std::min(record.find('\r', start), record.size());
        const std::string_view segment = std::string_view(record).substr(start, end - start);
        start = end + 1;
        if (segment.find_first_not_of(' ') == std::string_view::npos)
            continue;  // a blank segment has no row
        if (row >= segments.Count() || segments.Text(row) != Latin1(segment)) {
            std::printf("  segment row %d: \"%s\", not \"%s\"\n", row,
                        row < segments.Count() ? Head(segments.Text(row)).c_str() : "(none)",
                        Head(Latin1(segment)).c_str());
            return false;
        }
        ++row;
    }
    if (row != segments.Count()) {
        std::printf("  %d segment rows, not %d\n", segments.Count(), row);
        return false;
    }
    const ListModel& fields = window.lstFields->Model();
    const DisplayOptions options = window.CurrentDisplayOptions();
    bool right = true;
    row = 0;
    ForEachFieldRow(record, options, [&](const FieldRow& expected) {
        if (!right)
            return;
        const QString text = row < fields.Count() ? fields.Text(row) : QString();
        if (row >= fields.Count() || !RowShows(text, expected, options.DisplayFieldDescriptions)) {
            std::printf("  field row %d: \"%s\", not %s %s\n", row,
                        row < fields.Count() ? Head(text).c_str() : "(none)",
                        expected.designation.empty() ? "blank" : expected.designation.c_str(),
                        Head(Latin1(expected.value)).c_str());
            right = false;
        }
        ++row;
    });
    if (right && row != fields.Count()) {
        std::printf("  %d field rows, not %d\n", fields.Count(), row);
        right = false;
    }
    return right;
}

void Row(const char* what, double ms, double goalMs, double referenceMs)
{
    std::printf("  %-34s %9.1f ms  (goal < %6.0f ms: %s; %7.1f x the plain read)\n", what, ms,
                goalMs, ms < goalMs ? "met" : "MISSED", referenceMs > 0 ? ms / referenceMs : 0.0);
}

int SixtyFourKb(AppState& state, QTemporaryDir& dir)
{
    const std::string record = MakeRecord();
    const size_t segments = SplitRecordSegments(record, '\r').size() - 1;
    Delimiters delimiters;
    const DescriptionDictionary& dictionary = state.dictionary;

    size_t rows = 0;
    const double table = PerSecond(
        [&] { rows = ParseRecordToFieldList(record, delimiters, '\r', true).size(); }, 5);
    size_t lineCount = 0;
    const double lines = PerSecond(
        [&] {
            FieldLineBuffer out;
            for (std::string_view segment : SplitRecordSegments(record, '\r'))
                AppendSegmentFieldLines(segment, DisplayOptions{}, dictionary, {}, delimiters, out);
            lineCount = out.size();
        },
        5);

    platform::QtDialogs dialogs;
    platform::SystemDesktop desktop;
    frmMain window(state, dialogs, desktop);
    window.show();
    const QString path = dir.filePath(QStringLiteral("one.hl7"));
    WriteFile(path, record);
    window.LoadHL7File(path);
    const double shown = PerSecond([&] { window.lstRecords_Click(); }, 3);

    std::printf("64 KB record: %zu bytes, %zu segments, %zu table rows, %zu field-list lines\n",
                record.size(), segments, rows, lineCount);
    std::printf("  %-40s %10.1f records/s\n", "field table (ParseRecordToFieldList)", table);
    std::printf("  %-40s %10.1f records/s\n", "field-list lines with descriptions", lines);
    std::printf("  %-40s %10.1f records/s\n", "main window shows the record", shown);

    // The table holds the field rows but the blank and whole-field ones; the lines are the field
    // rows with every option on.
    const FieldTable fieldTable = ParseRecordToFieldList(record, delimiters, '\r', true);
    bool right = true;
    size_t tableRow = 0, expectedLines = 0;
    ForEachFieldRow(record, DisplayOptions{}, [&](const FieldRow& expected) {
        ++expectedLines;
        if (expected.designation.empty() || expected.compound)
            return;
        if (right
            && (tableRow >= fieldTable.size()
                || fieldTable[tableRow].designation != expected.designation
                || fieldTable[tableRow].value != expected.value)) {
            std::printf("  field table row %zu: %s, not %s\n", tableRow,
                        tableRow < fieldTable.size() ? fieldTable[tableRow].designation.c_str()
                                                     : "(none)",
                        expected.designation.c_str());
            right = false;
        }
        ++tableRow;
    });
    if (right && (tableRow != fieldTable.size() || tableRow != rows)) {
        std::printf("  %zu field table rows, not %zu\n", rows, tableRow);
        right = false;
    }
    if (lineCount != expectedLines) {
        std::printf("  %zu field-list lines, not %zu\n", lineCount, expectedLines);
        right = false;
    }
    right = ShowsRecord(window, record) && right;
    std::printf("  %s\n", right ? "results checked: table, lines and the window's lists"
                                : "WRONG RESULT");
    return right ? 0 : 1;
}

int HugeCase(const QString& name, AppState& state, QTemporaryDir& dir, const QString& screenshot)
{
    // segmentNmb: one segment of N MB.
    const bool oneSegment = name.startsWith(QLatin1String("segment")) && name.endsWith("mb");
    std::string record =
        oneSegment ? MakeHugeSegment(static_cast<size_t>(name.mid(7, name.size() - 9).toInt()))
        : name == QLatin1String("fields1m") ? MakeMillionFields()
                                            : MakeMillionSegments();
    const double showGoal = oneSegment ? 1000 : 2000;
    const QString path = dir.filePath(name + QStringLiteral(".hl7"));
    WriteFile(path, record);
    const size_t bytes = record.size();
    record = std::string();

    platform::QtDialogs dialogs;
    platform::SystemDesktop desktop;
    frmMain window(state, dialogs, desktop);
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    const long baseKb = StatusKb("VmRSS:");

    double readMs = 0;
    {
        QByteArray plain;
        readMs = Ms([&] {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                plain = f.readAll();
        });
    }
    auto repaintAll = [&] {
        window.lstRecords->repaint();
        window.lstSegments->repaint();
        window.lstFields->repaint();
    };
    const double loadMs = Ms([&] {
        window.LoadHL7File(path);
        QApplication::processEvents();
        window.repaint();
    });
    const double showMs = Ms([&] {
        window.lstRecords_Click();
        QApplication::processEvents();
        repaintAll();
    });
    double repaintMs = 0;
    constexpr int repaints = 10;
    for (int i = 0; i < repaints; ++i)
        repaintMs += Ms(repaintAll) / repaints;
    // Scrolled to the far right of the widest row, the visible part is still drawn alone.
    window.lstSegments->horizontalScrollBar()->setValue(
        window.lstSegments->horizontalScrollBar()->maximum());
    const double farRightMs = Ms([&] { window.lstSegments->repaint(); });
    if (!screenshot.isEmpty())
        window.lstSegments->grab().save(QString(screenshot).replace(QLatin1String(".png"),
                                                                    QLatin1String("-right.png")));
    window.lstSegments->horizontalScrollBar()->setValue(0);
    const double grabMs = Ms([&] {
        const QPixmap shot = window.grab();
        if (!screenshot.isEmpty())
            shot.save(screenshot);
    });
    // Selecting the last segment scrolls the field list to its block.
    const double segmentClickMs = Ms([&] {
        {
            const QSignalBlocker block(window.lstSegments);
            window.lstSegments->setCurrentRow(window.lstSegments->count() - 1,
                                              QItemSelectionModel::ClearAndSelect);
        }
        window.lstSegments_Click();
    });
    const long peakKb = StatusKb("VmHWM:");

    std::printf("%s: %zu bytes; %d segment rows, %d field lines; plain read %.1f ms\n",
                name.toLatin1().constData(), bytes, window.lstSegments->count(),
                window.lstFields->count(), readMs);
    Row("load and show (LoadHL7File)", loadMs, showGoal, readMs);
    Row("show again (lstRecords_Click)", showMs, showGoal, readMs);
    Row("repaint of the three lists", repaintMs, 50, readMs);
    Row("repaint scrolled to the far right", farRightMs, 50, readMs);
    Row("grab() of the whole window", grabMs, 50, readMs);
    Row("select the last segment", segmentClickMs, showGoal, readMs);
    std::printf("  %-34s %9.1f MB  (goal < %6d MB: %s; window before load %.1f MB)\n",
                "peak memory (VmHWM)", peakKb / 1024.0, 300, peakKb < 300 * 1024 ? "met" : "MISSED",
                baseKb / 1024.0);

    // Read back once the peak is taken, so that the check's copy is not in it.
    QFile written(path);
    const std::string check =
        written.open(QIODevice::ReadOnly) ? written.readAll().toStdString() : std::string();
    const bool right = check.size() == bytes && ShowsRecord(window, check);
    std::printf("  %s\n", right ? "results checked: the window's lists show the record"
                                : "WRONG RESULT");
    return right ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    quillon::bench::Args args(argc, argv,
        "[case [screenshot.png]]\n"
        "  case  64kb, segment1mb, segment2mb, segment4mb, segment10mb, fields1m or segments1m\n"
        "        (none: every case, each in a process of its own)\n");
    const std::string which = args.Word({"64kb", "segment1mb", "segment2mb", "segment4mb",
                                         "segment10mb", "fields1m", "segments1m"});
    const std::string screenshot = which.empty() ? std::string() : args.Any();
    args.Done();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (which.empty()) {
        // Every case in its own process, so each one's peak memory is its own.
        QCoreApplication app(argc, argv);
        int status = 0;  // 1 once a case was wrong or its process did not end as it should
        for (const char* name : {"64kb", "segment1mb", "segment2mb", "segment4mb", "segment10mb",
                                 "fields1m", "segments1m"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QLatin1String(name)});
            child.waitForFinished(-1);
            const bool crashed = child.exitStatus() != QProcess::NormalExit;
            if (crashed || child.exitCode() != 0)
                status = 1;
            // A wrong case has said so itself.
            if (crashed || child.exitCode() > 1)
                std::printf("%s: its process ended with %s  WRONG RESULT\n", name,
                            crashed ? "a crash" : qPrintable(QString::number(child.exitCode())));
            std::fflush(stdout);
        }
        return status;
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppState state;
    InitDataFolders(state.folders, dir.path(), QStringLiteral("quillon"));
    InstallDefaultFsa(state.folders.DataRoot);
    state.dictionary.LoadFsa(state.folders.DataRoot + QStringLiteral("fsa.dat"));
    const QString name = QString::fromStdString(which);
    std::fflush(stdout);
    if (name == QLatin1String("64kb"))
        return SixtyFourKb(state, dir);
    return HugeCase(name, state, dir, QString::fromLocal8Bit(screenshot.c_str()));
}
