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

// Where the header at the front of `text` ends: at its first line end (the end-of-block
// character, a CR or an LF), or text.size() when it has none. A line feed standing before MSH-12
// is text when the header, read on through it to the next line end, reaches MSH-12 with a
// processing ID in MSH-11 (a field value broken over lines); the header then ends at that next
// line end. Any other line feed ends the header, so nothing of a later segment becomes part of it.
size_t HeaderEnd(std::string_view text, char endOfBlock, const Delimiters& delimiters)
{
    const char ends[] = {endOfBlock, '\r', '\n'};
    const std::string_view lineEnds(ends, 3);
    const std::string_view separator = delimiters.FieldSeparator;
    const size_t first = std::min(text.size(), text.find_first_of(lineEnds));
    if (first == text.size() || text[first] != '\n' || endOfBlock == '\n' || separator.empty())
        return first;
    // Where MSH-11 and MSH-12 begin (after the 10th and the 11th field separator, MSH-1 being
    // the first) in the header read on to the next line end.
    const size_t next = std::min(text.size(), text.find_first_of(lineEnds, first + 1));
    const std::string_view reading = text.substr(0, next);
    size_t begins[2] = {};
    size_t count = 0;
    for (size_t s = reading.find(separator); s != std::string_view::npos && count < 11;
         s = reading.find(separator, s + separator.size())) {
        if (++count >= 10)
            begins[count - 10] = s + separator.size();
    }
    if (count < 11 || begins[1] <= first)
        return first;
    const std::string_view processingId =
        reading.substr(begins[0], begins[1] - separator.size() - begins[0]);
    return IsProcessingId(processingId, delimiters.ComponentSeparator) ? next : first;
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
