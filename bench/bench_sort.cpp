// Sorting 100,000 and 1,000,000 generated records on MSH-7 (keys read, order found, records
// moved in place), next to one memmem pass over the same bytes in the same run; and the whole
// Tools > Sort on MSH-7 command over 100,000 records, SortedFile.dat and undo point included.
// The time stamps are 14 characters long (YYYYMMDDHHMMSS) or longer, with fractions and a zone;
// the order alone (keys read and ordered, no record moved) is also timed beside the same times as
// 14-character stamps, so that what the longer keys cost shows apart from the moves.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "editing/SortRecords.h"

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

// The MSH-7 values: `length` characters of YYYYMMDDHHMMSS.ffff+0100 over one day; `crowded`,
// on only 1,000 values of their first 16 characters (bytes past the stamp's end count as 0).
struct Stamps {
    int length = 14;
    bool crowded = false;
};

// Generated records whose MSH-7 values come in shuffled order, some repeated.
RecordStore Store(int count, size_t& bytes, Stamps stamps)
{
    std::mt19937 random(7);
    std::mt19937 fractions(11);
    RecordStore store;
    bytes = 0;
    for (int i = 1; i <= count; ++i) {
        std::string record = bench::GeneratedRecord(i);
        char stamp[32];
        // Over one day, a second holds about a dozen records: many share their first 16
        // characters (to the tenth of a second), and the order reads on past them.
        const unsigned second = static_cast<unsigned>(random() % 86400);
        const unsigned hhmmss = second / 3600 * 10000 + second / 60 % 60 * 100 + second % 60;
        const unsigned time = stamps.crowded ? second % 1000 : hhmmss;
        const unsigned fraction =
            static_cast<unsigned>(fractions() % (stamps.crowded ? 1000 : 10000));
        std::snprintf(stamp, sizeof stamp, "%06u.%04u+0100", time, fraction);
        const size_t at = record.find("|20261208") + 9;
        record.replace(at, 6, stamp, static_cast<size_t>(stamps.length - 8));
        bytes += record.size();
        store.Append(std::move(record));
    }
    return store;
}

// In ascending order of MSH-7, records with equal values in the order they were made (their
// message numbers), each record once.
bool Sorted(const RecordStore& store)
{
    std::string previous;
    int32_t previousNumber = 0;
    std::vector<bool> seen(static_cast<size_t>(store.RecordCount) + 1);
    for (int32_t i = 1; i <= store.RecordCount; ++i) {
        const std::string_view r = store.Record(i);
        const size_t at = r.find("|2026") + 1;
        const std::string key(r.substr(at, r.find('|', at) - at));
        const size_t m = r.find("|MSG") + 4;
        const int32_t number = std::atoi(std::string(r.substr(m, 8)).c_str());
        if (key < previous || (key == previous && number < previousNumber) || number < 1
            || number > store.RecordCount || seen[static_cast<size_t>(number)])
            return false;
        seen[static_cast<size_t>(number)] = true;
        previous = key;
        previousNumber = number;
    }
    return true;
}

// `order` holds every record number of `store` once, in ascending order of MSH-7, records with
// equal values in record order.
bool SortedOrder(const RecordStore& store, const std::vector<int32_t>& order)
{
    if (order.size() != static_cast<size_t>(store.RecordCount))
        return false;
    const auto keyOf = [&](int32_t i) {
        const std::string_view r = store.Record(i);
        const size_t at = r.find("|2026") + 1;
        return r.substr(at, r.find('|', at) - at);
    };
    std::vector<bool> seen(order.size() + 1);
    for (size_t k = 0; k < order.size(); ++k) {
        const int32_t i = order[k];
        if (i < 1 || i > store.RecordCount || seen[static_cast<size_t>(i)])
            return false;
        seen[static_cast<size_t>(i)] = true;
        if (k > 0) {
            const std::string_view previous = keyOf(order[k - 1]), key = keyOf(i);
            if (key < previous || (key == previous && i < order[k - 1]))
                return false;
        }
    }
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The order alone over `count` records beside that of the same times (crowded or not) as
// 14-character stamps, `runs` times each in turn, in two rounds: in each round the two stores are
// made anew, the other one first. Here a store made first, in memory the process takes anew or
// had freed, is read up to a sixth slower than one made after it, whatever its stamps.
void MeasureOrder(int count, Stamps stamps, int runs)
{
    std::vector<double> times, references;
    bool right = true;
    for (int round = 0; round < 2; ++round) {
        size_t bytes = 0;
        std::optional<RecordStore> store, fourteen;
        if (round == 0)
            store.emplace(Store(count, bytes, stamps));
        fourteen.emplace(Store(count, bytes, Stamps{14, stamps.crowded}));
        if (round == 1)
            store.emplace(Store(count, bytes, stamps));
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            t.start();
            std::vector<int32_t> order = SortedOrderOnMSH7(*store, Delimiters{}, '\r');
            times.push_back(bench::Seconds(t));
            right = right && SortedOrder(*store, order);
            order = {};
            t.restart();
            order = SortedOrderOnMSH7(*fourteen, Delimiters{}, '\r');
            references.push_back(bench::Seconds(t));
            right = right && SortedOrder(*fourteen, order);
        }
    }
    const double best = *std::min_element(times.begin(), times.end());
    const double bestReference = *std::min_element(references.begin(), references.end());
    const double ratio = best / bestReference;
    std::printf(
        "%8d records, the order alone (keys read and ordered), best of %zu: %7.1f ms (median "
        "%.1f), 14 characters %7.1f ms (median %.1f), ratio %.2f (goal 1.5x)%s%s\n",
        count, times.size(), best * 1e3, Median(times) * 1e3, bestReference * 1e3,
        Median(references) * 1e3, ratio, ratio <= 1.5 ? "" : "  MISSED",
        bench::WrongUnless(right));
}

