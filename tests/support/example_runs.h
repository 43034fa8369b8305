#pragma once
// The bundled examples as the tests run them: each in a folder of its own,
// with the example's inputs copied there, by the program as a user starts it.

#include <filesystem>
#include <string>
#include <vector>

namespace vandra::test {

// The control file of every example under <source>/examples/<name>/, in
// the order of their paths.
std::vector<std::filesystem::path> example_control_files(const std::filesystem::path& source_dir);

// Copies the inputs of the example folder into `to`.
void copy_example_inputs(const std::filesystem::path& example_dir, const std::filesystem::path& to);

// Runs `program` on the control file `control` in `folder` with `threads`
// OpenMP threads and no standard input; the console output goes to
// console.txt there.  Returns the exit status (-1 when it did not exit).
int run_program(const std::filesystem::path& program, const std::filesystem::path& folder,
                const std::string& control, int threads);

}  // namespace vandra::test
