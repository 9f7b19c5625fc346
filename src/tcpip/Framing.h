#pragma once
// The TCP/IP wire format: records framed by the envelope characters, the end-of-record rule,
// the acknowledgements the server sends and the client's acknowledgement test. Pure functions.
#include <cstdint>
#include <string>
#include <string_view>

#include "records/RecordStore.h"

namespace quillon {

// Start-of-block, the record, end-of-data, end-of-block.
std::string FrameRecord(std::string_view record, const EnvelopeChars& envelope);

// Position of the first end-of-data character immediately followed by an end-of-block
// character, or npos when the buffer holds no complete record yet.
size_t FindRecordEnd(std::string_view buffer, const EnvelopeChars& envelope);

// Where the header at the front of a received record's text ends (the text without its
// end-of-data character): at its first CR or end-of-block character, or at a line feed that
// ends it. Once MSH-9 holds a character, a line feed ends the header when it closes the record,
// once MSH-12 has begun (in a record whose segments end in LF, once MSH-10 is whole), or when
// what follows begins like a segment (a capital and two capitals or digits, then the field
// separator); but not where the header, read on through it, reaches a processing ID in MSH-11
// and a version ID in MSH-12. Any other line feed is text of the header, so a header is never
// cut before MSH-9. With LF as the end-of-block character every line feed ends it.
size_t HeaderEnd(std::string_view text, char endOfBlock, std::string_view fieldSeparator);

// The header of the received record text `record` (which may still end with the end-of-data
// character), cut where HeaderEnd says.
std::string_view ReceivedHeader(std::string_view record, const Delimiters& delimiters,
                                const EnvelopeChars& envelope);

// The generated ACK for a received header as ReceivedHeader cut it, the header segment being
// named `headerName`; empty when the header has no ninth field.
std::string AckForHeader(std::string_view header, std::string_view headerName,
                         const Delimiters& delimiters, const EnvelopeChars& envelope,
                         std::string_view ackText);

// The same for the received record text `record`.
std::string GenerateAck(std::string_view record, std::string_view headerName,
                        const Delimiters& delimiters, const EnvelopeChars& envelope,
                        std::string_view ackText);

// Whether a reply counts as an acknowledgement: it contains `ackText` (ACK type 0) or the
// characters of `ackBytes` (other types), anywhere.
bool IsAcknowledgement(std::string_view reply, int16_t useAckBytes, std::string_view ackText,
                       std::string ackBytes);

// The first item of a configuration line or ACK file: leading blanks skipped; a quoted item runs
// to the next quote (taken without the quotes); any other to the next comma or line end.
std::string ReadFirstItem(std::string_view text);

}  // namespace quillon
