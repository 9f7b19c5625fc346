#include "tcpip/Framing.h"

#include <algorithm>
#include <cctype>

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

// Whether the text after a line feed begins like a segment: a segment name (a capital, then two
// capitals or digits) and the field separator.
bool BeginsLikeSegment(std::string_view rest, std::string_view fieldSeparator)
{
    auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return rest.size() >= 3 && capital(rest[0]) && (capital(rest[1]) || digit(rest[1]))
        && (capital(rest[2]) || digit(rest[2])) && rest.substr(3).starts_with(fieldSeparator);
}

bool IsAlphanumeric(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A processing ID: D, P or T, alone or before a processing mode.
bool IsProcessingId(std::string_view field)
{
    return !field.empty() && (field[0] == 'D' || field[0] == 'P' || field[0] == 'T')
        && (field.size() == 1 || !(IsAlphanumeric(field[1]) || field[1] == '\n'));
}

// A version ID: digits and dots, beginning with a digit and holding a dot, alone or before a
// further component.
bool IsVersionId(std::string_view field)
{
    const size_t end = std::min(field.size(), field.find_first_not_of("0123456789."));
    const std::string_view version = field.substr(0, end);
    return !version.empty() && version[0] >= '0' && version[0] <= '9'
        && version.find('.') != std::string_view::npos
        && (end == field.size() || !IsAlphanumeric(field[end]));
}

// Whether the header, read on through the line feed at `lf` to the next line end, is whole: a
// processing ID in MSH-11 and a version ID in MSH-12. The line feed stands in the field that
// begins at `fieldBegin`, after `separators` field separators (MSH-1 being the first).
bool ReadsOnToAWholeHeader(std::string_view text, size_t lf, size_t separators,
                           size_t fieldBegin, std::string_view fieldSeparator, char endOfBlock)
{
    if (separators > 10)
        return false;  // MSH-12 would hold the line feed
    const char ends[] = {endOfBlock, '\r', '\n'};
    const std::string_view reading =
        text.substr(0, text.find_first_of(std::string_view(ends, 3), lf + 1));
    std::string_view processingId;
    size_t from = fieldBegin;
    size_t at = reading.find(fieldSeparator, lf + 1);  // none between the field's start and lf
    for (size_t field = separators + 1;; ++field) {
        const std::string_view value =
            reading.substr(from, at == std::string_view::npos ? at : at - from);
        if (field == 11)
            processingId = value;
        if (field == 12)
            return IsProcessingId(processingId) && IsVersionId(value);
        if (at == std::string_view::npos)
            return false;
        from = at + fieldSeparator.size();
        at = reading.find(fieldSeparator, from);
    }
}

}  // namespace

size_t HeaderEnd(std::string_view text, char endOfBlock, std::string_view fieldSeparator)
{
    const size_t end = std::min({text.size(), text.find('\r'), text.find(endOfBlock)});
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
        // The record's closing line feed.
        if (lf + 1 == text.size())
            return lf;
        // One once MSH-12 has begun; in segments ended by LF, one once MSH-10 is whole. The
        // same goes for one where another segment seems to begin, unless the header reads on
        // through it to MSH-12.
        const bool segment = BeginsLikeSegment(text.substr(lf + 1), fieldSeparator);
        if (segment || separators >= (lineFeedsEnd ? 10 : 11)) {
            if (ReadsOnToAWholeHeader(text, lf, separators, fieldBegin, fieldSeparator,
                                      endOfBlock))
                continue;
            return lf;
        }
    }
    return end;
}

std::string_view ReceivedHeader(std::string_view record, const Delimiters& delimiters,
                                const EnvelopeChars& envelope)
{
    std::string_view text = record;
    if (!text.empty() && text.back() == envelope.EndOfDataChar)
        text.remove_suffix(1);
    return text.substr(0, HeaderEnd(text, envelope.EndOfBlockChar, delimiters.FieldSeparator));
}

// The ACK's MSH is the received header as sent, with MSH-9 replaced by ACK. A header without
// MSH-10 gives an ACK whose MSH ends with "ACK" and its field separator, and an MSA with an
// empty control ID.
std::string AckForHeader(std::string_view header, std::string_view headerName,
                         const Delimiters& delimiters, const EnvelopeChars& envelope,
                         std::string_view ackText)
{
    const std::string name(headerName);
    const std::string& fieldSeparator = delimiters.FieldSeparator;
    const char endOfBlock = envelope.EndOfBlockChar;

    int32_t messageTypeStart = 0;
    int32_t length = 0;
    WhatIsInField(header, name + "-9", messageTypeStart, length, delimiters, endOfBlock);
    if (messageTypeStart <= 0)
        return {};

    std::string ack(1, envelope.StartOfBlockChar);
    ack += header.substr(0, static_cast<size_t>(messageTypeStart - 1));
    if (!ack.ends_with(fieldSeparator))
        ack += fieldSeparator;
    ack += "ACK";
    ack += fieldSeparator;

    int32_t controlIdStart = 0;
    const std::string controlId =
        WhatIsInField(header, name + "-10", controlIdStart, length, delimiters, endOfBlock);
    if (controlIdStart > 0)
        ack += header.substr(static_cast<size_t>(controlIdStart - 1));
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
    return AckForHeader(ReceivedHeader(record, delimiters, envelope), headerName, delimiters,
                        envelope, ackText);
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
