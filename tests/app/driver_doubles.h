/*
 * Runs the real driver class with recording doubles in place of its modules. A driver_script gives
 * the switches, dates and error codes; driver_double overrides the driver's make functions to
 * build the doubles from it, and most configuration services to note a line of text instead of
 * working. The configuration and the tracer settings still come from ModellApplication. The
 * doubles derive from the real module classes and add their lines to one recorder in call order.
 * They hold that recorder by reference, and the driver holds the script the same way, so both must
 * outlive the driver.
 */
#pragma once
// Doubles of every object the simulation driver makes.  Each notes the calls
// the driver makes on it in one shared list, so that tests can compare the
// whole order of a run.

#include <array>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "app/modell_application.h"
#include "config/tracer_ini_class.h"
#include "core/special_output.h"
#include "meteo/meteointerpol.h"
#include "meteo/precicorrclass.h"
#include "meteo/regional_superposition.h"
#include "routing/abflussmodellklasse.h"
#include "snow/schneemodellklasse.h"
#include "vertical/expokorrklasse.h"
#include "vertical/infiltrationsmodellklasse.h"
#include "vertical/interzeptionsmodellklasse.h"
#include "vertical/verdunstungsmodellklasse.h"

namespace vandra::test {

using date = std::array<std::int64_t, 4>;  // year, month, day, hour

// Takes hour, day, month, year, the order of the step calls, and prints them the other way round
// without padding: date_text(24, 31, 1, 2001) gives "2001-1-31 24". Expected texts in tests need
// the same unpadded form.
inline std::string date_text(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) {
    return std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d) + " " + std::to_string(h);
}

struct recorder {
    std::vector<std::string> events;
    void add(std::string e) { events.push_back(std::move(e)); }
    // Events that begin with prefix, in order.
    std::vector<std::string> starting_with(const std::string& prefix) const {
        std::vector<std::string> out;
        // rfind with start position 0 can match only at the beginning of the event, so a prefix
        // found further inside does not count. An empty prefix returns the whole list.
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
    // Compares whole events, unlike starting_with: "snow release" does not count "snow
    // release_tracers". Each comparison adds 0 or 1 to n.
    std::size_t count(const std::string& e) const {
        std::size_t n = 0;
        for (const auto& x : events) n += x == e;
        return n;
    }
};

// A setup that makes a bare module: nothing is read from a control file.
inline module_setup bare_setup(const module_setup& from) {
    // Only the name and the pool go over; the other members keep the values of a newly made
    // module_setup, so what the driver put into them does not reach the base class of a double.
    module_setup s;
    s.module_name = from.module_name;
    s.pool = from.pool;
    return s;
}

// The period end arrives as year, month, day, hour and is turned round for date_text. The macro
// also declares the member r, which the constructor of each double must bind, and it ends without
// a semicolon because the line that uses it supplies one. It belongs in the public part of a
// class.
#define VANDRA_DOUBLE_COMMON(label)                                                               \
    void set_end_of_period(std::int64_t y, std::int64_t m, std::int64_t d, std::int64_t h) override { \
        r.add(std::string(label) + " end " + date_text(h, d, m, y));                              \
    }                                                                                             \
    void release() override { r.add(std::string(label) + " release"); }                          \
    recorder& r

// Notes the tracer count, then 1 or 0 for whether an output file table was passed, then n. The
// error handed back is tracer_error, which stays 0 unless the make function of driver_double sets
// it after construction.
#define VANDRA_TRACER_CALLS(label)                                                                   \
    void setup_tracers(int& error, int count, const tracer_table&, output_file_table* files, int n) override { \
        r.add(std::string(label) + " setup_tracers " + std::to_string(count) + " " +                  \
              std::to_string(files != nullptr) + " " + std::to_string(n));                            \
        error = tracer_error;                                                                         \
    }                                                                                                \
    void release_tracers() override { r.add(std::string(label) + " release_tracers"); }              \
    int tracer_error = 0

// Replays a fixed list of dates. pos_ marks the current record and stays a valid index: the
// constructor makes sure there is at least one record, ReadNextDate stops at the last one, and
// EndAtCurrentDate cuts only behind it.
class interpolator_double : public meteointerpol {
public:
    // The base class is initialised before the members, so it still gets the full name; only
    // afterwards is the name moved into label_.
    interpolator_double(diagnostics_log& log, recorder& rec, std::string name, int method_number,
                        std::vector<date> records)
        : meteointerpol(log, name, nullptr), r(rec), label_(std::move(name)), records_(std::move(records)) {
        method = method_number;
        // Without this record GetCurrentDate would index an empty vector. It does not set
        // end_of_data; that takes a call of ReadNextDate.
        if (records_.empty()) records_.push_back({-9999, -9999, -9999, -9999});
    }
    void SetRadiusWarning(int w) override { r.add(label_ + " SetRadiusWarning " + std::to_string(w)); }
    double SetStepHours(double h) override {
        // A stream prints 1.5 as "1.5", where std::to_string would give "1.500000".
        std::ostringstream os;
        os << h;
        r.add(label_ + " SetStepHours " + os.str());
        return h;
    }
    // Leaves no event, so the driver may ask for the date any number of times without changing the
    // recorded order.
    void GetCurrentDate(std::int64_t& h, std::int64_t& d, std::int64_t& m, std::int64_t& y) const override {
        const date& x = records_[pos_];
        // Records are stored from year to hour, while the parameters run from hour to year.
        y = x[0], m = x[1], d = x[2], h = x[3];
    }
    void FitElevationRegression(int mode) override {
        r.add(label_ + " FitElevationRegression " + std::to_string(mode));
    }
    void InterpolateStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add(label_ + " InterpolateStep " + date_text(h, d, m, y));
    }
    void WriteResult() override { r.add(label_ + " WriteResult"); }
    void ReadNextDate() override {
        r.add(label_ + " ReadNextDate");
        // With two records the first call moves to the second, and the next call stays there and
        // sets end_of_data. The last date therefore remains readable after the end.
        if (pos_ + 1 < records_.size())
            ++pos_;
        else
            end_of_data = true;
    }
    void EndAtCurrentDate() override {
        r.add(label_ + " EndAtCurrentDate");
        // Drops the later records, so the next ReadNextDate reports the end of the data. At the
        // first of three records this leaves one.
        records_.resize(pos_ + 1);
    }
    void FlushStatistic() override { r.add(label_ + " FlushStatistic"); }
    void release() override { r.add(label_ + " release"); }

