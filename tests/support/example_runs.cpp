/*
 * Finds the control files one folder below examples, copies an example's inputs to a working
 * folder, and runs a program there through the shell. The folder must exist before the run, since
 * the command changes into it first.
 */
#include "tests/support/example_runs.h"

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>

#include "tests/support/example_inputs.h"

namespace vandra::test {

namespace fs = std::filesystem;

std::vector<fs::path> example_control_files(const fs::path& source_dir) {
    std::vector<fs::path> out;
    for (const auto& folder : fs::directory_iterator(source_dir / "examples")) {
        if (!folder.is_directory()) continue;
        for (const auto& f : fs::directory_iterator(folder.path()))
            if (f.is_regular_file() && f.path().extension() == ".cntrl") out.push_back(f.path());
    }
    // Directory iteration has no specified order; sorting makes the list repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

void copy_example_inputs(const fs::path& example_dir, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& f : fs::directory_iterator(example_dir))
        if (is_example_input(f)) fs::copy_file(f.path(), to / f.path().filename(), fs::copy_options::overwrite_existing);
}

int run_program(const fs::path& program, const fs::path& folder, const std::string& control, int threads) {
    // The cd affects just the child shell, so a relative program path is resolved from folder, as
    // is control.
    const std::string command = "cd '" + folder.string() + "' && OMP_NUM_THREADS=" + std::to_string(threads) +
                                " '" + program.string() + "' '" + control +
                                "' -diagfile:Vandra_Diag.xml </dev/null >console.txt 2>&1";
    const int status = std::system(command.c_str());
    // Yields the shell's exit code, nonzero if cd fails, or -1 without a normal exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vandra::test
