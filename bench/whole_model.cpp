// The whole model on a large catchment: the driver, in this process, on the
// set-up of `tools/make_example.py --large` (1000 x 1000 cells of 100 m, 300
// subbasins, 50 stations, six variables by inverse distance weighting, January
// 2001 in hourly steps with the example's modules), once per thread count.
//
//   bench_whole_model [folder] [--threads 1,8] [--days n]
//
// Without a folder the set-up is made in a temporary folder first.  --days
// shortens the period to its first n days.  Each thread count runs in a child
// process of its own, so that its peak resident memory is its own, and
// measures the triad (bench/triad.h) at its thread count after the model.
// Printed per run: init and time-loop wall time, cell-steps per second, each
// module's share of the time loop, peak memory per cell, the grids the pool
// holds, and the time those grids would take to be read once per step at
// the triad's bandwidth as a share of the measured step; then the speed-up
// of every thread count over the first one.
//
// The modules and the driver's services are timed by subclasses that wrap
// their virtual step operations, so the program itself carries no timing.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <omp.h>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "app/modell_application.h"
#include "bench/bench_folder.h"
#include "bench/triad.h"
#include "config/defaultini.h"
#include "core/special_output.h"
#include "core/teilmodellklasse.h"
#include "meteo/meteointerpol.h"
#include "routing/abflussmodellklasse.h"
#include "snow/schneemodellklasse.h"
#include "vertical/expokorrklasse.h"
#include "vertical/infiltrationsmodellklasse.h"
#include "vertical/interzeptionsmodellklasse.h"
#include "vertical/verdunstungsmodellklasse.h"

namespace {

using namespace vandra;
namespace fs = std::filesystem;

enum phase {
    t_interpolation,
    t_station_input,
    t_landuse_update,
    t_radiation,
    t_potential_et,
    t_snow_evaporation,
    t_snow,
    t_interception,
    t_soil,
    t_real_et,
    t_routing,
    t_end_of_step,
    t_point_output,
    t_phase_count
};
constexpr const char* phase_names[t_phase_count] = {
    "interpolation (6 variables)", "station records and result grids", "land-use and periodic grids",
    "radiation correction and shading", "potential evapotranspiration", "snow evaporation",
    "snow", "interception", "infiltration and soil", "real evapotranspiration", "routing",
    "standard grids' output and statistics", "point output"};

std::array<double, t_phase_count> phase_seconds{};
std::int64_t steps = 0;

class stopwatch {
public:
    explicit stopwatch(phase p) : p_(p), t0_(std::chrono::steady_clock::now()) {}
    ~stopwatch() { phase_seconds[p_] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count(); }
    stopwatch(const stopwatch&) = delete;
    stopwatch& operator=(const stopwatch&) = delete;

private:
    phase p_;
    std::chrono::steady_clock::time_point t0_;
};

template <class Module, phase P>
class timed : public Module {
public:
    using Module::Module;
    void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override {
        if constexpr (P == t_radiation) ++steps;
        const stopwatch w(P);
        Module::ComputeStep(hour, day, month, year);
    }
};

class timed_evapotranspiration : public verdunstungsmodellklasse {
public:
    using verdunstungsmodellklasse::verdunstungsmodellklasse;
    void PotentialStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        const stopwatch w(t_potential_et);
        verdunstungsmodellklasse::PotentialStep(h, d, m, y);
    }
    void SnowEvaporationStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        const stopwatch w(t_snow_evaporation);
        verdunstungsmodellklasse::SnowEvaporationStep(h, d, m, y);
    }
    void RealStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        const stopwatch w(t_real_et);
        verdunstungsmodellklasse::RealStep(h, d, m, y);
    }
};

class timed_interpolator : public meteointerpol {
public:
    using meteointerpol::meteointerpol;
    void InterpolateStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        const stopwatch w(t_interpolation);
        meteointerpol::InterpolateStep(h, d, m, y);
    }
    void WriteResult() override {
        const stopwatch w(t_station_input);
        meteointerpol::WriteResult();
    }
    void ReadNextDate() override {
        const stopwatch w(t_station_input);
        meteointerpol::ReadNextDate();
    }
};