    recorder& r;

private:
    std::string label_;
    std::vector<date> records_;
    std::size_t pos_ = 0;
};

class superposition_double : public RegionalSuperposition {
public:
    superposition_double(int& error, diagnostics_log& log, const module_setup& s, recorder& rec, int on)
        : RegionalSuperposition(error, log, bare_setup(s), 0, nullptr), r(rec) {
        // Assigned after the base constructor has run, so the value from the script is the one
        // that stays. The other module doubles with a switch do the same.
        module_switch = on;
    }
    void ComputeStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("superposition ComputeStep " + date_text(h, d, m, y));
    }
    void WriteEntityOutputs() override { r.add("superposition WriteEntityOutputs"); }
    void FlushEntityStatistics() override { r.add("superposition FlushEntityStatistics"); }
    VANDRA_DOUBLE_COMMON("superposition");
};

// Has no module setup and no switch, and notes no end of period, so it declares release and r
// itself instead of using the common macro.
class precipitation_double : public precicorrclass {
public:
    precipitation_double(diagnostics_log& log, recorder& rec, bool on_grid) : precicorrclass(log, nullptr), r(rec) {
        correct_on_grid = on_grid;
    }
    // Returns the height unchanged. The 2345.5 that driver_double gives as highest elevation would
    // be noted as "correction SetHighestElevation 2345.5".
    double SetHighestElevation(double z) override {
        std::ostringstream os;
        os << z;
        r.add("correction SetHighestElevation " + os.str());
        return z;
    }
    void CorrectStations() override { r.add("correction CorrectStations"); }
    void CorrectGrid() override { r.add("correction CorrectGrid"); }
    void release() override { r.add("correction release"); }
    recorder& r;
};

// Stands for a grid a module hands out.
inline double** fake_grid(int k) { return reinterpret_cast<double**>(static_cast<std::uintptr_t>(0x1000 * k)); }
// Turns an address from fake_grid back into its number: 0x3000 becomes "grid3". Numbers 1 to 9 are
// recognised, a null pointer gives "null" and any other address "?". Only addresses are compared;
// no memory stands behind them, so a fake grid must never be dereferenced.
inline std::string grid_text(read_only_grid g) {
    for (int k = 1; k < 10; ++k)
        if (g == fake_grid(k)) return "grid" + std::to_string(k);
    return g == nullptr ? "null" : "?";
}

