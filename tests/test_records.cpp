// The record store, its array helpers, delimiters, page arithmetic, CountChar and the
// per-user data folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/DataFolders.h"
#include "app/Utility.h"
#include "records/Pages.h"
#include "records/RecordStore.h"

namespace quillon {
namespace {

// ---------------------------------------------------------------- RecordStore

TEST(RecordStore, StartsWithOneSlotAndResetForgetsRecords)
{
    RecordStore store;
    EXPECT_EQ(store.UpperBound(), 1);
    EXPECT_EQ(store.RecordCount, 0);
    store.Reset(100);
    store.Append("a");
    store.Append("b");
    store.Reset(100);
    EXPECT_EQ(store.UpperBound(), 100);
    EXPECT_EQ(store.RecordCount, 0);
    for (int32_t i = 0; i <= store.UpperBound(); ++i)
        EXPECT_TRUE(store.Record(i).empty()) << "slot " << i;
}

// ---------------------------------------------------------------- RecordText

// Texts of every size keep their bytes and copies share them; texts outlive the arena that
// wrote them, and the blocks they took are free again with the last of them.
TEST(RecordText, KeepsItsBytesSharesThemAndGivesItsMemoryBack)
{
    // RecordBlocksInUse is a count shared by the whole process, so the test compares against the
    // level it found rather than against zero. Every text made below, in both arenas, must be
    // released by the end for the final check to hold.
    const size_t blocksBefore = RecordBlocksInUse();
    // The sizes sit on both sides of 64 << 10 = 65536 bytes. By the case names, 65536 is the
    // largest size kept in a block and 65537 takes an allocation of its own.
    const struct {
        const char* name;
        size_t size;
    } cases[] = {
        {"empty", 0},
        {"one byte", 1},
        {"odd size", 567},
        {"largest kept in a block", size_t{64} << 10},
        {"one byte more: an allocation of its own", (size_t{64} << 10) + 1},
        {"several megabytes", size_t{5} << 20},
    };
    {
        std::vector<RecordText> kept;
        std::vector<std::string> bytesOf;
        {
            RecordArena arena;
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                std::string bytes(c.size, '\0');
                for (size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = static_cast<char>(i * 7 + i / 251);
                const RecordText text = arena.Copy(bytes);
                EXPECT_EQ(text.size(), c.size);
                EXPECT_EQ(text.view(), bytes);
                EXPECT_EQ(text.empty(), c.size == 0);
                RecordText copy = text;
                EXPECT_TRUE(copy.SharesBytesWith(text));
                const RecordText moved = std::move(copy);
                EXPECT_TRUE(moved.SharesBytesWith(text));
                EXPECT_TRUE(copy.empty());
                const RecordText again = arena.Copy(bytes);
                EXPECT_EQ(again, text);
                EXPECT_EQ(again.SharesBytesWith(text), c.size == 0);
                kept.push_back(text);
                bytesOf.push_back(bytes);
            }
            // Enough texts for many blocks, from an arena told to expect them.
            RecordArena large(size_t{12} << 20);
            // Each text here is 570 bytes plus up to five digits, about 575 bytes. So 20000 texts
            // come to roughly 11.5 million bytes, just under the 12 << 20 = 12582912 the arena was
            // told to expect.
            for (int i = 0; i < 20000; ++i) {
                bytesOf.push_back(std::string(570, static_cast<char>('a' + i % 26))
                                  + std::to_string(i));
                kept.push_back(large.Copy(bytesOf.back()));
            }
            // While both arenas live, more than four blocks above the starting level must be in
            // use.
            EXPECT_GT(RecordBlocksInUse(), blocksBefore + 4);
        }
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i].view(), bytesOf[i]) << i;
    }
    // Once the kept texts are destroyed, the block count returns exactly to where it started.
    EXPECT_EQ(RecordBlocksInUse(), blocksBefore);
}

// The flags of the mapping that holds `at`, as /proc/self/smaps lists them ("rd wr mr ...").
std::string MappingFlags(const void* at)
{
    // Header lines in smaps start with a hex address range; each one sets whether `at` falls
    // inside that mapping. The first VmFlags line met while inside is returned. It comes back with
    // its leading space and an added trailing one, so a search for " hg " also matches the first
    // or last flag.
    std::ifstream maps("/proc/self/smaps");
    const auto address = reinterpret_cast<uintptr_t>(at);
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        unsigned long from = 0, to = 0;
        // The two hex numbers must be followed by an early space, which accepts only lines that
        // begin with an address range.
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(' ') < 30)
            inside = from <= address && address < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return {};
}

