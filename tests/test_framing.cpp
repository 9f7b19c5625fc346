// The TCP/IP wire format (frames, record ends, ACKs, the client's ACK test, the item syntax),
// the server configuration line and the main window's loading of a configuration.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <QDir>

#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "tcpip/Framing.h"
#include "tcpip/ServerConfig.h"
#include "tcpip/ServerEngine.h"

namespace quillon {
namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;
// Checks the TCP/IP wire format and the server configuration from end to end. It covers framing a
// record in the envelope chars, finding a record's end across received pieces, building ACKs from
// a received header, the client's test of whether a reply acknowledges, and the comma item syntax.
// The configuration line is formatted and parsed both ways and its error numbers checked.
// LoadServerConfiguration is then driven through the main window fixture, which checks the shared
// state, status panels, menu, trace log and the message boxes the responder records. A generated
// sweep sends headers broken by line feeds through RecordCutter and AckForHeader, the server's own
// cutting and ACK path.
constexpr size_t npos = std::string::npos;
// The CR ends the ACK's MSA segment; the end-of-data and end-of-block chars follow, in the order
// FrameRecord appends them.
const std::string kEnd = "\r\x1c\r";  // the end of a generated ACK with the default envelope

TEST(Framing, FrameRecord)
{
    // The default envelope puts the start-of-block char before the text, then the end-of-data and
    // end-of-block chars after it, so "\x1c\r" closes the frame.
    EXPECT_EQ(FrameRecord("MSH|a\rPID|1\r", EnvelopeChars{}), "\x0bMSH|a\rPID|1\r\x1c\r");
    // EnvelopeChars is given as start-of-block, end-of-block, end-of-data: '<' opens, '>' follows
    // the text and '\n' comes last.
    EXPECT_EQ(FrameRecord("R\n", EnvelopeChars{'<', '\n', '>'}), "<R\n>\n");
}

TEST(Framing, RecordEndOverPieces)
{
    // Pieces are appended one by one to the same buffer, and endAfterEach[i] is the expected
    // result once piece i is in: the offset of the end-of-data char that an end-of-block char
    // directly follows, or npos while no such pair is complete.
    struct Case { std::vector<std::string> pieces; std::vector<size_t> endAfterEach; };
    const std::vector<Case> cases = {
        // End-of-data at the end of one piece, end-of-block in the next.
        {{"\x0bMSH|1\r\x1c", "\r"}, {npos, 7}},
        {{"\x0bMSH|1\r", "\x1c", "\rX"}, {npos, npos, 7}},
        // An end-of-data inside the record text does not end it.
        {{"\x0bMSH|\x1c" "a\r\x1c\r"}, {8}},
        // Two records in one piece: the first pair ends the first.
        {{"\x0b" "A\r\x1c\r\x0b" "B\r\x1c\r"}, {3}},
        {{"\x1c\x1c", "\x1c\r"}, {npos, 2}},
    };
    for (const Case& c : cases) {
        std::string buffer;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            buffer += c.pieces[i];
            // The piece index is streamed so a failure names the step at which the answer went
            // wrong.
            EXPECT_EQ(FindRecordEnd(buffer, EnvelopeChars{}), c.endAfterEach[i]) << i;
        }
    }
    // The '>' at offset 3 is followed by '\r', not the end-of-block '\n', so only the '>' at
    // offset 5 ends the record.
    EXPECT_EQ(FindRecordEnd("<R\n>\r>\n", EnvelopeChars{'<', '\n', '>'}), 5u);
}

