/*
 * Hands out the lines of a file as views into one text buffer, so no line is copied. pos_ is the
 * next unread byte in the buffer and base_ the file offset of its first byte; fill() shifts both
 * together, so a refill leaves position() unchanged. A line longer than one block makes the buffer
 * grow until its end is found.
 */
#include "meteo/line_reader.h"

#include <cstring>

namespace vandra {

namespace {
constexpr std::size_t block_size = 1 << 16;
}

bool line_reader::open(const std::string& path, std::int64_t position) {
    close();
    buffer_.clear();
    pos_ = 0;
    eof_ = false;
    failed_ = false;
    lines_ = 0;
    in_.clear();
    in_.open(path, std::ios::in | std::ios::binary);
    if (!in_.is_open()) return false;
    base_ = position;
    if (position > 0) {
        in_.seekg(position);
        if (!in_) {
            // A position past the end of the file: nothing is left to read.
            in_.clear();
            eof_ = true;
        }
    }
    return true;
}

bool line_reader::close() {
    if (!in_.is_open()) return true;
    in_.close();
    return !in_.fail();
}

// Drops the bytes already taken and appends a block behind the unread rest. This changes the
// buffer, so a view given out by next() is invalid afterwards, also when at_end() made the call.
bool line_reader::fill() {
    if (eof_ || !in_.is_open()) return false;
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        base_ += static_cast<std::int64_t>(pos_);
        pos_ = 0;
    }
    const std::size_t old = buffer_.size();
    buffer_.resize(old + block_size);
    in_.read(buffer_.data() + old, static_cast<std::streamsize>(block_size));
    const auto got = static_cast<std::size_t>(in_.gcount());
    buffer_.resize(old + got);
    if (in_.bad()) failed_ = true;
    if (!in_) {
        eof_ = true;
        in_.clear();
    }
    return got > 0;
}

bool line_reader::next(std::string_view& line) {
    std::size_t searched = pos_;
    for (;;) {
        const char* start = buffer_.data() + searched;
        const void* nl = searched < buffer_.size() ? std::memchr(start, '\n', buffer_.size() - searched) : nullptr;
        if (nl != nullptr) {
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
            std::size_t len = end - pos_;
            // The length test keeps an empty line from looking at the byte before its own start.
            // With "ab\r\n" at pos_ 0, end is 3, len goes from 3 to 2 and pos_ becomes 4.
            if (len > 0 && buffer_[end - 1] == '\r') --len;
            line = std::string_view(buffer_.data() + pos_, len);
            pos_ = end + 1;
            ++lines_;
            return true;
        }
        const std::size_t keep = buffer_.size() - pos_;
        if (!fill()) {
            if (pos_ >= buffer_.size()) return false;
            std::size_t len = buffer_.size() - pos_;
            if (buffer_.back() == '\r') --len;
            line = std::string_view(buffer_.data() + pos_, len);
            pos_ = buffer_.size();
            ++lines_;
            return true;
        }
        searched = pos_ + keep;  // fill() moved the unread rest to the front
    }
}

bool line_reader::at_end() {
    if (pos_ < buffer_.size()) return false;
    return !fill();
}

}  // namespace vandra
