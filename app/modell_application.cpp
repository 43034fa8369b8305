/*
 * Builds a simulation from one control file, runs its time loop and clears it down. init makes the
 * configuration first, copies its values into settings, and then makes the interpolators, the
 * tracer settings and the modules, which share the grid pool, the settings and the output-file
 * table. run repeats step until done is set and looks at signals and the Ctrl-C state between
 * steps. ClearMemory flushes statistics, releases the objects, writes the storage file and
 * destroys everything, in that order. The objects are linked by plain pointers, so the order of
 * making and of destroying them matters.
 */
#include "app/modell_application.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <new>
#include <utility>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "app/interrupt_handling.h"
#include "config/tracer_ini_class.h"
#include "core/background_writes.h"
#include "core/grid_file.h"
#include "core/result_grids.h"
#include "core/special_output.h"
#include "core/storage_file_writer.h"
#include "core/teilmodellklasse.h"
#include "meteo/meteointerpol.h"
#include "meteo/precicorrclass.h"
#include "meteo/regional_superposition.h"
#include "routing/abflussmodellklasse.h"
#include "snow/schneemodellklasse.h"
#include "vertical/expokorrklasse.h"
#include "vertical/infiltrationsmodellklasse.h"
#include "vertical/interzeptionsmodellklasse.h"
#include "vertical/verdunstungsmodellklasse.h"

