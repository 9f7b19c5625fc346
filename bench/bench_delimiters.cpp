// Changing all five delimiters of 100,000 and 1,000,000 generated records (field and component
// separators swapped), next to one memmem pass over the same bytes in the same run; then Tools >
// Change Delimiters twice in the main window over 1,000,000 records, undo on: the first writes
// every record anew while its undo point keeps the old texts, the second once the first point's
// file is written, so that the old texts go as it starts; each back in the event loop within 1.5 s
// with no gap over 200 ms between its turns.
//   bench_delimiters [window|core] (window: the main window's case only; core: all but it)
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchSupport.h"
#include "editing/ChangeDelimiters.h"

using namespace quillon;

namespace {

// Where the reference pass leaves its count, so that it is not optimised away.
volatile int32_t memmemFound = 0;

int32_t MemmemPass(const RecordStore& store)
{
    static const char needle[] = "NOT-THERE";
    int32_t found = 0;
    for (int32_t i = 1; i <= store.RecordCount; ++i) {
        const std::string_view r = store.Record(i);
        found += memmem(r.data(), r.size(), needle, sizeof needle - 1) != nullptr ? 1 : 0;
    }
    memmemFound = found;
    return found;
}

// Seconds per byte of the change.
double Measure(int count)
{
    RecordStore store;
    size_t bytes = 0;
    for (int i = 1; i <= count; ++i) {
        std::string record = bench::GeneratedRecord(i);
        bytes += record.size();
        store.Append(std::move(record));
    }
    const std::string first(store.Record(1));
    double change = 1e9, reference = 1e9;
    int64_t replaced = 0;
    // An even number of runs swaps the delimiters back each time.
    for (int run = 0; run < 4; ++run) {
        QElapsedTimer t;
        t.start();
        MemmemPass(store);
        reference = std::min(reference, bench::Seconds(t));
        const Delimiters old =
            run % 2 == 0 ? Delimiters{} : DelimitersFrom({"^", "|", "~", "\\", "&"});
        t.restart();
        replaced = ChangeDelimiters(store, old, run % 2 == 0 ? "^|~\\&" : "|^~\\&");
        change = std::min(change, bench::Seconds(t));
    }
    const bool right = store.Record(1) == first && replaced > count;
    const double ratio = change / reference;
    std::printf(
        "%8d records (%5.0f MB): change delimiters %7.1f ms, memmem pass %6.1f ms, "
        "ratio %.2f (goal 3x)%s%s\n",
        count, static_cast<double>(bytes) / 1e6, change * 1e3, reference * 1e3, ratio,
        ratio <= 3.0 ? "" : "  MISSED", bench::WrongUnless(right));
    return change / static_cast<double>(bytes);
}

// The command as a user gives it, answer typed at once: its undo point, the change, the page
// shown again and the count reported.
bool MeasureWindow(int count)
{
    bench::BenchWindow bench;
    frmMain& w = *bench.window;
    AppState& st = bench.state;
    st.undo.UndoEnabled = true;
    const size_t bytes = bench.Fill(count);
    const std::string first(st.records.Record(1));
    w.CurrentPage = 1;
    w.DisplayPage(w.CurrentPage);
    bool right = true;
    for (const char* answer : {"^|~\\&", "|^~\\&"}) {
        w.AwaitWrites();
        QElapsedTimer t;
        t.start();
        MemmemPass(st.records);
        const double reference = bench::Seconds(t);
        bench.responder.QueueInput(QString::fromLatin1(answer));
        bench::GapMeter meter;
        meter.Start();
        w.mnuToolsChangeDelimiters->trigger();
        const double command = meter.Elapsed();
        const double gap = meter.Stop();
        right = right && st.delimiters.FieldSeparator == std::string(1, answer[0])
                && !bench.responder.shown().empty()
                && bench.responder.shown().back().text.endsWith(" delimiters were replaced.");
        bench.responder.Clear();  // the boxes are known: not printed at the end
        std::printf(
            "%8d records (%5.0f MB), main window, undo on: change delimiters %7.1f ms, "
            "longest gap %5.1f ms, memmem pass %6.1f ms, ratio %.2f%s%s\n",
            count, static_cast<double>(bytes) / 1e6, command * 1e3, gap * 1e3, reference * 1e3,
            command / reference, answer[0] == '^' ? "" : " (the first point let go)",
            command <= 1.5 && gap <= 0.2 ? "" : "  MISSED (1.5 s, 200 ms)");
    }
    right = right && st.records.Record(1) == first;
    if (!right)
        std::printf("%s\n", bench::WrongUnless(right));
    return right;
}

}  // namespace

int main(int argc, char** argv)
{
    quillon::bench::Args args(argc, argv,
        "[window|core]\n"
        "  Changes all five delimiters of 100,000 and 1,000,000 generated records beside one memmem\n"
        "  pass, then Tools > Change Delimiters in the main window over 1,000,000 records, twice.\n"
        "  window  only the main window's case;  core  all but it\n");
    const std::string only = args.Word({"window", "core"});
    args.Done();
    QApplication app(argc, argv);
    if (only == "window")
        return MeasureWindow(1000000) ? quillon::bench::ExitStatus() : 1;
    const double small = Measure(100000);
    const double large = Measure(1000000);
    std::printf("time per byte at 1,000,000 records / at 100,000: %.2f (linear: about 1)\n",
                large / small);
    if (only == "core")
        return quillon::bench::ExitStatus();
    return MeasureWindow(1000000) ? quillon::bench::ExitStatus() : 1;
}
