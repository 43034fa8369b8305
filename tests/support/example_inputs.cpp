/*
 * Picks a run's inputs by extension alone, case-sensitively, after ruling out directories and
 * other non-regular files.
 */
#include "tests/support/example_inputs.h"

namespace vandra::test {

bool is_example_input(const std::filesystem::directory_entry& entry) {
    if (!entry.is_regular_file()) return false;
    const std::filesystem::path extension = entry.path().extension();
    return extension == ".cntrl" || extension == ".asc" || extension == ".dat";
}

}  // namespace vandra::test
