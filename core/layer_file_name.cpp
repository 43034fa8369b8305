#include "core/layer_file_name.h"

#include <filesystem>

namespace vandra {

std::string layer_file_name(const std::string& name, int layer) {
    return file_name_with_tag(name, "_Layer_" + std::to_string(layer));
}

std::string file_name_with_tag(const std::string& name, const std::string& tag) {
    // The extension of the last component, which ends the text of the name.
    const std::string extension = std::filesystem::path(name).filename().extension().string();
    if (extension.empty()) return name + tag;
    return name.substr(0, name.size() - extension.size()) + tag + extension;
}

}  // namespace vandra