// An arena told to expect far more than it writes has only a few blocks brought in beyond the
// ones it wrote, and leaves no more than the few kept once it goes. Its blocks, and those of an
// arena told nothing, take small pages: the system gathers and clears a huge page whole.
TEST(RecordText, AnArenaThatExpectedMoreLeavesLittleBroughtIn)
{
    const size_t inUse = RecordBlocksInUse();
    // The second field of statm is the count of resident pages. It is turned into bytes assuming
    // 4096-byte pages.
    const auto resident = [] {
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        size_t held = 0;
        statm >> pages >> held;
        return held * 4096;
    };
    const size_t before = resident();
    {
        RecordArena arena(size_t{256} << 20);
        std::vector<RecordText> texts;
        for (int i = 0; i < 4000; ++i)
            texts.push_back(arena.Copy(std::string(570, static_cast<char>('a' + i % 26))));
        EXPECT_EQ(texts.back().view(), std::string(570, 'a' + 3999 % 26));
        // `told` is built with no expected size; it is the arena "told nothing" in the comment
        // above.
        RecordArena told;
        for (int i = 0; i < 8000; ++i)
            texts.push_back(told.Copy(std::string(570, 'b')));
        // The three texts checked are the first and last written by the large arena (indexes 0 and
        // 3999) and the last written by the default one.
        for (const RecordText* text : {&texts.front(), &texts[3999], &texts.back()}) {
            const std::string flags = MappingFlags(text->data());
            EXPECT_NE(flags, "");
            EXPECT_EQ(flags.find(" hg "), std::string::npos) << flags;
        }
        // The threads that bring pages in have had their time.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LT(resident(), before + (size_t{32} << 20));
    }
    // Once both arenas and their texts are gone, no blocks stay in use, and at most kKeptBlocks
    // are held for reuse.
    EXPECT_EQ(RecordBlocksInUse(), inUse);
    EXPECT_LE(RecordBlocksKept(), record_text::kKeptBlocks);
}

