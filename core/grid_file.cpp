#include "core/grid_file.h"

#include <cerrno>
#include <limits>

#include "app/platform.h"

namespace vandra {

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
    errno = 0;
    const std::size_t n = std::fread(data, size, count, file_);
    if (n < count && std::ferror(file_)) error_ = errno;
    return n;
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


float to_file_float(double v) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (v > largest) return std::numeric_limits<float>::infinity();
    if (v < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);  // NaN stays NaN
}

std::optional<std::int64_t> checked_product(std::int64_t a, std::int64_t b) {
    std::int64_t p = 0;
    if (__builtin_mul_overflow(a, b, &p)) return std::nullopt;
    return p;
}

}  // namespace vandra
