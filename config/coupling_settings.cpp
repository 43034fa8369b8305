// The settings of the external coupling ("[ExternalCoupling]"), their
// getters, and the lookup of the coupled grids and statistics by name.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "config/defaultini.h"
#include "core/text_tokens.h"

namespace vandra {

namespace {

constexpr std::string_view section = "[ExternalCoupling]";
constexpr const char* error_header = "FATAL: -----------------error------------\n";
constexpr const char* missing_reason =
    "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter block";

bool whole_int(const std::string& word, int& value) {
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// The next line that holds anything but white space, split into words.
// False at the end of the file or for a line longer than the model allows
// (its tail must never pass for a value).
bool next_words(std::istream& in, std::vector<std::string>& words) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > modelobject::max_line_length) return false;
        words.clear();
        if (split_line(line, " \t\r\f\v", words, false) > 0) return true;
    }
    return false;
}

// The settings are read one line at a time: a list line must hold exactly its
// words, so a short line never borrows the values of the next one.
class coupling_reader {
public:
    explicit coupling_reader(defaultini& d) : d_(d) {}

    [[noreturn]] void fail(const char* text, bool extra_line_feed = false) const {
        d_.log() << error_header << text << d_.control_file_name() << missing_reason
                 << (extra_line_feed ? "\n" : "") << "[end-entry]";
        throw 10;
    }

    // A value first on its line, the rest of the line being its key text.
    template <class T>
    bool value(T& target) {
        std::string rest;
        return d_.scan_values(d_.control_file(), rest, {&target}) == 1;
    }

    // A word setting; a section header in its place means the value is missing.
    bool word(std::string& target) { return value(target) && !target.empty() && target.front() != '['; }

    // A count of list lines: not negative.
    bool count(int& n) { return value(n) && n >= 0; }

    bool line(std::vector<std::string>& words, std::size_t n) {
        return next_words(d_.control_file(), words) && words.size() == n;
    }

private:
    defaultini& d_;
};

}  // namespace

void defaultini::GetCouplingParameters() {
    if (!std::ifstream(control_file_name()).is_open()) {
        const int err = errno;
        log() << "FATAL: error opening " << control_file_name() << file_failure_text(control_file_name(), err)
              << "[end-entry]";
        throw 14;
    }
    open_control_file();
    coupling = coupling_settings{};
    couplingScanWaitInterval = scan_wait_default;
    couplingExchangeMode = exchange_mode_default;
    if (find_section(section, false) == 0) return;

    coupling_reader r(*this);
    if (!r.value(coupling.mode)) r.fail("error reading coupling mode for ", true);
    if (coupling.mode == 0) return;
    if (instance_count > 1) {
        log() << error_header
              << "external coupling does not work when running in MPI mode with more than 1 instance (i.e. you "
                 "should use the non-MPI-version)"
              << "[end-entry]";
        throw 1009;
    }

    if (!r.word(coupling.semaphoreFileName)) key_not_found("name of the semaphore file ", name());

    long wait = 0;
    if (!r.value(wait) || wait < INT_MIN || wait > INT_MAX) {
        key_not_found("wait interval for scanning for external grids ", name());
    }
    couplingScanWaitInterval = static_cast<int>(wait);

    std::string letter;
    const std::string_view letters = "IHDMY";
    if (!r.value(letter) || letter.empty() || letters.find(letter.front()) == std::string_view::npos) {
        r.fail("error reading Coupling Mode (I, H, D, M or Y) for external gw table grid");
    }
    couplingExchangeMode = letter.front();

    if (!r.value(coupling.externalTimeStep)) {
        r.fail("error reading time step of the external model (should be given in minutes after coupling mode) ");
    }

    std::vector<std::string> w;
    int n = 0;
    if (!r.count(n)) r.fail("error reading number of external grids to read in ");
    for (int i = 0; i < n; ++i) {
        coupling_read_grid g;
        if (!r.line(w, 4) || !whole_int(w[2], g.fillCode) || !whole_int(w[3], g.renameCode)) {
            r.fail("error reading external (read) grid name/entity/fill code/rename code ");
        }
        g.fileName = w[0];
        g.internalName = w[1];
        coupling.readGrids.push_back(std::move(g));
    }

    if (!r.count(n)) r.fail("error reading number of external grids to write in ");
    for (int i = 0; i < n; ++i) {
        if (!r.line(w, 3)) r.fail("error reading external (write) grid name/entity/Writecode");
        coupling_write_grid g;
        g.fileName = w[0];
        g.internalName = w[1];
        g.writeCode = w[2];
        if (is_accumulating_code(g.writeCode)) g.accumulation = matrix(1, nrows, 1, ncols, nrows);
        coupling.writeGrids.push_back(std::move(g));
    }

    std::string rest;
    read_value(n, "number external Stats (to write)", rest);
    if (n < 0) key_not_found("number external Stats (to write)", name());
    for (int i = 0; i < n; ++i) {
        if (!r.line(w, 3)) r.fail("error reading external (write) Statfile name/entity/writecode");
        coupling.statistics.push_back(coupling_statistic{w[0], w[1], w[2], nullptr, {}});
    }

    if (!r.word(coupling.informSemaphoreName)) {
        key_not_found("semaphore file name for informing the external model ", name());
    }
    if (!r.word(coupling.informSemaphoreContent)) {
        r.fail("error reading semaphore Content for file to be written by vandra ");
    }
}

