#include "core/grid_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/grid_file.h"

namespace vandra {

namespace {

constexpr std::size_t chunk_bytes = std::size_t{1} << 20;
// An item longer than this is no number any reader would take; refusing it
// bounds the buffer whatever the file holds.
constexpr std::size_t max_item_bytes = std::size_t{1} << 20;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Converts the numeric prefix of [first, last) as strtod does; the pointer
// after it, or first when there is none.
const char* convert(const char* first, const char* last, double& value) {
    const char* p = first;
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == last || *p == '+' || *p == '-') return first;
    double v = 0.0;
    std::from_chars_result r{};
    if (last - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        r = std::from_chars(p + 2, last, v, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument) {
            // "0x" without hex digits: the "0" alone is the number.
            v = 0.0;
            r = {p + 1, std::errc{}};
        }
    } else {
        r = std::from_chars(p, last, v, std::chars_format::general);
    }
    if (r.ec == std::errc::invalid_argument) return first;
    if (r.ec == std::errc::result_out_of_range) {
        // Like strtod: overflow gives infinity, underflow a tiny value or 0.
        const std::string text(first, r.ptr);
        value = std::strtod(text.c_str(), nullptr);
        return r.ptr;
    }
    value = negative ? -v : v;
    return r.ptr;
}

}  // namespace

void append_cell_text(std::string& out, double v) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

std::string exact_text(double v) {
    std::string text;
    append_cell_text(text, v);
    return text;
}

grid_text_scanner::grid_text_scanner(grid_file& file) : file_(file) {}

void grid_text_scanner::fill(std::size_t wanted) {
    if (end_ - begin_ >= wanted || eof_) return;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        consumed_ += static_cast<std::int64_t>(begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ < wanted && !eof_) {
        if (capacity_ < end_ + chunk_bytes) {
            std::unique_ptr<char[]> larger(new char[end_ + chunk_bytes]);
            if (end_ > 0) std::memcpy(larger.get(), buffer_.get(), end_);
            buffer_ = std::move(larger);
            capacity_ = end_ + chunk_bytes;
        }
        const std::size_t n = file_.read(buffer_.get() + end_, 1, capacity_ - end_);
        if (n == 0) eof_ = true;
        end_ += n;
    }
}

bool grid_text_scanner::skip_space() {
    if (!started_) {
        // Editors on some systems put a UTF-8 byte-order mark before the text.
        started_ = true;
        fill(3);
        if (end_ - begin_ >= 3 && std::memcmp(buffer_.get() + begin_, "\xEF\xBB\xBF", 3) == 0) begin_ += 3;
    }
    for (;;) {
        while (begin_ < end_ && is_space(buffer_[begin_])) ++begin_;
        if (begin_ < end_) return true;
        fill(1);
        if (begin_ == end_) return false;
    }
}

std::size_t grid_text_scanner::item_end() {
    std::size_t e = begin_;
    for (;;) {
        while (e < end_ && !is_space(buffer_[e])) ++e;
        if (e < end_ || eof_) return e;
        if (e - begin_ >= max_item_bytes) return std::string::npos;
        const std::size_t offset = e - begin_;
        fill(offset + chunk_bytes);
        e = begin_ + offset;
        if (e == end_ && eof_) return e;
    }
}

bool grid_text_scanner::skip_word() {
    if (!skip_space()) return false;
    for (;;) {
        while (begin_ < end_ && !is_space(buffer_[begin_])) ++begin_;
        if (begin_ < end_) return true;
        fill(1);
        if (begin_ == end_) return true;
    }
}

bool grid_text_scanner::number(double& value) {
    if (!skip_space()) return false;
    const std::size_t e = item_end();
    if (e == std::string::npos) return false;
    const char* first = buffer_.get() + begin_;
    const char* stop = convert(first, buffer_.get() + e, value);
    if (stop == first) return false;
    last_begin_ = begin_;
    begin_ += static_cast<std::size_t>(stop - first);
    last_end_ = begin_;
    return true;
}

std::string grid_text_scanner::last_text() const {
    if (last_end_ > end_ || last_begin_ > last_end_) return std::string();
    return std::string(buffer_.get() + last_begin_, buffer_.get() + last_end_);
}

}  // namespace vandra