class radiation_double : public expokorrklasse {
public:
    radiation_double(int& error, diagnostics_log& log, const module_setup& s, recorder& rec, int on)
        : expokorrklasse(error, log, bare_setup(s)), r(rec) {
        module_switch = on;
        // Grid 1 belongs to this double, 2 to the snow model, 3 and 4 to the soil model. The
        // number in an event thus tells whose grid was handed over.
        correction_grid = fake_grid(1);
    }
    void ComputeStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("radiation ComputeStep " + date_text(h, d, m, y));
    }
    VANDRA_DOUBLE_COMMON("radiation");
};

class evapotranspiration_double : public verdunstungsmodellklasse {
public:
    evapotranspiration_double(int& error, diagnostics_log& log, const module_setup& s, recorder& rec, int on,
                              int step_minutes)
        : verdunstungsmodellklasse(error, log, bare_setup(s)), r(rec), step_(step_minutes) {
        module_switch = on;
    }
    // Answers from the script without an event, 60 minutes by default.
    int time_step_minutes() const override { return step_; }
    // Always hands out null, whatever the switch, so a call that passes this result on is noted
    // with "null".
    read_only_grid TakeSoilGrids() override {
        r.add("et TakeSoilGrids");
        return nullptr;
    }
    // The return value is the switch from the script, so a module set to 0 also answers 0 here,
    // though the call is still noted.
    int SetRadiationCorrection(read_only_grid g) override {
        r.add("et SetRadiationCorrection " + grid_text(g));
        return module_switch;
    }
    int SetSnowStorage(double** g) override {
        r.add("et SetSnowStorage " + grid_text(g));
        return module_switch;
    }
    void SetSnowMethod(int m) override { r.add("et SetSnowMethod " + std::to_string(m)); }
    void ReadLakeSection(std::string_view s) override { r.add("et ReadLakeSection " + std::string(s)); }
    void PotentialStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("et PotentialStep " + date_text(h, d, m, y));
    }
    void SnowEvaporationStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("et SnowEvaporationStep " + date_text(h, d, m, y));
    }
    void RealStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("et RealStep " + date_text(h, d, m, y));
    }
    void FlushStatistics() override { r.add("et FlushStatistics"); }
    VANDRA_DOUBLE_COMMON("et");

private:
    int step_;
};

class snow_double : public schneemodellklasse {
public:
    snow_double(int& error, diagnostics_log& log, const module_setup& s, recorder& rec, int on, int snow_method)
        : schneemodellklasse(error, log, bare_setup(s)), r(rec) {
        // The switch and the method are set apart, so a test can change the snow method while the
        // model stays on.
        module_switch = on;
        method = snow_method;
        solid_storage = fake_grid(2);
    }
    int SetRadiationCorrection(read_only_grid g) override {
        r.add("snow SetRadiationCorrection " + grid_text(g));
        return module_switch;
    }
    void SetPrecipitationSource(bool first) override {
        // A bool becomes 1 or 0 in the text, as in the other events that note a flag.
        r.add("snow SetPrecipitationSource " + std::to_string(first));
    }
    void ConnectLakes(std::string_view s) override { r.add("snow ConnectLakes " + std::string(s)); }
    int SetGlacierRunoffTarget(double** g) override {
        r.add("snow SetGlacierRunoffTarget " + grid_text(g));
        return module_switch;
    }
    void ReadSnowStorage(const std::string& f, int mode) override {
        r.add("snow ReadSnowStorage " + f + " " + std::to_string(mode));
    }
    void ComputeStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("snow ComputeStep " + date_text(h, d, m, y));
    }
    void WriteStatistics() override { r.add("snow WriteStatistics"); }
    VANDRA_TRACER_CALLS("snow");
    VANDRA_DOUBLE_COMMON("snow");
};

class interception_double : public interzeptionsmodellklasse {
public:
    interception_double(int& error, diagnostics_log& log, const module_setup& s, recorder& rec, int on,
                        int interception_method)
        : interzeptionsmodellklasse(error, log, bare_setup(s)), r(rec) {
        module_switch = on;
        // Overrides the method the base class holds after construction; the script's default is 1.
        method = interception_method;
    }
    void ComputeStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("interception ComputeStep " + date_text(h, d, m, y));
    }
    void WriteStatistics() override { r.add("interception WriteStatistics"); }
    VANDRA_TRACER_CALLS("interception");
    VANDRA_DOUBLE_COMMON("interception");
};

