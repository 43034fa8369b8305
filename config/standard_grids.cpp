// "[zone_grid]", "[elevation_model]" and "[standard_grids]": what each static
// grid is called, where it comes from and how it is written.  No grid file is
// read here; the initialisation reads or makes the grids from these settings.

#include <optional>
#include <string>
#include <string_view>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"
#include "config/key_text.h"
#include "core/grid_names.h"

namespace vandra {

namespace {

// The zone grid and the elevation model get what a standard grid gets
// without keys, so that both are read from their files.
void describe_grid(grid_pool& pool, std::vector<standard_grid_settings>& settings, int k, const std::string& file,
                   const std::string& grid_name) {
    // Assigning a fresh settings object first drops whatever an earlier reading left at position
    // k; with no keys to parse, the output name is simply the input file name.
    pool[k].file_name = file;
    pool[k].name = grid_name;
    standard_grid_settings& s = settings[static_cast<std::size_t>(k)];
    s = standard_grid_settings{};
    s.fileName = file;
    s.outName = file;
}

// A section that ends early must not lend the next section's header as a name.
bool is_section_header(const std::string& word) { return !word.empty() && word.front() == '['; }

}  // namespace

// Grid positions are fixed here: 1 for the zone grid, 2 for the elevation model, and i + 2 for
// standard grid i, so the first one listed lands at 3. Each section is looked up before its values
// are read, because the reads continue from where the lookup left the control file.
void defaultini::readStandardGrids() {
    std::string file;
    find_section("[zone_grid]", true);
    read_value(file, " Name for ");
    if (is_section_header(file)) key_not_found(" Name for ", name());
    describe_grid(pool(), gridSettings, 1, file, "[zone_grid]");

    find_section("[elevation_model]", true);
    read_value(file, " Name for ");
    if (is_section_header(file)) key_not_found(" Name for ", name());
    describe_grid(pool(), gridSettings, 2, file, std::string(grid_names::elevation_model));

    find_section("[standard_grids]", true);
    int count = 0;
    read_value(count, "couner/number of grids ");
    // Zero is a valid count: the loop below then reads no line at all.
    if (count < 0) key_not_found("couner/number of grids ", name());
    // The largest accepted count, last_usable - 2, puts the last grid exactly at last_usable.
    if (count > grid_pool::last_usable - 2) {  // count + 2 could overflow
        log() << "FATAL: no free grid in memory,(max. " << grid_pool::reported_capacity << ")!" << "[end-entry]";
        throw 12;
    }
    standardGridCount = count;
    for (int i = 1; i <= count; ++i) readStandardGridLine(i, i + 2);
}

// Takes the two names off the line and leaves what follows them in rest, which is either a fill
// code and keys (old form) or keys alone.
void defaultini::readStandardGridLine(int i, int k) {
    std::string file;
    std::string grid_name;
    std::string rest;
    if (scan_values(control_file(), rest, {&file, &grid_name}) != 2 || is_section_header(file) ||
        is_section_header(grid_name)) {
        key_not_found("\nerror reading a grid name or identifier " + std::to_string(i) + " in\n", name());
    }
    // Old form: a fill code follows the two names on their line.
    std::size_t pos = 0;
    int fill_code = 0;
    const bool old_form = key_text::next_int(rest, pos, fill_code);
    // In the old form the search for keys starts behind the fill code.
    const std::string key_text = old_form ? rest.substr(pos) : rest;

    // The name has to be stored before the keys are read, since readStandardGridKeys takes it from
    // position i + 2 for its messages; k must therefore equal i + 2.
    grid_entry& e = pool()[k];
    e.file_name = file;
    e.name = grid_name;
    standard_grid_settings& s = gridSettings[static_cast<std::size_t>(k)];
    s = standard_grid_settings{};
    s.fileName = file;
    s.fillCode = fill_code;
    readStandardGridKeys(key_text, i, old_form, s);
}

// Every key is searched for in the whole text, independently of the others. An absent key is no
// error, while a key that is present with an unreadable value is reported.
void defaultini::readStandardGridKeys(const std::string& text, int i, bool old_form, standard_grid_settings& s) {
    const std::string& grid_name = pool()[i + 2].name;
    const auto unreadable = [&](std::string_view key) {
        key_not_found("\nerror reading the value of " + std::string(key) + " for standard grid " + std::to_string(i) +
                          " (" + grid_name + ") in\n",
                      name());
    };
    // Each key's value; absent keys keep their defaults.
    const auto read_int = [&](std::string_view key, int& target) {
        // False means the key is absent, which the callers use to tell a missing key from one that
        // was read.
        std::optional<std::size_t> pos = key_text::value_position(text, key);
        if (!pos) return false;
        if (!key_text::next_int(text, *pos, target)) unreadable(key);
        return true;
    };
    const auto read_word = [&](std::string_view key, std::string& target) {
        std::optional<std::size_t> pos = key_text::value_position(text, key);
        if (!pos) return false;
        if (!key_text::next_word(text, *pos, target)) unreadable(key);
        return true;
    };

    // The key is read before old_form is tested, so it also counts on an old-form line: with 5
    // behind the names and a fillcode key of 7, the result is 7. Only a line with neither is an
    // error.
    if (!read_int("fillcode", s.fillCode) && !old_form) {
        key_not_found("\nerror reading the fillcode for standard grid " + std::to_string(i) +
                          " (found neither in old nor in new style standard grid definition) in\n",
                      name());
    }
    read_int("readcode", s.readCode);
    if (std::optional<std::size_t> pos = key_text::value_position(text, "defaultValue")) {
        if (!key_text::next_double(text, *pos, s.defaultValue)) unreadable("defaultValue");
    }
    read_int("writecode", s.writeCode);
    // Without an outname the grid goes under its input file name, as in describe_grid.
    if (!read_word("outname", s.outName)) s.outName = s.fileName;
    read_word("statfile", s.statFile);
    read_int("statcode", s.statCode);

    if (std::optional<std::size_t> pos = key_text::value_position(text, "periodicity")) {
        // The three reads share one position, each going on where the last one stopped, so the
        // order count, unit, step is binding.
        if (!key_text::next_int(text, *pos, s.periodCount) || !key_text::next_word(text, *pos, s.periodUnit) ||
            !key_text::next_int(text, *pos, s.periodStep)) {
            unreadable("periodicity");
        }
        // Looked up only when periodicity is present; without it a persistent key has no effect.
        // It needs two integers, a flag for which any nonzero value means yes, and the restore
        // step count.
        if (std::optional<std::size_t> p = key_text::value_position(text, "persistent")) {
            int persistent = 1;
            if (!key_text::next_int(text, *p, persistent) || !key_text::next_int(text, *p, s.restoreStepCount)) {
                unreadable("persistent");
            }
            s.persistent = persistent != 0;
        }
    }
    s.restorePending = false;
    s.periodCounter = 0;
    s.stepCounter = 0;
    s.lastDateValues = {9999, 9999};
}

}  // namespace vandra
