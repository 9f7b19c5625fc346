#include "records/RecordStore.h"

#include <algorithm>

namespace quillon {

RecordStore::~RecordStore()
{
    const RecordArena::KeepForNextLoad keep;
    std::vector<RecordText>().swap(Records);
}

void RecordStore::Reset(int32_t slots)
{
    Records.clear();
    Records.resize(static_cast<size_t>(slots) + 1);
    RecordCount = 0;
}

void RecordStore::Append(RecordText text)
{
    ++RecordCount;
    ++Appended;
    if (RecordCount + 1 >= UpperBound())
        Records.resize(Records.size() + 100);
    Records[static_cast<size_t>(RecordCount)] = std::move(text);
}

void Delimiters::ResetToDefaults()
{
    *this = Delimiters{};
}

static std::string Mid1(std::string_view s, size_t pos1)
{
    return pos1 - 1 < s.size() ? std::string(1, s[pos1 - 1]) : std::string();
}

void Delimiters::SetFromHeader(std::string_view segment)
{
    // Nearly every header of a file names the five the one before it named: nothing to do.
    const auto holds = [&](const std::string& d, size_t at) {
        return d.size() == 1 && d[0] == segment[at];
    };
    if (segment.size() >= 8 && segment[4] != '|' && AllDelimiters == segment.substr(3, 5)
        && holds(FieldSeparator, 3) && holds(ComponentSeparator, 4) && holds(RepetitionSeparator, 5)
        && holds(EscapeCharacter, 6) && holds(SubcomponentSeparator, 7))
        return;
    FieldSeparator = Mid1(segment, 4);
    ComponentSeparator = Mid1(segment, 5);
    RepetitionSeparator = Mid1(segment, 6);
    EscapeCharacter = Mid1(segment, 7);
    SubcomponentSeparator = Mid1(segment, 8);
    if (ComponentSeparator == "|") {
        ResetToDefaults();
        return;
    }
    AllDelimiters = FieldSeparator + ComponentSeparator + RepetitionSeparator + EscapeCharacter
        + SubcomponentSeparator;
}

size_t RecordStore::BytesAbout(int32_t first, int32_t last) const
{
    first = std::max(first, 1);
    last = std::min(last, RecordCount);
    if (last < first)
        return 0;
    constexpr int32_t kSampled = 4096;
    const int64_t count = int64_t{last} - first + 1;
    size_t bytes = 0;
    if (count <= kSampled) {
        for (int32_t i = first; i <= last; ++i)
            bytes += Records[static_cast<size_t>(i)].size();
        return bytes;
    }
    for (int32_t k = 0; k < kSampled; ++k)
        bytes += Records[static_cast<size_t>(first + count * k / kSampled)].size();
    return static_cast<size_t>(static_cast<double>(bytes) * static_cast<double>(count) / kSampled);
}

std::vector<int32_t> RecordStore::InMemoryOrder(int32_t first, int32_t last) const
{
    first = std::max(first, 1);
    last = std::min(last, RecordCount);
    const int64_t count = int64_t{last} - first + 1;
    constexpr int64_t kFew = 65536;
    if (count < kFew)
        return {};
    // The page a text starts in is its place; within a page the order matters little. A text
    // with an allocation of its own is large and rare: those go last.
    constexpr int kPageBits = 12;
    const auto pageOf = [this](int32_t i) {
        const uintptr_t handle = Records[static_cast<size_t>(i)].Identity();
        return (handle & record_text::kOwnAllocation) ? UINTPTR_MAX : handle >> kPageBits;
    };
    // Read in the list's order, a block of texts holds thousands of records one after another:
    // pairs of neighbours spread over the list tell which it is, without reading every handle.
    constexpr uintptr_t kBlockPages = record_text::kBlockSize >> kPageBits;
    constexpr int64_t kPairs = 4096;
    int64_t apart = 0;
    for (int64_t k = 0; k < kPairs; ++k) {
        const int32_t i = first + static_cast<int32_t>((count - 1) * k / kPairs);
        apart += pageOf(i) / kBlockPages != pageOf(i + 1) / kBlockPages;
    }
    if (apart * 64 < kPairs)
        return {};
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int32_t i = first; i <= last; ++i) {
        const uintptr_t page = pageOf(i);
        if (page != UINTPTR_MAX) {
            low = std::min(low, page);
            high = std::max(high, page);
        }
    }
    // One count for each page between the lowest and the highest (the blocks lie near each
    // other), and one for the rest; should they lie far apart, the list's order it is.
    const size_t span = low <= high ? static_cast<size_t>(high - low) + 1 : 0;
    if (span > 8 * static_cast<size_t>(count))
        return {};
    const auto slot = [&](uintptr_t page) {
        return page == UINTPTR_MAX ? span : static_cast<size_t>(page - low);
    };
    std::vector<int32_t> starts(span + 2, 0);
    for (int32_t i = first; i <= last; ++i)
        ++starts[slot(pageOf(i)) + 1];
    for (size_t b = 1; b < starts.size(); ++b)
        starts[b] += starts[b - 1];
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = first; i <= last; ++i)
        order[static_cast<size_t>(starts[slot(pageOf(i))]++)] = i;
    return order;
}

}  // namespace quillon