// A freed block is kept for the next texts, which take it before any new one: a few always, all
// of them while a KeepFreedBlocks is held, and only the few again once it goes; those freed for
// the next load until they have lain unused.
TEST(RecordText, FreedBlocksAreKeptWithinTheirBoundAndTakenFirst)
{
    using std::chrono::milliseconds;
    // kFreed is 40 above kKeptBlocks, so a case that keeps only the few can be told apart from one
    // that keeps every freed block.
    constexpr size_t kFreed = record_text::kKeptBlocks + 40;  // more than one go's worth
    // Command holds a KeepFreedBlocks for the whole case. NextLoad holds a KeepForNextLoad while
    // the blocks are freed. StoreGoes moves every text into a store that is destroyed after the
    // arena.
    enum class Keeper { None, Command, NextLoad, StoreGoes };
    const struct {
        const char* name;
        Keeper keeper;
        milliseconds unused;  // the window's look: given back once unused this long
        size_t keptAfter;     // at least
    } cases[] = {
        {"no keeper held: only the few", Keeper::None, record_text::kKeptFor,
         record_text::kKeptBlocks},
        {"a keeper held: every one", Keeper::Command, milliseconds(0), kFreed},
        {"for the next load, freed just now: every one", Keeper::NextLoad, record_text::kKeptFor,
         kFreed},
        {"for the next load, unused long enough: only the few", Keeper::NextLoad,
         milliseconds(0), record_text::kKeptBlocks},
        {"a store that goes, just now: every one", Keeper::StoreGoes, record_text::kKeptFor,
         kFreed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GiveBackUnusedRecordBlocks(milliseconds(0));
        const size_t inUse = RecordBlocksInUse();
        std::optional<RecordArena::KeepFreedBlocks> keeper;
        if (c.keeper == Keeper::Command)
            keeper.emplace();
        {
            // These locals are destroyed in reverse order: texts, then arena, then store, then
            // forNextLoad. The next-load keeper is therefore still held when the last block is
            // freed.
            std::optional<RecordArena::KeepForNextLoad> forNextLoad;
            std::optional<RecordStore> store;  // goes after the arena, with the last block
            RecordArena arena;
            std::vector<RecordText> texts;
            const std::string bytes(record_text::kLargestInBlock, 'a');
            // Copies are made until exactly kFreed blocks above the start are in use. All of them
            // are freed when this scope closes.
            while (RecordBlocksInUse() < inUse + kFreed)
                texts.push_back(arena.Copy(bytes));
            if (c.keeper == Keeper::NextLoad)
                forNextLoad.emplace();
            if (c.keeper == Keeper::StoreGoes) {
                store.emplace();
                // After the move, the store holds the only references, so the blocks are freed
                // when the store goes rather than at texts.clear().
                for (RecordText& text : texts)
                    store->Append(std::move(text));
            }
            texts.clear();
        }
        EXPECT_EQ(RecordBlocksInUse(), inUse);
        // The window passed here decides what survives. With kKeptFor, blocks freed just now stay;
        // with zero, a next-load case drops back to the few.
        GiveBackUnusedRecordBlocks(c.unused);
        EXPECT_GE(RecordBlocksKept(), c.keptAfter);
        // The upper bound allows one block more than the larger of the case's figure and the few.
        EXPECT_LE(RecordBlocksKept(), std::max(c.keptAfter, record_text::kKeptBlocks) + 1);
        {
            // A new arena's first copy must take a kept block rather than a new one, so the kept
            // count falls by exactly one.
            const size_t kept = RecordBlocksKept();
            RecordArena arena;
            const RecordText text = arena.Copy("MSH|^~\\&|");
            EXPECT_EQ(text, "MSH|^~\\&|");
            EXPECT_EQ(RecordBlocksKept(), kept - 1);
        }
        // Only the Command case holds a keeper. Releasing it trims the kept blocks straight down
        // to kKeptBlocks, without a GiveBack call.
        keeper.reset();
        if (c.keeper == Keeper::Command) {  // the keeper's end gives back all but the few
            EXPECT_EQ(RecordBlocksKept(), record_text::kKeptBlocks);
        }
        GiveBackUnusedRecordBlocks(milliseconds(0));
        EXPECT_EQ(RecordBlocksKept(), record_text::kKeptBlocks);
    }
}

struct GrowthCase {
    int32_t appends;
    int32_t bound;
};
// PrintTo names each parameter in gtest's output, so a failing step reads as "99 appends".
void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.appends << " appends"; }

class RecordStoreGrowth : public ::testing::TestWithParam<GrowthCase> {};

// After Reset(100), 98 appends still fit under a bound of 100, and the 99th lifts it to 200.
// Likewise 198 appends fit under 200, and the 199th lifts it to 300.
TEST_P(RecordStoreGrowth, BoundAfterAppendsOnFreshHundredSlots)
{
    RecordStore store;
    store.Reset(100);
    for (int32_t i = 1; i <= GetParam().appends; ++i)
        store.Append("r" + std::to_string(i));
    EXPECT_EQ(store.RecordCount, GetParam().appends);
    EXPECT_EQ(store.UpperBound(), GetParam().bound);
}

INSTANTIATE_TEST_SUITE_P(Steps, RecordStoreGrowth,
                         ::testing::Values(GrowthCase{0, 100}, GrowthCase{1, 100},
                                           GrowthCase{98, 100}, GrowthCase{99, 200},
                                           GrowthCase{198, 200}, GrowthCase{199, 300}));

TEST(RecordStore, EveryAppendLeavesASpareSlotAndKeepsEarlierRecords)
{
    // A store built fresh starts at a bound of 1, so its bounds run 101, 201, and so on, leaving
    // remainder 1 modulo 100. After Reset(100), every bound is a multiple of 100.
    for (int32_t start : {0, 100}) {
        RecordStore store;
        if (start > 0)
            store.Reset(start);
        for (int32_t i = 1; i <= 450; ++i) {
            store.Append("r" + std::to_string(i));
            // After every append the count stays strictly below the bound, so at least one slot
            // past the last record exists.
            ASSERT_LT(store.RecordCount, store.UpperBound()) << "after append " << i;
            ASSERT_EQ((store.UpperBound() - start) % 100, start == 0 ? 1 : 0);
        }
        for (int32_t i = 1; i <= 450; ++i)
            ASSERT_EQ(store.Record(i), "r" + std::to_string(i));
        // Slot 451 lies past the last record but within the bound, and reads empty.
        EXPECT_TRUE(store.Record(451).empty());
    }
}

