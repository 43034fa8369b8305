#include "core/grid_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "app/platform.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

// Reads of this size and more are shared among the threads: copying a large
// grid out of the page cache, and the first touch of the memory it goes to,
// cost far more than a call per piece.
constexpr std::size_t parallel_read_bytes = std::size_t{1} << 20;
constexpr std::size_t read_piece_bytes = std::size_t{256} << 10;

// Up to n bytes at offset, over short reads and signals; err gets the
// system's reason when a read fails.
std::size_t read_at(int fd, char* data, std::size_t n, off_t offset, int& err) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, data + got, n - got, offset + static_cast<off_t>(got));
        if (r > 0) {
            got += static_cast<std::size_t>(r);
        } else if (r == 0) {
            break;  // the file's end
        } else if (errno != EINTR) {
            err = errno;
            break;
        }
    }
    return got;
}

}  // namespace

std::string prefix_directory(std::string_view directory, std::string_view name) {
    std::string result;
    const bool absolute = !name.empty() && (name.front() == '/' || name.front() == '~');
    if (!directory.empty() && !absolute) result.assign(directory);
    result.append(name);
    return result;
}

std::string_view last_characters(std::string_view text, std::size_t n) {
    return text.size() <= n ? text : text.substr(text.size() - n);
}

grid_file::~grid_file() {
    if (file_ != nullptr) std::fclose(file_);
}

bool grid_file::open(const std::filesystem::path& path, const char* mode) {
    close();
    path_ = path;
    error_ = 0;
    errno = 0;
    file_ = std::fopen(path.c_str(), mode);
    if (file_ == nullptr) error_ = errno;
    return file_ != nullptr;
}

std::size_t grid_file::read(void* data, std::size_t size, std::size_t count) {
    if (file_ == nullptr || count == 0) return 0;
    std::size_t bytes = 0;
    if (size != 0 && !__builtin_mul_overflow(size, count, &bytes) && bytes >= parallel_read_bytes) {
        if (const std::optional<std::size_t> n = read_in_pieces(static_cast<char*>(data), bytes)) return *n / size;
    }
    errno = 0;
    const std::size_t n = std::fread(data, size, count, file_);
    if (n < count && std::ferror(file_)) error_ = errno;
    return n;
}

std::optional<std::size_t> grid_file::read_in_pieces(char* data, std::size_t bytes) {
    const std::size_t pieces = (bytes + read_piece_bytes - 1) / read_piece_bytes;
    if (pieces > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    // Where stdio stands, whatever it holds in its buffer already.
    const off_t start = ftello(file_);
    if (start < 0) return std::nullopt;
    const int fd = fileno(file_);
    std::vector<std::size_t> got(pieces, 0);
    std::vector<int> failure(pieces, 0);
    for_each_row(nullptr, row_range{0, static_cast<int>(pieces) - 1, read_piece_bytes / sizeof(double)}, [&](int k) {
        const auto i = static_cast<std::size_t>(k);
        const std::size_t from = i * read_piece_bytes;
        got[i] = read_at(fd, data + from, std::min(read_piece_bytes, bytes - from),
                         start + static_cast<off_t>(from), failure[i]);
    });
    // What was read is the bytes up to the first piece that came short.
    std::size_t total = 0;
    int err = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
        total += got[i];
        if (got[i] < std::min(read_piece_bytes, bytes - i * read_piece_bytes)) {
            err = failure[i];
            break;
        }
    }
    // stdio goes on after those bytes; what its buffer held is dropped.
    if (fseeko(file_, start + static_cast<off_t>(total), SEEK_SET) != 0) {
        error_ = errno;
        return std::size_t{0};
    }
    if (err != 0) error_ = err;
    return total;
}

bool grid_file::write(const void* data, std::size_t size, std::size_t count) {
    if (file_ == nullptr) return false;
    if (count == 0) return true;
    errno = 0;
    if (std::fwrite(data, size, count, file_) == count) return true;
    error_ = errno;
    return false;
}

bool grid_file::seek(std::int64_t offset) {
    if (file_ == nullptr || offset < 0) return false;
    static_assert(sizeof(off_t) >= sizeof(std::int64_t));
    errno = 0;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0) return true;
    error_ = errno;
    return false;
}

std::optional<std::int64_t> grid_file::size() const {
    const auto s = regular_file_size(path_);
    if (!s || *s > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(*s);
}

bool grid_file::close() {
    if (file_ == nullptr) return true;
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(f) == 0) return true;
    error_ = errno;
    return false;
}


std::optional<std::int64_t> checked_product(std::int64_t a, std::int64_t b) {
    std::int64_t p = 0;
    if (__builtin_mul_overflow(a, b, &p)) return std::nullopt;
    return p;
}

}  // namespace vandra
