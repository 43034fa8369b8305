/*
 * Formats a lake's level-volume table as tab-separated text and writes it to a temporary path,
 * which is committed only after the stream has closed without an error.
 */
#include "routing/lake_volume_file.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "app/platform.h"
#include "app/text_format.h"

namespace vandra {

std::string level_volume_file_name(int code) { return printed("W_V_Table_%02d.dat", code); }

std::string level_volume_text(int code, const level_volume_table& table) {
    std::ostringstream out;
    out << "waterlevel-volume-table lake " << code << "\n";
    out << "Level[m a.s.l.]\tVolume[m^3]\n";
    // The shorter of the two vectors limits the rows.
    for (std::size_t i = 0; i < table.levels.size() && i < table.volumes.size(); ++i)
        out << table.levels[i] << "\t" << table.volumes[i] << "\n";
    return out.str();
}

int write_level_volume_file(const std::filesystem::path& file, int code, const level_volume_table& table) {
    const std::string text = level_volume_text(code, table);
    atomic_file target(file);
    errno = 0;
    {
        std::ofstream out(target.temp_path());
        if (out) out << text;
        // Closing flushes the buffer, so a full disk, for example, is noticed in the check below
        // and not after the commit.
        out.close();
        if (!out) return errno != 0 ? errno : EIO;
    }
    if (!target.commit()) return errno != 0 ? errno : EIO;
    return 0;
}

}  // namespace vandra
