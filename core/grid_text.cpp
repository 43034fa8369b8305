#include "core/grid_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "core/grid_file.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

constexpr std::size_t chunk_bytes = std::size_t{1} << 20;
// An item longer than this is no number any reader would take; refusing it
// bounds the buffer whatever the file holds.
constexpr std::size_t max_item_bytes = std::size_t{1} << 20;
// A smaller piece of a window is not worth a thread of its own.
constexpr std::size_t min_piece_bytes = std::size_t{64} << 10;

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

// What one piece of a window gives: its values in file order, and how it ended.
struct piece_values {
    std::vector<double> values;
    text_values_outcome::failure kind = text_values_outcome::failure::none;
    std::string text;
};

// The values in [p, last) as number() gives them one after the other, at most
// `wanted`, into values.  The piece starts at white space or where the scanner
// stands and ends at white space or the end of the text, so no item is split.
void convert_items(const char* p, const char* last, std::int64_t wanted, std::vector<double>& values,
                   piece_values& out) {
    const char* item_end = p;  // end of the item p stands in
    while (static_cast<std::int64_t>(values.size()) < wanted) {
        if (p == item_end) {
            while (p != last && is_space(*p)) ++p;
            if (p == last) return;
            item_end = p;
            while (item_end != last && !is_space(*item_end)) ++item_end;
        }
        double v = 0.0;
        const bool too_long = static_cast<std::size_t>(item_end - p) >= max_item_bytes;
        const char* stop = too_long ? p : convert(p, item_end, v);
        if (stop == p) {
            out.kind = text_values_outcome::failure::unreadable;
            return;
        }
        if (!std::isfinite(v)) {
            out.kind = text_values_outcome::failure::not_finite;
            out.text.assign(p, stop);
            return;
        }
        values.push_back(v);
        p = stop;
    }
}

// The pieces' records lie side by side and belong to different threads: the
// values are gathered in a vector of this thread's own, so that adding one does
// not write into a cache line the neighbouring pieces' threads write too.
void convert_piece(const char* p, const char* last, std::int64_t wanted, piece_values& out) {
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(std::min<std::int64_t>(wanted, (last - p) / 4 + 1)));
    convert_items(p, last, wanted, values, out);
    out.values = std::move(values);
}

int piece_count(std::size_t bytes) {
#ifdef _OPENMP
    const std::size_t threads = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
#else
    const std::size_t threads = 1;
#endif
    // A few pieces per thread even out pieces that convert at different speeds.
    return static_cast<int>(std::clamp<std::size_t>(bytes / min_piece_bytes, 1, threads * 4));
}

}  // namespace

