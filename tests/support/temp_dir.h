#pragma once
#include <filesystem>
#include <string>

namespace vandra::test {

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes. Tests that write files work inside one of these,
// because the program writes fixed names into the working folder.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes text to a file in the folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path path_;
};

// Changes the working folder for the object's lifetime (tests run one per process
// under ctest, so this never races with another test).
class scoped_cwd {
public:
    explicit scoped_cwd(const std::filesystem::path& dir);
    ~scoped_cwd();
    scoped_cwd(const scoped_cwd&) = delete;
    scoped_cwd& operator=(const scoped_cwd&) = delete;

private:
    std::filesystem::path saved_;
};

std::string read_file(const std::filesystem::path& p);

// Runs xmllint against the PI diag schema; true when the file validates.
bool validates_against_pi_diag(const std::filesystem::path& xml);

}  // namespace vandra::test
