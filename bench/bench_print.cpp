// Laying out every record of the store as printed pages (the record list printed with All) for
// 100,000 and 200,000 generated records, each next to one memcpy + memchr pass over the same
// bytes in the same run, and how the time grows from the one to the other.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "reports/ListPrint.h"

using namespace quillon;

namespace {

struct Figure {
    double seconds = 1e9;
    double reference = 1e9;
};

// The plain pass: every record copied and searched for its segment ends.
size_t CopyAndScan(const RecordStore& store, std::vector<char>& buffer)
{
    size_t ends = 0;
    for (int32_t k = 1; k <= store.RecordCount; ++k) {
        const std::string_view r = store.Record(k);
        // The buffer only grows, to the longest record seen so far, so each later copy reuses it
        // and never reallocates for a shorter record.
        buffer.resize(std::max(buffer.size(), r.size()));
        std::memcpy(buffer.data(), r.data(), r.size());
        const char* p = buffer.data();
        const char* end = p + r.size();
        // Each search starts one byte past the last carriage return found and stops when memchr
        // finds none before the record's end, so every '\r' is counted once.
        while ((p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p))))) {
            ++ends;
            ++p;
        }
    }
    return ends;
}

Figure Measure(const RecordStore& store, size_t bytes)
{
    const MainListLayout layout = MainListPageLayout(MainList::Records, PortraitOrientation).value();
    Figure f;
    size_t pages = 0;
    bool right = true;
    std::vector<char> buffer;
    // Three runs; the figures keep each run's fastest time, while pages and right keep only the
    // last run's values.
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        const size_t ends = CopyAndScan(store, buffer);
        // If no segment end was found, 1e9 is added, so the reference stays huge and the printed
        // ratio falls near zero instead of looking plausible.
        f.reference = std::min(f.reference, bench::Seconds(t) + (ends == 0 ? 1e9 : 0));
        t.restart();
        PrintedPages printed;
        {
            MainListPrinter printer(MainList::Records, layout, "Quillon - bench.hl7", "12/8/26",
                                    "9:05 AM");
            for (int32_t k = 1; k <= store.RecordCount; ++k)
                printer.AddRecord(k, store.Record(k), '\r', '\x1c');
            printed = printer.Finish();
        }
        f.seconds = std::min(f.seconds, bench::Seconds(t));
        pages = printed.pages.size();
        // Passes when the first page has 63 lines, its fourth line starts with the first record's
        // MSH, and the last page's last line names the page count, e.g. "Page 412" for 412 pages.
        right = pages > 0 && printed.pages[0].lines.size() == 63 &&
                printed.pages[0].Text(printed.pages[0].lines[3]).starts_with("# 1      MSH") &&
                printed.pages.back()
                        .Text(printed.pages.back().lines.back())
                        .find("Page " + std::to_string(pages)) != std::string::npos;
    }
    const double ratio = f.seconds / f.reference;
    std::printf("%8d records (%5.0f MB): %7zu pages in %8.1f ms (goal < 2000 ms), "
                "memcpy+memchr pass %7.1f ms, ratio %6.1f%s%s\n",
                store.RecordCount, static_cast<double>(bytes) / 1e6, pages, f.seconds * 1e3,
                f.reference * 1e3, ratio, store.RecordCount > 100000 || f.seconds < 2 ? "" : "  MISSED",
                bench::WrongUnless(right));
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    quillon::bench::Args(argc, argv,
        "\n"
        "  Pages every record for printing, 100,000 and 200,000 records, beside a memcpy+memchr pass.\n")
        .Done();
    QCoreApplication app(argc, argv);
    Figure small, large;
    {
        size_t bytes = 0;
        const RecordStore store = bench::GeneratedStore(100000, bytes);
        small = Measure(store, bytes);
    }
    {
        size_t bytes = 0;
        const RecordStore store = bench::GeneratedStore(200000, bytes);
        large = Measure(store, bytes);
    }
    // Time per record ratio is the growth divided by two: a 2.2x growth prints 1.10, and 1.00
    // means linear.
    std::printf("growth 100,000 -> 200,000 records: %.2fx time (reference pass %.2fx; linear is "
                "2x), time per record ratio %.2f\n",
                large.seconds / small.seconds, large.reference / small.reference,
                (large.seconds / 200000) / (small.seconds / 100000));
    return quillon::bench::ExitStatus();
}