text_values_outcome read_text_values(std::string_view buffered, grid_file& file, double* const* rows, int ncols,
                                     std::int64_t count, std::size_t window) {
    text_values_outcome outcome;
    if (count <= 0 || ncols < 1) return outcome;
    // A window of this size at most is in memory, so a huge grid never needs its whole text at once.
    std::size_t capacity = std::max(window, buffered.size() + 1);
    std::unique_ptr<char[]> text;
    try {
        text.reset(new char[capacity]);
    } catch (const std::bad_alloc&) {
        throw 1;
    }
    if (!buffered.empty()) std::memcpy(text.get(), buffered.data(), buffered.size());
    std::size_t have = buffered.size();
    bool eof = false;
    std::int64_t done = 0;
    const auto fail_at = [&outcome](text_values_outcome::failure kind, std::int64_t index) {
        outcome.kind = kind;
        outcome.index = index;
        return outcome;
    };
    for (;;) {
        while (have < capacity && !eof) {
            const std::size_t n = file.read(text.get() + have, 1, capacity - have);
            if (n == 0) eof = true;
            have += n;
        }
        // Only whole items are converted: the window ends after its last white space.
        std::size_t cut = have;
        if (!eof) {
            while (cut > 0 && !is_space(text[cut - 1])) --cut;
            if (cut == 0) {
                if (have >= max_item_bytes) return fail_at(text_values_outcome::failure::unreadable, done);
                std::unique_ptr<char[]> larger;
                try {
                    larger.reset(new char[capacity * 2]);
                } catch (const std::bad_alloc&) {
                    throw 1;
                }
                std::memcpy(larger.get(), text.get(), have);
                text = std::move(larger);
                capacity *= 2;
                continue;
            }
        }

        const std::int64_t wanted = count - done;
        const int pieces = piece_count(cut);
        std::vector<const char*> bounds(static_cast<std::size_t>(pieces) + 1);
        const char* const first = text.get();
        bounds[0] = first;
        bounds[static_cast<std::size_t>(pieces)] = first + cut;
        for (int k = 1; k < pieces; ++k) {
            const char* q = std::max(first + cut / static_cast<std::size_t>(pieces) * static_cast<std::size_t>(k),
                                     bounds[static_cast<std::size_t>(k - 1)]);
            while (q != first + cut && !is_space(*q)) ++q;
            bounds[static_cast<std::size_t>(k)] = q;
        }
        std::vector<piece_values> parts(static_cast<std::size_t>(pieces));
        const auto piece_bytes = static_cast<std::int64_t>(cut / static_cast<std::size_t>(pieces));
        for_each_row(nullptr, {0, pieces - 1, piece_bytes}, [&](int k) {
            const auto i = static_cast<std::size_t>(k);
            try {
                convert_piece(bounds[i], bounds[i + 1], wanted, parts[i]);
            } catch (const std::bad_alloc&) {
                throw 1;
            }
        });

        // The pieces in file order: where each one's values go, up to the
        // first failure or the last value wanted.
        std::vector<std::int64_t> start(static_cast<std::size_t>(pieces));
        int used = 0;
        std::int64_t next = done;
        bool failed = false;
        for (int k = 0; k < pieces && next < count && !failed; ++k) {
            const piece_values& part = parts[static_cast<std::size_t>(k)];
            start[static_cast<std::size_t>(k)] = next;
            next += static_cast<std::int64_t>(part.values.size());
            ++used;
            if (part.kind != text_values_outcome::failure::none && next < count) {
                failed = true;
                outcome.text = part.text;
                fail_at(part.kind, next);
            }
        }
        for_each_row(nullptr, {0, used - 1, piece_bytes / 8}, [&](int k) {
            const piece_values& part = parts[static_cast<std::size_t>(k)];
            std::int64_t i = start[static_cast<std::size_t>(k)];
            const std::int64_t end = std::min(count, i + static_cast<std::int64_t>(part.values.size()));
            std::int64_t r = i / ncols + 1, c = i % ncols + 1;
            for (std::size_t j = 0; i < end; ++i, ++j) {
                rows[r][c] = part.values[j];
                if (++c > ncols) {
                    c = 1;
                    ++r;
                }
            }
        });
        if (failed) return outcome;
        done = std::min(next, count);
        if (done >= count) return outcome;
        // The text ran out before the grid was full.
        if (eof) return fail_at(text_values_outcome::failure::unreadable, done);
        // The item the window ended in starts the next one; one this long is refused already.
        const std::size_t tail = have - cut;
        if (tail >= max_item_bytes) return fail_at(text_values_outcome::failure::unreadable, done);
        std::memmove(text.get(), text.get() + cut, tail);
        have = tail;
    }
}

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

std::string_view grid_text_scanner::take_buffered() {
    if (!buffer_) return {};
    const std::string_view rest(buffer_.get() + begin_, end_ - begin_);
    begin_ = end_;
    return rest;
}

std::string grid_text_scanner::last_text() const {
    if (last_end_ > end_ || last_begin_ > last_end_) return std::string();
    return std::string(buffer_.get() + last_begin_, buffer_.get() + last_end_);
}

}  // namespace vandra