namespace vandra {

namespace {

constexpr const char* usage_text =
    "FATAL: \nusage: vandravcz<32|64> <1.cntrl-file> [<2.cntrl-file> ... [n.cntrl-file]] "
    "[-diagfile:<diagnostics_file> [-diaglevel:<FATAL|ERROR|WARNING|INFO|DEBUG>]]\n";

constexpr const char* menu_text =
    "SKIP: \nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all grids and "
    "buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on with simulation\n\nchoose one "
    "of the above options: ";

constexpr const char* lake_section = "[lake_model]";

// Throws a constructor's error code; 0 goes on.
void throw_if(int error) {
    if (error != 0) throw error;
}

// The menu option of an answer: its leading decimal integer, 0 when it has
// none or when the number is not one of the options 0 to 3.
int menu_option(const std::string& word) {
    int value = 0;
    const char* first = word.data();
    const char* last = first + word.size();
    // from_chars accepts a minus sign but no plus, so a leading plus is skipped by hand: "+2"
    // gives 2. "1x" gives 1, while "7", "-1" and "x" give 0, which means go on.
    if (first != last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr == first) return 0;
    return value >= 0 && value <= 3 ? value : 0;
}

}  // namespace

ModellApplication::ModellApplication(diagnostics_log& log) : memory_handling(log, "ModellApplication") {}

// A run that did not get through ClearMemory (a failed init, a failed or
// killed run) writes nothing: every object is switched inactive before it goes.
ModellApplication::~ModellApplication() {
    deactivate_all();
    destroy_all();
}

// --- init ------------------------------------------------------------------------

void ModellApplication::init(diagnostics_log& /*log*/, int argc, char** argv, int index) {
    // Only int codes are caught here. The bare throw passes the same code on, so the caller still
    // sees, for instance, the 2 of a bad command line.
    try {
        build(argc, argv, index);
    } catch (int) {
        log() << "FATAL: exceptions in ModellApplication::init() caught!" << "[end-entry]";
        throw;
    }
}

void ModellApplication::build(int argc, char** argv, int index) {
    log() << "file " << "modappli" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    ctrl_c_state = 0;
    done = 0;
    initialised = 0;
    year = month = day = hour = no_date;

    // argv[0] is the program's name, so a control file has an index from 1 to argc - 1. With argc
    // 2, only index 1 passes.
    if (argc < 2 || argv == nullptr || index < 1 || index >= argc || argv[index] == nullptr) {
        log() << usage_text << "[end-entry]";
        throw 2;
    }
    control_file_name = argv[index];
    if (control_file_name.size() > max_control_file_name) {
        log() << "FATAL: error opening " << control_file_name << " (the name of a control file has at most "
              << static_cast<int>(max_control_file_name) << " characters)" << "[end-entry]";
        throw 28;
    }

    try {
        pool = std::make_unique<grid_pool>();
    } catch (const std::bad_alloc&) {
        log() << "FATAL: no free grid found in memory(1) \n" << "[end-entry]";
        throw 1;
    }
    pool_pointer = pool.get();
    // Every grid with a write code reaches its files through the pool's
    // result-grid output, the filled copies of grids being read among them.
    install_result_grid_output(*pool);
    // The binary grid files the initialisation makes are written by a thread
    // of their own while it goes on; all of them are complete before the
    // initialisation ends, also when it fails or a signal stops it.
    background_writes grid_files(*pool, log());
    // Must exist before make_configuration, which dereferences it.
    output_files = std::make_unique<output_file_table>();

    // The factories report a failure through error. The object is stored in its member before
    // throw_if looks at the code, so an object that reported an error is still owned here, and the
    // destructor deactivates and destroys it.
    int error = 0;
    configuration = make_configuration(error);
    throw_if(error);
    stop_if_signalled(log());

    // The result-grid output of the configuration's grids ends its whole-run
    // aggregates at the end of the model period; until "[model_time]" is read
    // no step is at that end, not even the grids written as they are read.
    configuration->set_end_of_period(no_end_year, 12, 31, 24);
    // The static data is read in several calls, so that signals can be noticed between them and
    // the output directory can be made as soon as its name is known. The limit keeps a sequence
    // that never reports its end from looping for ever: with a limit of 3, calls 0, 1 and 2 do
    // work and the check at 3 throws.
    unsigned char sequence_done = 0;
    for (int calls = 0; sequence_done == 0; ++calls) {
        if (calls >= max_initialisation_calls) {
            log() << "FATAL: the initialisation of the static data has not ended after " << calls << " steps"
                  << "[end-entry]";
            throw initialisation_not_ending_code;
        }
        initialise_static_data(sequence_done);
        make_output_directory();
        stop_if_signalled(log());
    }
    configuration->set_end_of_period(configuration->endYear, configuration->endMonth, configuration->endDay,
                                      configuration->endHour);
    create_standard_grid_statistics();
    // Fills settings, which everything made below reads: meteoCount sizes the interpolator list,
    // and the modules get their control file name, grid bounds and end date from it. Nothing that
    // uses settings may move above this call.
    take_over_settings();
    configuration->set_initialised(1);
    stop_if_signalled(log());

    make_interpolators();
    stop_if_signalled(log());

    tracer_settings = make_tracer_settings(error, tracer_count, tracers);
    throw_if(error);
    tracer_settings->set_initialised(1);

    make_modules();
    stop_if_signalled(log());
    report_parts_not_run();
    // initialised becomes 1 only when the background files are complete. Until then ClearMemory
    // deactivates the objects instead of flushing them.
    grid_files.wait();
    initialised = 1;
}

// The folder the results go to is made when it does not exist yet, as soon
// as the output settings name it: a run writes into a folder of its own
// without preparing it by hand.
void ModellApplication::make_output_directory() {
    // Called after each initialisation step. It returns early until the configuration names a
    // folder, and does its work once.
    if (output_directory_made || !configuration) return;
    const std::string& folder = configuration->default_output_directory;
    if (folder.empty()) return;
    // Set before the attempt, so a folder that cannot be made is warned about once and not tried
    // again at the next step. A folder that already exists leaves ec clear, and a failure does not
    // stop the initialisation.
    output_directory_made = true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        log() << "WARNING: the output directory " << std::filesystem::absolute(folder).string()
              << " could not be made: " << ec.message() << "[end-entry]";
}

// Sections that are read but that the time loop does not run yet.
void ModellApplication::report_parts_not_run() {
    if (configuration->isCoupled())
        log() << "INFO: [ExternalCoupling]: the coupling is read, but the time loop does not run the exchange with "
                 "the external model; the run goes on without it"
              << "[end-entry]";
    if (control_file_has_section("[SpinUp]"))
        log() << "INFO: [SpinUp]: the time loop does not run a spin-up; the run goes through the model period once"
              << "[end-entry]";
}

bool ModellApplication::control_file_has_section(std::string_view header) {
    const std::string& name = configuration->control_file_name();
    // A control file that cannot be opened counts as having no such section, and the configuration
    // is then not asked to open it.
    if (!std::ifstream(name).is_open()) return false;
    configuration->open_control_file();
    const bool found = configuration->find_section(header, false) == 1;
    configuration->close_control_file();
    return found;
}

void ModellApplication::make_interpolators() {
    const int n = settings.meteoCount;
    interpolators.clear();
    // Interpolators are counted from 1, as are the names in meteoNames, and slot 0 stays null.
    // Three variables give a size of 4 with slots 1 to 3 in use; a count of zero or less leaves
    // just the null slot. Loops over this vector must therefore start at 1.
    interpolators.resize(static_cast<std::size_t>(n > 0 ? n : 0) + 1);
    for (int i = 1; i <= n; ++i) {
        const int entry = pool->free_entry();
        if (entry == grid_pool::no_free_entry) {
            log() << "FATAL: no more free grids in memeory, (max. " << grid_pool::reported_capacity << ")!\n"
                  << "[end-entry]";
            throw 12;
        }
        // A name list shorter than meteoCount gives an empty name instead of a read past its end.
        const std::string name = static_cast<std::size_t>(i) < settings.meteoNames.size()
                                     ? settings.meteoNames[static_cast<std::size_t>(i)]
                                     : std::string();
        int error = 0;
        interpolators[static_cast<std::size_t>(i)] = make_interpolator(error, name, entry);
        throw_if(error);
        meteointerpol& m = *interpolators[static_cast<std::size_t>(i)];
        m.SetRadiusWarning(settings.outputSwitch1);
        // The divisor is a double, so a step of 30 minutes becomes 0.5 hours and not 0.
        m.SetStepHours(model_period().step_minutes / 60.0);
        m.set_initialised(1);
    }
}

// Makes the modules in the order in which they need one another. Evapotranspiration and snow take
// the grid of the radiation correction, snow and soil are told whether interception comes first,
// and routing is made from values of the soil model. Moving a block above one it reads from would
// dereference a null pointer. Some links run the other way, from a later module back to an earlier
// one; these are set as soon as both exist.
void ModellApplication::make_modules() {
    int error = 0;
    // The modules set up no tracers of their own; the settings keep them.
    const int module_tracers = 0;

    superposition = make_superposition(error, setup_for("RegionalSuperposition"));
    throw_if(error);

    precipitation_correction = make_precipitation_correction(error);
    throw_if(error);
    precipitation_correction->SetHighestElevation(highest_elevation());
    precipitation_correction->set_initialised(1);

    radiation_correction = make_radiation_correction(error, setup_for("radiation_correction"));
    throw_if(error);
    radiation_correction->set_initialised(1);

    evapotranspiration = make_evapotranspiration(error, setup_for("evapotranspiration"));
    throw_if(error);
    evapotranspiration->TakeSoilGrids();
    evapotranspiration->SetRadiationCorrection(radiation_correction->GetCorrectionGrid());

    snow = make_snow(error, setup_for("snow_model"));
    throw_if(error);
    snow->SetRadiationCorrection(radiation_correction->GetCorrectionGrid());
    // Evapotranspiration is made before snow but needs snow's storage and method. It is therefore
    // marked initialised only after both have been handed over.
    evapotranspiration->SetSnowStorage(snow->GetSolidSnowStorage());
    evapotranspiration->SetSnowMethod(snow->GetSnowMethod());
    evapotranspiration->set_initialised(1);

    interception = make_interception(error, setup_for("interception_model"));
    throw_if(error);
    // A switched-off interception module counts as method 0, whatever method it reports.
    interception_method = interception->get_module_switch() > 0 ? interception->GetInterceptionMethod() : 0;
    // With the module on, method 11 puts interception before snow and method 10 puts it after;
    // with the module off this is false. step orders its calls by this flag, and snow, soil and
    // routing are told the same value here, so it must not change once they have it.
    interception_first = interception->get_module_switch() > 0 && interception_method > 10;
    snow->SetPrecipitationSource(interception_first);

    soil = make_soil(error, setup_for("infiltration_model"));
    throw_if(error);
    soil->SetWaterInputSource(interception_first);
    // One writer is shared by soil, snow and, further down, routing, so that their sections end up
    // in one file. The modules get a plain pointer to it; destroy_all therefore removes the writer
    // after them. The file itself is written in release_all.
    if (!soil->GetStorageFileName().empty()) {
        storage_writer = std::make_unique<storage_file_writer>(
            prefix_directory(settings.default_output_directory, soil->GetStorageFileName()));
        soil->SetStorageWriter(storage_writer.get());
        snow->SetStorageWriter(storage_writer.get());
    }
    snow->setup_tracers(error, module_tracers, tracers, output_files.get(), output_file_capacity);
    throw_if(error);
    interception->setup_tracers(error, module_tracers, tracers, output_files.get(), output_file_capacity);
    throw_if(error);
    interception->set_initialised(1);
    soil->setup_tracers(error, module_tracers, tracers, output_files.get(), output_file_capacity);
    throw_if(error);
    soil->set_initialised(1);

    evapotranspiration->ReadLakeSection(lake_section);
    snow->ConnectLakes(lake_section);

    // Carries the addresses of soil's zone table and zone index, not copies of them. Routing must
    // therefore not outlive soil, and destroy_all removes routing first.
    soil_model_values soil_values;
    soil_values.zone_table = &soil->zone_table;
    soil_values.zone_index = &soil->zone_index;
    soil_values.subbasin_count = soil->zone_count;
    soil_values.max_subbasin_code = soil->max_zone_id;
    soil_values.storage_flag = soil->GetStorageFlag();
    soil_values.storage_file_name = soil->GetStorageFileName();
    routing = make_routing(error, setup_for("routing_model"), soil_values);
    throw_if(error);
    routing->LinkLakeGrids(interception_first);
    // A switched-off routing module gets no writer and no runoff source and is not marked
    // initialised, though step still calls its ComputeStep.
    if (routing->get_module_switch() > 0) {
        // Without a name of the soil model's, the routing's state goes to "storage.ftz".
        if (!storage_writer)
            storage_writer = std::make_unique<storage_file_writer>(
                prefix_directory(settings.default_output_directory, "storage.ftz"));
        routing->SetStorageWriter(storage_writer.get());
        routing->BindSubbasinRunoff(soil->GetSubbasinRunoff());
        routing->InitialiseRouting();
        routing->BindRiverflowTable(nullptr);
        routing->ReadStorageSection(soil->GetStorageFileName(), soil->GetStorageFlag());
        routing->set_initialised(1);
    }

    // Snow is marked initialised this late because the target of its glacier runoff belongs to
    // soil, which is made after it. The stored snow state is read before the mark is set, and a
    // switched-off snow model stays unmarked.
    if (snow->get_module_switch() > 0) {
        snow->SetGlacierRunoffTarget(soil->GetGlacierRunoff());
        snow->ReadSnowStorage(soil->GetStorageFileName(), soil->GetStorageFlag());
        snow->set_initialised(1);
    }

    special_output = make_special_output(error, setup_for("special_output"));
    throw_if(error);

    // The modules' whole-run grids are written once, at the end of the model
    // period (without it every step counted as the last and wrote them again).
    for (teilmodellklasse* m : modules_for_end_of_period())
        if (m != nullptr)
            m->set_end_of_period(configuration->endYear, configuration->endMonth, configuration->endDay,
                                 configuration->endHour);
}

// Gathers what a module's constructor needs; the calls differ only in the section name. Numbers
// and the output list are copied, but the pool, the output-file table, row_extent and settings go
// in by address. They must stay in place for as long as a module may use them, so settings must
// not be replaced by a new object during a run.
module_setup ModellApplication::setup_for(const std::string& section) const {
    module_setup s;
    s.module_name = section;
    s.control_file_name = settings.preprocessedControlFileName;
    s.log_interval = settings.outputControl;
    s.latitude = settings.latitude;
    s.longitude = settings.longitude;
    s.reference_meridian = settings.referenceMeridian;
    s.time_shift_minutes = settings.min_to_int_end;
    s.xllcorner = settings.xllcorner;
    s.yllcorner = settings.yllcorner;
    s.cellsize = settings.cellsize;
    s.nodata = settings.nodata;
    // Entry 0 of outputListCodes is left out, as the codes are counted from 1: the entries 0, 5, 7
    // give the list 5, 7. With a count of zero the list stays empty.
    if (settings.outputListCount > 0) {
        for (std::size_t i = 1; i < settings.outputListCodes.size(); ++i) s.output_list.push_back(settings.outputListCodes[i]);
    }
    s.pool = pool.get();
    s.zone_index = settings.zoneMap;
    s.zone_table = settings.zoneTable;
    s.row_extent = &settings.row_extent;
    s.zone_count = settings.zoneCount;
    s.max_zone_id = settings.maxZoneCode;
    s.ncols = settings.ncols;
    s.nrows = settings.nrows;
    s.first_row = settings.first_row;
    s.last_row = settings.last_row;
    // The start date and the partition tables come straight from the configuration, while the end
    // date below comes from settings. Without a configuration the former keep the defaults of
    // module_setup.
    if (configuration) {
        s.start_hour = configuration->startHour;
        s.start_day = configuration->startDay;
        s.start_month = configuration->startMonth;
        s.start_year = configuration->startYear;
        s.partition_regions = configuration->partitionRegions.rows();
        s.partition_helper = configuration->partitionHelper.rows();
        s.partition_halo = configuration->partitionHalo.rows();
    }
    s.end_hour = settings.endHour;
    s.end_day = settings.endDay;
    s.end_month = settings.endMonth;
    s.end_year = settings.endYear;
    s.model_time_step = settings.timeStepMinutes;
    s.output_files = output_files.get();
    s.output_file_count = output_file_capacity;
    s.configuration = &settings;
    s.write_ascii_grids = settings.write_ascii_grids;
    s.write_double_grids = settings.write_double_grids;
    s.initial_state_directory = settings.initial_state_directory;
    s.default_output_directory = settings.default_output_directory;
    return s;
}

// --- factories and configuration services ----------------------------------------

std::unique_ptr<defaultini> ModellApplication::make_configuration(int& error) {
    return std::make_unique<defaultini>(error, log(), control_file_name, *output_files, output_file_capacity, 1,
                                        pool_pointer);
}

std::unique_ptr<meteointerpol> ModellApplication::make_interpolator(int& error, const std::string& name,
                                                                    int pool_index) {
    return std::make_unique<meteointerpol>(error, log(), output_files.get(), output_file_capacity, name, settings,
                                           settings.preprocessedControlFileName, pool.get(), pool_index,
                                           model_period());
}

meteo_period ModellApplication::model_period() const {
    // Without a configuration the default period is returned, so this can be called before one is
    // made.
    meteo_period p;
    if (!configuration) return p;
    const defaultini& c = *configuration;
    // Dates are listed here as year, month, day, hour, the same order as in set_end_of_period. The
    // step methods take hour, day, month, year; swapping the two would compile without an error.
    p.start = {c.startYear, c.startMonth, c.startDay, c.startHour};
    p.end = {c.endYear, c.endMonth, c.endDay, c.endHour};
    p.step_minutes = c.timeStepMinutes;
    return p;
}

std::unique_ptr<tracer_ini_class> ModellApplication::make_tracer_settings(int& error, int& count,
                                                                         tracer_table& table) {
    return std::make_unique<tracer_ini_class>(
        error, log(), settings.preprocessedControlFileName, settings.write_ascii_grids, settings.write_double_grids,
        settings.initial_state_directory, settings.default_output_directory, pool.get(),
        configuration->partitionRegions.rows(), configuration->partitionHelper.rows(),
        configuration->partitionHalo.rows(), count, table);
}

std::unique_ptr<RegionalSuperposition> ModellApplication::make_superposition(int& error, const module_setup& setup) {
    // Takes the address of the configuration's region map, one reason why the configuration is
    // destroyed after the superposition.
    return std::make_unique<RegionalSuperposition>(error, log(), setup, configuration->regionCount,
                                                   &configuration->regionMap);
}

std::unique_ptr<precicorrclass> ModellApplication::make_precipitation_correction(int& error) {
    // Has the same size as interpolators, with null in slot 0, so that index i means the same
    // variable here and in meteoNames.
    std::vector<meteointerpol*> list(interpolators.size(), nullptr);
    for (std::size_t i = 1; i < interpolators.size(); ++i) list[i] = interpolators[i].get();
    return std::make_unique<precicorrclass>(error, log(), list, settings.meteoNames,
                                            settings.preprocessedControlFileName, settings, pool.get());
}

std::unique_ptr<expokorrklasse> ModellApplication::make_radiation_correction(int& error, const module_setup& setup) {
    return std::make_unique<expokorrklasse>(error, log(), setup);
}

std::unique_ptr<verdunstungsmodellklasse> ModellApplication::make_evapotranspiration(int& error,
                                                                                   const module_setup& setup) {
    return std::make_unique<verdunstungsmodellklasse>(error, log(), setup);
}

std::unique_ptr<schneemodellklasse> ModellApplication::make_snow(int& error, const module_setup& setup) {
    return std::make_unique<schneemodellklasse>(error, log(), setup);
}

std::unique_ptr<interzeptionsmodellklasse> ModellApplication::make_interception(int& error,
                                                                              const module_setup& setup) {
    return std::make_unique<interzeptionsmodellklasse>(error, log(), setup);
}

std::unique_ptr<infiltrationsmodellklasse> ModellApplication::make_soil(int& error, const module_setup& setup) {
    return std::make_unique<infiltrationsmodellklasse>(error, log(), setup);
}

std::unique_ptr<abflussmodellklasse> ModellApplication::make_routing(int& error, const module_setup& setup,
                                                                    const soil_model_values& soil_values) {
    return std::make_unique<abflussmodellklasse>(error, log(), setup, soil_values);
}

std::unique_ptr<SpecialOutputClass> ModellApplication::make_special_output(int& error, const module_setup& setup) {
    return std::make_unique<SpecialOutputClass>(error, log(), setup);
}

void ModellApplication::initialise_static_data(unsigned char& done_flag) {
    configuration->initialiseStaticData(done_flag);
}

void ModellApplication::create_standard_grid_statistics() { configuration->createStandardGridStatistics(); }

void ModellApplication::take_over_settings() {
    // Must come first: the log interval set next is one of the values it fills in.
    configuration->handOverSettings(settings);
    configuration->set_log_interval(settings.outputControl);
}

double ModellApplication::highest_elevation() const { return configuration->getMaximumElevation(); }

void ModellApplication::update_periodic_grids(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y,
                                              int time_step) {
    configuration->updatePeriodicGrids(h, d, m, y, time_step);
}

void ModellApplication::update_landuse_parameters(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y,
                                                  int time_step) {
    // Dereferences soil, so it may be called only once make_modules has made it.
    configuration->updateLandUseParameters(h, d, m, y, time_step, soil->redistribution_grids);
}

void ModellApplication::end_of_step_services(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) {
    configuration->writeStandardGridOutput(h, d, m, y);
    configuration->writeVariableGridOutput(h, d, m, y);
    configuration->startZonalStatistics();
    configuration->accumulateZonalStatistics();
    configuration->writeZonalStatistics(h, d, m, y);
}

void ModellApplication::flush_configuration() { configuration->flushZonalStatistics(); }

void ModellApplication::release_configuration() { configuration->release(); }

void ModellApplication::write_special_output(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) {
    special_output->writeStep(h, d, m, y);
}

void ModellApplication::flush_special_output() { special_output->flushAll(); }

// --- run ---------------------------------------------------------------------------

int ModellApplication::run() {
    try {
        while (done == 0) {
            stop_if_signalled(log());
            // The menu is asked between two steps, never inside one. After option 1 the step below
            // still runs, now as the last of the period. SIGTERM, and a Ctrl-C noted while there
            // was no interrupt target, end the run in the check before, without a menu.
            if (ctrl_c_state.load() == 1) show_menu();
            step();
        }
        // A Ctrl-C during the last step finds no next step to ask in: the run
        // has ended with everything written, which is no failure.
        const int state = ctrl_c_state.load();
        // A normal end returns 0. After option 1 the state is cancelled_state, which is returned
        // as it is, so that the caller can tell a cancelled run from a complete one.
        return state == 1 ? 0 : state;
    } catch (int) {
        log() << "FATAL: Exception in Modellapplication::run() caught!" << "[end-entry]";
        throw;
    }
}

// Computes one interval at the date of interpolator 1. The calls run from the meteorological input
// through its correction to potential evaporation, snow and interception, soil, real evaporation
// and routing, with the configuration's grids and statistics and the special output last. The
// order is part of the model: moving a call changes which step's values the modules after it find.
// Nothing is tested for null, so a completed init is needed.
void ModellApplication::step() {
    const int n = interpolator_count();
    if (n > 0) {
        interpolators[1]->GetCurrentDate(hour, day, month, year);
        for (int i = 1; i <= n; ++i) {
            const int method = interpolators[static_cast<std::size_t>(i)]->GetMethod();
            // For methods 10 and 11 the elevation regression is fitted first, before the station
            // correction and before any variable is interpolated.
            if (method == 10 || method == 11) interpolators[static_cast<std::size_t>(i)]->FitElevationRegression(0);
        }
    } else {
        hour = day = month = year = no_date;
    }

    // Decides where precipitation is corrected. Without superposition the stations are corrected
    // before they are interpolated, and the grid afterwards only if correct_on_grid is set. With
    // superposition the stations are left alone and the grid is corrected once ComputeStep has
    // run.
    const bool superposition_on = superposition->get_module_switch() > 0;
    if (!superposition_on) precipitation_correction->CorrectStations();
    for (int i = 1; i <= n; ++i) interpolators[static_cast<std::size_t>(i)]->InterpolateStep(hour, day, month, year);
    superposition->ComputeStep(hour, day, month, year);
    if (superposition_on || precipitation_correction->correct_on_grid) precipitation_correction->CorrectGrid();

    // The step length comes from the evapotranspiration module; when that is switched off, a day
    // of 1440 minutes is used.
    step_time_step =
        evapotranspiration->get_module_switch() > 0 ? evapotranspiration->time_step_minutes() : 1440;
    update_periodic_grids(hour, day, month, year, step_time_step);
    update_landuse_parameters(hour, day, month, year, step_time_step);

    // Writing waits for the grid correction instead of following each InterpolateStep.
    for (int i = 1; i <= n; ++i) interpolators[static_cast<std::size_t>(i)]->WriteResult();
    superposition->WriteEntityOutputs();

    radiation_correction->ComputeStep(hour, day, month, year);
    evapotranspiration->PotentialStep(hour, day, month, year);
    evapotranspiration->SnowEvaporationStep(hour, day, month, year);
    if (interception_first) {
        interception->ComputeStep(hour, day, month, year);
        snow->ComputeStep(hour, day, month, year);
    } else {
        snow->ComputeStep(hour, day, month, year);
        interception->ComputeStep(hour, day, month, year);
    }
    soil->ComputeStep(hour, day, month, year);
    evapotranspiration->RealStep(hour, day, month, year);
    routing->ComputeStep(hour, day, month, year);

    end_of_step_services(hour, day, month, year);
    write_special_output(hour, day, month, year);

    if (n == 0) {
        done = 1;  // without meteorological input the run has exactly one step
        return;
    }
    // The interpolators move on only after all output is done. The members hour, day, month and
    // year keep the date of the step just computed, which check_end_of_data names in its warning.
    for (int i = 1; i <= n; ++i) interpolators[static_cast<std::size_t>(i)]->ReadNextDate();
    check_end_of_data();
}

// One variable without further data ends the run, since a step needs all of them. If the second of
// three has ended, first_ended is 2, all_ended is false, and the warning names variable 2.
void ModellApplication::check_end_of_data() {
    const int n = interpolator_count();
    int first_ended = 0;
    bool all_ended = true;
    for (int i = 1; i <= n; ++i) {
        if (interpolators[static_cast<std::size_t>(i)]->EndOfData()) {
            if (first_ended == 0) first_ended = i;
        } else {
            all_ended = false;
        }
    }
    if (first_ended == 0) return;
    // The step just computed was the last one with data for every variable;
    // the run ends as at the end of the period, with everything written.
    done = 1;
    const meteointerpol& m = *interpolators[static_cast<std::size_t>(first_ended)];
    // When all variables end together and the first has not run out of data, this is the regular
    // end of the period, and no warning is given.
    if (!all_ended || m.DataExhausted())
        log() << "WARNING: the meteorological data of " << m.name() << " end after " << day << "." << month << "."
              << year << " " << hour << " h, before the end of the model period: the run ends there"
              << "[end-entry]";
}

// --- Ctrl-C menu -------------------------------------------------------------------

void ModellApplication::show_menu() {
    // After a Ctrl-C, SIGINT is still ignored here, because on_interrupt switched it off. Pressing
    // it again at the prompt has no effect until arm_interrupt_handler at the end of this method.
    ctrl_c_state = 0;
    log() << menu_text << "[end-entry]";
    std::string word;
    // Holds when no answer can be read, so a batch run is cancelled in an orderly way. An answer
    // that is no option gives 0 instead, and the run goes on.
    int option = 1;
    if (read_menu_word(word)) {
        option = menu_option(word);
    } else {
        // No terminal or a closed input: stop cleanly at the next interval
        // with everything written, as a batch run expects.
        log() << "WARNING: no answer to the Ctrl-C menu (end of input); option 1: the run is cancelled with the "
                 "next interval"
              << "[end-entry]";
    }
    // Left at 1, the state would bring the menu up again before any further step and would make
    // run return 0. Option 1 therefore replaces it with cancelled_state and option 3 with 0.
    // Option 0 leaves it at 0, ready for the next Ctrl-C.
    ctrl_c_state = option;
    switch (option) {
        case 1:
            cancel_with_next_interval();
            ctrl_c_state = cancelled_state;
            break;
        case 2:
            log() << "WARNING: program manually killed by pressing Ctrl-C and selecting 2![end-entry]";
            // Nothing is flushed on this path. run logs the exception and passes the code on.
            throw killed_code;
        case 3:
            flush_and_go_on();
            ctrl_c_state = 0;
            break;
        default:
            break;
    }
    arm_interrupt_handler();
}

bool ModellApplication::read_menu_word(std::string& word) {
    // menu_input, when set, takes the place of the standard input.
    std::istream& in = menu_input != nullptr ? *menu_input : std::cin;
    word.clear();
    int c = in.get();
    while (c != std::char_traits<char>::eof() && std::isspace(static_cast<unsigned char>(c))) c = in.get();
    if (c == std::char_traits<char>::eof()) {
        // Takes back the end-of-file state, so that a later menu tries to read again instead of
        // failing at once.
        in.clear();
        return false;
    }
    // Reads up to the first white space and no further. Of the answer "1 2", the 1 is returned
    // now, and the 2 is left in the stream for the next menu.
    while (c != std::char_traits<char>::eof() && !std::isspace(static_cast<unsigned char>(c))) {
        if (word.size() < menu_word_length) word.push_back(static_cast<char>(c));
        c = in.get();  // the rest of an over-long word is read and dropped
    }
    // A word that is cut off by the end of the input still counts as an answer; only the stream
    // state has to be reset.
    if (c == std::char_traits<char>::eof()) in.clear();
    return true;
}

// Entries are null for modules that have not been made. make_modules tests for that;
// cancel_with_next_interval does not and so needs a completed init.
std::vector<teilmodellklasse*> ModellApplication::modules_for_end_of_period() const {
    return {radiation_correction.get(), superposition.get(), evapotranspiration.get(), snow.get(),
            interception.get(),         soil.get(),          routing.get()};
}

void ModellApplication::cancel_with_next_interval() {
    const int n = interpolator_count();
    for (int i = 1; i <= n; ++i) interpolators[static_cast<std::size_t>(i)]->EndAtCurrentDate();
    // The members still hold the date of the step just computed, while the interpolators have
    // moved on with ReadNextDate. The date is therefore fetched again, so that the period ends
    // with the step about to run. With daily steps and the 5th just computed, the end becomes the
    // 6th. The modules, the configuration and the special output must all get this same end, as
    // they write their whole-run results then.
    if (n > 0) interpolators[1]->GetCurrentDate(hour, day, month, year);
    for (teilmodellklasse* m : modules_for_end_of_period()) m->set_end_of_period(year, month, day, hour);
    configuration->set_end_of_period(year, month, day, hour);
    special_output->set_end_of_period(year, month, day, hour);
}

// Works on a run that continues: the objects are neither released nor deactivated, and the storage
// file is not written. It is called from the menu between two steps, when every object exists, and
// so tests no pointer, unlike flush_all.
void ModellApplication::flush_and_go_on() {
    const int n = interpolator_count();
    for (int i = 1; i <= n; ++i) interpolators[static_cast<std::size_t>(i)]->FlushStatistic();
    superposition->FlushEntityStatistics();
    evapotranspiration->FlushStatistics();
    snow->WriteStatistics();
    interception->WriteStatistics();
    soil->WriteStatistics();
    routing->FinishRun();
    special_output->set_end_of_period(year, month, day, hour);
    flush_configuration();
}

// --- clear-down ----------------------------------------------------------------------

void ModellApplication::ClearMemory() {
    try {
        log() << "end of simulation reached successfully!" << "[end-entry]";
        log() << "free memory ..." << "[end-entry]";
        // Flushing is for a run whose init was completed. Otherwise the objects are switched
        // inactive first, so that the releases below write nothing from half-made data.
        if (initialised != 0)
            flush_all();
        else
            deactivate_all();
        release_all();
        log() << "o.k." << "[end-entry]";
        log() << "now removing modules...";
        destroy_all();
        // With this at 0 and the pointers null, a second call would find nothing to flush or
        // release.
        initialised = 0;
        log() << "o.k.\n\nthe end." << "[end-entry]";
    } catch (int) {
        log() << "FATAL: Exception in Modellapplication::ClearMemory() caught!" << "[end-entry]";
        throw;
    }
}

// The final writing: statistics and buffers only.  Storage sections are
// written by the releases that follow.
void ModellApplication::flush_all() {
    // Starts at 1 because slot 0 is null by design. This method tests its pointers one by one and
    // passes over objects that do not exist.
    for (std::size_t i = 1; i < interpolators.size(); ++i)
        if (interpolators[i]) interpolators[i]->FlushStatistic();
    if (evapotranspiration) evapotranspiration->FlushStatistics();
    if (snow) snow->WriteStatistics();
    if (interception) interception->WriteStatistics();
    if (soil) soil->WriteStatistics();
    if (routing) routing->FinishRun();
    if (superposition) superposition->FlushEntityStatistics();
    if (special_output) flush_special_output();
    if (configuration) flush_configuration();
}

void ModellApplication::deactivate_all() {
    for (std::size_t i = 1; i < interpolators.size(); ++i)
        if (interpolators[i]) interpolators[i]->set_initialised(0);
    modelobject* objects[] = {evapotranspiration.get(), snow.get(), interception.get(), soil.get(), routing.get(),
                              radiation_correction.get(), superposition.get(), precipitation_correction.get(),
                              special_output.get(), configuration.get()};
    for (modelobject* o : objects)
        if (o != nullptr) o->set_initialised(0);
}

void ModellApplication::release_all() {
    // Counts down and compares before it decrements: a size of 4 visits 3, 2 and 1, and a size of
    // 1 or 0 visits nothing. Slot 0 is left out, and the unsigned index is not used after it
    // wraps.
    for (std::size_t i = interpolators.size(); i-- > 1;)
        if (interpolators[i]) interpolators[i]->release();
    log() << "meteointerpolators are freed..." << "[end-entry]";
    // The tracers are released while the modules that own them are not yet released.
    if (snow) snow->release_tracers();
    if (interception) interception->release_tracers();
    if (soil) soil->release_tracers();
    // Routing goes before soil, and soil before snow. The three must all be released before the
    // storage file is written, because their sections are handed in by then and not earlier.
    modelobject* in_order[] = {routing.get(), soil.get(), interception.get(), snow.get(), evapotranspiration.get(),
                               radiation_correction.get(), superposition.get(), precipitation_correction.get(),
                               tracer_settings.get(), special_output.get()};
    for (modelobject* o : in_order)
        if (o != nullptr) o->release();
    // Routing, soil and snow have handed in their sections.
    if (storage_writer) storage_writer->write(log());
    // The configuration is released last, since the modules were given addresses of its region and
    // partition tables.
    if (configuration) release_configuration();
}

// The objects go in the order of the release; the pool and the output-file
// table, which the objects point into, go last.
void ModellApplication::destroy_all() {
    // Resetting an empty pointer does nothing, so this works after an init that stopped half way
    // and again from the destructor after ClearMemory.
    for (std::size_t i = interpolators.size(); i-- > 1;) interpolators[i].reset();
    interpolators.clear();
    tracer_settings.reset();
    routing.reset();
    soil.reset();
    interception.reset();
    snow.reset();
    evapotranspiration.reset();
    radiation_correction.reset();
    superposition.reset();
    precipitation_correction.reset();
    special_output.reset();
    // Must follow routing, soil and snow, which hold plain pointers to the writer.
    storage_writer.reset();
    configuration.reset();
    pool.reset();
    // A plain pointer does not notice that the pool has gone, so it is cleared by hand.
    pool_pointer = nullptr;
    output_files.reset();
}

}  // namespace vandra