TEST(Framing, GeneratedAck)
{
    // Each record is unframed text that may still carry its end-of-data char; expected is the
    // whole framed ACK, or empty when no ACK is sent.
    struct Case { std::string record, header, ackText, expected; };
    // MSH-1 through MSH-8, so whatever the case appends next is MSH-9; in the first case MSH-9 is
    // "ADT^A01" and MSH-10 is "123".
    const std::string msh = "MSH|^~\\&|A|B|C|D|||";
    const std::vector<Case> cases = {
        // Sender and receiver stay where they were; MSH-9 becomes ACK.
        {msh + "ADT^A01|123|P|2.3\rPID|1\r\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|123|P|2.3\rMSA|AA|123|ACK Created by QN" + kEnd},
        {msh + "ORU^R01|X1\rOBX|1\r\x1c", "MSH", "MSA|CA",
         "\x0b" + msh + "ACK|X1\rMSA|CA|X1|ACK Created by QN" + kEnd},
        // A one-segment record whose segment is not terminated.
        {msh + "ADT^A01|123|P|2.3\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|123|P|2.3\rMSA|AA|123|ACK Created by QN" + kEnd},
        {msh + "ADT^A01|77", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|77\rMSA|AA|77|ACK Created by QN" + kEnd},
        // No MSH-10: the ACK's MSH ends after ACK, the control ID is empty.
        {msh + "ADT^A01\rPID|1|2|3|4|5|6|7|8|9|10\r\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|\rMSA|AA||ACK Created by QN" + kEnd},
        {"FHS|^~\\&|A|B|C|D|||F|F1\rMSH|^~\\&|x\r\x1c", "FHS", "MSA|AA",
         "\x0b" "FHS|^~\\&|A|B|C|D|||ACK|F1\rMSA|AA|F1|ACK Created by QN" + kEnd},
        // No MSH-9 before the CR, also when a later segment has that many fields: nothing to
        // send. A line feed before MSH-9 is text, so the header reads on through it.
        {"MSH|^~\\&|A|B|C|D||\rPID|1|2|3|4|5|6|7|8|9|10\r\x1c", "MSH", "MSA|AA", ""},
        {"MSH|^~\\&|A|B|C|D||\nPID|1|2|3|4|5|6|7|8|9|10\n\x1c", "MSH", "MSA|AA",
         "\x0bMSH|^~\\&|A|B|C|D||\nPID|ACK|2|3|4|5|6|7|8|9|10\rMSA|AA|2|ACK Created by QN" + kEnd},
        {"\x1c", "MSH", "MSA|AA", ""},
        // Segments ended by CR: a line feed inside the header is part of its text.
        {"MSH|^~\\&|SENDING APP|FACILITY\n|RCV|RF|20240101||ADT^A01|LFH1|P|2.5\r"
         "PID|1||7^^^H||DOE^JANE\r\x1c", "MSH", "MSA|AA",
         "\x0bMSH|^~\\&|SENDING APP|FACILITY\n|RCV|RF|20240101||ACK|LFH1|P|2.5\r"
         "MSA|AA|LFH1|ACK Created by QN" + kEnd},
        {msh + "ADT^A01|L\nF|P|2.3\rPID|1\r\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|L\nF|P|2.3\rMSA|AA|L\nF|ACK Created by QN" + kEnd},
        // One before what looks like a segment is text when the header reads on through it to
        // MSH-11 and MSH-12; as is one at the start of MSH-9.
        {msh + "ADT^\nA01|Q2|P^T|2.5.1\rEVN|1\r\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|Q2|P^T|2.5.1\rMSA|AA|Q2|ACK Created by QN" + kEnd},
        {msh + "ADT^A01|Q2\nA01|P|2.5\nEVN|1\n\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|Q2\nA01|P|2.5\rMSA|AA|Q2\nA01|ACK Created by QN" + kEnd},
        {msh + "ADT^A01|Q2|P^\nT|2.5\nEVN|1\n\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|Q2|P^\nT|2.5\rMSA|AA|Q2|ACK Created by QN" + kEnd},
        {msh + "ADT^A01|Q2\nA01|PROD|2.5\rEVN|1\r\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|Q2\rMSA|AA|Q2|ACK Created by QN" + kEnd},
        {msh + "ADT^A01|Q2\nA01|P|25\rEVN|1\r\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|Q2\rMSA|AA|Q2|ACK Created by QN" + kEnd},
        {msh + "\nACK|Q3|P|2.5\nMSA|AA|9\n\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|Q3|P|2.5\rMSA|AA|Q3|ACK Created by QN" + kEnd},
        // Segments ended by LF, the last CR added by a sender: the header ends at its LF.
        {msh + "ADT^A01|9|P\nPID|1|x\rNTE|1\n\r\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|9|P\rMSA|AA|9|ACK Created by QN" + kEnd},
        {msh + "ADT^A01|9|P\nPID|1|x\nNTE|1\n\r\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|9|P\rMSA|AA|9|ACK Created by QN" + kEnd},
        {msh + "ADT^A01|9|P\nZP1\n\r\x1c", "MSH", "MSA|AA",
         "\x0b" + msh + "ACK|9|P\rMSA|AA|9|ACK Created by QN" + kEnd},
    };
    // The record is streamed on failure because it tells the cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(GenerateAck(c.record, c.header, Delimiters{}, EnvelopeChars{}, c.ackText),
                  c.expected) << c.record;

    // With '#' as the field separator, the given ACK text keeps its own '|', while the separator
    // before the control ID and the fixed text is '#'. With this envelope the ACK's segments end
    // with '\n'.
    Delimiters hash;
    hash.FieldSeparator = "#";
    EXPECT_EQ(GenerateAck("MSH#^~\\&#A#B#C#D###ADT#9#P\n>", "MSH", hash,
                          EnvelopeChars{'<', '\n', '>'}, "MSA|AA"),
              "<MSH#^~\\&#A#B#C#D###ACK#9#P\nMSA|AA#9#ACK Created by QN\n>\n");
}