// The driver with every module and service it times; the construction is the driver's own.
class timed_application : public ModellApplication {
public:
    using ModellApplication::ModellApplication;

protected:
    std::unique_ptr<meteointerpol> make_interpolator(int& error, const std::string& name, int pool_index) override {
        return std::make_unique<timed_interpolator>(error, log(), output_files.get(), output_file_capacity, name,
                                                    settings, settings.preprocessedControlFileName, pool.get(),
                                                    pool_index, model_period());
    }
    std::unique_ptr<expokorrklasse> make_radiation_correction(int& error, const module_setup& setup) override {
        return std::make_unique<timed<expokorrklasse, t_radiation>>(error, log(), setup);
    }
    std::unique_ptr<verdunstungsmodellklasse> make_evapotranspiration(int& error, const module_setup& setup) override {
        return std::make_unique<timed_evapotranspiration>(error, log(), setup);
    }
    std::unique_ptr<schneemodellklasse> make_snow(int& error, const module_setup& setup) override {
        return std::make_unique<timed<schneemodellklasse, t_snow>>(error, log(), setup);
    }
    std::unique_ptr<interzeptionsmodellklasse> make_interception(int& error, const module_setup& setup) override {
        return std::make_unique<timed<interzeptionsmodellklasse, t_interception>>(error, log(), setup);
    }
    std::unique_ptr<infiltrationsmodellklasse> make_soil(int& error, const module_setup& setup) override {
        return std::make_unique<timed<infiltrationsmodellklasse, t_soil>>(error, log(), setup);
    }
    std::unique_ptr<abflussmodellklasse> make_routing(int& error, const module_setup& setup,
                                                      const soil_model_values& soil_values) override {
        return std::make_unique<timed<abflussmodellklasse, t_routing>>(error, log(), setup, soil_values);
    }
    void update_periodic_grids(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y, int dt) override {
        const stopwatch w(t_landuse_update);
        ModellApplication::update_periodic_grids(h, d, m, y, dt);
    }
    void update_landuse_parameters(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y, int dt) override {
        const stopwatch w(t_landuse_update);
        ModellApplication::update_landuse_parameters(h, d, m, y, dt);
    }
    void end_of_step_services(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        const stopwatch w(t_end_of_step);
        ModellApplication::end_of_step_services(h, d, m, y);
    }
    void write_special_output(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        const stopwatch w(t_point_output);
        ModellApplication::write_special_output(h, d, m, y);
    }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Cells of the catchment (zone grid with data) and the grids (with their levels) the pool holds.
struct pool_count {
    std::int64_t cells = 0;
    int grids = 0;
};

pool_count count_pool(const ModellApplication& app) {
    pool_count n;
    const defaultini& c = *app.configuration;
    double** zones = c.zoneGrid != nullptr ? c.zoneGrid : (*app.pool)[1].data;
    for (int i = 1; i <= c.nrows; ++i)
        for (int j = 1; j <= c.ncols; ++j)
            if (zones[i][j] != c.nodata) ++n.cells;
    for (int k = 1; k <= grid_pool::last_usable; ++k) {
        const grid_entry& e = (*app.pool)[k];
        if (e.data == nullptr) continue;
        n.grids += 1 + (e.aux_data != nullptr ? std::max(e.aux_value, 0) : 0);
    }
    return n;
}

double peak_rss_bytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) * 1024.0;  // kilobytes on Linux
}

