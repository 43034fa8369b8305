#pragma once
// The simulation driver: one object per control file.  The entry creates it,
// calls init, run and ClearMemory in this order, and destroys it.
//
// init builds the grid pool and the output-file table, the configuration
// object with its static data, one interpolator per meteorological variable,
// the tracer settings, the regional superposition, the precipitation
// correction and the modules from the radiation correction to the routing and
// the point output, and wires the modules' grids to each other; the binary
// grid files it makes meanwhile are written by a background writer, which it
// waits for before it ends (a failed file ends it with that file's code).
// run steps through the model period; a Ctrl-C noted by the interrupt
// handler is answered with a console menu at the start of the next step.
// ClearMemory
// writes what the buffers still hold and releases everything in a fixed
// order: the routing before the soil model before the snow model, so their
// storage sections follow each other in that order.
//
// A signal noted before the time loop (Ctrl-C, SIGTERM), or SIGTERM during
// it, stops the run at the driver's next check with a FATAL entry and
// 128 + the signal's number.
//
// Every object is made by a virtual factory and the configuration object's
// services are reached through virtual members, so that tests can put
// doubles in their place.

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/memory_handling.h"
#include "config/defaultini.h"
#include "core/tracer_record.h"
#include "meteo/meteo_date.h"

namespace vandra {

class diagnostics_log;
class grid_pool;
class output_file_table;
class meteointerpol;
class tracer_ini_class;
class RegionalSuperposition;
class precicorrclass;
class expokorrklasse;
class verdunstungsmodellklasse;
class schneemodellklasse;
class interzeptionsmodellklasse;
class infiltrationsmodellklasse;
class abflussmodellklasse;
class SpecialOutputClass;
class storage_file_writer;
class teilmodellklasse;
struct module_setup;
struct soil_model_values;

class ModellApplication : public memory_handling {
public:
    static constexpr std::size_t max_control_file_name = 1200;
    static constexpr int output_file_capacity = 200;
    // The initialisation sequence needs 24 calls; a sequence that has not
    // ended after this many is a fault, not a long initialisation.
    static constexpr int max_initialisation_calls = 1000;
    static constexpr int initialisation_not_ending_code = 13;
    static constexpr std::size_t menu_word_length = 300;
    static constexpr int cancelled_state = 99;  // ctrl_c_state after "cancel with next interval"
    static constexpr int killed_code = 98;      // thrown by "cancel now"
    static constexpr std::int64_t no_date = -9999;
    static constexpr std::int64_t no_end_year = 999999;  // beyond every model period

    explicit ModellApplication(diagnostics_log& log);
    ~ModellApplication() override;

    ModellApplication(const ModellApplication&) = delete;
    ModellApplication& operator=(const ModellApplication&) = delete;

    // Builds the simulation of the control file argv[index]; throws an int code.
    virtual void init(diagnostics_log& log, int argc, char** argv, int index);
    // Runs the time loop; returns 0, or 99 when the user ended the run by Ctrl-C.
    // Throws 98 for "cancel now" and passes on every code of a step.
    virtual int run();
    // Writes what is left in the buffers and releases the simulation.
    virtual void ClearMemory();

    // Set by the interrupt handler, read by the time loop.
    std::atomic<int> ctrl_c_state{0};
    // Where the Ctrl-C menu reads its answer (standard input unless a test says otherwise).
    std::istream* menu_input = nullptr;

    // --- state ---------------------------------------------------------------
    int initialised = 0;
    std::int16_t done = 0;
    std::string control_file_name;
    configuration_settings settings;  // holds the preprocessed control-file name
    int tracer_count = 0;             // tracers of the substance-transport settings
    tracer_table tracers;
    int interception_method = 0;
    bool interception_first = false;
    std::int64_t year = no_date, month = no_date, day = no_date, hour = no_date;
    int step_time_step = 1440;
    bool output_directory_made = false;

