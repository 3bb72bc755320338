#include "core/json/reader.hpp"

namespace velquor::json {

ReadError Reader::error(std::string message) const {
    return {std::move(message), pos_};
}

ReadError Reader::error(std::string_view message) const {
    return error(std::string(message));
}

ReadError Reader::peek_error(std::string_view message) const {
    return {std::string(message), pos_ < text_.size() ? pos_ + 1 : pos_};
}

Read<void> Reader::read_literal() {
    const char first = text_[pos_++];
    const std::string_view rest = first == 'n' ? "ull" : first == 't' ? "rue" : "alse";
    for (char expected : rest) {
        if (pos_ >= text_.size()) {
            return fail(error(eof_value));
        }
        if (text_[pos_++] != expected) {
            return fail(error(expected_ident));
        }
    }
    return {};
}

} // namespace velquor::json
