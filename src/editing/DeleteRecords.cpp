/*
 * Removes records from a 1-based RecordStore, and segments from one record's text. Both record
 * deletions clamp their input and close the gap by moving later records down. They empty the freed
 * top slots with ReleaseSlots and lower RecordCount while the array keeps its size. When the
 * caller gives a vector, the removed texts are moved into it. DeleteSegmentRows instead builds a
 * new text, keeping each unselected or MSH piece with its end-of-block character.
 */
#include "editing/DeleteRecords.h"

#include <algorithm>
#include <iterator>

#include "records/FieldLines.h"

namespace quillon {

namespace {

// Empties slots from..to so their memory goes with the records they held.
void ReleaseSlots(std::vector<RecordText>& records, int32_t from, int32_t to)
{
    for (int32_t i = from; i <= to; ++i)
        records[static_cast<size_t>(i)].clear();
}

}  // namespace

int32_t DeleteRecordRange(RecordStore& store, int32_t first, int32_t last,
                          std::vector<RecordText>* removedTexts)
{
    const int32_t count = store.RecordCount;
    first = std::max(first, 1);
    last = std::min(last, count);
    if (first > last)
        return 0;
    auto& records = store.Records;
    const int32_t removed = last - first + 1;
    // Texts are moved out before the compaction below overwrites their slots.
    if (removedTexts)
        removedTexts->insert(removedTexts->end(), std::make_move_iterator(records.begin() + first),
                             std::make_move_iterator(records.begin() + last + 1));
    // Slot count holds the last record, so begin()+count+1 ends the tail; e.g. count 5, first 2,
    // last 3 moves records 4 and 5 into slots 2 and 3, then slots 4 and 5 are emptied and
    // RecordCount becomes 3.
    std::move(records.begin() + last + 1, records.begin() + count + 1, records.begin() + first);
    ReleaseSlots(records, count - removed + 1, count);
    store.RecordCount = count - removed;
    return removed;
}

int32_t DeleteRecordNumbers(RecordStore& store, std::vector<int32_t> numbers,
                            std::vector<RecordText>* removedTexts)
{
    const int32_t count = store.RecordCount;
    std::erase_if(numbers, [count](int32_t k) { return k < 1 || k > count; });
    if (numbers.empty())
        return 0;
    std::sort(numbers.begin(), numbers.end());
    // E.g. numbers {4, 2, 2, 9} with 5 records become {2, 4}: 9 is out of range and the repeat is
    // dropped.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    // One compaction from the first removed record up: each kept record moves once.
    auto& records = store.Records;
    if (removedTexts)
        removedTexts->reserve(removedTexts->size() + numbers.size());
    size_t next = 0;
    int32_t write = numbers.front();
    // Records below the first removed number stay put; in that example read 3 is written to slot 2
    // and read 5 to slot 3.
    for (int32_t read = numbers.front(); read <= count; ++read) {
        if (next < numbers.size() && numbers[next] == read) {
            ++next;
            if (removedTexts)
                removedTexts->push_back(std::move(records[static_cast<size_t>(read)]));
            continue;
        }
        if (write != read)
            records[static_cast<size_t>(write)] = std::move(records[static_cast<size_t>(read)]);
        ++write;
    }
    const auto removed = static_cast<int32_t>(numbers.size());
    ReleaseSlots(records, count - removed + 1, count);
    store.RecordCount = count - removed;
    return removed;
}

SegmentDeletion DeleteSegmentRows(std::string_view record, char endOfBlock,
                                  const std::vector<bool>& selectedRows)
{
    SegmentDeletion result;
    result.text.reserve(record.size() + 1);
    // The segment list's own cut: blank pieces get no row, so the rows are numbered here the
    // way the list numbers them and never by adding up the rows' lengths.
    size_t row = 0;
    for (std::string_view piece : SplitRecordSegments(record, endOfBlock)) {
        // The offset needs each piece to be a view into record itself.
        const size_t start = static_cast<size_t>(piece.data() - record.data());
        const size_t end = std::min(start + piece.size() + 1, record.size());  // with its EOB
        const bool listed = !TrimBlanks(piece).empty();
        // A row past the end of selectedRows counts as unselected; blank pieces are kept as they
        // are.
        const bool selected = listed && row < selectedRows.size() && selectedRows[row];
        if (listed)
            ++row;
        if (selected && piece.substr(0, 3) == "MSH") {
            ++result.refusedHeaders;
        } else if (selected) {
            ++result.deleted;
            continue;
        }
        result.text.append(record.substr(start, end - start));
    }
    // A kept last piece without its end-of-block character gets one, but only after a deletion.
    if (result.deleted > 0 && (result.text.empty() || result.text.back() != endOfBlock))
        result.text += endOfBlock;
    return result;
}

}  // namespace quillon
