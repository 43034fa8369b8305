#pragma once
// The file of a lake's water level-volume table, "W_V_Table_%02d.dat" in the
// working folder: a title, a header and one line per row, from the top.

#include <filesystem>
#include <string>

#include "routing/lake_volume_table.h"

namespace vandra {

std::string level_volume_file_name(int code);

std::string level_volume_text(int code, const level_volume_table& table);

// Writes the text whole or not at all (temporary name, then rename); 0 on
// success, else the system's error number.
int write_level_volume_file(const std::filesystem::path& file, int code, const level_volume_table& table);

}  // namespace vandra
