// message_block.cpp - message files and blocks.
#include "message_block.h"

#include <cstdio>

#include "vm/error_table.h"
#include "vm/messages.h"

// Converts message texts between their in-memory form, the quoted file form and the finished
// block. export_builtin_texts runs each table entry through quote_text, while crlf_lines prepares
// a file's text for make_block. make_block uses the shared generator behind init_rnd_coder and
// rndb, so seeding must come directly before the bytes are drawn.
std::string quote_text(const char *body) {
    std::string out = "\"";
    for (const char *p = body; *p; p++) {
        // The pair is tested before the lone CR, otherwise a line break would come out as \#
        // followed by a raw LF. At the last character p[1] is the terminating NUL.
        if (p[0] == '\r' && p[1] == '\n') {
            out += "\\n";
            p++;
        } else if (*p == '\r') {
            out += "\\#";
        } else if (*p == '"' || *p == '\\') {
            out += '\\';
            out += *p;
        } else {
            out += *p;
        }
    }
    return out + "\"";
}

std::string export_builtin_texts() {
    std::string out =
        "# RYX run-time error messages: an error number, then its text in double\r\n"
        "# quotes.  Inside a text: \\n line break, \\# carriage return, \\\" quote,\r\n"
        "# \\\\ backslash.\r\n";
    char number[16];
#define RYX_EXPORT_TEXT(n, ident, message)                                                         \
    snprintf(number, sizeof number, "%d ", n);                                                     \
    out += number + quote_text(message) + "\r\n";
    RYX_RUN_ERRORS(RYX_EXPORT_TEXT)
#undef RYX_EXPORT_TEXT
    return out;
}

std::string crlf_lines(const std::string &body) {
    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); i++) {
        // The i == 0 test keeps body[i - 1] in bounds. "a\nb\r\n" becomes "a\r\nb\r\n": the
        // existing pair is left as it is.
        if (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')) out += '\r';
        out += body[i];
    }
    return out;
}

std::vector<uint8_t> make_block(const std::string &body, bool scramble) {
    std::vector<uint8_t> block;
    if (scramble) {
        block.assign(message_marker, message_marker + 4);
        // The seed takes the length of the text alone, without the marker.
        init_rnd_coder(int32_t(body.size()), message_key);
        for (unsigned char c : body) block.push_back(uint8_t(c ^ rndb()));
    } else {
        block.assign(body.begin(), body.end());
    }
    // The length counts the marker but not itself: a scrambled text of 10 bytes gives 14, stored
    // as 0E 00 00 00.
    uint32_t len = uint32_t(block.size());
    for (int i = 0; i < 4; i++) block.push_back(uint8_t(len >> (8 * i)));
    return block;
}