    // --- owned objects -------------------------------------------------------
    std::unique_ptr<grid_pool> pool;
    grid_pool* pool_pointer = nullptr;  // the configuration object reads the pool through it
    std::unique_ptr<output_file_table> output_files;
    std::unique_ptr<defaultini> configuration;
    std::vector<std::unique_ptr<meteointerpol>> interpolators;  // 1..n; element 0 stays null
    std::unique_ptr<tracer_ini_class> tracer_settings;
    std::unique_ptr<RegionalSuperposition> superposition;
    std::unique_ptr<precicorrclass> precipitation_correction;
    std::unique_ptr<expokorrklasse> radiation_correction;
    std::unique_ptr<verdunstungsmodellklasse> evapotranspiration;
    std::unique_ptr<schneemodellklasse> snow;
    std::unique_ptr<interzeptionsmodellklasse> interception;
    std::unique_ptr<infiltrationsmodellklasse> soil;  // infiltration and soil model
    std::unique_ptr<abflussmodellklasse> routing;
    std::unique_ptr<SpecialOutputClass> special_output;
    // The storage file's one writer: the modules hand it their sections when
    // they are released, and it writes the file once they all are.
    std::unique_ptr<storage_file_writer> storage_writer;

    int interpolator_count() const { return static_cast<int>(interpolators.size()) - 1; }

protected:
    // --- factories -----------------------------------------------------------
    // Each stores the constructor's error code in error; the driver throws a non-zero one.
    virtual std::unique_ptr<defaultini> make_configuration(int& error);
    virtual std::unique_ptr<meteointerpol> make_interpolator(int& error, const std::string& name, int pool_index);
    // The model period and time step of the configuration, handed to every interpolator.
    virtual meteo_period model_period() const;
    virtual std::unique_ptr<tracer_ini_class> make_tracer_settings(int& error, int& count, tracer_table& table);
    virtual std::unique_ptr<RegionalSuperposition> make_superposition(int& error, const module_setup& setup);
    virtual std::unique_ptr<precicorrclass> make_precipitation_correction(int& error);
    virtual std::unique_ptr<expokorrklasse> make_radiation_correction(int& error, const module_setup& setup);
    virtual std::unique_ptr<verdunstungsmodellklasse> make_evapotranspiration(int& error, const module_setup& setup);
    virtual std::unique_ptr<schneemodellklasse> make_snow(int& error, const module_setup& setup);
    virtual std::unique_ptr<interzeptionsmodellklasse> make_interception(int& error, const module_setup& setup);
    virtual std::unique_ptr<infiltrationsmodellklasse> make_soil(int& error, const module_setup& setup);
    virtual std::unique_ptr<abflussmodellklasse> make_routing(int& error, const module_setup& setup,
                                                              const soil_model_values& soil_values);
    virtual std::unique_ptr<SpecialOutputClass> make_special_output(int& error, const module_setup& setup);

    // --- services of the configuration object ----------------------------------
    // One call of the resumable initialisation sequence.
    virtual void initialise_static_data(unsigned char& done_flag);
    virtual void create_standard_grid_statistics();
    // Fills settings (the preprocessed control-file name among them).
    virtual void take_over_settings();
    virtual double highest_elevation() const;
    virtual void update_periodic_grids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                       int time_step);
    virtual void update_landuse_parameters(std::int64_t hour, std::int64_t day, std::int64_t month,
                                           std::int64_t year, int time_step);
    // The dated end-of-step output and the zonal statistics of the standard grids.
    virtual void end_of_step_services(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    virtual void flush_configuration();
    virtual void release_configuration();
    // The point output's row of the step and its last rows at the end.
    virtual void write_special_output(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    virtual void flush_special_output();

    // What every module's construction receives; a section name selects the module.
    module_setup setup_for(const std::string& section) const;

private:
    void build(int argc, char** argv, int index);
    void make_output_directory();
    void report_parts_not_run();
    bool control_file_has_section(std::string_view header);
    void make_interpolators();
    void make_modules();
    void step();
    // After the records of the next step are read: the run ends when the
    // first interpolator has no more data.
    void check_end_of_data();
    void show_menu();
    // Reads one word of at most menu_word_length characters; false at the end of input.
    bool read_menu_word(std::string& word);
    void cancel_with_next_interval();
    void flush_and_go_on();
    void flush_all();
    void deactivate_all();
    void release_all();
    void destroy_all();
    std::vector<teilmodellklasse*> modules_for_end_of_period() const;
};

}  // namespace vandra
