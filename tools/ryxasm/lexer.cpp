// lexer.cpp - tokens of one line: numbers, names, strings, characters and operators.
#include "assembler_internal.h"

#include <cctype>
#include <cstring>

namespace ryxasm {

// Reads one escape sequence after a backslash; returns the byte or -1.
static int read_escape(const std::string &s, size_t &i) {
    // The caller has already passed the backslash; i is left just after the last character used.
    if (i >= s.size()) return -1;
    char c = s[i++];
    switch (c) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case '0':
        return 0;
    case '\\':
        return '\\';
    case '"':
        return '"';
    case '\'':
        return '\'';
    // Takes one or two hex digits and no more, so \x414 is the byte 0x41 followed by the character
    // '4'. With no digit the escape is malformed.
    case 'x': {
        int v = 0, digits = 0;
        while (i < s.size() && digits < 2 && isxdigit(uint8_t(s[i]))) {
            char d = s[i++];
            v = v * 16 + (isdigit(uint8_t(d)) ? d - '0' : (tolower(d) - 'a' + 10));
            digits++;
        }
        return digits ? v : -1;
    }
    default:
        return -1;
    }
}

// The cast matters: the ctype functions are undefined for negative values, which a plain char can
// hold for bytes above 127.
static bool is_ident_start(char c) { return isalpha(uint8_t(c)) || c == '_'; }
static bool is_ident_char(char c) { return isalnum(uint8_t(c)) || c == '_'; }

// Splits text into tokens; false with *err set on a malformed literal.
bool lex(const std::string &s, Expr &out, std::string *err) {
    // Tokens are appended to out as they are read, so after a failure it still holds those before
    // the bad spot.
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (isspace(uint8_t(c))) {
            i++;
        } else if (isdigit(uint8_t(c))) {
            size_t start = i;
            int base = 10;
            if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                base = 16;
                i += 2;
            } else if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'b' || s[i + 1] == 'B')) {
                base = 2;
                i += 2;
            }
            uint64_t v = 0;
            size_t digits_at = i;
            // Reads every letter and digit, not just valid ones, so 12ab is one malformed number
            // instead of a number followed by a name.
            while (i < s.size() && isalnum(uint8_t(s[i]))) {
                int d = isdigit(uint8_t(s[i])) ? s[i] - '0' : tolower(s[i]) - 'a' + 10;
                if (d >= base) {
                    *err = "malformed number '" + s.substr(start, i - start + 1) + "'";
                    return false;
                }
                v = v * base + d;
                // Testing after each digit keeps v within 32 bits, so the next multiplication
                // cannot overflow. Negative values come from the unary minus in expressions, not
                // from here.
                if (v > 0xFFFFFFFFull) {
                    *err = "number too large";
                    return false;
                }
                i++;
            }
            // Catches a prefix with nothing after it, such as 0x.
            if (i == digits_at) {
                *err = "malformed number";
                return false;
            }
            out.push_back({t_num, int64_t(v), ""});
        } else if (is_ident_start(c) ||
                   (c == '.' && i + 1 < s.size() && is_ident_start(s[i + 1]))) {
            // Identifiers; a leading '.' marks a directive name.
            size_t start = i++;
            while (i < s.size() && is_ident_char(s[i])) i++;
            out.push_back({t_ident, 0, s.substr(start, i - start)});
        } else if (c == '"') {
            std::string text;
            i++;
            while (true) {
                if (i >= s.size()) {
                    *err = "unterminated string";
                    return false;
                }
                char d = s[i++];
                if (d == '"') break;
                if (d == '\\') {
                    int v = read_escape(s, i);
                    if (v < 0) {
                        *err = "bad escape in string";
                        return false;
                    }
                    d = char(v);
                }
                text.push_back(d);
            }
            // Escapes such as \0 and \x00 can produce a zero byte, which would end the text early
            // because strings are stored zero-terminated. Character literals may still be zero.
            if (text.find('\0') != std::string::npos) {
                *err = "a string cannot hold a zero byte";
                return false;
            }
            out.push_back({t_str, 0, text});
        } else if (c == '\'') {
            i++;
            // Stays -1 when nothing valid is read, so both '' and a bad escape fail the test
            // below, as does a literal with more than one character.
            int v = -1;
            if (i < s.size() && s[i] == '\\') {
                i++;
                v = read_escape(s, i);
            } else if (i < s.size() && s[i] != '\'') {
                // Read as unsigned, so bytes above 127 give 128 to 255 and not a negative number.
                v = uint8_t(s[i++]);
            }
            if (v < 0 || i >= s.size() || s[i] != '\'') {
                *err = "malformed character literal";
                return false;
            }
            i++;
            out.push_back({t_num, v, ""});
        } else if ((c == '<' || c == '>') && i + 1 < s.size() && s[i + 1] == c) {
            // Only the doubled forms exist; a single '<' or '>' is not in the operator set below
            // and is rejected.
            out.push_back({t_op, 0, s.substr(i, 2)});
            i += 2;
        } else if (strchr("+-*/%&|^~()[]=,$:", c)) {
            out.push_back({t_op, 0, std::string(1, c)});
            i++;
        } else {
            *err = std::string("unexpected character '") + c + "'";
            return false;
        }
    }
    return true;
}

bool is_op(const Token &t, const char *op) { return t.type == t_op && t.text == op; }

// Splits tokens at the commas outside parentheses and brackets.
std::vector<Expr> split_commas(const Expr &e, size_t from, size_t to) {
    std::vector<Expr> parts;
    // An empty range gives no parts. Otherwise there is one more part than there are top-level
    // commas, and empty parts are kept: '1,,2' gives three, the middle one empty, while '(1,2),3'
    // gives two.
    if (from >= to) return parts;
    parts.emplace_back();
    int depth = 0;
    for (size_t i = from; i < to; i++) {
        const Token &t = e[i];
        if (is_op(t, "(") || is_op(t, "[")) depth++;
        if (is_op(t, ")") || is_op(t, "]")) depth--;
        if (depth == 0 && is_op(t, ",")) {
            parts.emplace_back();
        } else {
            parts.back().push_back(t);
        }
    }
    return parts;
}

std::string lower(std::string s) {
    for (char &c : s) c = char(tolower(uint8_t(c)));
    return s;
}

// Removes a ';' comment that is not inside a string or character literal.
std::string strip_comment(const std::string &s) {
    // Holds the quote character that is open, so a quote of the other kind inside the literal does
    // not close it.
    char quote = 0;
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        if (quote) {
            // Skips the escaped character, so a \" inside a string does not end it and a later ';'
            // is still text.
            if (c == '\\')
                i++;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return s.substr(0, i);
        }
    }
    // A line with an unclosed quote also comes back whole, and lex then reports the literal.
    return s;
}

} // namespace ryxasm