// One run of the model at `threads` in a fresh copy of the set-up; returns the time-loop seconds.
double run_model(const fs::path& setup, int threads) {
    omp_set_num_threads(threads);
    const bench::bench_folder work;
    for (const auto& f : fs::directory_iterator(setup))
        if (f.is_regular_file()) fs::copy_file(f.path(), work.path / f.path().filename());
    fs::current_path(work.path);
    std::ostringstream console;
    double init_seconds = 0, loop_seconds = 0;
    pool_count n;
    {
        diagnostics_log log((work.path / "Vandra_Diag.xml").string(), 2, console);
        std::string program = "vandravcz64", file = "catchment.cntrl";
        char* argv[] = {program.data(), file.data(), nullptr};
        timed_application app(log);
        auto t0 = std::chrono::steady_clock::now();
        app.init(log, 2, argv, 1);
        init_seconds = seconds_since(t0);
        n = count_pool(app);
        t0 = std::chrono::steady_clock::now();
        app.run();
        loop_seconds = seconds_since(t0);
        app.ClearMemory();
    }
    const double peak = peak_rss_bytes();
    const double triad = bench::triad_bandwidth();
    const double cell_steps = static_cast<double>(n.cells) * static_cast<double>(steps);
    const double step_seconds = loop_seconds / static_cast<double>(std::max<std::int64_t>(steps, 1));
    std::printf("threads %d: %lld cells, %lld steps\n", threads, static_cast<long long>(n.cells),
                static_cast<long long>(steps));
    std::printf("  init %.2f s, time loop %.2f s (%.1f ms per step), %.2f million cell-steps/s\n", init_seconds,
                loop_seconds, 1e3 * step_seconds, cell_steps / loop_seconds / 1e6);
    double timed_sum = 0;
    for (int p = 0; p < t_phase_count; ++p) {
        timed_sum += phase_seconds[static_cast<std::size_t>(p)];
        std::printf("    %-40s %8.2f s %5.1f %%\n", phase_names[p], phase_seconds[static_cast<std::size_t>(p)],
                    100 * phase_seconds[static_cast<std::size_t>(p)] / loop_seconds);
    }
    std::printf("    %-40s %8.2f s %5.1f %%\n", "rest of the driver", loop_seconds - timed_sum,
                100 * (loop_seconds - timed_sum) / loop_seconds);
    const double grid_bytes = 8.0 * n.grids;
    std::printf("  peak resident memory %.0f MiB, %.0f bytes per cell; the pool holds %d grids (%.0f bytes per cell)\n",
                peak / 1048576.0, peak / static_cast<double>(n.cells), n.grids, grid_bytes);
    std::printf("  triad %.1f GB/s; every grid read once per step at that rate: %.1f ms, %.1f %% of the step\n",
                triad / 1e9, 1e3 * grid_bytes * static_cast<double>(n.cells) / triad,
                100 * grid_bytes * static_cast<double>(n.cells) / triad / step_seconds);
    std::fflush(stdout);
    return loop_seconds;
}

// The set-up's control file ends after `days` days.
void shorten(const fs::path& control, int days) {
    std::ifstream in(control);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    const std::string c = std::regex_replace(text.str(), std::regex("\n31    end day"),
                                             "\n" + std::to_string(days) + "     end day");
    std::ofstream(control) << c;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path setup;
    std::vector<int> threads{1, 8};
    int days = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc) {
            threads.clear();
            std::stringstream list(argv[++i]);
            for (std::string t; std::getline(list, t, ',');) threads.push_back(std::max(1, std::atoi(t.c_str())));
        } else if (a == "--days" && i + 1 < argc) {
            days = std::atoi(argv[++i]);
        } else {
            setup = fs::absolute(a);
        }
    }
    const bench::bench_folder made;
    if (setup.empty()) {
        const fs::path script = fs::path(__FILE__).parent_path().parent_path() / "tools" / "make_example.py";
        const std::string command = "python3 '" + script.string() + "' --large '" + made.path.string() + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "bench_whole_model: %s failed\n", command.c_str());
            return 1;
        }
        setup = made.path;
    }
    if (!fs::exists(setup / "catchment.cntrl")) {
        std::fprintf(stderr, "bench_whole_model: no catchment.cntrl in %s\n", setup.string().c_str());
        return 1;
    }
    const bench::bench_folder copy;
    if (days > 0) {
        for (const auto& f : fs::directory_iterator(setup))
            if (f.is_regular_file()) fs::copy_file(f.path(), copy.path / f.path().filename());
        shorten(copy.path / "catchment.cntrl", days);
        setup = copy.path;
    }
    std::fflush(stdout);
    std::vector<double> seconds;
    for (int t : threads) {
        // A child per run: its peak memory and its OpenMP threads are its own.
        int fd[2];
        if (pipe(fd) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            close(fd[0]);
            double s = -1;
            try {
                s = run_model(setup, t);
            } catch (int code) {
                std::fprintf(stderr, "bench_whole_model: the run stopped with code %d\n", code);
            }
            if (write(fd[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) _exit(1);
            _exit(s > 0 ? 0 : 1);
        }
        close(fd[1]);
        double s = -1;
        if (read(fd[0], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) s = -1;
        close(fd[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (s <= 0) return 1;
        seconds.push_back(s);
    }
    for (std::size_t k = 1; k < seconds.size(); ++k)
        std::printf("speed-up of %d threads over %d: %.2f\n", threads[k], threads[0], seconds[0] / seconds[k]);
    return 0;
}
