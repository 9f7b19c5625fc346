// One header-click sort of a 100,000-row list (text, number and date columns), next to filling
// the same list with its 100,000 rows in one go, in the same run.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <random>

#include "BenchSupport.h"
#include "reports/SortKeys.h"
#include "reports/TreeSort.h"

using namespace quillon;

namespace {

constexpr int kRows = 100000;

// The fixed seed 7 makes every run build the same rows, each cell derived from one random r; for r
// = 1234567 the ID is MSG00234567 and the date 8/20/2007 7:07:07. The items are allocated here and
// handed to the list at the fill.
QList<QTreeWidgetItem*> Rows()
{
    std::mt19937 random(7);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const unsigned r = random();
        rows.append(new QTreeWidgetItem(QStringList{
            QStringLiteral("MSG%1").arg(r % 1000000, 8, 10, QLatin1Char('0')),
            QStringLiteral("PATIENT^NUMBER^%1").arg(r % 99991),
            QLocale::c().toString(static_cast<qlonglong>(r % 10000000)),
            QStringLiteral("%1/%2/20%3 %4:%5:07")
                .arg(r % 12 + 1).arg(r % 28 + 1).arg(r % 30, 2, 10, QLatin1Char('0'))
                .arg(r % 24).arg(r % 60, 2, 10, QLatin1Char('0')),
            QStringLiteral("ORU^R01"), QStringLiteral("F")}));
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    quillon::bench::Args(argc, argv,
        "\n"
        "  The report window filled with 100,000 rows, and one header click on each kind of column.\n")
        .Done();
    QApplication app(argc, argv);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTreeWidget list;
    list.setHeaderLabels({"MSH-10", "PID-5", "Size", "Modified", "MSH-9", "OBX-11"});
    // Column 2 is tagged NUMBER and column 3 DATE; column 1 carries no tag.
    SetColumnTag(&list, 2, QStringLiteral("NUMBER"));
    SetColumnTag(&list, 3, QStringLiteral("DATE"));
    list.resize(800, 600);
    list.show();
    QList<QTreeWidgetItem*> rows = Rows();

    QElapsedTimer t;
    t.start();
    // Filling all rows in one call is the reference time that each sort is divided by.
    list.addTopLevelItems(rows);
    const double fill = bench::Seconds(t);
    // One row is selected before sorting, so each check can confirm the selection still holds
    // exactly one item.
    list.topLevelItem(5)->setSelected(true);

    const struct {
        int column;
        ColumnKind kind;
        const char* name;
    } columns[] = {{1, ColumnKind::Text, "text"}, {2, ColumnKind::Number, "number"},
                   {3, ColumnKind::Date, "date"}};
    std::printf("%d rows: filling the list %.1f ms (reference)\n", kRows, fill * 1e3);
    for (const auto& c : columns) {
        t.restart();
        // Only the sort itself is timed; pending events are processed after the clock is read.
        ColumnClickSort(&list, c.column, us);
        const double sort = bench::Seconds(t);
        app.processEvents();
        // The keys are rebuilt from the column's texts after the sort, and reading them in reverse
        // order checks that they run in descending order.
        const std::vector<QString> keys = ColumnSortKeys(c.kind, ColumnTexts(&list, c.column), us);
        const bool right = std::is_sorted(keys.rbegin(), keys.rend())  // descending after an odd click
                           && list.topLevelItemCount() == kRows && list.selectedItems().size() == 1;
        std::printf("header-click sort of a %s column: %.1f ms, ratio to filling %.2f (goal under "
                    "1 s)%s%s\n",
                    c.name, sort * 1e3, sort / fill, sort < 1.0 ? "" : "  MISSED",
                    bench::WrongUnless(right));
        // Clicking column 0 between runs is neither timed nor checked.
        ColumnClickSort(&list, 0, us);  // the next click on a new column is descending again
    }
    return bench::ExitStatus();
}