class soil_double : public infiltrationsmodellklasse {
public:
    soil_double(int& error, diagnostics_log& log, const module_setup& s, recorder& rec, int on)
        : infiltrationsmodellklasse(error, log, bare_setup(s)), r(rec) {
        module_switch = on;
        // Fixed values the driver can read from the soil model. The file name, the zone count 3
        // and the highest zone id 12 differ from one another, so each can be told apart when it
        // appears in an event of another double.
        storage_file_name = "state.ftz";
        subbasin_runoff = fake_grid(3);
        tracers.read_initial_state = 1;
        zone_count = 3;
        max_zone_id = 12;
    }
    // Only a switch of exactly 1 gives grid 4; 0 and any other value give null.
    double** GetGlacierRunoff() const override { return module_switch == 1 ? fake_grid(4) : nullptr; }
    void SetWaterInputSource(bool first) override { r.add("soil SetWaterInputSource " + std::to_string(first)); }
    void ComputeStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("soil ComputeStep " + date_text(h, d, m, y));
    }
    void WriteStatistics() override { r.add("soil WriteStatistics"); }
    VANDRA_TRACER_CALLS("soil");
    VANDRA_DOUBLE_COMMON("soil");
};

class routing_double : public abflussmodellklasse {
public:
    routing_double(int& error, diagnostics_log& log, const module_setup& s, const soil_model_values& v,
                   recorder& rec, int on)
        : abflussmodellklasse(error, log, bare_setup(s), v), r(rec) {
        module_switch = on;
        // Notes the soil values received at construction. make_routing adds its own "routing made"
        // line with the module name before it builds this object, so this line comes second. Both
        // begin with "routing made", and starting_with finds them together.
        rec.add("routing made with " + std::to_string(v.subbasin_count) + " " + std::to_string(v.max_subbasin_code) +
                " " + std::to_string(v.storage_flag));
    }
    void LinkLakeGrids(bool first) override { r.add("routing LinkLakeGrids " + std::to_string(first)); }
    void BindSubbasinRunoff(read_only_grid g) override { r.add("routing BindSubbasinRunoff " + grid_text(g)); }
    void InitialiseRouting() override { r.add("routing InitialiseRouting"); }
    void BindRiverflowTable(read_only_grid g) override { r.add("routing BindRiverflowTable " + grid_text(g)); }
    void ReadStorageSection(const std::string& f, int flag) override {
        r.add("routing ReadStorageSection " + f + " " + std::to_string(flag));
    }
    void ComputeStep(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("routing ComputeStep " + date_text(h, d, m, y));
        // The hook runs after the step has been noted, so events it causes follow that step. It is
        // empty unless a test sets it, and calling an empty std::function would throw.
        if (on_step) on_step();
    }
    void FinishRun() override { r.add("routing FinishRun"); }
    std::function<void()> on_step;
    VANDRA_DOUBLE_COMMON("routing");
};

// Has no switch and notes only the end of period and the release. The writing and flushing of
// special output are noted by driver_double itself.
class special_double : public SpecialOutputClass {
public:
    special_double(int& error, diagnostics_log& log, const module_setup& s, recorder& rec)
        : SpecialOutputClass(error, log, bare_setup(s)), r(rec) {}
    VANDRA_DOUBLE_COMMON("special");
};

#undef VANDRA_DOUBLE_COMMON
#undef VANDRA_TRACER_CALLS

// What the driver double is to build.
struct driver_script {
    // The name is the key by which make_interpolator finds the entry, and it also starts the
    // events of that double.
    struct interpolator {
        std::string name;
        int method = 1;
        std::vector<date> records;
    };
    std::vector<interpolator> interpolators;
    // Superposition is the one module switched off by default.
    int superposition = 0, radiation = 1, et = 1, et_step = 60, snow = 1, snow_method = 2;
    int interception = 1, interception_method = 1, soil = 1, routing = 1;
    bool correct_on_grid = false;
    int sequence_calls = 24;  // calls until the initialisation sequence sets its flag; 0: never
    // The keys are the texts passed to code(), such as "configuration", "interpolator " plus its
    // name, "tracers", "et" or "special". "snow tracers", "interception tracers" and "soil
    // tracers" are returned later, by setup_tracers. A key that is not asked for has no effect.
    std::map<std::string, int> errors;  // object -> error code its construction returns
    std::string control_file;           // the preprocessed control file handed over
    int taken_entries = 0;              // pool entries in use before the interpolators are made
    int signal_at_call = 0;             // the sequence call that raises `signal` (0: none)
    int signal = 0;
};

