/*
 * Drives ModellApplication through init, run and ClearMemory and checks the calls it makes on its
 * modules, its exit codes and its log text. A test first sets up the script, then makes a driver
 * and calls init, because the script decides which modules are on, which data they have and which
 * errors they report. The modules' calls arrive as text in one shared recorder, so comparing its
 * event list checks both what was called and in which order. The recorder and the console text
 * last for the whole test, so loops clear the events, and where needed the console, before the
 * next driver.
 */
#include "app/modell_application.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "app/interrupt_handling.h"
#include "config/configuration_settings.h"
#include "core/teilmodellklasse.h"
#include "tests/app/driver_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {
namespace {

using strings = std::vector<std::string>;

// Gives both interpolators the same dates, so neither runs out before the other. The single
// default record makes a run exactly one step long. The list is assigned, not appended to, so a
// loop may call this again without piling up interpolators.
void two_interpolators(driver_script& s, std::vector<date> records = {{2001, 1, 1, 24}}) {
    s.interpolators = {{"precipitation", 1, records}, {"temperature", 10, records}};
}

TEST_F(DriverTest, InitBuildsAndWiresEverythingInOrder) {
    two_interpolators(script);
    auto& d = make_driver();
    init(d);

    // The whole list is compared, so an added, missing or swapped call fails the test. Its order
    // carries the dependencies: a setter that passes on another module's grid comes after that
    // module is made (et SetSnowStorage follows snow made), tracers are set up once snow,
    // interception and soil exist, and the end of the period is handed out last.
    const strings expected = {
        "configuration made", "configuration statistics", "configuration settings",
        "interpolator precipitation at 1", "precipitation SetRadiusWarning 1", "precipitation SetStepHours 1.5",
        "interpolator temperature at 2", "temperature SetRadiusWarning 1", "temperature SetStepHours 1.5",
        "tracer settings made", "superposition made RegionalSuperposition", "correction made",
        "correction SetHighestElevation 2345.5", "radiation made radiation_correction",
        "et made evapotranspiration", "et TakeSoilGrids", "et SetRadiationCorrection grid1", "snow made snow_model",
        "snow SetRadiationCorrection grid1", "et SetSnowStorage grid2", "et SetSnowMethod 2",
        "interception made interception_model", "snow SetPrecipitationSource 0", "soil made infiltration_model",
        "soil SetWaterInputSource 0", "snow setup_tracers 0 1 200", "interception setup_tracers 0 1 200",
        "soil setup_tracers 0 1 200", "et ReadLakeSection [lake_model]", "snow ConnectLakes [lake_model]",
        "routing made routing_model", "routing made with 3 12 1", "routing LinkLakeGrids 0",
        "routing BindSubbasinRunoff grid3", "routing InitialiseRouting", "routing BindRiverflowTable null",
        "routing ReadStorageSection state.ftz 1", "snow SetGlacierRunoffTarget grid4",
        "snow ReadSnowStorage state.ftz 1", "special made special_output", "radiation end 2001-1-31 24",
        "superposition end 2001-1-31 24", "et end 2001-1-31 24", "snow end 2001-1-31 24",
        "interception end 2001-1-31 24", "soil end 2001-1-31 24", "routing end 2001-1-31 24"};
    EXPECT_EQ(rec.events, expected);
    // init repeats the initialisation sequence until it reports its end; with an unchanged script
    // that takes 24 calls, well below the limit tested further down.
    EXPECT_EQ(d.sequence_calls_made, 24);
    EXPECT_EQ(d.initialised, 1);
    EXPECT_EQ(d.ctrl_c_state.load(), 0);
    EXPECT_EQ(d.done, 0);

    // Activated where the wiring says so; the superposition and the point output are not.
    EXPECT_EQ(d.configuration->initialised, 1);
    // Interpolators are found under their pool index, which starts at 1 here, in line with the
    // events "at 1" and "at 2" above.
    EXPECT_EQ(d.interpolators[1]->initialised, 1);
    EXPECT_EQ(d.interpolators[2]->initialised, 1);
    EXPECT_EQ(d.tracer_settings->initialised, 1);
    EXPECT_EQ(d.precipitation_correction->initialised, 1);
    EXPECT_EQ(d.radiation_correction->initialised, 1);
    EXPECT_EQ(d.evapotranspiration->initialised, 1);
    EXPECT_EQ(d.interception->initialised, 1);
    EXPECT_EQ(d.soil->initialised, 1);
    EXPECT_EQ(d.routing->initialised, 1);
    EXPECT_EQ(d.snow->initialised, 1);
    EXPECT_EQ(d.superposition->initialised, 0);
    EXPECT_EQ(d.special_output->initialised, 0);
    EXPECT_NE(console_text().find("file modappli, compiled at "), std::string::npos);
}


// Every module gets the statistic-file table, the model period and step, and
// a read-only view of the configuration's tables and layer count.
TEST_F(DriverTest, ModulesGetTheConstructionDataOfTheConfiguration) {
    auto& d = make_driver();
    init(d);
    const module_setup& s = d.snow_setup;
    // Compares addresses: the module must hold the driver's own table, not a copy of it.
    EXPECT_EQ(s.output_files, d.output_files.get());
    EXPECT_EQ(s.output_file_count, ModellApplication::output_file_capacity);
    // This end date comes from the construction data. It differs on purpose of the check from the
    // 2001-1-31 24 that modules receive at the end of init, so a mix-up of the two dates would
    // show.
    EXPECT_EQ((std::vector<std::int64_t>{s.end_year, s.end_month, s.end_day, s.end_hour}),
              (std::vector<std::int64_t>{2001, 12, 31, 24}));
    EXPECT_EQ(s.model_time_step, 1440);
    // An ASSERT, because the next line reads through this pointer.
    ASSERT_EQ(s.configuration, &d.settings);
    EXPECT_EQ(s.configuration->landuseLayerCount, 3);
}
TEST_F(DriverTest, ModulesThatAreOffGetNoWiring) {
    // Switching a module off does not remove its object: it is still made, but is not activated
    // and gets none of the wiring that only a running module needs.
    script.radiation = 0;
    script.snow = 0;
    script.routing = 0;
    auto& d = make_driver();
    init(d);

    EXPECT_EQ(d.interpolator_count(), 0);
    EXPECT_TRUE(rec.starting_with("interpolator").empty());  // no pool entry searched
    // The setters are called even when the source module is off, with null or 0, so the receiving
    // module is told explicitly that there is no grid or method. This holds for the snow model
    // too, although it is off itself.
    EXPECT_EQ(rec.starting_with("et SetRadiationCorrection"), strings{"et SetRadiationCorrection null"});
    EXPECT_EQ(rec.starting_with("snow SetRadiationCorrection"), strings{"snow SetRadiationCorrection null"});
    EXPECT_EQ(rec.starting_with("et SetSnowStorage"), strings{"et SetSnowStorage null"});
    EXPECT_EQ(rec.starting_with("et SetSnowMethod"), strings{"et SetSnowMethod 0"});
    // Only four routing events remain. Binding the runoff, InitialiseRouting and reading the
    // storage section drop out, while the lake grids and the end date are still passed.
    EXPECT_EQ(rec.starting_with("routing"), (strings{"routing made routing_model", "routing made with 3 12 1",
                                                     "routing LinkLakeGrids 0", "routing end 2001-1-31 24"}));
    EXPECT_TRUE(rec.starting_with("snow SetGlacierRunoffTarget").empty());
    EXPECT_TRUE(rec.starting_with("snow ReadSnowStorage").empty());
    EXPECT_EQ(d.routing->initialised, 0);
    EXPECT_EQ(d.snow->initialised, 0);
    EXPECT_EQ(d.initialised, 1);
}

TEST_F(DriverTest, InterceptionFromMethod11RunsBeforeSnow) {
    struct row {
        int on, method;
        bool first;
        // The method the driver keeps after init, which is not the scripted one when the module is
        // off.
        int method_seen;
    };
    // The order changes between methods 10 and 11, and 12 shows that it stays changed above that.
    // The last row has method 11 with the switch off: the driver then keeps method 0 and the
    // normal order, so the switch wins over the method.
    for (const row& c : {row{1, 10, false, 10}, row{1, 11, true, 11}, row{1, 12, true, 12}, row{0, 11, false, 0}}) {
        SCOPED_TRACE("switch " + std::to_string(c.on) + " method " + std::to_string(c.method));
        rec.events.clear();
        script.interception = c.on;
        script.interception_method = c.method;
        auto& d = make_driver();
        init(d);
        // std::to_string turns the bool into "0" or "1", which is how the recorder writes the
        // flag. Snow, soil and routing must all receive the same value, or they would take their
        // water from different places.
        const std::string flag = std::to_string(c.first);
        EXPECT_EQ(d.interception_first, c.first);
        EXPECT_EQ(d.interception_method, c.method_seen);
        EXPECT_EQ(rec.count("snow SetPrecipitationSource " + flag), 1u);
        EXPECT_EQ(rec.count("soil SetWaterInputSource " + flag), 1u);
        EXPECT_EQ(rec.count("routing LinkLakeGrids " + flag), 1u);
    }
}

TEST_F(DriverTest, EveryExaminedErrorCodeIsThrown) {
    struct row {
        std::string object;
        int code;
        std::string last_event;  // the last object made before the throw
    };
    // One row per object whose error code init examines. The last event proves that the code is
    // looked at right after that object's call: with 49 from the temperature interpolator,
    // precipitation has already been made at 1, but no tracer settings follow.
    const std::vector<row> rows = {
        {"configuration", 81, "configuration made"},
        {"interpolator temperature", 49, "interpolator temperature at 2"},
        {"tracers", 58, "tracer settings made"},
        {"superposition", 17, "superposition made RegionalSuperposition"},
        {"correction", 28, "correction made"},
        {"radiation", 63, "radiation made radiation_correction"},
        {"et", 11, "et made evapotranspiration"},
        {"snow", 103, "snow made snow_model"},
        {"interception", 33, "interception made interception_model"},
        {"soil", 10, "soil made infiltration_model"},
        {"snow tracers", 12, "snow setup_tracers 0 1 200"},
        {"interception tracers", 1, "interception setup_tracers 0 1 200"},
        {"soil tracers", 12, "soil setup_tracers 0 1 200"},
        {"routing", 43, "routing made with 3 12 1"},
        {"special", 1006, "special made special_output"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.object);
        rec.events.clear();
        // Empties the console, so that the message found below belongs to this row and not to an
        // earlier one.
        console.str("");
        two_interpolators(script);
        // Replaces the errors of the previous row, so just one object fails at a time.
        script.errors = {{c.object, c.code}};
        auto& d = make_driver();
        EXPECT_EQ(test::thrown_code([&] { init(d); }), c.code);
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(rec.events.empty());
        EXPECT_EQ(rec.events.back(), c.last_event);
        EXPECT_NE(console_text().find("exceptions in ModellApplication::init() caught!"), std::string::npos);
        EXPECT_EQ(d.initialised, 0);
        // The reset has to come before the loop, so that events recorded while the driver is
        // destroyed are searched as well.
        driver.reset();  // a half-built driver goes without writing anything
        for (const auto& e : rec.events) {
            EXPECT_EQ(e.find("release"), std::string::npos) << e;
            EXPECT_EQ(e.find("Flush"), std::string::npos) << e;
        }
    }
}

TEST_F(DriverTest, InitialisationSequenceThatNeverEndsIsStopped) {
    // With 0 the scripted sequence never reports its end, so only the driver's own limit can stop
    // the loop. The log text is matched with a literal 1000 and has to change together with
    // max_initialisation_calls.
    script.sequence_calls = 0;
    auto& d = make_driver();
    EXPECT_EQ(test::thrown_code([&] { init(d); }), ModellApplication::initialisation_not_ending_code);
    EXPECT_EQ(d.sequence_calls_made, ModellApplication::max_initialisation_calls);
    EXPECT_NE(console_text().find("the initialisation of the static data has not ended after 1000 steps"),
              std::string::npos);
}

// The program's signal handlers for the lifetime of the object; what was
// there before comes back.
class program_signal_handlers {
public:
    // A null new action makes sigaction only report the current handler. Both must be saved before
    // the program's handlers are installed, otherwise the destructor would put back the wrong
    // ones. A signal noted earlier is cleared so that it cannot stop the next init.
    program_signal_handlers() {
        sigaction(SIGINT, nullptr, &int_);
        sigaction(SIGTERM, nullptr, &term_);
        clear_termination_signal();
        install_signal_handlers();
    }
    // Clears the noted signal too, because a later test in the same process would otherwise be
    // stopped by it.
    ~program_signal_handlers() {
        sigaction(SIGINT, &int_, nullptr);
        sigaction(SIGTERM, &term_, nullptr);
        clear_termination_signal();
    }
    // A copy would restore the handlers a second time, possibly over newer ones.
    program_signal_handlers(const program_signal_handlers&) = delete;
    program_signal_handlers& operator=(const program_signal_handlers&) = delete;

private:
    // The word struct is needed: sigaction is also the name of a function, which hides the type.
    struct sigaction int_ {};
    struct sigaction term_ {};
};

// A signal during the initialisation stops it after the step it came in; the
// log says why, and the code tells the signal.
TEST_F(DriverTest, SignalDuringTheInitialisationStopsItAfterTheStep) {
    // The codes follow the shell convention of 128 plus the signal number: SIGINT is 2, giving
    // 130, and SIGTERM is 15, giving 143.
    for (const auto& [signal, code, name] :
         {std::tuple{SIGINT, 130, "Ctrl-C (SIGINT)"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
        SCOPED_TRACE(name);
        // Lives for one pass only, so the second signal starts with the first one cleared.
        program_signal_handlers handlers;
        script.signal_at_call = 3;
        script.signal = signal;
        rec.events.clear();
        auto& d = make_driver();
        EXPECT_EQ(test::thrown_code([&] { init(d); }), code);
        // The signal comes during the third call. That call is still completed and counted, and no
        // fourth one is made.
        EXPECT_EQ(d.sequence_calls_made, 3);
        EXPECT_TRUE(rec.starting_with("configuration statistics").empty());
        EXPECT_EQ(d.initialised, 0);
        const std::string text = console_text();
        const auto stopped = text.find(std::string("the run was stopped by ") + name + "\n");
        ASSERT_NE(stopped, std::string::npos) << text;
        // Searching from the position of the first message checks the order of the two, and keeps
        // text from the previous pass from counting.
        EXPECT_NE(text.find("exceptions in ModellApplication::init() caught!", stopped), std::string::npos);
    }
}

TEST_F(DriverTest, SigtermAfterTheInitialisationEndsTheRunBeforeTheNextStep) {
    program_signal_handlers handlers;
    two_interpolators(script, {{2001, 1, 1, 24}, {2001, 1, 2, 24}});
    auto& d = make_driver();
    init(d);
    // raise returns only after the handler has run, so the signal is already noted when run
    // starts. Without the program's handlers, SIGTERM would end the test process itself.
    std::raise(SIGTERM);
    EXPECT_EQ(test::thrown_code([&] { d.run(); }), 143);
    EXPECT_TRUE(rec.starting_with("routing ComputeStep").empty());
    EXPECT_NE(console_text().find("the run was stopped by SIGTERM\n"), std::string::npos);
}

// The whole-run output of the configuration's and the modules' grids ends
// with the model period (a module without it wrote them at every step); while
// the period is not read yet no grid is at its end.
TEST_F(DriverTest, ConfigurationAndModulesGetTheEndOfTheModelPeriod) {
    auto& d = make_driver();
    init(d);
    // The key seen during the sequence lies beyond the last hour of the year 9999, so no real date
    // can reach it.
    EXPECT_GT(d.end_key_in_sequence, modelobject::date_key_of(9999, 12, 31, 24));
    EXPECT_EQ(d.configuration->end_date_key(), modelobject::date_key_of(2001, 1, 31, 24));
    for (const char* m : {"radiation", "superposition", "et", "snow", "interception", "soil", "routing"})
        EXPECT_EQ(rec.count(std::string(m) + " end 2001-1-31 24"), 1u) << m;
}

TEST_F(DriverTest, FullPoolStopsTheFirstInterpolatorWith12) {
    two_interpolators(script);
    // With 999 entries taken the search finds none left, and init stops before a single
    // interpolator is made.
    script.taken_entries = 999;
    auto& d = make_driver();
    EXPECT_EQ(test::thrown_code([&] { init(d); }), 12);
    EXPECT_NE(console_text().find("no more free grids in memeory, (max. 1000)!"), std::string::npos);
    EXPECT_TRUE(rec.starting_with("interpolator").empty());
}

TEST_F(DriverTest, BadArgumentsAreRefused) {
    auto& d = make_driver();
    std::string program = "vandravcz64";
    char* one[] = {program.data(), nullptr};
    EXPECT_EQ(test::thrown_code([&] { d.init(*log, 1, one, 1); }), 2);
    EXPECT_NE(console_text().find("usage: vandravcz<32|64> <1.cntrl-file>"), std::string::npos);

    // One character over the limit, the shortest name that must be refused.
    std::string long_name(ModellApplication::max_control_file_name + 1, 'c');
    char* two[] = {program.data(), long_name.data(), nullptr};
    auto& e = make_driver();
    EXPECT_EQ(test::thrown_code([&] { e.init(*log, 2, two, 1); }), 28);
    // Both refusals come before the configuration is made, so bad arguments touch no module.
    EXPECT_TRUE(rec.starting_with("configuration").empty());
}

// The events of one step, interception order given.
strings one_step(const std::string& date, bool interception_first, int time_step) {
    const std::string step = std::to_string(time_step);
    strings s = {"temperature FitElevationRegression 0",
                 "correction CorrectStations",
                 "precipitation InterpolateStep " + date,
                 "temperature InterpolateStep " + date,
                 "superposition ComputeStep " + date,
                 "configuration periodic grids " + date + " " + step,
                 "configuration landuse parameters " + date + " " + step,
                 "precipitation WriteResult",
                 "temperature WriteResult",
                 "superposition WriteEntityOutputs",
                 "radiation ComputeStep " + date,
                 "et PotentialStep " + date,
                 "et SnowEvaporationStep " + date};
    if (interception_first) {
        s.push_back("interception ComputeStep " + date);
        s.push_back("snow ComputeStep " + date);
    } else {
        s.push_back("snow ComputeStep " + date);
        s.push_back("interception ComputeStep " + date);
    }
    // The plain literals are wrapped in std::string because a braced list in a range-for needs
    // elements of one type.
    for (const std::string& e : {"soil ComputeStep " + date, "et RealStep " + date, "routing ComputeStep " + date,
                                 "configuration end of step " + date, "special writeStep " + date,
                                 std::string("precipitation ReadNextDate"), std::string("temperature ReadNextDate")})
        s.push_back(e);
    return s;
}

TEST_F(DriverTest, StepCallsModulesInOrderForBothInterceptionOrders) {
    for (int method : {1, 11}) {
        SCOPED_TRACE("interception method " + std::to_string(method));
        rec.events.clear();
        two_interpolators(script);
        script.interception_method = method;
        auto& d = make_driver();
        init(d);
        // Drops the events of init, so that the list holds the calls of run alone.
        rec.events.clear();
        EXPECT_EQ(d.run(), 0);
        // One record per interpolator gives one step, so the whole run equals one_step. The time
        // step is 60 while the evapotranspiration is on; the run without it further down gets
        // 1440.
        EXPECT_EQ(rec.events, one_step("2001-1-1 24", method == 11, 60));
    }
}

TEST_F(DriverTest, PrecipitationCorrectionFollowsSuperpositionAndGridMode) {
    struct row {
        int superposition;
        bool on_grid;
        std::size_t stations, grid;
    };
    // With the superposition off, stations are corrected in any case and the grid in addition if
    // on_grid is set. With it on, only the grid is corrected, whatever on_grid says. No
    // interpolators are scripted, so the run has one step and each count is 0 or 1.
    for (const row& c : {row{0, false, 1, 0}, row{0, true, 1, 1}, row{1, false, 0, 1}, row{1, true, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.superposition) + " " + std::to_string(c.on_grid));
        rec.events.clear();
        script.superposition = c.superposition;
        script.correct_on_grid = c.on_grid;
        auto& d = make_driver();
        init(d);
        d.run();
        EXPECT_EQ(rec.count("correction CorrectStations"), c.stations);
        EXPECT_EQ(rec.count("correction CorrectGrid"), c.grid);
    }
}

TEST_F(DriverTest, WithoutInterpolatorsTheRunHasOneStepDatedMinus9999) {
    script.et = 0;  // the configuration's services then get a day
    auto& d = make_driver();
    init(d);
    EXPECT_EQ(d.run(), 0);
    // Year, month, day and hour are each -9999. The doubled hyphens are the separator followed by
    // the minus sign.
    const std::string none = "-9999--9999--9999 -9999";
    EXPECT_EQ(rec.starting_with("routing ComputeStep"), strings{"routing ComputeStep " + none});
    EXPECT_EQ(rec.starting_with("configuration periodic grids"),
              strings{"configuration periodic grids " + none + " 1440"});
    EXPECT_EQ(rec.starting_with("special writeStep"), strings{"special writeStep " + none});
    EXPECT_EQ(d.year, -9999);
    EXPECT_EQ(d.hour, -9999);
}

TEST_F(DriverTest, RunEndsWhenTheFirstInterpolatorRunsOutOfData) {
    // Five records against three: the run makes three steps, as it ends with the shorter series,
    // and the log names the interpolator that ran out and its last date.
    script.interpolators = {{"precipitation", 1,
                             {{2001, 1, 1, 1}, {2001, 1, 1, 2}, {2001, 1, 1, 3}, {2001, 1, 1, 4}, {2001, 1, 1, 5}}},
                            {"temperature", 1, {{2001, 1, 1, 1}, {2001, 1, 1, 2}, {2001, 1, 1, 3}}}};
    auto& d = make_driver();
    init(d);
    EXPECT_EQ(d.run(), 0);
    // The date of each step is the first interpolator's; the temperature has
    // no record after the third step.
    EXPECT_EQ(rec.starting_with("routing ComputeStep"),
              (strings{"routing ComputeStep 2001-1-1 1", "routing ComputeStep 2001-1-1 2",
                       "routing ComputeStep 2001-1-1 3"}));
    EXPECT_NE(console_text().find("the meteorological data of temperature end after 1.1.2001 3 h"),
              std::string::npos)
        << console_text();
}

TEST_F(DriverTest, RunEndsWithoutWarningWhenAllDataEndTogether) {
    // Equal series end together after two steps. No data are left over, so the warning of the
    // previous test must not appear.
    two_interpolators(script, {{2001, 1, 1, 1}, {2001, 1, 1, 2}});
    auto& d = make_driver();
    init(d);
    EXPECT_EQ(d.run(), 0);
    EXPECT_EQ(rec.starting_with("routing ComputeStep").size(), 2u);
    EXPECT_EQ(console_text().find("the meteorological data"), std::string::npos);
}

TEST_F(DriverTest, ClearMemoryWritesThenReleasesInOrder) {
    two_interpolators(script);
    auto& d = make_driver();
    init(d);
    d.run();
    rec.events.clear();
    d.ClearMemory();
    // All statistics are written before anything is released, since a released module could no
    // longer write them. The interpolators go in reverse order of their making, and the
    // configuration, made first, goes last.
    const strings expected = {
        "precipitation FlushStatistic", "temperature FlushStatistic", "et FlushStatistics", "snow WriteStatistics",
        "interception WriteStatistics", "soil WriteStatistics", "routing FinishRun",
        "superposition FlushEntityStatistics", "special flushAll", "configuration flush", "temperature release",
        "precipitation release", "snow release_tracers", "interception release_tracers", "soil release_tracers",
        // The routing writes its storage section before the soil and the snow model append theirs.
        "routing release", "soil release", "interception release", "snow release", "et release", "radiation release",
        "superposition release", "correction release", "special release", "configuration release"};
    EXPECT_EQ(rec.events, expected);
    EXPECT_EQ(d.initialised, 0);
    EXPECT_FALSE(d.configuration);
    EXPECT_FALSE(d.routing);
    EXPECT_FALSE(d.pool);
    const std::string text = console_text();
    const auto at = [&](const char* s) { return text.find(s); };
    // find returns npos, the largest value, for a missing text. The ASSERT rules that out for the
    // first message, and a missing middle one fails as the left side of its comparison.
    ASSERT_NE(at("end of simulation reached successfully!"), std::string::npos);
    EXPECT_LT(at("end of simulation reached successfully!"), at("free memory ..."));
    EXPECT_LT(at("free memory ..."), at("meteointerpolators are freed..."));
    EXPECT_LT(at("meteointerpolators are freed..."), at("now removing modules..."));
    EXPECT_LT(at("now removing modules..."), at("the end."));
}

}  // namespace
}  // namespace vandra::test
