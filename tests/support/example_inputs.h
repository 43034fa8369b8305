#pragma once
// The files of the example catchment that a run reads: its control file,
// grids and station files.  Whatever a run where the example stands left
// there (its output folder, the diagnostics file, the log, the preprocessed
// copy of the control file) is not part of it.

#include <filesystem>

namespace vandra::test {

bool is_example_input(const std::filesystem::directory_entry& entry);

}  // namespace vandra::test
