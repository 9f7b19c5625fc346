// Sorting on MSH-7: the order and the in-place permutation, and Tools > Sort on MSH-7 with its
// file, caption, current file and undo.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <QDir>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "BackgroundSupport.h"
#include "TestSupport.h"
#include "app/frmProgressIndicator.h"
#include "editing/SortRecords.h"

namespace quillon::test {
namespace {

using Records = std::vector<std::string>;

RecordStore StoreOf(const Records& records)
{
    RecordStore store;
    for (const std::string& r : records)
        store.Append(r);
    return store;
}

std::string Msg(const std::string& msh7, const std::string& id)
{
    return "MSH|^~\\&|A|B|C|D|" + msh7 + "||ADT|" + id + "\rPID|1\r";
}

// `count` records whose keys alternate between two that differ in their one byte, above 127 in
// the later one (record 1 has the earlier key); in order, the odd records come before the even.
std::pair<Records, std::vector<int32_t>> TwoKeys(int count)
{
    std::pair<Records, std::vector<int32_t>> made;
    for (int k = 1; k <= count; ++k)
        made.first.push_back(Msg(k % 2 == 1 ? "A" : "\xE9", std::to_string(k)));
    for (int k = 1; k <= count; k += 2)
        made.second.push_back(k);
    for (int k = 2; k <= count; k += 2)
        made.second.push_back(k);
    return made;
}

// `count` records whose keys share their first 16 characters: exactly those, a few more digits,
// a fraction and a zone, and that with 17 more characters, of which only the last differs; many
// equal. In order, as a plain stable sort puts them.
std::pair<Records, std::vector<int32_t>> SharedSixteen(int count)
{
    std::vector<std::pair<std::string, int32_t>> keyed;
    std::pair<Records, std::vector<int32_t>> made;
    for (int k = 1; k <= count; ++k) {
        std::string key = "20261208120000.5";
        const std::string digits = std::to_string(1000 + (k * 7919) % 1000).substr(1);
        if (k % 5 == 1)
            key += std::to_string((k * 31) % 1000);
        else if (k % 5 >= 2)
            key += digits + "+0100";
        if (k % 5 == 3)
            key += "^" + std::string(15, 'x') + std::to_string(k % 3);
        keyed.emplace_back(key, k);
        made.first.push_back(Msg(key, std::to_string(k)));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, k] : keyed)
        made.second.push_back(k);
    return made;
}

TEST(SortOnMSH7, StableAscendingByCharacterCode)
{
    using namespace std::string_literals;
    const std::string s16 = "0123456789abcdef", s32 = s16 + "ghijklmnopqrstuv";
    const struct {
        const char* what;
        Records records;
        std::vector<int32_t> order;
    } cases[] = {
        {"already sorted", {Msg("1", "a"), Msg("2", "b"), Msg("3", "c")}, {1, 2, 3}},
        {"equal keys keep their order",
         {Msg("5", "a"), Msg("1", "b"), Msg("5", "c"), Msg("1", "d")},
         {2, 4, 1, 3}},
        {"headers, trailers and empty MSH-7 first",
         {Msg("20260101", "a"), "FHS|^~\\&|X\r", Msg("", "b"), "BTS|1\r", "PID|1\r"},
         {2, 3, 4, 5, 1}},
        {"precision compares as text",
         {Msg("20260102", "a"), Msg("202601011200", "b"), Msg("20260101", "c")},
         {3, 2, 1}},
        {"upper case before lower case",
         {Msg("b", "1"), Msg("B", "2"), Msg("a", "3"), Msg("A", "4")},
         {4, 2, 3, 1}},
        {"byte values above 127 sort last", {Msg("\xE9", "1"), Msg("z", "2")}, {2, 1}},
        {"past the sixteenth character",
         {Msg("20260101120000.52+0100", "a"), Msg("20260101120000.5", "b"),
          Msg("20260101120000.51+0100", "c"), Msg("20260101120000.52+0100", "d"),
          Msg("20260101120000.5+", "e")},
         {2, 5, 3, 1, 4}},
        {"many records, two keys", TwoKeys(40000).first, TwoKeys(40000).second},
        {"long stamps sharing their first 16 characters", SharedSixteen(20000).first,
         SharedSixteen(20000).second},
        {"past the sixteenth character, a byte above 127 after another",
         {Msg("20260101120000.5a\xE9", "1"), Msg("20260101120000.5b", "2"),
          Msg("20260101120000.5a", "3")},
         {3, 1, 2}},
        {"keys that differ only by trailing zero bytes, the shorter first",
         {Msg("A\0\0"s, "1"), Msg("A", "2"), Msg(s16 + "\0"s, "3"), Msg("A\0"s, "4"),
          Msg(s16, "5"), Msg(s32 + "\0"s, "6"), Msg(s32, "7"), Msg(s16 + "\0\0"s, "8"),
          Msg("A", "9")},
         {5, 3, 8, 7, 6, 2, 9, 4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordStore store = StoreOf(c.records);
        const std::vector<int32_t> order = SortedOrderOnMSH7(store, Delimiters{}, '\r');
        EXPECT_EQ(order, c.order);
        store.Append("left alone");
        PermuteRecords(store, order);
        for (size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(store.Record(static_cast<int32_t>(k + 1)),
                      c.records[static_cast<size_t>(order[k] - 1)]);
        EXPECT_EQ(store.Record(store.RecordCount), "left alone");
    }

    // A stop asked for while the keys are read gives no order.
    RecordStore many;
    for (int i = 0; i < 1000; ++i)
        many.Append(Msg(std::to_string(1000 - i), "x"));
    int calls = 0;
    EXPECT_TRUE(
        SortedOrderOnMSH7(many, Delimiters{}, '\r', [&](int32_t) { return ++calls > 1; }).empty());
    EXPECT_EQ(calls, 1);

    // Enough records for the keys to be read and the moves to be shared out across the cores,
    // with keys of every length, some equal in their first sixteen bytes: the same stable order.
    std::vector<std::pair<std::string, std::string>> keyed;
    RecordStore large;
    for (int i = 0; i < 50000; ++i) {
        std::string key = std::to_string((i * 7919) % 1000);
        if (i % 7 == 0)
            key = "20260101120000.5" + std::to_string((i * 31) % 13);
        else if (i % 11 == 0)
            key = "20260101120000." + key.substr(0, 1);
        keyed.emplace_back(key, Msg(key, std::to_string(i)));
        large.Append(keyed.back().second);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    PermuteRecords(large, SortedOrderOnMSH7(large, Delimiters{}, '\r'));
    for (size_t k = 0; k < keyed.size(); ++k)
        ASSERT_EQ(large.Record(static_cast<int32_t>(k + 1)), keyed[k].second) << k;
}

class SortWindow : public ::testing::Test {
protected:
    MainWindowFixture f;
    frmMain& w = *f.window;
    AppState& st = f.state;

    void SetUp() override { st.undo.UndoEnabled = true; }
    Records Stored() const
    {
        Records r;
        for (int32_t i = 1; i <= st.records.RecordCount; ++i)
            r.emplace_back(st.records.Record(i));
        return r;
    }
};

// The records are sorted where they are: a record with no header of its own, which the file
// loader would join to the one before it, stays a record of its own. A large store has its file
// written beside the window after the command; the bytes are the same.
TEST_F(SortWindow, SortWritesTheFileMarksTheCaptionAndUndoesBack)
{
    const Records records = {Msg("3", "c"), "PID|lone\r", Msg("1", "a"), Msg("2", "b")};
    const Records sorted = {"PID|lone\r", Msg("1", "a"), Msg("2", "b"), Msg("3", "c")};
    const QString path = st.folders.TempFolder + "SortedFile.dat";
    std::string file;
    for (const std::string& r : sorted)
        file += r + "\r\n";
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "written beside" : "written at once");
        QFile::remove(path);
        w.WriteBesideFrom = beside ? 0 : size_t{16} << 20;
        st.records = StoreOf(records);
        w.CurrentPage = 1;
        w.DisplayPage(w.CurrentPage);
        w.setWindowTitle("Quillon - x.hl7");
        {
            std::optional<HeldWrites> held;
            if (beside)
                held.emplace(w.backgroundWrites_);
            ASSERT_TRUE(ChooseMenuItem(w.mnuToolsSortMSH7));
            EXPECT_EQ(QFile::exists(path), !beside);
        }
        w.AwaitWrites();
        EXPECT_EQ(Stored(), sorted);
        EXPECT_EQ(ReadBytes(path), file);
        EXPECT_EQ(st.session.CurrentFileName, path);
        EXPECT_EQ(w.windowTitle(), "Quillon - x.hl7 (sorted)");
        EXPECT_EQ(w.lstRecords->count(), 4);
        EXPECT_EQ(w.lstRecords->currentRow(), 0);
        EXPECT_EQ(w.tbarButtons[6]->toolTip(), "Undo Sorted on MSH-7");

        ASSERT_TRUE(ChooseMenuItem(w.mnuToolsSortMSH7));
        EXPECT_EQ(w.windowTitle(), "Quillon - x.hl7 (sorted) (sorted)");
        ASSERT_TRUE(ChooseMenuItem(w.mnuEditUndo));
        ASSERT_TRUE(ChooseMenuItem(w.mnuEditUndo));
        EXPECT_EQ(Stored(), records);
        EXPECT_EQ(st.session.CurrentFileName, path);
        EXPECT_TRUE(f.responder.shown().empty());
    }
}

// Saving over the sorted file while its write is still on its way: the saved records are the
// ones written last, never replaced by the sort's copy afterwards.
TEST_F(SortWindow, SaveOverTheSortedFileWaitsForItsWrite)
{
    st.records = StoreOf({Msg("2", "b"), Msg("1", "a")});
    w.DisplayPage(w.CurrentPage);
    w.WriteBesideFrom = 0;
    const QString path = st.folders.TempFolder + "SortedFile.dat";
    {
        HeldWrites held(w.backgroundWrites_, std::chrono::milliseconds(300));
        ASSERT_TRUE(ChooseMenuItem(w.mnuToolsSortMSH7));
        st.records.Records[1] = RecordText(Msg("0", "edited"));
        f.responder.QueueFiles({path});
        ASSERT_TRUE(ChooseMenuItem(w.mnuFileSave));
    }
    w.AwaitWrites();
    EXPECT_EQ(ReadBytes(path), Msg("0", "edited") + "\r\n" + Msg("2", "b") + "\r\n");
    EXPECT_TRUE(f.responder.shown().empty());
}

// The sorted file is written beside the sort's undo point, not behind it: a change right after
// the sort waits for the longer of the two writes only.
TEST_F(SortWindow, SortedFileIsWrittenWhileTheUndoPointIsOnItsWay)
{
    st.records = StoreOf({Msg("2", "b"), Msg("1", "a")});
    w.DisplayPage(w.CurrentPage);
    w.WriteBesideFrom = 0;
    const QString path = st.folders.TempFolder + "SortedFile.dat";
    {
        HeldWrites undoPoints(w.backgroundWrites_, std::chrono::seconds(20), 99, 0);
        ASSERT_TRUE(ChooseMenuItem(w.mnuToolsSortMSH7));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 5000));
        EXPECT_TRUE(w.backgroundWrites_.Pending(1));  // the point's write, behind the held one
    }
    w.AwaitWrites();
    EXPECT_EQ(ReadBytes(path), Msg("1", "a") + "\r\n" + Msg("2", "b") + "\r\n");
    EXPECT_TRUE(f.responder.shown().empty());
}

// A failed write is reported; Cancel in the progress window stops silently. Neither changes
// the records, the current file or the caption, nor leaves an undo point or a file. A large
// store's files are written beside the window after the command: when either fails there, the
// sort is taken back and ends the same way.
TEST_F(SortWindow, FailedWriteOrCancelChangesNothing)
{
    enum class Then { Cancel, FolderIsAFile, UndoPointFailsBeside, SortedFileFailsBeside };
    // Records of 60 bytes: 2,000 are more than the small disk holds.
    const auto records = [](int count) {
        Records r;
        for (int i = 0; i < count; ++i)
            r.push_back(Msg(std::to_string(90000 - i), std::string(24, 'x')));
        return r;
    };
    const struct {
        const char* name;
        Then then;
        Records records;
    } cases[] = {
        {"cancel", Then::Cancel, {Msg("2", "b"), Msg("1", "a")}},
        {"the temp folder is a file", Then::FolderIsAFile, {Msg("2", "b"), Msg("1", "a")}},
        {"the undo point fails beside", Then::UndoPointFailsBeside, records(2000)},
        {"the sorted file fails beside", Then::SortedFileFailsBeside, records(600)},
    };
    const QString temp = st.folders.TempFolder;
    // Made before the writing thread starts, which then writes into it as well.
    const FullFolder full;
    const QString fullFolder = QFileInfo(full.FilePath("x")).path() + "/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool beside =
            c.then == Then::UndoPointFailsBeside || c.then == Then::SortedFileFailsBeside;
        if (c.then == Then::UndoPointFailsBeside && !full.Ok()) {
            std::printf("skipped: %s\n", qPrintable(full.Error()));
            continue;
        }
        f.responder.Clear();
        st.folders.TempFolder = temp;
        w.StartEmptyUndoRing();
        st.records = StoreOf(c.records);
        w.DisplayPage(w.CurrentPage);
        w.setWindowTitle("Quillon - x.hl7");
        st.session.CurrentFileName = "x.hl7";
        w.WriteBesideFrom = beside ? 0 : size_t{16} << 20;
        QTimer press;
        if (c.then == Then::Cancel) {
            QObject::connect(&press, &QTimer::timeout, [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* progress = qobject_cast<frmProgressIndicator*>(top);
                        progress && progress->isVisible())
                        progress->cmdCancel->click();
            });
            press.start(0);
        } else if (c.then == Then::FolderIsAFile) {
            WriteBytes(temp + "plain", "x");
            st.folders.TempFolder = temp + "plain/";
        } else if (c.then == Then::UndoPointFailsBeside) {
            st.folders.TempFolder = fullFolder;
        }