// The driver with doubles for every object and the configuration services.
class driver_double : public ModellApplication {
public:
    // Keeps references to the script and the recorder, so a change to the script after
    // construction still affects later calls.
    driver_double(diagnostics_log& log, driver_script& s, recorder& rec) : ModellApplication(log), s_(s), r(rec) {}

    int sequence_calls_made = 0;
    std::int64_t end_key_in_sequence = 0;  // the configuration's end of the run during the last sequence call
    module_setup snow_setup;  // what the snow model's construction received

protected:
    // An object without an entry in the script gets 0, no error. Looking it up with find leaves
    // the map unchanged.
    int code(const std::string& object) const {
        auto it = s_.errors.find(object);
        return it == s_.errors.end() ? 0 : it->second;
    }

    std::unique_ptr<defaultini> make_configuration(int& error) override {
        r.add("configuration made");
        auto c = ModellApplication::make_configuration(error);
        // The scripted code is used only when the real configuration was made without error, so a
        // genuine failure keeps its own code.
        if (error == 0) error = code("configuration");
        return c;
    }
    std::unique_ptr<meteointerpol> make_interpolator(int& error, const std::string& name, int entry) override {
        r.add("interpolator " + name + " at " + std::to_string(entry));
        // The first entry with a matching name wins. A scripted error still registers the name in
        // the pool and returns the object; a name the script does not know gives error 1 and null,
        // with the pool untouched.
        for (const auto& i : s_.interpolators)
            if (i.name == name) {
                error = code("interpolator " + name);
                (*pool)[entry].name = name;  // as the interpolator registers its result grid
                return std::make_unique<interpolator_double>(log(), r, name, i.method, i.records);
            }
        error = 1;
        return nullptr;
    }
    std::unique_ptr<tracer_ini_class> make_tracer_settings(int& error, int& count, tracer_table& table) override {
        r.add("tracer settings made");
        auto t = ModellApplication::make_tracer_settings(error, count, table);
        // As with the configuration, an error from the real tracer settings comes before the
        // scripted one.
        if (error == 0) error = code("tracers");
        return t;
    }
    std::unique_ptr<RegionalSuperposition> make_superposition(int& error, const module_setup& s) override {
        r.add("superposition made " + s.module_name);
        auto m = std::make_unique<superposition_double>(error, log(), s, r, s_.superposition);
        // Replaces whatever the base constructor left in error, so the script alone decides the
        // result. The object is returned even with a nonzero code. The make functions for the
        // other modules follow the same order.
        error = code("superposition");
        return m;
    }
    std::unique_ptr<precicorrclass> make_precipitation_correction(int& error) override {
        r.add("correction made");
        error = code("correction");
        return std::make_unique<precipitation_double>(log(), r, s_.correct_on_grid);
    }
    std::unique_ptr<expokorrklasse> make_radiation_correction(int& error, const module_setup& s) override {
        r.add("radiation made " + s.module_name);
        auto m = std::make_unique<radiation_double>(error, log(), s, r, s_.radiation);
        error = code("radiation");
        return m;
    }
    std::unique_ptr<verdunstungsmodellklasse> make_evapotranspiration(int& error, const module_setup& s) override {
        r.add("et made " + s.module_name);
        auto m = std::make_unique<evapotranspiration_double>(error, log(), s, r, s_.et, s_.et_step);
        error = code("et");
        return m;
    }
    std::unique_ptr<schneemodellklasse> make_snow(int& error, const module_setup& s) override {
        r.add("snow made " + s.module_name);
        // Copies the setup as the driver filled it, before the double reduces it to name and pool,
        // so that tests can look at the other members.
        snow_setup = s;
        auto m = std::make_unique<snow_double>(error, log(), s, r, s_.snow, s_.snow_method);
        // Kept in the double until setup_tracers is called. Its key is separate from "snow", so
        // the model can be made without error and fail only at its tracers.
        m->tracer_error = code("snow tracers");
        error = code("snow");
        return m;
    }
    std::unique_ptr<interzeptionsmodellklasse> make_interception(int& error, const module_setup& s) override {
        r.add("interception made " + s.module_name);
        auto m = std::make_unique<interception_double>(error, log(), s, r, s_.interception, s_.interception_method);
        m->tracer_error = code("interception tracers");
        error = code("interception");
        return m;
    }
    std::unique_ptr<infiltrationsmodellklasse> make_soil(int& error, const module_setup& s) override {
        r.add("soil made " + s.module_name);
        auto m = std::make_unique<soil_double>(error, log(), s, r, s_.soil);
        m->tracer_error = code("soil tracers");
        error = code("soil");
        return m;
    }
    std::unique_ptr<abflussmodellklasse> make_routing(int& error, const module_setup& s,
                                                      const soil_model_values& v) override {
        r.add("routing made " + s.module_name);
        auto m = std::make_unique<routing_double>(error, log(), s, v, r, s_.routing);
        error = code("routing");
        return m;
    }
    std::unique_ptr<SpecialOutputClass> make_special_output(int& error, const module_setup& s) override {
        r.add("special made " + s.module_name);
        auto m = std::make_unique<special_double>(error, log(), s, r);
        error = code("special");
        return m;
    }