// Records a sort has scattered over memory come in the order their texts lie in; records that
// lie in the list's order, or are few, keep it (an empty order).
TEST(RecordStore, InMemoryOrderFollowsWhereTheTextsLie)
{
    // The last case shuffles the store yet expects an empty order for records 1..60000, while
    // 20001..90000 (70000 records) expects one. Being scattered alone does not decide the result.
    const struct {
        bool scattered;
        int32_t first, last;
        bool reordered;
    } cases[] = {{false, 1, 100000, false}, {true, 1, 100000, true}, {true, 20001, 90000, true},
                 {true, 30001, 100500, true}, {true, 1, 60000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scattered << " " << c.first << ".." << c.last);
        RecordStore store;
        // Each record is "PID|", its number, "|", 100 'x' and a carriage return, so about 110
        // bytes.
        for (int32_t i = 1; i <= 100000; ++i)
            store.Append("PID|" + std::to_string(i) + "|" + std::string(100, 'x') + "\r");
        // Only slots 1..100000 are shuffled, leaving slot 0 in place. The fixed seed 56 makes the
        // shuffle the same on every run.
        if (c.scattered)
            std::shuffle(store.Records.begin() + 1, store.Records.begin() + 100001,
                         std::mt19937(56));
        const std::vector<int32_t> order = store.InMemoryOrder(c.first, c.last);
        // The range 30001..100500 runs past the 100000 records, so the expected length uses the
        // clamped end: 70000.
        const int32_t last = std::min(c.last, store.RecordCount);
        ASSERT_EQ(order.size(), c.reordered ? static_cast<size_t>(last - c.first + 1) : 0);
        // A sorted copy must read first, first+1, … with no gaps or repeats. This proves the order
        // is a permutation of exactly the requested records.
        std::vector<int32_t> each(order);
        std::sort(each.begin(), each.end());
        int32_t wrong = 0, backwards = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            wrong += each[k] == c.first + static_cast<int32_t>(k) ? 0 : 1;
            // Identity() shifted right by 12 groups records by 4096-byte units. The order may keep
            // records within one unit in any order but must never step back to an earlier unit.
            const auto page = [&](size_t at) {
                return store.Records[static_cast<size_t>(order[at])].Identity() >> 12;
            };
            backwards += k > 0 && page(k) < page(k - 1) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(backwards, 0);
    }
}

// ---------------------------------------------------------------- array helpers

std::vector<std::string> OneBased(std::initializer_list<const char*> items)
{
    // Slot 0 holds an empty string, so item k lands at index k, matching the 1-based arrays the
    // helpers take.
    std::vector<std::string> v{""};
    for (const char* s : items)
        v.emplace_back(s);
    return v;
}

struct DeleteCase {
    int32_t index;
    std::vector<std::string> expected;
};
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << "index " << c.index; }

class DeleteStringItemTest : public ::testing::TestWithParam<DeleteCase> {};

