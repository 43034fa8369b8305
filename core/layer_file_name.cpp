#include "core/layer_file_name.h"

#include <filesystem>

namespace vandra {

std::string layer_file_name(const std::string& name, int layer) {
    const std::string tag = "_Layer_" + std::to_string(layer);
    // The extension of the last component, which ends the text of the name.
    const std::string extension = std::filesystem::path(name).filename().extension().string();
    if (extension.empty()) return name + tag;
    return name.substr(0, name.size() - extension.size()) + tag + extension;
}

}  // namespace vandra
