#pragma once
// File names of the per-layer grids and statistics of a vegetation layer.

#include <string>

namespace vandra {

// The file name of layer n >= 1 from the name of layer 0: "_Layer_<n>" goes
// before the extension of the file's own name ("etp.asc" -> "etp_Layer_1.asc",
// "out.d/etp" -> "out.d/etp_Layer_1"); a name without an extension gets it
// appended.  A dot in a folder name never takes the suffix.
std::string layer_file_name(const std::string& name, int layer);

}  // namespace vandra
