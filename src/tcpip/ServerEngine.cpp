/*
 * Cuts received records out of a buffer that grows by arrivals. Append adds data and searches for
 * the end pair only from scanFrom_, the first position not yet searched. After DropUnfinished,
 * Append first discards everything up to and including the next end pair. CutRecords alternates
 * HeaderStep and the end-pair search, builds one ReceivedRecord per complete record, and then
 * erases the consumed front once. The caller's delimiters carry across the batch, so a record
 * without a header keeps the ones learned before it.
 */
#include "tcpip/ServerEngine.h"

#include <algorithm>

#include "tcpip/Framing.h"

namespace quillon {

namespace {

bool IsHeaderName(std::string_view s)
{
    return s == "FTS" || s == "BTS" || s == "BHS" || s == "FHS" || s == "MSH";
}

// The header step on the buffer from `pos`: drops leading characters below code 33 and learns
// the delimiters from a header at the front (at character 1, or at 2 after one stray character).
std::string HeaderStep(const std::string& text, size_t& pos, Delimiters& d, int& offset)
{
    offset = 0;
    // With fewer than 6 characters from pos, nothing is dropped or learned and the name is empty.
    if (text.size() - pos < 6)
        return {};
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 33)
        ++pos;
    const std::string_view rest = std::string_view(text).substr(pos);
    std::string name;
    if (rest.size() >= 3 && IsHeaderName(rest.substr(0, 3))) {
        name = std::string(rest.substr(0, 3));
        // offset is the 1-based position of the field separator within rest: 4 after a leading
        // name, or 5 when one stray character comes first. Only BHS, FHS and MSH are accepted
        // after a stray character.
        offset = 4;
    } else if (rest.size() >= 4) {
        const std::string_view second = rest.substr(1, 3);
        if (second == "BHS" || second == "FHS" || second == "MSH") {
            name = std::string(second);
            offset = 5;
        }
    }
    // Trailers name the record but hold no encoding characters: the delimiters stay.
    if (offset == 0 || name == "FTS" || name == "BTS")
        return name;
    // at(k) reads the k-th encoding character, or gives an empty string past the end. For
    // "MSH|^~\&", at(0) is '|' and at(4) is '&'.
    auto at = [&](size_t k) {
        const size_t i = static_cast<size_t>(offset) - 1 + k;
        return i < rest.size() ? std::string(1, rest[i]) : std::string();
    };
    d.FieldSeparator = at(0);
    d.ComponentSeparator = at(1);
    d.RepetitionSeparator = at(2);
    d.EscapeCharacter = at(3);
    d.SubcomponentSeparator = at(4);
    d.AllDelimiters = d.FieldSeparator + d.ComponentSeparator + d.RepetitionSeparator
        + d.EscapeCharacter + d.SubcomponentSeparator;
    return name;
}

}  // namespace

bool RecordCutter::Append(std::string_view data, const EnvelopeChars& envelope)
{
    text_.append(data);
    if (skipToEnd_) {
        const size_t end = FindRecordEnd(text_, envelope);
        if (end == std::string_view::npos) {
            // Only a last character that may start the pair is kept.
            text_.erase(0, text_.empty() ? 0 : text_.size() - 1);
            scanFrom_ = 0;
            return false;
        }
        // Everything up to and including the end-of-block character of the dropped record goes,
        // and normal searching resumes on what follows.
        text_.erase(0, end + 2);
        scanFrom_ = 0;
        skipToEnd_ = false;
    }
    // Text before scanFrom_ has already been searched without a pair being found.
    const size_t end = FindRecordEnd(std::string_view(text_).substr(scanFrom_), envelope);
    if (end != std::string_view::npos)
        return true;
    // A pair may straddle this arrival and the next one.
    scanFrom_ = text_.empty() ? 0 : text_.size() - 1;
    return false;
}

std::vector<ReceivedRecord> RecordCutter::CutRecords(const EnvelopeChars& envelope,
                                                      Delimiters& delimiters)
{
    std::vector<ReceivedRecord> records;
    size_t pos = 0;
    int offset = 0;
    std::string header = HeaderStep(text_, pos, delimiters, offset);
    for (;;) {
        const size_t found =
            FindRecordEnd(std::string_view(text_).substr(std::max(pos, scanFrom_)), envelope);
        if (found == std::string_view::npos)
            break;
        const size_t end = std::max(pos, scanFrom_) + found;  // position of end-of-data
        ReceivedRecord r;
        // The piece runs from the header to the end-of-block character inclusive, that is, the 2
        // characters of the pair after end.
        r.piece = text_.substr(pos, end + 2 - pos);
        r.ackSource = r.piece.substr(0, r.piece.size() - 1);
        r.headerName = header;
        r.delimiters = delimiters;
        r.headerSize = ReceivedHeader(r.ackSource, delimiters, envelope).size();
        std::string_view stored = r.ackSource;
        // The stray character in front of a header found at offset 5 is not stored.
        if (offset == 5 && !stored.empty())
            stored.remove_prefix(1);
        if (!stored.empty() && stored.back() == envelope.EndOfDataChar)
            stored.remove_suffix(1);
        r.record = std::string(stored);
        records.push_back(std::move(r));
        pos = end + 2;
        scanFrom_ = pos;
        header = HeaderStep(text_, pos, delimiters, offset);
    }
    // The buffer is erased once per call; scanFrom_ is then rebased to the shortened buffer.
    text_.erase(0, pos);
    scanFrom_ = scanFrom_ > pos ? scanFrom_ - pos : 0;
    return records;
}

void RecordCutter::Clear()
{
    text_.clear();
    scanFrom_ = 0;
    skipToEnd_ = false;
}

void RecordCutter::DropUnfinished()
{
    Clear();
    // The flag is set after Clear, because Clear resets it.
    skipToEnd_ = true;
}

}  // namespace quillon
