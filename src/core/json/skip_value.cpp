#include "core/json/reader.hpp"

namespace velquor::json {

Read<void> Reader::skip_value() {
    // Open containers are kept as a stack of their opening brackets, so depth costs no stack.
    std::string enclosing_stack;
    std::optional<char> enclosing;
    for (;;) {
        const auto start = peek_past_space();
        if (!start) {
            return fail(peek_error(eof_value));
        }
        std::optional<char> opened;
        switch (*start) {
        case 'n':
        case 't':
        case 'f':
            if (auto literal = read_literal(); !literal) {
                return literal;
            }
            break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            if (auto number = scan_number(true); !number) {
                return fail(std::move(number.error()));
            }
            break;
        case '"': {
            ++pos_;
            bool escaped = false;
            if (auto skipped = scan_string(nullptr, escaped); !skipped) {
                return skipped;
            }
            break;
        }
        case '[':
        case '{':
            if (enclosing) {
                enclosing_stack.push_back(*enclosing);
                enclosing.reset();
            }
            ++pos_;
            opened = static_cast<char>(*start);
            break;
        default:
            return fail(peek_error(expected_value));
        }

        bool accept_comma;
        char frame;
        if (opened) {
            accept_comma = false;
            frame = *opened;
        } else if (enclosing) {
            accept_comma = true;
            frame = *enclosing;
            enclosing.reset();
        } else if (!enclosing_stack.empty()) {
            accept_comma = true;
            frame = enclosing_stack.back();
            enclosing_stack.pop_back();
        } else {
            return {};
        }

        // Close every container that ends here; stop at a comma or at the next value.
        for (;;) {
            const auto next = peek_past_space();
            if (!next) {
                return fail(peek_error(frame == '[' ? eof_list : eof_object));
            }
            if (*next == ',' && accept_comma) {
                ++pos_;
                break;
            }
            const bool closes = (*next == ']' && frame == '[') || (*next == '}' && frame == '{');
            if (!closes) {
                if (accept_comma) {
                    return fail(
                        peek_error(frame == '[' ? expected_list_comma : expected_object_comma));
                }
                break;
            }
            ++pos_;
            if (enclosing_stack.empty()) {
                return {};
            }
            frame = enclosing_stack.back();
            enclosing_stack.pop_back();
            accept_comma = true;
        }

        if (frame == '{') {
            if (auto quote = expect('"', eof_object, key_not_string); !quote) {
                return quote;
            }
            bool escaped = false;
            if (auto key = scan_string(nullptr, escaped); !key) {
                return key;
            }
            if (auto colon = expect(':', eof_object, expected_colon); !colon) {
                return colon;
            }
        }
        enclosing = frame;
    }
}

} // namespace velquor::json
