#pragma once
// Stack files: several values per grid cell (levels 0..n, for example the
// layers of a module's state).  In memory a stack is a matrix_3d indexed
// stack[level][row][col], levels 0..n, rows 1..nrows, columns 1..ncols.
//
// Header: the twelve values of a grid file (ncols, nrows, xllcorner,
// yllcorner, cellsize, nodata, count, min, max, sum, mean - the five
// statistics always 0 - and the number of levels n).
//   ASCII:  "stack_ncols\t..\nnrows\t..\nxll\t..\nyll\t..\ncs\t..\nnodata\t..\n"
//           "cnt\t..\nmin\t..\nmax\t..\nsum\t..\naverage\t..\nnumlevels\t..\n",
//           header values in their shortest exact form, then per cell (row 1
//           first, column 1 first) its n + 1 values, one per line, like "%g".
//   binary: the header values as floats or doubles, then per cell its n + 1
//           values; the sixth header value -9999 marks the precision.
//
// Unlike grids, a stack must match the object's corners, cell size and
// nodata exactly (as floats for a single-precision file).

#include <string>

namespace vandra {

class matrix_3d;
class modelobject;

// Writes levels 0..levels of every cell; a row the stack does not hold is
// written as nodata.  A relative name is put into
// owner.default_output_directory; written under a temporary name and renamed
// when complete; Ctrl-C held off.  Failures: 26 not created, 18 write
// failed, 27 not closed or renamed.
void write_stack(modelobject& owner, const std::string& file_name, const matrix_3d& stack, int levels, bool ascii,
                 bool double_precision);

// Reads a stack file (a relative name is taken in
// owner.initial_state_directory) into a new stack in holder and returns its
// number of levels.  Rows 1..nrows with whole_grid or for an ASCII file,
// else the object's first_row..last_row, each from its place in the file.
// Failures: 21 not opened; 22 format not recognised, header, level count or
// values unreadable or more than the file holds; 24 geometry differs; 23 not
// closed.
int read_stack(modelobject& owner, const std::string& file_name, matrix_3d& holder, bool whole_grid);

}  // namespace vandra
