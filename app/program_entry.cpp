#include "app/program_entry.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "app/modell_application.h"
#include "app/version.h"

namespace vandra {

ModellApplication* current_application = nullptr;
int exit_code = 0;

namespace {

// Any exception that is not one of the program's int codes.
constexpr int unexpected_exception_code = 103;

constexpr const char* usage_text =
    "FATAL: \nusage: vandravc[o]<32|64> <1st cntrl-file> [<2nd cntrl-file> ... [n-th cntrl-file]] "
    "[-diagfile:<diagnostics_file> [-diaglevel:<FATAL|ERROR|WARNING|INFO|DEBUG>]]\n";

constexpr const char* about_text =
    "Vandra: distributed, grid-based hydrological water-balance model\n"
    "Each control file on the command line is one simulation; they run in the given order.\n"
    "Messages go to the console and to the diagnostics file, Vandra_Diag.xml unless -diagfile: names another.\n"
    "-diaglevel: chooses how much of it reaches the file.\n"
    "Questions and error reports: the Vandra developers; please send the diagnostics file of the run.\n";

const std::string& version_text() {
    static const std::string text = VANDRA_EDITION " " VANDRA_VERSION ", compiled at " __DATE__ ", " __TIME__;
    return text;
}

struct diagnostics_options {
    std::string file_name;  // empty: the log's default name
    int threshold = 4;
    // Positions of the last option of each kind (0: not given); only these are skipped.
    int level_index = 0;
    int file_index = 0;
};

int threshold_of(std::string value) {
    for (char& c : value)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static const char* const names[] = {"FATAL", "ERROR", "WARNING", "INFO"};
    for (int level = 0; level < 4; ++level)
        if (value == names[level]) return level;
    return 4;
}

diagnostics_options scan_options(int argc, char** argv) {
    diagnostics_options o;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) continue;
        if (std::strncmp(arg, "-diaglevel:", 11) == 0) {
            o.level_index = i;
            o.threshold = threshold_of(arg + 11);
        } else if (std::strncmp(arg, "-diagfile:", 10) == 0) {
            o.file_index = i;
            o.file_name = arg + 10;
        }
    }
    return o;
}

void write_banner(diagnostics_log& log) {
    const std::string rule76(76, '-');
    const std::string rule75(75, '-');
    log << rule76.c_str() << "[end-entry]";
    log << "Vandra (OpenMP) " << "[end-entry]";
    log << "64-bit Version on Linux " << "[end-entry]";
    log << "Version: " << version_text() << "[end-entry]";
    log << about_text << rule75.c_str() << "[end-entry]";
}

// Makes the running simulation known to the interrupt handler for as long as
// it exists, and forgets it before the object goes, also when run throws.
class running_application {
public:
    explicit running_application(ModellApplication& app) {
        current_application = &app;
        set_interrupt_target(&app.ctrl_c_state);
    }
    ~running_application() {
        set_interrupt_target(nullptr);
        current_application = nullptr;
    }
    running_application(const running_application&) = delete;
    running_application& operator=(const running_application&) = delete;
};

void run_control_file(diagnostics_log& log, const application_factory& make_application, int argc, char** argv,
                      int index) {
    std::unique_ptr<ModellApplication> app = make_application(log);
    if (!app) throw std::runtime_error("no simulation object could be made");
    app->init(log, argc, argv, index);  // a throw releases the half-made object
    running_application running(*app);
    exit_code = 0;
    arm_interrupt_handler();
    exit_code = app->run();
    app->ClearMemory();
}

// The last words of a failed run; a failure while saying them must not hide the code.
void report_failure(std::unique_ptr<diagnostics_log>& log, std::ostream& console, const std::string& cause,
                    int code) noexcept {
    try {
        if (log) {
            *log << "FATAL: " << cause << "[end-entry]";
            *log << "FATAL: Program aborted with exit code " << code << "[end-entry]";
        } else {
            console << "FATAL: " << cause << "\nFATAL: Program aborted with exit code " << code << std::endl;
        }
    } catch (...) {
    }
    log.reset();
}

}  // namespace

int failure_exit_status(int code) noexcept { return (code & 0xFF) == 0 ? 1 : code; }

int program_entry(int argc, char** argv) {
    return program_entry(
        argc, argv, [](diagnostics_log& log) { return std::make_unique<ModellApplication>(log); }, std::cout);
}

int program_entry(int argc, char** argv, const application_factory& make_application, std::ostream& console) {
    // From here on a signal ends the run through the log, never half-way through it.
    install_signal_handlers();
    std::unique_ptr<diagnostics_log> log;
    exit_code = 0;
    try {
        const diagnostics_options options = scan_options(argc, argv);
        try {
            log = std::make_unique<diagnostics_log>(options.file_name, options.threshold, console);
        } catch (int code) {
            // The log has told the console why; there is no file for the top-level entries.
            return failure_exit_status(code);
        }
        current_application = nullptr;
        write_banner(*log);
        stop_if_signalled(*log);
        if (argc < 2) {
            *log << usage_text << "[end-entry]";
            throw 2;
        }
        for (int i = 1; i < argc; ++i) {
            if (i == options.level_index || i == options.file_index) continue;
            stop_if_signalled(*log);
            run_control_file(*log, make_application, argc, argv, i);
        }
        stop_if_signalled(*log);
        *log << "exitcode " << exit_code << "[end-entry]";
        *log << "o.k.\n\nthe end." << "[end-entry]";
        log->close();
        // A diagnostics file that is not complete is no success.
        if (log->write_failed()) exit_code = failure_exit_status(diagnostics_log::file_error_code);
        log.reset();
        return exit_code;
    } catch (int code) {
        report_failure(log, console, "Execption " + std::to_string(code) + " caught at top level!", code);
        return failure_exit_status(code);
    } catch (const std::exception& e) {
        report_failure(log, console, std::string("unexpected exception caught at top level: ") + e.what(),
                       unexpected_exception_code);
        return unexpected_exception_code;
    } catch (...) {
        report_failure(log, console, "unexpected exception caught at top level", unexpected_exception_code);
        return unexpected_exception_code;
    }
}

}  // namespace vandra