// Headers as peers send them, broken by line feeds wherever one can stand, go through the
// server's own cutting and ACK path. Whatever ends the segments, a header that holds MSH-9 (FHS-9)
// is answered once, with MSH-10 as sent in MSA-2, and nothing of a later segment comes back. A line
// feed followed by what begins like a segment may be read as ending the header; with segments
// ended by CR, every other one before MSH-12 is text, and the ACK's header loses none of it.
TEST(Framing, EveryHeaderHoldingMSH9IsAnsweredWhereverItsLineFeedsStand)
{
    // Headers of sample messages, cut to their fields (MSH-2 onwards).
    const std::vector<std::vector<std::string>> samples = {
        {"^~\\&", "IRIS", "SANTER", "AMB_R", "SANTER", "200803051508", "", "ADT^A03", "263206",
         "P", "2.5"},
        {"^~\\&", "^OLIS^X500", "", "^2.16.840.1.113883.3.59.3:0947^ISO", "",
         "20130926150434-0400", "", "ERP^Z99^ERP_R09", "bf3dd577-2108-47ad-abd2-4f06284f3b55",
         "T", "2.3.1", "", "", "", "", "", "8859/1"},
        {"^~\\&", "OP", "Entero-gastric", "OF", "Chemistry", "200309060820", "",
         "OML^O21^OML_O21", "msgOP123", "T", "2.5.1", "123"},
        {"^~\\&", "SENDING_APPLICATION", "SENDING_FACILITY", "RECEIVING_APPLICATION",
         "RECEIVING_FACILITY", "20110613122406637", "", "ADT^A40", "1965403220110613122406637",
         "P", "2.3", "", "", ""},
        {"^~\\&", "LAB", "STRONG", "GRRHIO", "IMBCORP", "20100604234724.085-0400", "", "ORU^R01",
         "1275709644085", "P", "2.2"},
    };
    // Upper-case letters and digits are what this test counts as the characters of a segment name.
    auto isName = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    // header is what ends the header segment and rest what ends each later one. lone means the
    // record is the header alone; crEnded means the header's terminator begins with CR.
    struct Style { const char* name; std::string header, rest; bool lone, crEnded; };
    const std::vector<Style> styles = {
        {"CR", "\r", "\r", false, true},          {"LF", "\n", "\n", false, false},
        {"CR LF", "\r\n", "\r\n", false, true},   {"LF, then CR", "\n", "\r", false, false},
        {"CR, then LF", "\r", "\n", false, true}, {"lone, CR", "\r", "", true, true},
        {"lone, LF", "\n", "", true, false},      {"lone, CR LF", "\r\n", "", true, true},
    };
    // Placed in MSH-11, which is fields[9] because fields[0] holds MSH-2.
    const std::vector<std::string> processingIds = {"P", "D", "T", "P^T", "", "p", "X", "PROD"};

    // records counts every generated record; failures counts all faults, but only the first twelve
    // are written into examples for the final message.
    size_t records = 0;
    size_t failures = 0;
    std::string examples;
    // `fields` holds MSH-2 onwards; `breaks` the line feeds, as (field number, offset in it).
    auto check = [&](const std::string& name, std::vector<std::string> fields,
                     const std::vector<std::pair<size_t, size_t>>& breaks, char separator,
                     const Style& style, bool batch) {
        const std::string sep(1, separator);
        // Line feeds are inserted from the last break back. When a field gets two breaks in rising
        // order, the earlier offset still points at the same character after the later one is
        // inserted.
        for (auto it = breaks.rbegin(); it != breaks.rend(); ++it)
            fields[it->first - 2].insert(it->second, "\n");
        // The header name followed by the separator stands for MSH-1; the fields then follow from
        // MSH-2.
        std::string header = name + sep;
        for (size_t f = 2; f < fields.size() + 2; ++f)
            header += (f > 2 ? sep : "") + fields[f - 2];
        std::string rest;
        // Most later segments carry "AFTER" in a field, so the check for it below catches any text
        // of theirs that leaks into an ACK.
        if (batch) {
            if (name == "FHS")
                rest += "BHS" + sep + "^~\\&" + sep + "AFTER" + style.rest;
            rest += "MSH" + sep + "^~\\&" + sep + "AFTER" + sep + "X" + sep + sep + sep + sep + sep
                    + "ADT^A01" + sep + "AFTERID" + sep + "P" + sep + "2.5" + style.rest;
            rest += "BTS" + sep + "1" + style.rest;
            if (name == "FHS")
                rest += "FTS" + sep + "1" + style.rest;
        } else if (!style.lone) {
            rest += "EVN" + sep + "A01" + sep + "AFTER1" + style.rest;
            rest += "PID" + sep + "1" + sep + sep + "AFTER2^^^H" + style.rest;
        }
        const std::string record = header + style.header + rest;
        ++records;

        // What MSH-10 may hold: itself as sent, or, where a line feed from MSH-9 on is followed
        // by what begins like a segment, what stands before that line feed.
        const std::string id = fields.size() >= 9 ? fields[8] : std::string();
        // Every MSA-2 value the check accepts.
        std::set<std::string> ids = {id};
        bool mayEndEarly = false;
        // Needs at least eight fields, MSH-2 to MSH-9; every cut and sample has that many.
        std::string before9 = name + sep;  // the header's text before MSH-9
        for (size_t f = 2; f < 9; ++f)
            before9 += fields[f - 2] + sep;
        // Offset of MSH-10 in the header, which is also its offset in the record because the
        // record begins with the header.
        const size_t idStart = before9.size() + fields[7].size() + 1;
        // Looks for a line feed from MSH-9 on that is followed by three name characters and the
        // separator. The following text is read from the record, so it may come from the
        // terminator or a later segment.
        for (size_t at = before9.size(); at < header.size(); ++at) {
            const std::string_view after = std::string_view(record).substr(at + 1);
            if (record[at] != '\n' || after.size() < 4 || !isName(after[0]) || !isName(after[1])
                || !isName(after[2]) || after[3] != separator)
                continue;
            // The server may take such a line feed as the end of the header. For example, MSH-10
            // "263206" broken at offset 3 reads "263\n206|P…", so "263" is also accepted.
            mayEndEarly = true;
            // A line feed before MSH-10 begins leaves the ACK with an empty control ID.
            if (at < idStart)
                ids.insert(std::string());
            else if (at < idStart + id.size())
                ids.insert(header.substr(idStart, at - idStart));
        }
        // The ACK's header: the received one with ACK in MSH-9, up to a line feed standing once
        // MSH-12 has begun, which ends it.
        std::string expectedMsh = before9 + "ACK" + sep;
        for (size_t f = 10; f < fields.size() + 2; ++f) {
            const std::string& field = fields[f - 2];
            // Only fields from MSH-12 on are cut at a line feed, which ends the expected header;
            // an earlier one stays as text.
            const size_t lf = f >= 12 ? field.find('\n') : npos;
            expectedMsh += (f > 10 ? sep : "") + field.substr(0, lf);
            if (lf != npos)
                break;
        }

        // The record goes through the same path the server uses: framed, appended, cut, then
        // answered from each cut record's header, name and delimiters.
        RecordCutter cutter;
        Delimiters delimiters;
        const EnvelopeChars envelope;
        // Replies from every cut record are concatenated, so an extra ACK shows up as a second
        // start-of-block char.
        std::string replies;
        size_t cut = 0;
        cutter.Append(FrameRecord(record, envelope), envelope);
        for (const ReceivedRecord& r : cutter.CutRecords(envelope, delimiters)) {
            ++cut;
            replies += AckForHeader(r.Header(), r.headerName, r.delimiters, envelope, "MSA|AA");
        }
        std::string fault;
        // The MSA segment follows the CR that ends the ACK's header; msaEnd is the separator, the
        // fixed text and the closing chars.
        const std::string msaStart = "\rMSA|AA" + sep;
        const std::string msaEnd = sep + "ACK Created by QN" + kEnd;
        const size_t msa = replies.find(msaStart);
        // Faults are tested in order and only the first is recorded: record count, a single framed
        // ACK, MSA-2, leaked text, then the ACK's header.
        if (cut != 1) {
            fault = std::to_string(cut) + " records cut";
        } else if (msa == npos || !replies.starts_with("\x0b") || !replies.ends_with(msaEnd)
                   || replies.find('\x0b', 1) != npos) {
            fault = "not one ACK";
        } else if (const std::string got = replies.substr(msa + msaStart.size(),
                       replies.size() - msaEnd.size() - msa - msaStart.size());
                   !ids.contains(got)) {
            fault = "MSA-2 '" + got + "'";
        } else if (replies.find("AFTER") != npos) {
            fault = "text of a later segment";
        } else if (const std::string msh = replies.substr(1, msa - 1);
                   style.crEnded && !style.lone && !mayEndEarly
                       ? msh != expectedMsh
                       : !expectedMsh.starts_with(msh)) {
            fault = "the ACK's header '" + msh + "'";
        }
        if (!fault.empty() && ++failures <= 12) {
            std::string shown = std::string(style.name) + ": " + fault + " for " + record;
            // CR and LF are shown as two-character escapes; advancing by two skips the escape just
            // written.
            for (size_t at = 0; (at = shown.find_first_of("\r\n", at)) != npos; at += 2)
                shown.replace(at, 1, shown[at] == '\r' ? "\\r" : "\\n");
            examples += "\n  " + shown;
        }
    };

    // The separator varies so each ACK must use the one its own header declares, which reaches
    // AckForHeader through r.delimiters.
    for (const char separator : {'|', '#', '!'}) {
        for (const Style& style : styles) {
            for (const auto& sample : samples) {
                // Whole, padded to MSH-21, and ending at MSH-9, 10, 11 and 12.
                std::vector<std::vector<std::string>> cuts = {sample};
                cuts.front().resize(20);
                for (const size_t last : {9, 10, 11, 12})
                    cuts.emplace_back(sample.begin(), sample.begin() + (last - 1));
                for (const auto& fields : cuts) {
                    // No line feed, then one at the start, the middle and the end of each field.
                    check("MSH", fields, {}, separator, style, false);
                    for (size_t f = 2; f < fields.size() + 2; ++f) {
                        const size_t size = fields[f - 2].size();
                        // The set drops repeated offsets: an empty field gets one check at 0, and
                        // a one-character field gets 0 and 1.
                        for (const size_t at : std::set<size_t>{0, size / 2, size})
                            check("MSH", fields, {{f, at}}, separator, style, false);
                    }
                }
                // Two line feeds, in the middle of two fields or of one.
                for (size_t a = 2; a <= 12; ++a)
                    for (size_t b = a; b <= 12; ++b) {
                        const size_t sizeA = sample[a - 2].size();
                        // Two breaks in one field go at a third and two thirds of it, in rising
                        // order as the reverse insertion needs.
                        if (a == b)
                            check("MSH", sample, {{a, sizeA / 3}, {a, 2 * sizeA / 3}}, separator,
                                  style, false);
                        else
                            check("MSH", sample, {{a, sizeA / 2}, {b, sample[b - 2].size() / 2}},
                                  separator, style, false);
                    }
                // The processing IDs peers send in MSH-11, a line feed in each field up to it.
                for (const std::string& processingId : processingIds) {
                    std::vector<std::string> fields = sample;
                    // fields[9] is MSH-11.
                    fields[9] = processingId;
                    for (size_t f = 2; f <= 12; ++f) {
                        const size_t size = fields[f - 2].size();
                        for (const size_t at : std::set<size_t>{0, size / 2, size})
                            check("MSH", fields, {{f, at}}, separator, style, false);
                    }
                }
                // Batches: a file header and a lone batch header, a line feed in each field.
                for (const char* name : {"FHS", "BHS"})
                    for (size_t f = 2; f <= 12; ++f)
                        for (const size_t at : {size_t{0}, sample[f - 2].size() / 2})
                            check(name, sample, {{f, at}}, separator, style, true);
            }
        }
    }
    // Streams the total count and up to twelve escaped examples.
    EXPECT_EQ(failures, 0u) << "of " << records << " records:" << examples;
}

