// Fuzz target: any text given to the expression evaluator gives a value or 0,
// never a read past the text, an overflow of the postfix list or of the
// machine stack.  A text with a value keeps it inside parentheses.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "logic/calculate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The text exactly as long as the input, without a terminating zero, so
    // that any read past its end is caught.
    std::vector<char> text(data, data + size);
    int32_t r = calculate(text.data(), text.size());
    if (iexpres > max_expres) abort();
    if (calculate(text.data(), text.size()) != r) abort(); // no state carried over

    // A zero byte ends the text; what follows it never counts.
    size_t len = size ? strnlen(text.data(), size) : 0;
    if (len < text.size() && calculate(text.data(), len) != r) abort();

    if (r != 0 && len < 4096) {
        std::vector<char> wrapped;
        wrapped.push_back('(');
        wrapped.insert(wrapped.end(), text.begin(), text.begin() + long(len));
        wrapped.push_back(')');
        int32_t w = calculate(wrapped.data(), wrapped.size());
        // It keeps its value (or, nested to the limit already, becomes 0).
        if (w != r && w != 0) abort();
    }
    return 0;
}