bool defaultini::isCoupled() const { return coupling.mode == 1; }
const std::string& defaultini::getSemaphoreFileName() const { return coupling.semaphoreFileName; }
const std::string& defaultini::getInformSemaphoreName() const { return coupling.informSemaphoreName; }
const std::string& defaultini::getInformSemaphoreContent() const { return coupling.informSemaphoreContent; }
int defaultini::getScanWaitInterval() const { return couplingScanWaitInterval; }
char defaultini::getExchangeModeLetter() const { return couplingExchangeMode; }
double defaultini::getExternalTimeStep() const { return coupling.externalTimeStep; }

bool defaultini::usesExternalGroundwaterTable() const {
    return std::any_of(coupling.readGrids.begin(), coupling.readGrids.end(),
                       [](const coupling_read_grid& g) { return g.internalName == "GWTableExtern"; });
}

void defaultini::resolveCouplingEntities() {
    const auto missing_grid = [&](const char* what, const std::string& file, const std::string& grid_name) {
        log() << error_header << what << file << " with internal name \"" << grid_name << "\""
              << "\npossible reason: internal name of the grid is wrong (case sensitive!)" << "[end-entry]";
        throw 10;
    };
    // Only grids that hold data: an entry named before its grid exists would
    // be read into or written from nothing.
    for (coupling_read_grid& g : coupling.readGrids) {
        g.poolIndex = find_grid(g.internalName, false);
        if (g.poolIndex == 0) missing_grid("error looking for internal grid to read from ", g.fileName, g.internalName);
    }
    for (coupling_write_grid& g : coupling.writeGrids) {
        g.poolIndex = find_grid(g.internalName, false);
        if (g.poolIndex == 0) missing_grid("error looking for internal grid to write to ", g.fileName, g.internalName);
    }
    // The zonal statistics of this object are those of the elevation model and
    // the standard grids, each known by its grid's name.
    const int last = std::min({standardGridCount + 2, grid_pool::last_usable, static_cast<int>(gridSettings.size()) - 1});
    for (coupling_statistic& s : coupling.statistics) {
        s.zones = nullptr;
        for (int k = 2; k <= last && s.zones == nullptr; ++k) {
            const standard_grid_settings& g = gridSettings[static_cast<std::size_t>(k)];
            if (g.statistic != nullptr && !g.statisticZones.empty() && pool()[k].name == s.entity) {
                s.zones = &g.statisticZones;
            }
        }
        if (s.zones == nullptr) {
            log() << error_header << "error looking for zonal statistic with internal name \"" << s.entity << "\""
                  << "\npossible reason: name of the statistic entity is wrong (case sensitive!)" << "[end-entry]";
            throw 10;
        }
        s.accumulated.assign(static_cast<std::size_t>(s.slotCount()), 0.0);
    }
    coupling.resolved = true;
}

}  // namespace vandra
