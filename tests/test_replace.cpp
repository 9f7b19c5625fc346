// Replace in the record list and in one segment: the rules over record text, without windows.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "editing/ChangeDelimiters.h"
#include "editing/ReplaceRecords.h"

namespace quillon {
namespace {

constexpr char kEob = '\r';

SearchRequest Request(std::string find, std::string replace, bool matchCase = false,
                      bool wholeWord = false, std::string field = "")
{
    SearchRequest r;
    r.FindText = std::move(find);
    r.ReplaceText = std::move(replace);
    r.MatchCase = matchCase;
    r.MatchWholeWordOnly = wholeWord;
    r.ReplaceFieldName = std::move(field);
    return r;
}

TEST(ReplaceInRecord, WholeRecordMode)
{
    struct Case {
        const char* record;
        const char* find;
        const char* replace;
        bool matchCase, wholeWord;
        const char* expected;
        int32_t count;
    };
    const std::vector<Case> cases = {
        {"PID|abc|ABC|Abc\r", "abc", "xY", false, false, "PID|xY|xY|xY\r", 3},
        {"PID|abc|ABC|Abc\r", "abc", "xY", true, false, "PID|xY|ABC|Abc\r", 1},
        // The search resumes after each inserted text.
        {"AAA", "A", "AA", false, false, "AAAAAA", 3},
        {"PID|123|123\r", "123", "", false, false, "PID||\r", 2},
        {"PID|ABC|x\r", "ABC", "Z", false, true, "PID|Z|x\r", 1},
        // The first occurrence fails the test and ends the record.
        {"PID|XABC|ABC|\r", "ABC", "Z", false, true, "PID|XABC|ABC|\r", 0},
        // A terminator inside the record is no boundary; the record's last character is.
        {"PID|ABC\rPV1|1\r", "ABC", "Z", false, true, "PID|ABC\rPV1|1\r", 0},
        {"PID|1|ABC\r", "ABC", "Z", false, true, "PID|1|Z\r", 1},
        {"ABC ABC", "abc", "Z", false, true, "Z Z", 2},
        // Right after a replacement the character before is the replacement's last.
        {" A A|", " A", "B ", false, true, "B B |", 2},
        {"PID|abc\r", "", "Z", false, false, "PID|abc\r", 0},
        // Occurrences do not overlap; the whole record may go.
        {"aaa|aa", "aa", "X", true, false, "Xa|X", 2},
        {"abc", "ABC", "", false, false, "", 1},
        {"|ab|", "|", "||", true, false, "||ab||", 2},
    };
    for (const Case& c : cases) {
        std::string record = c.record;
        const SearchRequest request = Request(c.find, c.replace, c.matchCase, c.wholeWord);
        EXPECT_EQ(ReplaceInRecord(record, request, Delimiters(), kEob), c.count) << c.record;
        EXPECT_EQ(record, c.expected) << c.record << " / " << c.find;
        // A stored record takes a new text, alone and in a list replaced across the cores.
        RecordText text(std::string_view(c.record));
        EXPECT_EQ(ReplaceInRecord(text, request, Delimiters(), kEob), c.count) << c.record;
        EXPECT_EQ(text.view(), c.expected) << c.record << " / " << c.find;
        RecordStore store;
        for (int i = 0; i < 9000; ++i)
            store.Append(std::string_view(c.record));
        EXPECT_EQ(RecordListReplaceAll(store, request, Delimiters(), kEob, 1, store.RecordCount),
                  9000 * c.count)
            << c.record;
        EXPECT_EQ(store.Record(1), c.expected) << c.record;
        EXPECT_EQ(store.Record(9000), c.expected) << c.record;
    }
}

TEST(ReplaceInRecord, FieldMode)
{
    struct Case {
        const char* record;
        const char* field;
        const char* find;
        const char* replace;
        const char* expected;
        int32_t count;
    };
    const std::string any(AnythingFindText);
    const std::vector<Case> cases = {
        {"MSH|^~\\&|A\rPID|1||123^^^X123\r", "PID-3", "123", "9",
         "MSH|^~\\&|A\rPID|1||9^^^X123\r", 1},
        {"PID|1||doe\r", "PID-3", "DOE", "Roe", "PID|1||Roe\r", 1},
        {"PID|1||\r", "PID-3", any.c_str(), "V", "PID|1||V\r", 1},
        // No field is ever created.
        {"PID|1\r", "PID-3", any.c_str(), "V", "PID|1\r", 0},
        {"PID|1|a\r", "PID-2", any.c_str(), "", "PID|1|\r", 1},
        {"PID|1||3||DOE^JOHN\r", "PID-5-1", any.c_str(), "X", "PID|1||3||X^JOHN\r", 1},
        // Every segment of the type, whatever the lengths.
        {"OBX|1|A\rOBX|2|BB\rNTE|OBX|2\rOBX|3|\r", "OBX-2", any.c_str(), "LONGER",
         "OBX|1|LONGER\rOBX|2|LONGER\rNTE|OBX|2\rOBX|3|LONGER\r", 3},
        {"OBX|1|A\rOBX|2|B\r", "OBX-2", "b", "c", "OBX|1|A\rOBX|2|c\r", 1},
        {"OBX|1|A\r", "OBX-2", "Z", "c", "OBX|1|A\r", 0},
    };
    for (const Case& c : cases) {
        std::string record = c.record;
        const SearchRequest request = Request(c.find, c.replace, false, false, c.field);
        EXPECT_EQ(ReplaceInRecord(record, request, Delimiters(), kEob), c.count) << c.record;
        EXPECT_EQ(record, c.expected) << c.record << " / " << c.field;
        // A stored record takes a new text.
        RecordText text(std::string_view(c.record));
        EXPECT_EQ(ReplaceInRecord(text, request, Delimiters(), kEob), c.count) << c.record;
        EXPECT_EQ(text.view(), c.expected) << c.record << " / " << c.field;
    }
}

TEST(RecordListReplaceAll, RangeAndChosenRecordsOnly)
{
    // A few records, enough for the work to be shared among threads, and many that a sort has
    // scattered over memory (taken in the order they lie in).
    const struct {
        int n;
        bool sorted;
    } cases[] = {{6, false}, {40000, false}, {70000, true}};
    for (const auto& [n, sorted] : cases) {
        SCOPED_TRACE(n);
        RecordStore store;
        const std::string filler = sorted ? std::string(50, 'x') : "";  // a few blocks
        for (int i = 1; i <= n; ++i)
            store.Append("PID|" + std::to_string(i) + "|" + filler + (i % 5 == 4 ? "|Z\r" : "|A\r"));
        if (sorted)
            std::shuffle(store.Records.begin() + 1, store.Records.begin() + 1 + n,
                         std::mt19937(56));
        std::vector<int> id(static_cast<size_t>(n) + 1);  // the record at each place
        for (int i = 1; i <= n; ++i)
            id[static_cast<size_t>(i)] = std::stoi(std::string(store.Record(i).substr(4)));
        // Asked on every thread that shares the work: the memory, not the cores, bounds it, so
        // no more than four take part.
        std::mutex lock;
        std::set<std::thread::id> threads;
        const auto chosen = [&](int32_t i) {
            const std::lock_guard<std::mutex> hold(lock);
            threads.insert(std::this_thread::get_id());
            return i % 3 != 0;
        };
        const auto changes = [&](int i) {
            return i >= 2 && i <= n - 1 && chosen(i) && id[static_cast<size_t>(i)] % 5 != 4;
        };
        int32_t expected = 0;
        for (int i = 1; i <= n; ++i)
            expected += changes(i) ? 1 : 0;
        const SearchRequest request = Request("a", "BB");
        EXPECT_EQ(RecordListReplaceAll(store, request, Delimiters(), kEob, 2, n - 1, chosen),
                  expected);
        int wrong = 0;
        for (int i = 1; i <= n; ++i) {
            const int was = id[static_cast<size_t>(i)];
            const std::string head = "PID|" + std::to_string(was) + "|" + filler;
            const std::string want = head + (changes(i) ? "|BB\r" : was % 5 == 4 ? "|Z\r" : "|A\r");
            wrong += store.Record(i) == want ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_LE(threads.size(), 4u);
        // A range past the last record stops at the last.
        EXPECT_EQ(RecordListReplaceAll(store, Request("bb", "A"), Delimiters(), kEob, 1, n + 9),
                  expected);
    }
}

// A command that gives every record a new text, over records nothing else holds, writes the new
// texts into the blocks the old ones free as it goes rather than into memory fresh from the system
// (on one core, where the calling thread makes every text and frees the old ones in turn).
TEST(RecordListReplaceAll, NewTextsTakeTheBlocksTheOldOnesFree)
{
    const struct {
        const char* name;
        std::function<void(RecordStore&)> command;
        const char* first80000;  // the first bytes of the last record after it
    } cases[] = {
        {"Replace All",
         [](RecordStore& store) {
             RecordListReplaceAll(store, Request("SENDER", "SENDOR", true), Delimiters(), kEob, 1,
                                  store.RecordCount);
         },
         "MSH|^~\\&|SENDOR|80000|x"},
        {"Change Delimiters",
         [](RecordStore& store) { ChangeDelimiters(store, Delimiters(), "^|~\\&", kEob); },
         "MSH^|~\\&^SENDER^80000^x"},
    };
    // After a sort the records lie apart in memory: taken in the order they lie, the blocks
    // still come free as the command goes.
    for (const auto& c : cases)
        for (const bool sorted : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (sorted ? ", after a sort" : ""));
        RecordStore store;
        const std::string filler(560, 'x');
        for (int i = 1; i <= 80000; ++i)
            store.Append("MSH|^~\\&|SENDER|" + std::to_string(i) + "|" + filler + "\r");
        if (sorted)
            std::shuffle(store.Records.begin() + 1, store.Records.begin() + 80001,
                         std::mt19937(56));
        int32_t last = 80000;  // where record 80000 now stands
        while (store.Record(last).find("|80000|") == std::string_view::npos)
            --last;
        const auto blockOf = [&](int32_t i) {
            return store.Records[static_cast<size_t>(i)].Identity()
                   & ~(uintptr_t{record_text::kBlockSize} - 1);
        };
        std::set<uintptr_t> old;
        for (int32_t i = 1; i <= store.RecordCount; ++i)
            old.insert(blockOf(i));
        ASSERT_GT(old.size(), 2 * record_text::kKeptBlocks);
        cpu_set_t was, one;
        ASSERT_EQ(sched_getaffinity(0, sizeof was, &was), 0);
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &was)) {
                CPU_SET(cpu, &one);
                break;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        c.command(store);
        sched_setaffinity(0, sizeof was, &was);
        int32_t inOld = 0;
        for (int32_t i = 1; i <= store.RecordCount; ++i)
            inOld += old.count(blockOf(i)) > 0 ? 1 : 0;
        EXPECT_GT(inOld, store.RecordCount * 3 / 4);
        const std::string first = c.first80000;
        EXPECT_EQ(store.Record(last).substr(0, first.size()), first);
    }
}

TEST(SegmentReplaceAll, InsideTheChosenSegmentOnly)
{
    struct Case {
        const char* record;
        const char* line;
        const char* find;
        const char* replace;
        bool wholeWord;
        const char* expected;
        std::optional<int32_t> count;
    };
    const std::vector<Case> cases = {
        {"MSH|x\rPID|123|X123|123\r", "PID|123|X123|123", "123", "9", false,
         "MSH|x\rPID|9|X9|9\r", 3},
        // The segment name is never replaced.
        {"PID|123|X123|123\r", "PID|123|X123|123", "ID", "Q", false, "PID|123|X123|123\r", 0},
        {"PID|12|A_12|12^3\r", "PID|12|A_12|12^3", "12", "9", true, "PID|9|A_12|9^3\r", 2},
        // The segment is the one whose whole text the line is, not an earlier one holding it.
        {"NTE|PID|1\rPID|1\r", "PID|1", "1", "2", false, "NTE|PID|1\rPID|2\r", 1},
        {"PID|a\rPV1|a\r", "PID|a", "a", "aaa", false, "PID|aaa\rPV1|a\r", 1},
        {"PID|a\rPID|a\r", "PID|a", "A", "b", false, "PID|b\rPID|a\r", 1},
        {"PID|a\r", "PID|b", "a", "b", false, "PID|a\r", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string record = c.record;
        const SearchRequest request = Request(c.find, c.replace, false, c.wholeWord);
        EXPECT_EQ(SegmentReplaceAll(record, c.line, request, kEob), c.count) << c.record;
        EXPECT_EQ(record, c.expected) << c.record << " / " << c.find;
    }
}

TEST(ReplaceTexts, FieldNameAndMessages)
{
    const std::vector<std::pair<const char*, const char*>> names = {
        {"", ""},
        {"PID- 5- 1   Family Name", "PID-5-1"},
        {"PID-13      Phone Number - Business", "PID-13"},
        // Typed without a blank: taken whole.
        {"PID-5", "PID-5"},
    };
    for (const auto& [text, name] : names)
        EXPECT_EQ(ReplaceFieldNameFrom(text), name) << text;
    EXPECT_EQ(ReplacementCountMessage(1), "1 replacement was made.");
    EXPECT_EQ(ReplacementCountMessage(0), " 0 replacements were made.");
    EXPECT_EQ(ReplacementCountMessage(12), " 12 replacements were made.");
}

}  // namespace
}  // namespace quillon