TEST(Framing, IsAcknowledgement)
{
    // type 0 looks for ackText in the reply, while types 1 and 2 look for the bytes named by the
    // hex text "0b 06 1c 0d", which are "\x0b\x06\x1c\r".
    struct Case { std::string reply; int16_t type; std::string ackText; bool expected; };
    const std::vector<Case> cases = {
        {"\x0bMSH|x\rMSA|AA|1|ok\r\x1c\r", 0, "MSA|AA", true},
        {"MSA|AAX", 0, "MSA|AA", true},
        {"msa|aa", 0, "MSA|AA", false},
        {"MSA|AE|1", 0, "MSA|AA", false},
        {"x", 0, "", true},
        {"", 0, "", false},
        {"\x0b\x06\x1c\r", 1, "MSA|AA", true},
        {"ab\x0b\x06\x1c\rcd", 2, "MSA|AA", true},
        {"\x0b\x06\x1c", 1, "MSA|AA", false},
        {"MSA|AA", 1, "MSA|AA", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcknowledgement(c.reply, c.type, c.ackText, "0b 06 1c 0d"), c.expected)
            << c.reply << " type " << c.type;
}

TEST(Framing, ItemSyntax)
{
    // Leading blanks and tabs are skipped and a comma, CR or LF ends an item; trailing blanks
    // before a comma stay. A quoted item ends at its closing quote and drops what follows up to
    // the comma, and an unclosed quote runs to the end.
    const std::vector<std::pair<std::string, std::string>> first = {
        {"", ""}, {"abc", "abc"}, {"  abc,def", "abc"}, {"\t x", "x"}, {",x", ""},
        {"\"a,b\",c", "a,b"}, {"  \"quoted\" tail,next", "quoted"}, {"\"open, to the end", "open, to the end"},
        {"MSA|AA\r\nnext", "MSA|AA"}, {"one\ntwo", "one"}, {"a b ,c", "a b "},
        {"\x0b\x06\x1c\r", "\x0b\x06\x1c"},
    };
    for (const auto& [text, item] : first)
        EXPECT_EQ(ReadFirstItem(text), item) << text;
    // CR LF separates items like a comma, and a trailing comma yields a final empty item.
    EXPECT_EQ(ReadConfigItems("1, \"a,b\" ,x\r\ny,"),
              (std::vector<std::string>{"1", "a,b", "x", "y", ""}));
}

// ---------------------------------------------------------------- the configuration line

ServerConfig Expected(const QString& log, const QString& userAck)
{
    // Defaults everywhere except the two file paths, which are the only items the tests below vary
    // here.
    ServerConfig c;
    c.LogFile = log;
    c.UserAckFile = userAck;
    return c;
}

TEST(ServerConfigLine, WrittenAndDefaultLinesReadAlike)
{
    // The first folder prefixes the log file and the second the user ACK file; the default line
    // writes both paths unquoted.
    const std::string def = DefaultServerConfigLine("/d/", "/r/");
    EXPECT_EQ(def, "3000,0,11,13,28,1,MSA|AA,0b 06 1c 0d,0,/d/LoggedMessages.dat,/r/AlternateAck.txt");
    const ServerConfig expected = Expected("/d/LoggedMessages.dat", "/r/AlternateAck.txt");
    // The formatted line puts a space before each of the second to fifth numbers, writes the rest
    // plainly and quotes both paths.
    EXPECT_EQ(FormatServerConfigLine(expected),
              "3000, 0, 11, 13, 28,1,MSA|AA,0b 06 1c 0d,0,\"/d/LoggedMessages.dat\",\"/r/AlternateAck.txt\"");
    // Unquoted, formatted, CR LF-ended and loosely spaced forms must all yield the same eleven
    // items.
    for (const std::string& line :
         {def, def + "\r\n", FormatServerConfigLine(expected) + "\r\n",
          std::string("3000 , 0 ,11, 13 ,28, 1, MSA|AA, 0b 06 1c 0d, 0, /d/LoggedMessages.dat, "
                      "\"/r/AlternateAck.txt\"")}) {
        const ServerConfigParse p = ParseServerConfigLine(line);
        EXPECT_TRUE(p.ok()) << line;
        EXPECT_EQ(p.itemsRead, 11) << line;
        EXPECT_EQ(p.config, expected) << line;
    }
}

TEST(ServerConfigLine, FormatThenParse)
{
    // The aggregate follows the line's item order; the paths hold a space, a comma and non-ASCII
    // letters, which quoting has to carry through.
    ServerConfig other{2575, 2, -1, 3, 4, 0, "MSA|CA", "06", 1, "/a b/c,d.dat", "/dätä/ack.txt"};
    EXPECT_EQ(FormatServerConfigLine(other),
              "2575, 2,-1, 3, 4,0,MSA|CA,06,1,\"/a b/c,d.dat\",\"/dätä/ack.txt\"");
    // Empty paths must survive the round trip as well as defaults and other.
    for (const ServerConfig& c : {ServerConfig{}, other, Expected("", "")}) {
        const ServerConfigParse p = ParseServerConfigLine(FormatServerConfigLine(c) + "\r\n");
        EXPECT_TRUE(p.ok());
        EXPECT_EQ(p.config, c);
    }
}

TEST(ServerConfigLine, Errors)
{
    // itemsRead counts the items read before the error; a bad third item gives 2, for example.
    struct Case { std::string line; int error; int itemsRead; };
    const std::vector<Case> cases = {
        {"", 62, 0},
        {"3000,0,11,13,28,1,MSA|AA,0b 06 1c 0d,0", 62, 9},
        {"abc,0,11,13,28,1,MSA|AA,0b,0,/l", 13, 0},
        {"3000,0,x11,13,28,1,MSA|AA,0b,0,/l", 13, 2},
        {"3000,0,11,13,28,1,MSA|AA,0b,zero,/l", 13, 8},
        {"3000,0,40000,13,28,1,MSA|AA,0b,0,/l", 6, 2},
        {"99999999999,0,11,13,28,1,MSA|AA,0b,0,/l", 6, 0},
        {"3000,hex,11,13,28,1,MSA|AA,0b,0,/l", 0, 10},
        {"3000,0,11,13,28,1,MSA|AA,0b,0,", 0, 10},
    };
    for (const Case& c : cases) {
        const ServerConfigParse p = ParseServerConfigLine(c.line);
        EXPECT_EQ(p.errorNumber, c.error) << c.line;
        EXPECT_EQ(p.itemsRead, c.itemsRead) << c.line;
    }
}

// ---------------------------------------------------------------- loading into the window

struct Loading : test::MainWindowFixture {
    // The fixture's window, which each test drives directly.
    frmMain& w = *window;
    QString Servers(const QString& name) const { return state.folders.ServersFolder + name; }
    // Text of status panel i; the tests read panel 2 for the configuration name, 3 for listening
    // and 4 for logging.
    QString Panel(size_t i) const { return w.stsPanels[i]->text(); }
    std::string TraceLog() const { return test::TraceEntries(state.folders.LogsFolder); }
};

TEST(LoadServerConfiguration, FirstStartWritesAndLoadsTheDefaults)
{
    Loading f;
    // These fields are set to non-default values so the assertions show that the load overwrote
    // them.
    f.state.server.LocalPort = 1;
    f.state.ack.AckText = "old";
    f.state.trace.LogTCPIP = true;
    QString path = f.Servers("default.server");
    // default.server does not exist yet, so the load writes the default line with CR LF and then
    // reads it.
    f.w.LoadServerConfiguration(path);
    const DataFolders& d = f.state.folders;
    EXPECT_EQ(test::ReadBytes(path), DefaultServerConfigLine(d.DataFolder, d.DataRoot) + "\r\n");
    EXPECT_EQ(f.state.server.LocalPort, 3000);
    EXPECT_EQ(f.state.server.SendAck, 1);
    EXPECT_EQ(f.state.ack.UseAckBytes, 0);
    EXPECT_EQ(f.state.ack.AckText, "MSA|AA");
    EXPECT_EQ(f.state.server.ServerLogFile, d.DataFolder + "LoggedMessages.dat");
    EXPECT_TRUE(f.w.mnuServerStartListeningForRecords->isEnabled());
    EXPECT_EQ(f.w.mnuServerStartListeningForRecords->text(), "Start Listening for Records on Port 3000");
    EXPECT_EQ(f.Panel(2), "TCP/IP Server: default.server");
    EXPECT_EQ(f.Panel(3), "Not Listening");
    EXPECT_TRUE(f.responder.shown().empty());
    const std::string log = f.TraceLog();
    EXPECT_NE(log.find("Selected Server Configuration " + path.toStdString()), npos);
    EXPECT_NE(log.find("Set local port = 3000, StartOfBlockChar= 11, EndOfBlockChar= 13, EndOfDataChar= 28"), npos);
}

TEST(LoadServerConfiguration, EditorFileMissingFileAndTrace)
{
    Loading f;
    // Set beforehand so the check on UserAckFile shows that the file's value replaced it.
    f.state.ack.UserAckFile = "/kept.txt";
    QString edited = f.Servers("lab.server");
    test::WriteBytes(edited, "2575, 0, 2, 3, 4,0,MSA|CA,06,2,\"/l b.dat\",\"/u.txt\"\r\n");
    f.state.trace.LogTCPIP = true;
    f.w.LoadServerConfiguration(edited);
    EXPECT_EQ(f.state.server.LocalPort, 2575);
    EXPECT_EQ(f.state.server.ServerStartOfBlockCode, 2);
    EXPECT_EQ(f.state.server.SendAck, 0);
    EXPECT_EQ(f.state.ack.AckBytes, "06");
    EXPECT_EQ(f.state.ack.UseAckBytes, 2);
    EXPECT_EQ(f.state.server.ServerLogFile, "/l b.dat");
    EXPECT_EQ(f.state.ack.UserAckFile, "/u.txt");
    // The file's block codes are stored in server state and written to the trace, but the framing
    // envelope keeps its own value.
    EXPECT_EQ(f.state.envelope.StartOfBlockChar, 11);  // the file's codes never frame
    EXPECT_NE(f.TraceLog().find("StartOfBlockChar= 2, EndOfBlockChar= 3, EndOfDataChar= 4"), npos);

    // A missing configuration loads default.server, which keeps what it holds.
    test::WriteBytes(f.Servers("default.server"), "4000,0,11,13,28,1,MSA|AA,0b,0,/x\r\n");
    // A missing file and an empty path both fall back to default.server, which is read, not
    // rewritten.
    for (QString missing : {f.Servers("gone.server"), QString()}) {
        f.w.LoadServerConfiguration(missing);
        EXPECT_EQ(f.state.server.LocalPort, 4000);
    }
    EXPECT_EQ(test::ReadBytes(f.Servers("default.server")), "4000,0,11,13,28,1,MSA|AA,0b,0,/x\r\n");
    // After the empty path, panel 2 shows no configuration name.
    EXPECT_EQ(f.Panel(2), "TCP/IP Server: ");
}

TEST(LoadServerConfiguration, LogFileAndPanel4)
{
    struct Case { std::string logItem; bool ticked; QString panel4; bool box; };
    // An unticked box leaves panel 4 as it was unless the log item is empty, which clears it. A
    // ticked box with an empty item falls back to the data folder's LoggedMessages.dat and tells
    // the user in a box.
    const std::vector<Case> cases = {
        {"/x/log.dat", true, "Logging to: /x/log.dat", false},
        {"/x/log.dat", false, "before", false},
        {"", false, "", false},
        {"", true, "Logging to: %1LoggedMessages.dat", true},
    };
    for (const Case& c : cases) {
        Loading f;
        QString path = f.Servers("t.server");
        // Only ten items are written, the log file last; the user ACK item is absent.
        test::WriteBytes(path, "3000,0,11,13,28,1,MSA|AA,0b,0," + c.logItem + "\r\n");
        f.w.chkLogToDisk->setChecked(c.ticked);
        f.w.stsPanels[4]->setText("before");
        f.w.LoadServerConfiguration(path);
        const QString folder = f.state.folders.DataFolder;
        // %1 stands for the data folder, which is known only once the fixture exists.
        EXPECT_EQ(f.Panel(4), QString(c.panel4).replace("%1", folder)) << c.logItem;
        ASSERT_EQ(f.responder.shown().size(), c.box ? 1u : 0u);
        if (!c.box)
            continue;
        const auto& box = f.responder.shown()[0];
        EXPECT_EQ(box.title, "Using Default Filename");
        EXPECT_EQ(box.icon, MsgIcon::None);
        EXPECT_EQ(box.text, "You have not selected a file into which to save the incoming records.  "
                            "By default, the following file will be used:\r\n\r\n     "
                                + folder + "LoggedMessages.dat\r\n\r\nIf you wish to use a "
                                "different file, then edit the Server configuration.");
    }
}

TEST(LoadServerConfiguration, BrokenFilesShowTheErrorBox)
{
    struct Case { std::string content; QString message; };
    const std::vector<Case> cases = {
        {"3000,0,11\r\n", "Error 62 - Input past end of file"},
        {"port,0,11,13,28,1,A,B,0,/l\r\n", "Error 13 - Type mismatch"},
        {"3000,0,5,6,x,1,A,B,0,/l\r\n", "Error 13 - Type mismatch"},
        {"70000,0,11,13,28,1,A,B,0,/l\r\n", "Error 380 - Invalid property value"},
    };
    for (const Case& c : cases) {
        Loading f;
        QString path = f.Servers("bad.server");
        test::WriteBytes(path, c.content);
        f.w.LoadServerConfiguration(path);
        ASSERT_EQ(f.responder.shown().size(), 1u);
        const auto& box = f.responder.shown()[0];
        EXPECT_EQ(box.text, c.message + " in LoadServerConfiguration(" + path + ").Please contact Tech Support");
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.icon, MsgIcon::Exclamation);
        // The port is back to or still 3000 whichever item failed; panel 3 is left empty after an
        // error.
        EXPECT_EQ(f.state.server.LocalPort, 3000);
        EXPECT_EQ(f.Panel(3), "");
    }
    // Items read before the error keep their new values.
    Loading f;
    QString path = f.Servers("bad.server");
    // The fifth item fails, so the third and fourth keep their new values and the fifth keeps 28.
    test::WriteBytes(path, "3000,0,5,6,x,1,A,B,0,/l\r\n");
    f.w.LoadServerConfiguration(path);
    EXPECT_EQ(f.state.server.ServerStartOfBlockCode, 5);
    EXPECT_EQ(f.state.server.ServerEndOfBlockCode, 6);
    EXPECT_EQ(f.state.server.ServerEndOfDataCode, 28);
    // default.server cannot be written.
    QDir().mkpath(f.Servers("default.server"));
    QString none;
    f.w.LoadServerConfiguration(none);
    // With an empty path the message names no file, and the system's error text is appended after
    // a blank line.
    EXPECT_EQ(f.responder.shown().back().text,
              "Error 75 - Path/File access error in LoadServerConfiguration().Please contact Tech Support"
              "\r\n\r\nIs a directory");
}

