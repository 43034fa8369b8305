// The header of the zone grid's file fixes the geometry of the model grid.

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "app/platform.h"
#include "config/defaultini.h"
#include "core/grid_file.h"
#include "core/grid_text.h"

namespace vandra {

namespace {

// A count of columns or rows a grid can have: at least 1 and within int.
bool usable_count(double v) { return v >= 1.0 && v < 2147483648.0; }

}  // namespace

void defaultini::readGridHeader(int& columns, int& rows, double& x_corner, double& y_corner, double& cell_size,
                                double& nodata_value) {
    const sigint_guard hold_off_ctrl_c;
    const std::string file = prefix_directory(initial_state_directory, pool()[1].file_name);
    grid_file f;
    if (!f.open(file, "rb")) {
        log() << "FATAL: error opening " << file << file_failure_text(file, f.error()) << "[end-entry]";
        throw 21;
    }
    std::array<unsigned char, 12 * sizeof(double)> head{};
    const std::size_t n = f.read(head.data(), 1, head.size());
    if (!f.seek(0)) {
        log() << "FATAL: error reading " << file << file_failure_text(file, f.error()) << "[end-entry]";
        throw 22;
    }

    std::array<double, 6> h{};
    const bool bom = n >= 3 && std::memcmp(head.data(), "\xEF\xBB\xBF", 3) == 0;  // a text grid may begin with one
    if ((n >= 4 && std::memcmp(head.data(), "ncol", 4) == 0) ||
        (bom && n >= 7 && std::memcmp(head.data() + 3, "ncol", 4) == 0)) {
        grid_text_scanner scanner(f);
        for (double& v : h) {
            if (!scanner.skip_word() || !scanner.number(v)) {
                log() << "FATAL: error reading " << file << file_failure_text(file, f.error()) << "[end-entry]";
                throw 22;
            }
        }
    } else {
        // A small grid of floats is shorter than twelve doubles: the floats
        // are looked at whenever the doubles cannot be a header.
        const bool has_doubles = n >= 12 * sizeof(double);
        std::array<double, 12> d{};
        std::memcpy(d.data(), head.data(), sizeof d);
        std::array<float, 12> s{};
        std::memcpy(s.data(), head.data(), sizeof s);
        if (has_doubles && d[5] == -9999.0) {
            for (std::size_t i = 0; i < h.size(); ++i) h[i] = d[i];
        } else if (n >= 6 * sizeof(float) && s[5] == -9999.0f) {
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (n < (i + 1) * sizeof(float)) {
                    log() << "FATAL: error reading double value #" << static_cast<int>(i + 1)
                          << " from the header of " << file << file_failure_text(file, f.error()) << "[end-entry]";
                    throw 22;
                }
            }
            for (std::size_t i = 0; i < h.size(); ++i) h[i] = s[i];
        } else if (!has_doubles) {
            log() << "FATAL: error reading double value from the header of " << file << file_failure_text(file, f.error())
                  << "[end-entry]";
            throw 22;
        } else {
            log() << "FATAL: could not recognise file format (ascii, double or double) for " << file
                  << file_failure_text(file, f.error()) << "[end-entry]";
            throw 22;
        }
    }
    if (!f.close()) {
        log() << "FATAL: error closing grid " << file << file_failure_text(file, f.error()) << "[end-entry]";
        throw 23;
    }
    // A geometry no grid can have would only fail later, and less clearly.
    if (!usable_count(h[0]) || !usable_count(h[1]) || !std::isfinite(h[2]) || !std::isfinite(h[3]) ||
        !(h[4] > 0 && std::isfinite(h[4])) || !std::isfinite(h[5])) {
        log() << "FATAL: error reading " << file << file_failure_text(file, f.error()) << "[end-entry]";
        throw 22;
    }
    columns = static_cast<int>(std::floor(h[0]));
    rows = static_cast<int>(std::floor(h[1]));
    x_corner = h[2];
    y_corner = h[3];
    cell_size = h[4];
    nodata_value = h[5];
}

}  // namespace vandra