// Seconds per record.
double Measure(int count, Stamps stamps)
{
    size_t bytes = 0;
    const RecordStore original = Store(count, bytes, stamps);
    double sort = 1e9, reference = 1e9;
    bool right = true;
    for (int run = 0; run < 3; ++run) {
        RecordStore store = original;
        QElapsedTimer t;
        t.start();
        MemmemPass(store);
        reference = std::min(reference, bench::Seconds(t));
        t.restart();
        PermuteRecords(store, SortedOrderOnMSH7(store, Delimiters{}, '\r'));
        sort = std::min(sort, bench::Seconds(t));
        right = right && Sorted(store) && store.RecordCount == count;
    }
    const double ratio = sort / reference;
    std::printf(
        "%8d records (%5.0f MB): sort on MSH-7 %7.1f ms, memmem pass %6.1f ms, "
        "ratio %.2f (goal 5x)%s%s\n",
        count, static_cast<double>(bytes) / 1e6, sort * 1e3, reference * 1e3, ratio,
        ratio <= 5.0 ? "" : "  MISSED", bench::WrongUnless(right));
    // The same records sorted by sort(1) on their seventh |-field, MSH-7, each one line.
    const bench::CommandReference file(original);
    file.Print("LC_ALL=C sort -t'|' -k7,7 > /dev/null",
               "LC_ALL=C sort -t'|' -k7,7 FILE > /dev/null", count > 100000 ? 1 : 3);
    return sort / count;
}

void MeasureCommand(int count, Stamps stamps)
{
    bench::BenchWindow bench;
    frmMain& w = *bench.window;
    AppState& st = bench.state;
    st.undo.UndoEnabled = true;
    size_t bytes = 0;
    st.records = Store(count, bytes, stamps);
    w.CurrentPage = 1;
    w.DisplayPage(w.CurrentPage);
    QElapsedTimer t;
    t.start();
    MemmemPass(st.records);
    const double reference = bench::Seconds(t);
    t.restart();
    w.mnuToolsSortMSH7_Click();
    const double command = bench::Seconds(t);
    w.AwaitWrites();  // SortedFile.dat and the undo point are written beside the window
    const double written = bench::Seconds(t);
    std::printf(
        "%8d records: whole command %7.1f ms back to the window, %7.1f ms until SortedFile.dat "
        "and the undo point are written; memmem pass %6.1f ms, ratios %.2f and %.2f%s\n",
        count, command * 1e3, written * 1e3, reference * 1e3, command / reference,
        written / reference, bench::WrongUnless(Sorted(st.records)));
}

}  // namespace

int main(int argc, char** argv)
{
    quillon::bench::Args args(argc, argv,
        "[stamp-length [crowded]]\n"
        "  Sorts 100,000 and 1,000,000 generated records on MSH-7 and runs Tools > Sort on MSH-7 over\n"
        "  100,000, beside one memmem pass and `sort` over the same records; finds the order alone\n"
        "  of 1,000,000 beside that of the same times as 14-character stamps.\n"
        "  stamp-length  14 to 24 (default 14): MSH-7 is that much of YYYYMMDDHHMMSS.ffff+0100,\n"
        "                over one day, the same times at every length\n"
        "  crowded       the values share their first 16 characters, 1,000 records each at\n"
        "                1,000,000\n");
    Stamps stamps;
    stamps.length = args.Number(14, 14, 24);
    stamps.crowded = !args.Word({"crowded"}).empty();
    args.Done();
    QApplication app(argc, argv);
    std::printf("MSH-7 of %d characters%s\n", stamps.length,
                stamps.crowded ? ", 1,000 values of the first 16" : "");
    const double small = Measure(100000, stamps);
    const double large = Measure(1000000, stamps);
    std::printf("time per record at 1,000,000 / at 100,000: %.2f (linear: about 1)\n",
                large / small);
    MeasureOrder(1000000, stamps, 3);
    MeasureCommand(100000, stamps);
    return quillon::bench::ExitStatus();
}
