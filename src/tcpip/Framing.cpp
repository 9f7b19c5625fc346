#include "tcpip/Framing.h"

#include <algorithm>

#include "records/FieldDesignations.h"
#include "tcpip/NumberBase.h"
#include "tcpip/ServerConfig.h"

namespace quillon {

std::string FrameRecord(std::string_view record, const EnvelopeChars& envelope)
{
    std::string frame;
    frame.reserve(record.size() + 3);
    frame += envelope.StartOfBlockChar;
    frame += record;
    frame += envelope.EndOfDataChar;
    frame += envelope.EndOfBlockChar;
    return frame;
}

size_t FindRecordEnd(std::string_view buffer, const EnvelopeChars& envelope)
{
    const char end[] = {envelope.EndOfDataChar, envelope.EndOfBlockChar};
    return buffer.find(std::string_view(end, 2));
}

namespace {

// Whether a line feed followed by `rest` ends a segment: another segment starts after it (a
// segment name of a capital and two capitals or digits, then a field separator or a line end),
// or nothing but line ends follows.
bool LineFeedEndsSegment(std::string_view rest, std::string_view fieldSeparator)
{
    if (rest.empty() || rest.front() == '\r' || rest.front() == '\n')
        return true;
    auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (rest.size() < 3 || !capital(rest[0]) || !(capital(rest[1]) || digit(rest[1]))
        || !(capital(rest[2]) || digit(rest[2])))
        return false;
    const std::string_view after = rest.substr(3);
    return after.empty() || after.front() == '\r' || after.front() == '\n'
        || (!fieldSeparator.empty() && after.starts_with(fieldSeparator));
}

// Position of the end of the segment that holds `from`: the end-of-block character or a CR, or a
// line feed that ends segments (records whose segments end in LF alone); text.size() when none.
// A line feed inside a segment ended otherwise is part of its text.
size_t SegmentEnd(std::string_view text, size_t from, char endOfBlock,
                  std::string_view fieldSeparator)
{
    const char ends[] = {endOfBlock, '\r', '\n'};
    for (size_t at = text.find_first_of(std::string_view(ends, 3), from);
         at != std::string_view::npos; at = text.find_first_of(std::string_view(ends, 3), at + 1)) {
        if (text[at] != '\n' || endOfBlock == '\n'
            || LineFeedEndsSegment(text.substr(at + 1), fieldSeparator))
            return at;
    }
    return text.size();
}

}  // namespace

// The copy of MSH-10 and the fields after it stops at the end of the MSH segment or, for a
// record whose only segment is not terminated, at the end of the record text (the closing
// end-of-data character is not part of it). Segments may end in CR, LF or CR LF whatever the
// end-of-block character is, so the header also ends at the first CR or at an LF that ends
// segments: nothing of a later segment goes back to the sender. An LF inside the header is text.
// A header without MSH-10 gives an ACK whose MSH ends with "ACK" and its field separator, and
// an MSA with an empty control ID.
std::string GenerateAck(std::string_view record, std::string_view headerName,
                        const Delimiters& delimiters, const EnvelopeChars& envelope,
                        std::string_view ackText)
{
    std::string_view text = record;
    if (!text.empty() && text.back() == envelope.EndOfDataChar)
        text.remove_suffix(1);
    const std::string header(headerName);
    const std::string& fieldSeparator = delimiters.FieldSeparator;
    const char endOfBlock = envelope.EndOfBlockChar;
    // Segments ended by line breaks instead: the header is the text before the one ending it.
    if (const size_t lineEnd = SegmentEnd(text, 0, endOfBlock, fieldSeparator);
        lineEnd < text.find(endOfBlock))
        text = text.substr(0, lineEnd);

    int32_t messageTypeStart = 0;
    int32_t length = 0;
    WhatIsInField(text, header + "-9", messageTypeStart, length, delimiters, endOfBlock);
    if (messageTypeStart <= 0)
        return {};

    std::string ack(1, envelope.StartOfBlockChar);
    ack += text.substr(0, static_cast<size_t>(messageTypeStart - 1));
    if (!ack.ends_with(fieldSeparator))
        ack += fieldSeparator;
    ack += "ACK";
    ack += fieldSeparator;

    int32_t controlIdStart = 0;
    const std::string controlId =
        WhatIsInField(text, header + "-10", controlIdStart, length, delimiters, endOfBlock);
    if (controlIdStart > 0) {
        const size_t from = static_cast<size_t>(controlIdStart - 1);
        const size_t to = SegmentEnd(text, from, endOfBlock, fieldSeparator);
        ack += text.substr(from, to - from);
    }
    ack += endOfBlock;

    ack += ackText;
    ack += fieldSeparator;
    ack += controlId;
    ack += fieldSeparator;
    ack += "ACK Created by QN";
    ack += endOfBlock;
    ack += envelope.EndOfDataChar;
    ack += endOfBlock;
    return ack;
}

bool IsAcknowledgement(std::string_view reply, int16_t useAckBytes, std::string_view ackText,
                       std::string ackBytes)
{
    // An empty reply holds nothing, not even an empty ACK text.
    if (reply.empty())
        return false;
    if (useAckBytes == 0)
        return reply.find(ackText) != std::string_view::npos;
    return reply.find(HexListToString(ackBytes)) != std::string_view::npos;
}

std::string ReadFirstItem(std::string_view text)
{
    const std::vector<std::string> items = ReadConfigItems(text, 1);
    return items.empty() ? std::string() : items.front();
}

}  // namespace quillon