TEST(LogToDisk, TickAndClear)
{
    // answers are queued for the Yes/No/Cancel box; %1 in logAfter stands for the data folder;
    // editorAsked means "No" opened the editor.
    struct Case { bool tick; QString logFile; std::vector<MsgAnswer> answers;
                  bool tickedAfter; QString logAfter; bool editorAsked; };
    const std::vector<Case> cases = {
        {false, "/x/a.dat", {}, false, "/x/a.dat", false},
        {true, "/x/a.dat", {}, true, "/x/a.dat", false},
        {true, "a.dat", {}, true, "%1a.dat", false},
        {true, "", {MsgAnswer::Yes}, true, "%1lab.server", false},
        {true, "", {MsgAnswer::No}, true, "%1lab.server", true},
        {true, "", {MsgAnswer::Cancel}, false, "", false},
    };
    for (const Case& c : cases) {
        Loading f;
        f.state.server.ServerConfigName = "lab.server";
        f.state.server.ServerLogFile = c.logFile;
        for (MsgAnswer a : c.answers)
            f.responder.QueueAnswer(a);
        f.w.stsPanels[4]->setText("before");
        f.w.chkLogToDisk->setChecked(c.tick);
        // "No" opens the server configuration editor on its log tab: close it as a user would.
        bool editorShown = false;
        // Polls every 10 ms for a modal widget and closes it, so the modal editor opened by "No"
        // returns and the click handler can finish.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                editorShown = true;
                modal->close();
            }
        });
        closer.start(10);
        f.w.chkLogToDisk_Click();
        closer.stop();
        EXPECT_EQ(editorShown, c.editorAsked);
        const QString log = QString(c.logAfter).replace("%1", f.state.folders.DataFolder);
        EXPECT_EQ(f.state.server.ServerLogFile, log) << c.logFile.toStdString();
        EXPECT_EQ(f.w.chkLogToDisk->isChecked(), c.tickedAfter) << c.logFile.toStdString();
        EXPECT_EQ(f.Panel(4), c.tickedAfter ? "Logging to: " + log : QString());
        EXPECT_EQ(f.state.server.SelectLogFileRequest, c.editorAsked);
        // The editor may have had its own say about the missing configuration file.
        if (!c.editorAsked) {
            // The number of boxes equals the number of queued answers only when the editor was not
            // opened.
            EXPECT_EQ(f.responder.shown().size(), c.answers.size());
        }
        if (!c.answers.empty()) {
            const auto& box = f.responder.shown()[0];
            EXPECT_EQ(box.title, "Specify Logging File");
            EXPECT_EQ(box.buttons, MsgButtons::YesNoCancel);
            EXPECT_EQ(box.icon, MsgIcon::Question);
            EXPECT_EQ(box.text, "You have not selected a file into which to save the incoming "
                                "records.  By default, the following file will be used:\r\n\r\n     "
                                    + f.state.folders.DataFolder + "lab.server\r\n\r\nIf this is OK, click "
                                    "<YES>.  If you wish to use a different file, click <NO>.  If you "
                                    "want to cancel logging, click <CANCEL>.");
        }
    }
}

}  // namespace
}  // namespace quillon