        const QString sortedFile = st.folders.TempFolder + "SortedFile.dat";
        // The other write of the two (they go side by side, in lanes of their own) waits a while
        // longer, so that the failure comes first; the other is then dropped before it begins.
        std::optional<HeldWrites> otherHeld;
        if (beside)
            otherHeld.emplace(w.backgroundWrites_, std::chrono::milliseconds(500), 99,
                              c.then == Then::UndoPointFailsBeside ? 1 : 0);
        {
            HeldWrites held(w.backgroundWrites_);
            ASSERT_TRUE(ChooseMenuItem(w.mnuToolsSortMSH7));
            // The undo point is written, then the sorted file cannot take its name.
            if (c.then == Then::SortedFileFailsBeside) {
                ASSERT_TRUE(QDir().mkpath(sortedFile));
                WriteBytes(sortedFile + "/in the way", "x");
            }
        }
        w.AwaitWrites();
        std::vector<QString> titles;
        for (const auto& box : f.responder.shown())
            titles.push_back(box.title);
        switch (c.then) {
        case Then::Cancel:
            EXPECT_TRUE(titles.empty());
            break;
        case Then::FolderIsAFile:
        case Then::SortedFileFailsBeside:
            EXPECT_EQ(titles, std::vector<QString>{"Can't Save to Disk"});
            break;
        case Then::UndoPointFailsBeside:
            // The sorted file fails as well, unless it was stopped first.
            ASSERT_FALSE(titles.empty());
            EXPECT_EQ(titles[0], "Undo");
            break;
        }
        EXPECT_EQ(Stored(), c.records);
        EXPECT_EQ(st.session.CurrentFileName, "x.hl7");
        EXPECT_EQ(w.windowTitle(), "Quillon - x.hl7");
        EXPECT_FALSE(ChooseMenuItem(w.mnuEditUndo));
        EXPECT_FALSE(QFileInfo(sortedFile).isFile());
        EXPECT_TRUE(QDir(st.folders.TempFolder).entryList(QDir::Files).filter(".undo").isEmpty());
        QDir(sortedFile).removeRecursively();
        EXPECT_FALSE(st.session.ProgressCancelled);
    }
}

}  // namespace
}  // namespace quillon::test
