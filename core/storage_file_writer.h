#pragma once
// The storage (state) file of a run: one file that holds a section for each
// module keeping state from one run to the next, the routing's first, then
// the soil model's, then the snow model's.  The driver owns the one writer;
// each module hands it its whole section when it is released, and once every
// module is released the driver has the file written: complete under a
// temporary name in the target's folder, then renamed onto the target.  A
// run that fails or stops before that leaves the old file as it was, never a
// truncated or mixed one.

#include <array>
#include <filesystem>
#include <string>

namespace vandra {

class diagnostics_log;

class storage_file_writer {
public:
    // The sections, in the order they stand in the file.
    enum class section { routing, soil, snow };
    static constexpr int section_count = 3;

    // target: the full name of the storage file.
    explicit storage_file_writer(std::filesystem::path target);

    const std::filesystem::path& target() const { return target_; }

    // Takes a module's section, header line included; handing one in again
    // replaces it.
    void hand_in(section s, std::string text);
    bool has(section s) const { return present_[index(s)]; }
    bool empty() const;

    // Writes the sections handed in, in file order, and forgets them; nothing
    // when none was handed in.  Ctrl-C is held off while it writes.  A file
    // that cannot be written or renamed: "FATAL: error writing storage
    // content file ..." with the path and the system's reason, then 18 (the
    // target is left as it was).
    void write(diagnostics_log& log);

private:
    static std::size_t index(section s) { return static_cast<std::size_t>(s); }

    std::filesystem::path target_;
    std::array<std::string, section_count> text_;
    std::array<bool, section_count> present_{};
};

}  // namespace vandra
