// The settings the whole simulation shares: output control and directories,
// the output list, the coordinates and the meteorological variables.

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "config/defaultini.h"
#include "config/key_text.h"

namespace vandra {

namespace {

// Gives the object its earlier control-file name back however the reading ends.
class control_file_name_guard {
public:
    explicit control_file_name_guard(modelobject& mo) : mo_(mo), saved_(mo.control_file_name()) {}
    ~control_file_name_guard() { mo_.set_control_file_name(saved_); }
    control_file_name_guard(const control_file_name_guard&) = delete;
    control_file_name_guard& operator=(const control_file_name_guard&) = delete;

private:
    modelobject& mo_;
    std::string saved_;
};

// One value at the start of a line, the rest of the line skipped.  These
// settings name only the prompt when they are missing.
template <class T>
void read_setting(modelobject& mo, T& target, std::string_view prompt) {
    std::string rest;
    if (mo.scan_values(mo.control_file(), rest, {&target}) != 1) mo.key_not_found(prompt, "");
}

}  // namespace

void defaultini::readOutputSettings(const std::string& file_name, int& output_control, int& output_switch1,
                                    int& output_switch2, double& min_to_int_end_value, int& meteo_count,
                                    double& latitude_value, double& longitude_value, double& reference_meridian,
                                    double& time_shift, std::vector<std::string>& meteo_names,
                                    int& output_list_count, std::vector<int>& output_list_codes) {
    if (!std::ifstream(file_name).is_open()) {
        const int err = errno;
        log() << "FATAL: Error opening " << file_name << file_failure_text(file_name, err) << "[end-entry]";
        throw 28;
    }
    control_file_name_guard guard(*this);
    set_control_file_name(file_name);
    open_control_file();

    find_section("[output_interval]", true);
    read_setting(*this, output_control, "output control");
    read_setting(*this, output_switch1, "first output switch");
    if (static_cast<unsigned>(output_switch1) > 1) output_switch1 = 1;
    read_setting(*this, output_switch2, "second output switch");
    if (static_cast<unsigned>(output_switch2) > 1) output_switch2 = 0;
    read_setting(*this, min_to_int_end_value, "min_to_int_end");
    if (min_to_int_end_value < 0) min_to_int_end_value = 0;
    readOutputKeyLines();

    find_section("[output_list]", true);
    read_setting(*this, output_list_count, "number of subbasins in output list");
    output_list_codes.clear();
    if (output_list_count > 0) {
        // Grown as the codes are read, so a count the file cannot hold ends
        // at the file's end rather than in memory reserved for it.
        output_list_codes.assign(1, 0);
        for (int i = 1; i <= output_list_count; ++i) {
            int code = 0;
            read_setting(*this, code, "codes in output-list");
            output_list_codes.push_back(code);
        }
        for (int i = 1; i < output_list_count; ++i) {
            if (output_list_codes[static_cast<std::size_t>(i)] >= output_list_codes[static_cast<std::size_t>(i) + 1]) {
                log() << "FATAL: \nError in control file: order of subbasin codes in output_list!\n"
                      << "if output should be written for a specified set of subbasins,\n"
                      << "(specified by a statcode of 5 for averaging in time or 6 for summing in time)\n"
                      << "than the codes has to be arranged in ascendend order\n" << ".look in [output_list]\n"
                      << "[end-entry]";
                throw 97;
            }
        }
    }

    find_section("[coordinates]", true);
    read_setting(*this, latitude_value, "geographic latitude");
    read_setting(*this, longitude_value, "geographic longitude");
    read_setting(*this, reference_meridian, "reference meridian");
    read_setting(*this, time_shift, "time shift of data time to lokal time");

    find_section("[meteo_data_count]", true);
    read_setting(*this, meteo_count, "number of meteorological variables");
    if (meteo_count < 0) key_not_found("number of meteorological variables", "");

    find_section("[meteo_names]", true);
    meteo_names.assign(1, std::string());  // grown as the names are read, like the output list
    for (int i = 1; i <= meteo_count; ++i) {
        const std::string prompt = "name of meteorological variable " + std::to_string(i) + " for [meteo_names]";
        std::string n;
        read_setting(*this, n, prompt);
        // A short section must not lend the next section's header as a name.
        if (n.empty() || n.front() == '[') key_not_found(prompt, "");
        meteo_names.push_back(std::move(n));
    }
    close_control_file();
}

void defaultini::readOutputKeyLines() {
    std::istream& f = control_file();
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) break;  // a blank line ends the key lines
        const std::string_view text = std::string_view(line).substr(start);

        const auto unreadable = [&](std::string_view key) {
            key_not_found("value of the key " + std::string(key) + " for [output_interval]", name());
        };
        // One key per line: the first of these that the line contains.
        for (const std::string_view key :
             {"WriteAsciiGrids", "WriteDoubleGrids", "InitialStateDirectory", "DefaultOutputDirectory"}) {
            std::optional<std::size_t> pos = key_text::value_position(text, key);
            if (!pos) continue;
            if (key == "WriteAsciiGrids" || key == "WriteDoubleGrids") {
                int flag = 0;
                if (!key_text::next_int(text, *pos, flag)) unreadable(key);
                (key == "WriteAsciiGrids" ? write_ascii_grids : write_double_grids) = flag != 0;
            } else {
                std::string dir;
                if (!key_text::next_word(text, *pos, dir)) unreadable(key);
                (key == "InitialStateDirectory" ? initial_state_directory : default_output_directory) = dir;
            }
            break;
        }
    }
    f.clear();
}

}  // namespace vandra
