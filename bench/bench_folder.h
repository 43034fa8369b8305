#pragma once
// A fresh folder under the system temp folder for the files a benchmark
// writes, removed with everything in it when the object goes.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vandra::bench {

struct bench_folder {
    std::filesystem::path path;
    bench_folder() {
        std::string t = (std::filesystem::temp_directory_path() / "vandra-bench-XXXXXX").string();
        if (mkdtemp(t.data()) == nullptr) std::abort();
        path = t;
    }
    ~bench_folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    bench_folder(const bench_folder&) = delete;
    bench_folder& operator=(const bench_folder&) = delete;
};

}  // namespace vandra::bench
