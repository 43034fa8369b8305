#pragma once
// The simulation driver: one object per control file.  The entry creates it,
// calls init, run and ClearMemory in this order, and destroys it.

#include <atomic>

#include "app/memory_handling.h"

namespace vandra {

class diagnostics_log;

class ModellApplication : public memory_handling {
public:
    explicit ModellApplication(diagnostics_log& log);
    ~ModellApplication() override = default;

    ModellApplication(const ModellApplication&) = delete;
    ModellApplication& operator=(const ModellApplication&) = delete;

    // Builds the simulation of the control file argv[index]; throws an int code.
    virtual void init(diagnostics_log& log, int argc, char** argv, int index);
    // Runs the time loop; returns 0, or 99 when the user ended the run by Ctrl-C.
    virtual int run();
    // Writes what is left in the buffers and releases the simulation.
    virtual void ClearMemory();

    // Set by the interrupt handler, read by the time loop.
    std::atomic<int> ctrl_c_state{0};
};

// Thrown by a build without the simulation driver for every control file.
inline constexpr int driver_not_built_code = 100;

}  // namespace vandra
