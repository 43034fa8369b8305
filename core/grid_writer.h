#pragma once
// The grid writers of model objects.  A grid file always has the writing
// object's geometry (ncols, nrows, lower-left corner, cell size, nodata):
//
//   ASCII:  "ncols\t<n>\nnrows\t<n>\nxllcorner\t<x>\nyllcorner\t<y>\ncellsize\t<c>\n"
//           "nodata_value\t<v>\n", then nrows lines of ncols TAB-separated values,
//           row 1 (the northern edge) first.  Corner, cell size and nodata are
//           printed in their shortest exact form, cell values like "%g".
//   binary: twelve header values (ncols, nrows, xllcorner, yllcorner, cellsize,
//           nodata, count, min, max, sum, mean, stddev) then the rows, all as
//           floats (single precision) or doubles, in the machine's byte order.
//           Values 7-12 are the statistics of the cells inside row_extent,
//           weighted by rel_cell_area where that grid exists.
//
// The file is written under a temporary name in the same folder and renamed
// when complete, so a failed write never leaves a partial grid under the
// final name.  Ctrl-C is held off while a writer works.  Failures: a FATAL
// entry, then 26 (cannot create), 18 (write failed) or 27 (cannot close or
// rename); the name in the messages is the full one after prefix_directory.
// While the owner's pool has a background writer (during the initialisation),
// a binary grid is converted as always and its bytes handed to that writer:
// the file is complete once the writer has been waited for, and its failure
// is reported then (see core/background_writes.h).

#include <string>

namespace vandra {

class modelobject;

// grid: a row table whose rows 1..nrows can be looked up (matrix_2d::rows()
// of a matrix made for the object's rows with row capacity nrows); a null row
// is written as nodata ("-9999" in ASCII).  A relative name is put into
// owner.default_output_directory.  ascii set: text file, double_precision
// ignored.  Fills owner.grid_header.
void write_grid(modelobject& owner, const std::string& file_name, const double* const* grid, bool ascii,
                bool double_precision);

// As write_grid, but first sets every cell outside the owner's row_extent to
// nodata in the caller's grid itself; a null row is written as the owner's
// nodata value.
void write_grid_masked(modelobject& owner, const std::string& file_name, double* const* grid, bool ascii,
                       bool double_precision);

}  // namespace vandra
