#include "core/model_log.h"

namespace vandra {

namespace {
// Large enough that a write is rare, small enough never to matter in memory.
constexpr std::size_t write_threshold = std::size_t{1} << 20;
}  // namespace

model_log::model_log(int instance_number) : name_("modell_" + std::to_string(instance_number) + ".log") {
    file_.open(name_, "a");
}

model_log::~model_log() {
    flush();
    file_.close();
}

void model_log::line(std::string_view text) {
    pending_.append(text);
    if (pending_.size() >= write_threshold) flush();
}

bool model_log::flush() {
    if (pending_.empty()) return true;
    const bool ok = file_.write(pending_) && file_.flush();
    pending_.clear();
    return ok;
}

}  // namespace vandra
