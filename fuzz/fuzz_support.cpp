#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <unistd.h>

namespace vandra::fuzz {
namespace {

// A stream buffer that accepts everything and keeps nothing.
class null_buffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == traits_type::eof() ? traits_type::not_eof(c) : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

null_buffer quiet_buffer;
std::ostream quiet_console(&quiet_buffer);

void remove_work_dir() {
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(ec), ec);
    std::filesystem::remove_all(work_dir(), ec);
}

std::filesystem::path make_work_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vandra-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::filesystem::path dir = pattern;
    // The readers write fixed names ("modell_0.log") into the working folder.
    std::filesystem::current_path(dir);
    return dir;
}

}  // namespace

const std::filesystem::path& work_dir() {
    // Never destroyed, so that the exit handler can still use it.
    static const std::filesystem::path* dir = [] {
        auto* d = new std::filesystem::path(make_work_dir());
        return d;
    }();
    static const bool cleanup_registered = std::atexit(remove_work_dir) == 0;
    (void)cleanup_registered;
    return *dir;
}

std::filesystem::path write_input(const std::string& name, std::string_view bytes) {
    const std::filesystem::path p = work_dir() / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write the fuzz input " + p.string());
    return p;
}

// VANDRA_FUZZ_ECHO set: the messages go to standard error, to see why an input was refused.
const bool echo = std::getenv("VANDRA_FUZZ_ECHO") != nullptr;

std::unique_ptr<diagnostics_log> make_log() {
    return std::make_unique<diagnostics_log>((work_dir() / "diag.xml").string(), 4, echo ? std::cerr : quiet_console);
}

void report_refusal(int code) {
    if (echo) std::cerr << "refused with code " << code << '\n';
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vandra::fuzz