    void initialise_static_data(unsigned char& done_flag) override {
        ++sequence_calls_made;
        // The count is raised first, so calls are numbered from 1 and a signal_at_call of 0 never
        // matches. raise runs an installed handler before it returns; the rest of this call then
        // goes on as usual.
        if (s_.signal_at_call == sequence_calls_made) std::raise(s_.signal);
        // Read before the end date is set below, so on the finishing call it still holds the value
        // from before that change.
        end_key_in_sequence = configuration->end_date_key();
        // With the default of 24, calls 1 to 23 leave the flag alone and call 24 sets it. Any
        // later call sets the flag and the same end date again.
        if (s_.sequence_calls > 0 && sequence_calls_made >= s_.sequence_calls) {
            done_flag = 1;
            // As "[model_time]" gives it.
            configuration->endYear = 2001;
            configuration->endMonth = 1;
            configuration->endDay = 31;
            configuration->endHour = 24;
        }
    }
    void create_standard_grid_statistics() override { r.add("configuration statistics"); }
    void take_over_settings() override {
        r.add("configuration settings");
        settings.preprocessedControlFileName = s_.control_file;
        settings.meteoCount = static_cast<int>(s_.interpolators.size());
        // Element 0 stays empty and the names start at 1: two interpolators give a meteoCount of 2
        // and a vector of three strings.
        settings.meteoNames.assign(1, std::string());
        for (const auto& i : s_.interpolators) settings.meteoNames.push_back(i.name);
        settings.outputSwitch1 = 1;
        settings.min_to_int_end = 90;
        // Differs from the 31 January 2001 that initialise_static_data puts into the
        // configuration, so a noted end of period shows which of the two dates was used.
        settings.endYear = 2001;
        settings.endMonth = 12;
        settings.endDay = 31;
        settings.endHour = 24;
        settings.timeStepMinutes = 1440;
        settings.landuseLayerCount = 3;
        // Fills entries from 1 upwards and leaves entry 0 alone: taken_entries of 2 names them
        // "taken1" and "taken2". The pool must exist by now and hold that many entries.
        for (int k = 1; k <= s_.taken_entries; ++k) (*pool)[k].name = "taken" + std::to_string(k);
    }
    double highest_elevation() const override { return 2345.5; }
    meteo_period model_period() const override {
        // Only the step is set, to 90 minutes; the other members keep their defaults.
        meteo_period p;
        p.step_minutes = 90;
        return p;
    }
    void update_periodic_grids(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y, int step) override {
        // The step follows the date as the last number, as it does in the land use event.
        r.add("configuration periodic grids " + date_text(h, d, m, y) + " " + std::to_string(step));
    }
    void update_landuse_parameters(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y,
                                   int step) override {
        r.add("configuration landuse parameters " + date_text(h, d, m, y) + " " + std::to_string(step));
    }
    // The base version is not called, here or in the overrides below, so the services leave an
    // event and do none of their work.
    void end_of_step_services(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("configuration end of step " + date_text(h, d, m, y));
    }
    void flush_configuration() override { r.add("configuration flush"); }
    void release_configuration() override { r.add("configuration release"); }
    void write_special_output(std::int64_t h, std::int64_t d, std::int64_t m, std::int64_t y) override {
        r.add("special writeStep " + date_text(h, d, m, y));
    }
    void flush_special_output() override { r.add("special flushAll"); }

private:
    driver_script& s_;
    recorder& r;
};

}  // namespace vandra::test
