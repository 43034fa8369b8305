#pragma once
// A model object with a small geometry in a folder of its own, for the tests
// of the grid and stack files.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "app/memory_handling.h"
#include "core/modelobject.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {

class grid_file_test : public logged_test {
protected:
    grid_pool pool;
    std::unique_ptr<modelobject> obj;

    void SetUp() override {
        obj = std::make_unique<modelobject>(*log, "", false, false, "", "", &pool, nullptr, nullptr, nullptr);
        obj->set_name("grid_test");
        set_geometry(3, 2, 3500000.0, 5200000.0, 25.0);
    }

    void set_geometry(int ncols, int nrows, double xll, double yll, double cellsize, double nodata = -9999.0) {
        obj->ncols = ncols;
        obj->nrows = nrows;
        obj->xllcorner = xll;
        obj->yllcorner = yll;
        obj->cellsize = cellsize;
        obj->nodata = nodata;
        obj->first_row = 1;
        obj->last_row = nrows;
        obj->row_extent.assign(static_cast<std::size_t>(nrows) + 1, {1, ncols});
    }

    // A grid of the object's size, row by row from the values given.
    matrix_2d grid_of(std::initializer_list<double> values) const {
        matrix_2d m = obj->matrix(1, obj->nrows, 1, obj->ncols, obj->nrows);
        auto it = values.begin();
        for (int r = 1; r <= obj->nrows; ++r) {
            for (int c = 1; c <= obj->ncols; ++c) m[r][c] = it != values.end() ? *it++ : 0.0;
        }
        return m;
    }

    std::vector<double> values_of(const matrix_2d& m, int first = 1, int last = -1) const {
        if (last < 0) last = obj->nrows;
        std::vector<double> v;
        for (int r = first; r <= last; ++r) {
            for (int c = 1; c <= obj->ncols; ++c) v.push_back(m[r][c]);
        }
        return v;
    }

    // The reference grid (pool entry 1) that marks the model area.
    matrix_2d reference;
    void set_reference(std::initializer_list<double> values) {
        reference = grid_of(values);
        pool[1].name = "zone";
        pool[1].file_name = "catchment/zone.asc";
        pool[1].data = reference.rows();
    }

    std::filesystem::path write_bytes(const std::string& name, const void* data, std::size_t n) const {
        std::string text(n, '\0');
        if (n > 0) std::memcpy(text.data(), data, n);
        return dir.write(name, text);
    }

    template <class T>
    std::filesystem::path write_values(const std::string& name, const std::vector<T>& values) const {
        return write_bytes(name, values.data(), values.size() * sizeof(T));
    }

    // The code thrown by f while no file may grow beyond `bytes`, so that a
    // write fails part-way.
    template <class F>
    static int code_with_file_size_limit(rlim_t bytes, F&& f) {
        struct rlimit saved {};
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int code = test::thrown_code(f);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        return code;
    }

    // Names of the files in the test's folder.
    std::vector<std::string> file_names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        return names;
    }
};

// The bytes of a vector of values, as a file holds them.
std::string bytes_of(const auto& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(values[0]));
}

}  // namespace vandra::test
