#pragma once
// File names derived from another by a tag before its extension: the
// per-layer grids and statistics of a vegetation layer, the statistic of
// snow melt on glacier ice.

#include <string>

namespace vandra {

// The file name of layer n >= 1 from the name of layer 0: "_Layer_<n>" goes
// before the extension of the file's own name ("etp.asc" -> "etp_Layer_1.asc",
// "out.d/etp" -> "out.d/etp_Layer_1"); a name without an extension gets it
// appended.  A dot in a folder name never takes the suffix.
std::string layer_file_name(const std::string& name, int layer);

// `tag` before the extension of the file's own name ("qglac.txt", "_qsgl_"
// -> "qglac_qsgl_.txt"); appended when the name has no extension.
std::string file_name_with_tag(const std::string& name, const std::string& tag);

}  // namespace vandra
