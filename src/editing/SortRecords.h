#pragma once
// Putting the records in ascending order of MSH-7, in memory.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/RecordStore.h"

namespace quillon {

// The MSH-7 value of every record, held for sorting: the first sixteen bytes as two numbers, so
// that the sort compares numbers; the bytes past them are kept apart.
struct SortKeys {
    struct Keyed {
        // Left as it comes: a million keys are not written twice.
        Keyed() {}
        Keyed(uint64_t h, uint64_t l, int32_t i, int32_t s) : high(h), low(l), index(i), shape(s) {}
        uint64_t high, low;
        int32_t index;
        // >= 0: the key is longer than sixteen bytes, and the rest of it begins here in the
        // rests of its records; else -(length + 1).
        int32_t shape;
    };
    // The rests of the longer keys of records `first` on, each its length (4 bytes, in the
    // machine's order) and its bytes; a record's rest is in the last of these that begins at or
    // before it.
    struct Rests {
        int32_t first = 0;
        std::string bytes;
    };
    std::vector<Keyed> keyed;
    std::vector<Rests> rests;  // in order of their first records
};

// Reads the keys of records 1 to RecordCount, each once. `progress` hears the number read, at
// most every 50 ms, and stops the reading by answering false (the answer is then false).
bool ReadSortKeys(const RecordStore& store, const Delimiters& delimiters, char endOfBlock,
                  SortKeys& keys, const std::function<bool(int32_t)>& progress = {});

// The record numbers in ascending order of their keys; equal keys keep their order. Touches
// nothing but `keys`, so it can run beside the window.
std::vector<int32_t> OrderOfKeys(SortKeys keys);

// The record numbers 1 to RecordCount in ascending order of their MSH-7 values (compared by
// character code; records without one come first); records with equal values keep their order.
// Each key is read once. `progress` hears the number of keys read, at most every 50 ms, and
// stops the run by answering false: the result is then empty.
std::vector<int32_t> SortedOrderOnMSH7(const RecordStore& store, const Delimiters& delimiters,
                                       char endOfBlock,
                                       const std::function<bool(int32_t)>& progress = {});

// Moves the records so that position k holds the record that was at order[k - 1]. `order` is a
// permutation of 1 to order.size(), which must not exceed RecordCount; later records stay.
void PermuteRecords(RecordStore& store, const std::vector<int32_t>& order);

}  // namespace quillon