// Deleting keeps the array's length: later items move down by one and the top slot becomes empty.
// Indexes 6 and -1, outside 1..5, leave the array untouched.
TEST_P(DeleteStringItemTest, ShiftsLaterElementsDownAndEmptiesTop)
{
    auto array = OneBased({"e1", "e2", "e3", "e4", "e5"});
    DeleteStringItem(array, GetParam().index);
    EXPECT_EQ(array, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, DeleteStringItemTest,
    ::testing::Values(DeleteCase{1, OneBased({"e2", "e3", "e4", "e5", ""})},
                      DeleteCase{3, OneBased({"e1", "e2", "e4", "e5", ""})},
                      DeleteCase{5, OneBased({"e1", "e2", "e3", "e4", ""})},
                      // Out of range: nothing happens.
                      DeleteCase{6, OneBased({"e1", "e2", "e3", "e4", "e5"})},
                      DeleteCase{-1, OneBased({"e1", "e2", "e3", "e4", "e5"})}));

// The destination's seven old entries are all replaced, leaving exactly the source's four. The
// source keeps its length of four, but every slot becomes empty.
TEST(MoveStringArray, DestTakesBoundsAndElementsSourceKeepsEmptySlots)
{
    auto source = OneBased({"a", "b", "c"});
    std::vector<std::string> dest{"old", "old", "old", "old", "old", "old", "old"};
    MoveStringArray(source, dest);
    EXPECT_EQ(dest, OneBased({"a", "b", "c"}));
    EXPECT_EQ(source, std::vector<std::string>(4));
}

// ---------------------------------------------------------------- delimiters

struct HeaderCase {
    const char* header;
    const char* field;
    const char* component;
    const char* repetition;
    const char* escape;
    const char* subcomponent;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.header; }

class DelimitersFromHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(DelimitersFromHeader, SetsAllFive)
{
    const auto& c = GetParam();
    // From other delimiters, and from others whose set already reads as the header's.
    for (const std::string& before : {std::string("?"), std::string(c.header).substr(3, 5)}) {
        SCOPED_TRACE(before);
        Delimiters d;
        // Every delimiter starts as "?", so each one the header supplies must actually be written.
        d.FieldSeparator = d.ComponentSeparator = d.RepetitionSeparator = "?";
        d.EscapeCharacter = d.SubcomponentSeparator = "?";
        d.AllDelimiters = before;
        d.SetFromHeader(c.header);
        EXPECT_EQ(d.FieldSeparator, c.field);
        EXPECT_EQ(d.ComponentSeparator, c.component);
        EXPECT_EQ(d.RepetitionSeparator, c.repetition);
        EXPECT_EQ(d.EscapeCharacter, c.escape);
        EXPECT_EQ(d.SubcomponentSeparator, c.subcomponent);
        // Only membership matters for AllDelimiters.
        std::string all =
            std::string(c.field) + c.component + c.repetition + c.escape + c.subcomponent;
        std::string got = d.AllDelimiters;
        // Sorting both strings ignores order but still requires each character to appear as often
        // as in the five delimiters.
        std::ranges::sort(all);
        std::ranges::sort(got);
        EXPECT_EQ(got, all);
    }
}

// Characters 3 to 7 of the header give the field, component, repetition, escape and subcomponent
// delimiters, whatever the three-letter segment name. The case "MSH#|$%*@" expects every default,
// including "|" rather than "#" as the field separator.
INSTANTIATE_TEST_SUITE_P(
    Headers, DelimitersFromHeader,
    ::testing::Values(HeaderCase{"MSH|^~\\&|SENDER|FAC", "|", "^", "~", "\\", "&"},
                      HeaderCase{"MSH#$%*@#SENDER", "#", "$", "%", "*", "@"},
                      HeaderCase{"FHS!:;/-!F", "!", ":", ";", "/", "-"},
                      HeaderCase{"BHS#$%*@#B", "#", "$", "%", "*", "@"},
                      // No encoding characters: back to the defaults.
                      HeaderCase{"MSH||SENDER", "|", "^", "~", "\\", "&"},
                      HeaderCase{"MSH#|$%*@", "|", "^", "~", "\\", "&"},
                      // Short header: only what is there.
                      HeaderCase{"MSH|^~", "|", "^", "~", "", ""}));

// ---------------------------------------------------------------- pages

TEST(Pages, CountsAndPositions)
{
    // Pages hold 400 records each. So 400 records fill one page, 401 need two, and zero records
    // need no pages.
    const int32_t counts[][2] = {{0, 0}, {1, 1}, {399, 1}, {400, 1}, {401, 2}, {800, 2}, {801, 3}};
    for (const auto& [records, pages] : counts)
        EXPECT_EQ(PageCount(records), pages) << records;
    // Rows count from 0 within a page, so record 400 is row 399 of page 1 and record 401 is row 0
    // of page 2.
    const int32_t positions[][3] = {{1, 1, 0}, {400, 1, 399}, {401, 2, 0}, {800, 2, 399}, {801, 3, 0}};
    for (const auto& [record, page, row] : positions) {
        EXPECT_EQ(PageOfRecord(record), page) << record;
        EXPECT_EQ(RowOfRecord(record), row) << record;
        EXPECT_EQ(RecordAt(page, row), record) << record;
    }
    // For every record up to 1201, page and row map back to the record. The page of record k also
    // equals PageCount(k), so the k-th record always sits on the last page of a k-record list.
    for (int32_t k = 1; k <= 1201; ++k) {
        ASSERT_EQ(RecordAt(PageOfRecord(k), RowOfRecord(k)), k);
        ASSERT_EQ(PageOfRecord(k), PageCount(k)) << "last record not on last page: " << k;
    }
}

// ---------------------------------------------------------------- CountChar

TEST(CountChar, CountsOnlySingleCharacterArguments)
{
    // A character argument that is empty or longer than one character, such as "||", counts as 0
    // even when the text contains it. A carriage return counts like any other single character.
    struct {
        const char* text;
        const char* character;
        int16_t count;
    } cases[] = {
        {"MSH|a|b|c", "|", 3}, {"", "|", 0},       {"a|b", "", 0},
        {"a||b||", "||", 0},   {"no bars", "|", 0}, {"\r\r", "\r", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountChar(c.text, c.character), c.count) << c.text << " / " << c.character;
}

// ---------------------------------------------------------------- data folders

std::vector<std::pair<QString, QString>> Subfolders(const DataFolders& f)
{
    return {{"Logs", f.LogsFolder},         {"Views", f.ViewsFolder},
            {"Servers", f.ServersFolder},   {"Clients", f.ClientsFolder},
            {"Temp", f.TempFolder},         {"Files2Load", f.Files2LoadFolder},
            {"Data", f.DataFolder},         {"FTP", f.FTPFolder},
            {"Documentation", f.DocumentationFolder}, {"Reports", f.ReportsFolder}};
}

TEST(DataFolders, CreatesRootAndAllSubfolders)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A base with or without a trailing slash must give the same root, with no doubled separator.
    for (const QString& base : {tmp.path(), tmp.path() + "/"}) {
        DataFolders f;
        const QStringList failed = InitDataFolders(f, base, QStringLiteral("Quillon"));
        EXPECT_TRUE(failed.isEmpty()) << failed.join(", ").toStdString();
        EXPECT_EQ(f.DataRoot, tmp.path() + "/Marrowby/Quillon/");
        EXPECT_TRUE(QFileInfo(f.DataRoot).isDir());
        for (const auto& [name, path] : Subfolders(f)) {
            EXPECT_EQ(path, f.DataRoot + name + "/");
            EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
        }
    }
}

TEST(DataFolders, RecreatesOnlyAMissingFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    DataFolders f;
    // The first call creates everything. Marker files then go into every subfolder before Views is
    // removed with its marker.
    ASSERT_TRUE(InitDataFolders(f, tmp.path(), "Quillon").isEmpty());
    // A file in every folder but Views: none of them may be replaced.
    for (const auto& [name, path] : Subfolders(f)) {
        QFile marker(path + "marker.txt");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(f.ViewsFolder).removeRecursively());

    DataFolders again;
    // The second call reports no failure and recreates Views empty. Every other folder keeps its
    // marker, so existing folders are left as they are.
    EXPECT_TRUE(InitDataFolders(again, tmp.path(), "Quillon").isEmpty());
    EXPECT_TRUE(QFileInfo(f.ViewsFolder).isDir());
    EXPECT_FALSE(QFile::exists(f.ViewsFolder + "marker.txt"));
    for (const auto& [name, path] : Subfolders(f)) {
        if (name != "Views") {
            EXPECT_TRUE(QFile::exists(path + "marker.txt")) << path.toStdString();
        }
    }
}

TEST(DataFolders, UnwritableLocationReportsEveryFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A plain file stands where the base folder should be, so no folder can be created beneath it.
    const QString blocker = tmp.filePath("plain-file");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    DataFolders f;
    const QStringList failed = InitDataFolders(f, blocker, "Quillon");
    // The paths are still filled in even though creating them failed. The failure list names the
    // root and every subfolder, and the blocking file is left as a file.
    EXPECT_EQ(f.DataRoot, blocker + "/Marrowby/Quillon/");
    EXPECT_TRUE(failed.contains(f.DataRoot));
    for (const auto& [name, path] : Subfolders(f))
        EXPECT_TRUE(failed.contains(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(blocker).isFile());
}

}  // namespace
}  // namespace quillon
