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

bool IsLineEnd(char c, char endOfBlock) { return c == '\r' || c == '\n' || c == endOfBlock; }

// Whether the text after a line feed begins like a segment: three capitals or digits, then the
// field separator.
bool BeginsLikeSegment(std::string_view rest, std::string_view fieldSeparator)
{
    if (rest.size() < 3)
        return false;
    for (size_t i = 0; i < 3; ++i)
        if (!((rest[i] >= 'A' && rest[i] <= 'Z') || (rest[i] >= '0' && rest[i] <= '9')))
            return false;
    return rest.substr(3).starts_with(fieldSeparator);
}

}  // namespace

size_t HeaderEnd(std::string_view text, char endOfBlock, std::string_view fieldSeparator)
{
    const char hardEnds[] = {endOfBlock, '\r'};
    const size_t end = std::min(text.size(), text.find_first_of(std::string_view(hardEnds, 2)));
    const std::string_view head = text.substr(0, end);
    if (fieldSeparator.empty())
        return std::min(end, head.find('\n'));
    // The segments end in LF when the record's closing line end begins with one and no CR
    // stands before it (a CR after that LF is the sender's own addition).
    size_t closing = text.size();
    while (closing > 0 && IsLineEnd(text[closing - 1], endOfBlock))
        --closing;
    const bool lineFeedsEnd = end >= closing && closing < text.size() && text[closing] == '\n';

    // Fields begun before each line feed: MSH-1 is the first separator, so MSH-n begins after
    // the (n-1)th.
    size_t separators = 0;
    size_t fieldBegin = 0;  // where the field holding the line feed begins
    size_t next = head.find(fieldSeparator);
    for (size_t lf = head.find('\n'); lf != std::string_view::npos; lf = head.find('\n', lf + 1)) {
        for (; next < lf; next = head.find(fieldSeparator, fieldBegin)) {
            ++separators;
            fieldBegin = next + fieldSeparator.size();
        }
        // Before MSH-9 holds a character, cutting would leave nothing to answer: text.
        if (separators < 8 || (separators == 8 && fieldBegin == lf))
            continue;
        // The record's closing line feed; or a line feed where another segment begins.
        if (lf + 1 == text.size() || BeginsLikeSegment(text.substr(lf + 1), fieldSeparator))
            return lf;
        // In segments ended by LF, the one once MSH-10 is whole.
        if (lineFeedsEnd && separators >= 10)
            return lf;
    }
    return end;
}

std::string HeaderOf(std::string_view record, const Delimiters& delimiters,
                     const EnvelopeChars& envelope)
{
    std::string_view text = record;
    if (!text.empty() && text.back() == envelope.EndOfDataChar)
        text.remove_suffix(1);
    return std::string(
        text.substr(0, HeaderEnd(text, envelope.EndOfBlockChar, delimiters.FieldSeparator)));
}

// The ACK's MSH is the received header as sent, with MSH-9 replaced by ACK. A header without
// MSH-10 gives an ACK whose MSH ends with "ACK" and its field separator, and an MSA with an
// empty control ID.
std::string AckForHeader(std::string_view header, std::string_view headerName,
                         const Delimiters& delimiters, const EnvelopeChars& envelope,
                         std::string_view ackText)
{
    const std::string_view text = header;
    const std::string name(headerName);
    const std::string& fieldSeparator = delimiters.FieldSeparator;
    const char endOfBlock = envelope.EndOfBlockChar;

    int32_t messageTypeStart = 0;
    int32_t length = 0;
    WhatIsInField(text, name + "-9", messageTypeStart, length, delimiters, endOfBlock);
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
        WhatIsInField(text, name + "-10", controlIdStart, length, delimiters, endOfBlock);
    if (controlIdStart > 0)
        ack += text.substr(static_cast<size_t>(controlIdStart - 1));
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

std::string GenerateAck(std::string_view record, std::string_view headerName,
                        const Delimiters& delimiters, const EnvelopeChars& envelope,
                        std::string_view ackText)
{
    return AckForHeader(HeaderOf(record, delimiters, envelope), headerName, delimiters, envelope,
                        ackText);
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
