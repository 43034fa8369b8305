/*
 * Carries a reservoir through its water balance and writes the results to a table. ReservoirStep
 * gathers the stored volume, the inflow, the withdrawals and an attached lake's own terms, gets a
 * release from the rules and lets reservoir_step settle the new volume. A lake has to be attached
 * before ReadReleaseRules, because it can change the starting volume from which the first release
 * is computed. AppendOutputRow buffers the terms of the last step, so it belongs after
 * ReservoirStep. Rows collect in a temporary file made by CreateOutputFile, and publish copies
 * that file to the final name.
 */
#include "routing/sp_class.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "app/platform.h"
#include "app/text_format.h"
#include "core/grid_file.h"

namespace vandra {

namespace {

// Four date columns, level, area and volume, then nine terms in three units each, 34 columns in
// all. The order of the terms must stay that of the array in AppendOutputRow.
constexpr const char* column_header =
    "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQin[mm]\tQin[m3s]\tQout[m3]\tQout[mm]\tQout[m3s]\tIrrig[m3]\t"
    "Irrig[mm]\tIrrig[m3s]\tQGW[m3]\tQGW[mm]\tQGW[m3s]\tETR[m3]\tETR[mm]\tETR[m3s]\tPREC[m3]\tPREC[mm]\tPREC[m3s]\t"
    "dV[m3]\tdV[mm]\tdV[m3s]\tAbstr[m3]\tAbstr[mm]\tAbstr[m3s]\tErr[m3]\tErr[mm]\tErr[m3s]";

// The release that empties the reservoir in the step: all it holds and gets.
double release_of_everything(const reservoir_step_input& in) {
    // Volumes in m3 are divided by the step to join the inflow, which is a rate already: 7200 m3
    // held in a step of 3600 s with 1 m3/s coming in gives 3 m3/s. Negative terms count as 0.
    return (std::max(in.volume, 0.0) + std::max(in.precipitation, 0.0) + std::max(in.groundwater, 0.0)) /
               in.step_seconds +
           std::max(in.inflow, 0.0);
}

}  // namespace

SP_class::SP_class(diagnostics_log& log, const reservoir_description& d, int subbasin, const std::string& directory)
    : code(d.code),
      subbasin_code(subbasin),
      initial_volume(d.initial_volume),
      initial_concentrations(d.initial_concentrations),
      dt_min(d.dt_min),
      file_name(prefix_directory(directory, d.file)),
      log_(log),
      volume_(d.initial_volume) {}

SP_class::~SP_class() = default;

// A null lake leaves the volume of the description in place and the level at its default.
void SP_class::AttachLake(std::unique_ptr<reservoir_lake> lake, bool read_grids) {
    lake_ = std::move(lake);
    if (!lake_) return;
    volume_ = lake_->initial_volume(initial_volume, read_grids);
    level_ = lake_->LevelFromVolume(volume_);
}

double SP_class::LevelFromVolume(double v) const { return lake_ ? lake_->LevelFromVolume(v) : 0.0; }

double SP_class::VolumeFromLevel(double w) const { return lake_ ? lake_->VolumeFromLevel(w) : 0.0; }

// The lake is told the volume too, so that its own state and the level agree with it.
void SP_class::restore_volume(double v) {
    volume_ = v;
    if (lake_) level_ = lake_->set_volume(v);
}

void SP_class::CreateOutputFile() {
    // The temporary file stays in use for the whole run; write_rows appends to it.
    work_ = std::make_unique<atomic_file>(file_name);
    const std::string header = column_header;
    sigint_guard hold_off_ctrl_c;
    int error = 0;
    // Cleared so that an older error is not reported; EIO stands in when the stream fails without
    // setting errno.
    errno = 0;
    {
        std::ofstream out(work_->temp_path(), std::ios::trunc);
        if (out) out << header << "\nreservoir_" << code << "\n" << header << "\n";
        // Closing before the test matters, as a full disk may show only when the stream's buffer
        // is written out.
        out.close();
        if (!out) error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        // Without the work file a later publish returns at once and write_rows fails with ENOENT.
        work_.reset();
        log_ << "FATAL: error opening " << file_name.string() << file_failure_text(file_name, error)
             << " for reservoir " << code << "[end-entry]";
        throw 37;
    }
    buffer_.reserve(std::min<std::size_t>(buffer_rows, 256));
}

void SP_class::ReadReleaseRules(std::istream& control, double dt) {
    const std::string header = "[abstraction_rule_reservoir_" + std::to_string(code) + "]";
    rules = read_rule_section(control, header, log_);
    // The first release, before any date: the rule is not active.
    const double s = 60 * dt;
    // Every sub-step asks the drawing abstractions; a dTmin far below the
    // step would never end the step.
    if (!(s / dt_min <= max_sub_steps)) {
        // A dt_min of 0 also ends here, since the quotient is then infinite, and so does NaN.
        log_ << "FATAL: for reservoir " << code << ": dTmin = " << dt_min << " s gives more than " << max_sub_steps
             << " release sub-steps in a time step of " << dt << " min" << "[end-entry]";
        throw 35;
    }
    release_ = ComputeRelease(volume_, 0, dt, step_date{}, {}).release;
    // Keeps the first release within the stored water: 1800 m3 in a step of 3600 s allows at most
    // 0.5 m3/s.
    if (volume_ < release_ * s) release_ = std::max(volume_, 0.0) / s;
}

// Changes no state, so it serves both the first release and the steps. The spill data live only
// for the duration of the call.
reservoir_release SP_class::ComputeRelease(double v, double inflow, double dt, const step_date& date,
                                           const std::vector<reservoir_demand>& demands) const {
    if (!lake_) return compute_release(rules, v, inflow, dt, dt_min, date, demands);
    const lake_spill spill{[this](double f) { return lake_->LevelFromVolume(f); }, lake_->SpillLevel(rules.rows)};
    return compute_release(rules, v, inflow, dt, dt_min, date, demands, &spill);
}

// Inflow is a rate in m3/s, while irrigation and abstraction are volumes in m3 for the step. The
// return value is the balance error as a rate.
double SP_class::ReservoirStep(const reservoir_request& q) {
    const double s = 60 * q.dt;
    step_seconds_ = s;
    // A pass without a date still moves volume, level and release, but it gets no demands and
    // leaves the sums alone.
    const bool dated = q.date.year >= 1;
    reservoir_step_input in;
    in.volume = volume_;
    // A pass without a date moves no water into or out of the lake's cells.
    if (lake_ && dated) {
        const reservoir_lake::step_terms t = lake_->begin_step(s);
        in.volume = t.volume;
        in.precipitation = t.precipitation;
        in.groundwater = t.groundwater;
        in.evaporation = t.evaporation;
        area_ = t.area;
    }
    in.inflow = q.inflow;
    in.irrigation = q.irrigation;
    in.abstraction = q.abstraction;
    in.step_seconds = s;
    in.dated = dated;
    // The rule sees the volume left once the lake's terms and the withdrawals asked of the step are taken.
    const double ruled = std::max(0.0, std::max(in.volume, 0.0) + in.precipitation + in.groundwater - in.evaporation -
                                           in.irrigation - in.abstraction);
    // With 1000 m3 stored, 50 of rain, 20 of evaporation, 10 of irrigation and 120 of abstraction,
    // the rule sees 900 m3. The inflow is handed over separately and is not part of that volume.
    const reservoir_release r =
        ComputeRelease(ruled, q.inflow, q.dt, q.date, dated ? q.demands : std::vector<reservoir_demand>{});
    in.release = r.release;
    // A lake that cannot hold water overrides the rule and passes on all it has.
    if (lake_ && !lake_->holds_water()) in.release = release_of_everything(in);
    in.rule_flows = r.flows;
    last_ = reservoir_step(in);
    volume_ = last_.volume;
    // Taken from the balance and not from the rule, so that the stored release matches the booked
    // outflow.
    release_ = last_.release;
    level_ = lake_ ? lake_->set_volume(volume_) : 0.0;
    if (dated) {
        sums_.inflow += last_.inflow;
        sums_.precipitation += last_.precipitation;
        sums_.groundwater += last_.groundwater;
        sums_.outflow += last_.outflow;
        sums_.evaporation += last_.evaporation;
        sums_.abstraction += last_.abstraction;
        sums_.irrigation += last_.irrigation;
        sums_.change += last_.change;
        sums_.error += last_.error;
        ++sums_.steps;
    }
    return last_.error / s;
}

void SP_class::AppendOutputRow(const step_date& date) {
    // Flushing before the new row is added keeps the buffer from growing past buffer_rows.
    if (buffer_.size() >= buffer_rows) FlushBuffer(1);
    row r;
    r.date = date;
    const double s = step_seconds_;
    // 500 m3 over 100000 m2 are 5 mm; with no area, as without a lake, the depth is given as 0.
    const auto mm = [&](double m3) { return area_ > 0 ? m3 / area_ * 1000 : 0.0; };
    double* v = r.values;
    *v++ = level_;
    *v++ = area_;
    *v++ = volume_;
    const double terms[] = {last_.inflow,        last_.outflow,     last_.irrigation,
                            last_.groundwater,   last_.evaporation, last_.precipitation,
                            last_.change,        last_.abstraction, last_.error};
    for (double m3 : terms) {
        *v++ = m3;
        *v++ = mm(m3);
        *v++ = m3 / s;
    }
    buffer_.push_back(r);
}

// A flag of 0 or less writes nothing and keeps the rows.
void SP_class::FlushBuffer(int flag) {
    if (flag > 0 && !buffer_.empty()) write_rows();
}

void SP_class::write_rows() {
    sigint_guard hold_off_ctrl_c;
    log_ << "flushing to disk: " << file_name.string() << " (" << buffer_bytes << " buffersize)" << "[end-entry]";
    std::string text;
    for (const row& r : buffer_) {
        append_printed(text, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf", static_cast<double>(r.date.year),
                       static_cast<double>(r.date.month), static_cast<double>(r.date.day),
                       static_cast<double>(r.date.hour));
        // Six significant digits are printed, so differences of columns in the file need not close
        // exactly.
        for (double x : r.values) append_printed(text, "\t%lg", x);
        text += '\n';
    }
    int error = work_ ? 0 : ENOENT;
    errno = 0;
    if (work_) {
        std::ofstream out(work_->temp_path(), std::ios::app);
        if (out) out << text;
        out.close();
        if (!out) error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        log_ << "FATAL: error opening reservoir file " << file_name.string() << file_failure_text(file_name, error)
             << "[end-entry]";
        throw 65;
    }
    // Reached only after a successful write; after a failure the rows are still in the buffer.
    buffer_.clear();
}

void SP_class::publish() {
    if (!work_) return;
    // The buffer goes out first so that the copy includes the latest rows.
    FlushBuffer(1);
    sigint_guard hold_off_ctrl_c;
    // The rows go on into the temporary file; the name gets a copy of all so far.
    atomic_file copy(file_name);
    std::error_code ec;
    std::filesystem::copy_file(work_->temp_path(), copy.temp_path(), std::filesystem::copy_options::overwrite_existing,
                               ec);
    int error = ec.value();
    // The commit is tried only once the copy has succeeded, so a failed copy does not replace the
    // result file already there.
    if (error == 0 && !copy.commit()) error = errno != 0 ? errno : EIO;
    if (error != 0) {
        log_ << "FATAL: error opening reservoir file " << file_name.string() << file_failure_text(file_name, error)
             << "[end-entry]";
        throw 65;
    }
}

}  // namespace vandra
