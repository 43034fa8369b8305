/*
 * Reads the entity blocks of the section once, at construction, and afterwards passes the step
 * calls on to the entities in file order. The constructor turns failures during the reading into
 * the error argument, so the caller can receive an object whose entity list is empty and has to
 * look at error before use. While the switch is off, the step methods leave the entities alone.
 */
#include "meteo/regional_superposition.h"

#include <charconv>
#include <istream>
#include <string>

#include "app/diagnostics_log.h"

namespace vandra {

namespace {

bool blank_line(const std::string& line) { return line.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

RegionalSuperposition::RegionalSuperposition(int& error, diagnostics_log& log, const module_setup& setup,
                                             int regions, const std::vector<int>* ranks) try
    : teilmodellklasse(log, setup), region_count(ranks != nullptr ? regions : 0), region_ranks(ranks) {
    error = 0;
    try {
        if (module_switch > 0) {
            read_entities();
            close_control_file();
        }
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
    // Reached after success as well, since the inner handlers just record the code. The control
    // file is tested because a failure may come before or after it was closed.
    if (error != 0) {
        release_entities();
        if (control_file_is_open()) close_control_file();
    }
} catch (int code) {
    // The handler of a constructor's function try block rethrows at its end, so a failure of the
    // base sets error and still reaches the caller as an exception.
    error = code;
}

void RegionalSuperposition::read_entities() {
    std::istream& in = control_file();
    std::string line;
    bool got = false;
    while ((got = static_cast<bool>(std::getline(in, line))) && blank_line(line)) {
    }
    const std::size_t key = got ? line.find("NumberOfEntities") : std::string::npos;
    const auto no_count = [&] {
        log() << "FATAL: could not read \"NumberOfEntities\" keyword in section [" << name() << "]\n\n"
              << "[end-entry]";
        throw 133;
    };
    if (key == std::string::npos) no_count();
    const std::size_t eq = line.find('=', key);
    const std::size_t semicolon = eq == std::string::npos ? std::string::npos : line.find(';', eq);
    if (semicolon == std::string::npos) no_count();
    // From "NumberOfEntities = 3;" this takes " 3", trimmed below to "3" because from_chars
    // accepts no leading blanks. The test that the whole text was used refuses "3 4"; 0 is valid
    // and gives no entities.
    std::string number = line.substr(eq + 1, semicolon - eq - 1);
    const std::size_t first = number.find_first_not_of(" \t"), last = number.find_last_not_of(" \t\r");
    number = first == std::string::npos ? std::string() : number.substr(first, last - first + 1);
    int n = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), n);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || n < 0) no_count();

    for (int k = 1; k <= n; ++k) {
        std::string text;
        bool closed = false;
        // A block takes in the whole line that holds the brace, so the next block has to begin on
        // a new line.
        while (!closed && std::getline(in, line)) {
            text += line + "\n";
            closed = text.find('}') != std::string::npos;
        }
        if (!closed) {
            log() << "FATAL: section [" << name() << "] ends before entity " << k << " of " << n
                  << " is closed by \"}\"\n\n" << "[end-entry]";
            throw 133;
        }
        entities.push_back(std::make_unique<cSuperposition>(*this, text, region_count, region_ranks));
        log() << "INFO: superposition " << entities.back()->name() << " of " << entities.back()->inputs().size()
              << " grids ready" << "[end-entry]";
    }
}

void RegionalSuperposition::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                        std::int64_t year) {
    // The date is kept current even when the switch is off.
    set_date(year, month, day, hour);
    if (module_switch <= 0) return;
    for (auto& e : entities) e->Superpose(hour, day, month, year);
}

void RegionalSuperposition::WriteEntityOutputs() {
    if (module_switch <= 0) return;
    for (auto& e : entities) e->WriteStepOutput();
}

void RegionalSuperposition::FlushEntityStatistics() {
    if (module_switch <= 0) return;
    for (auto& e : entities) e->FlushStatistic();
}

void RegionalSuperposition::release_entities() {
    for (auto& e : entities) e->ReleaseEntity();
    entities.clear();
}

void RegionalSuperposition::release() {
    if (module_switch > 0) release_entities();
    teilmodellklasse::release();
}

}  // namespace vandra
