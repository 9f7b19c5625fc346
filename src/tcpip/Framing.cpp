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

// Whether `field` is a processing ID: D, P or T, alone or before a processing mode.
bool IsProcessingId(std::string_view field, std::string_view componentSeparator)
{
    if (field.empty() || (field[0] != 'D' && field[0] != 'P' && field[0] != 'T'))
        return false;
    return field.size() == 1
        || (!componentSeparator.empty() && field.substr(1).starts_with(componentSeparator));
}

// Where the header at the front of `text` ends: at the end-of-block character, a CR, or a line
// feed that ends it; text.size() when none does. A line feed standing before MSH-12 is text when
// the header, read on through it to the next line end, reaches MSH-12 with a processing ID in
// MSH-11 (a field value broken over lines); otherwise it ends the header, and so does every line
// feed after MSH-12 begins. Nothing of a later segment can so become part of the header.
size_t HeaderEnd(std::string_view text, char endOfBlock, const Delimiters& delimiters)
{
    const char ends[] = {endOfBlock, '\r', '\n'};
    const std::string_view lineEnds(ends, 3);
    const std::string_view separator = delimiters.FieldSeparator;
    size_t separators = 0;  // field separators before `at`; MSH-n begins after the (n-1)th
    size_t processingId = 0;  // where MSH-11 begins, once it does
    size_t from = 0;
    for (;;) {
        const size_t at = std::min(text.size(), text.find_first_of(lineEnds, from));
        const std::string_view line = text.substr(0, at);
        for (size_t s = separator.empty() ? at : line.find(separator, from); s < at;
             s = line.find(separator, s + separator.size())) {
            if (++separators == 10)
                processingId = s + separator.size();
            if (separators == 11
                && !IsProcessingId(text.substr(processingId, s - processingId),
                                   delimiters.ComponentSeparator))
                return from == 0 ? at : from - 1;
        }
        if (from > 0 && separators < 11)
            return from - 1;  // the line feed read through does not bring MSH-12
        if (at == text.size() || text[at] != '\n' || endOfBlock == '\n' || separators >= 11
            || separator.empty())
            return at;
        from = at + 1;
    }
}

}  // namespace

// The ACK's MSH is the received header as sent, with MSH-9 replaced by ACK; it ends where
// HeaderEnd says, so an LF inside a header field stays in it and nothing of a later segment
// goes back to the sender. For a record whose only segment is not terminated the header runs to
// the end of the record text (the closing end-of-data character is not part of it). A header
// without MSH-10 gives an ACK whose MSH ends with "ACK" and its field separator, and an MSA with
// an empty control ID.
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
    text = text.substr(0, HeaderEnd(text, endOfBlock, delimiters));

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
        ack += text.substr(static_cast<size_t>(controlIdStart - 1));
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
