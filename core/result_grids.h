#pragma once
// Result-grid output of the grid pool: once per step the owner of a pool entry
// calls it for the entry, and the entry's write code decides what is kept and
// written, and when:
//
//   units     0, 9 not written; 1 every call, plain name; 2 every call,
//             date-stamped; 3 at the end of the run, plain; 4 / 5 at the end
//             of each day, plain / date-stamped; 6 / 7 at the end of each
//             month / year, date-stamped; 8 every call as "<name>.filled"
//             (register_grid calls the output at once for it).
//   tens      sum / mean over the run (1 / 5: ".sum" / ".mit"), a year
//             (2 / 6: "_YY00.sum"), a month (3 / 7: "_YYMM.sum"), a day
//             (4 / 8: "_YYMM.DDs" / "_YYMM.DDm"); 9 summed, never written.
//   hundreds  1 minimum, 2 maximum, 3 both over the run (".min", ".max").
//   thousands 2 mean, any other non-zero value sum over the vegetation
//             period ("_00YY_vegper.mit" / ".sum").
//
// Date-stamped names are "<stem>_YYYYMMDD.HHH" in the folder of the entry's
// first file name, where the stem is its base name up to the first dot; a
// second name for the same date and hour gets "_001", then "_002", ...
// Aggregate names are built alike from the aggregate's own copy of the file
// name.  Once a date-stamped or ".filled" grid is written at or after the end
// of the run, it is written again under the plain name.
//
// Time tests use the owner's step date (set_date) and time shift: a day ends
// when hour + whole hours of the shift is 24; months end on their last day in
// the real calendar (29 February in leap years); the run ends at the first
// step whose date key is at least the owner's end_date_key().
//
// A cell counts (is valid) when it lies in the owner's row_extent, the pool's
// reference grid (entry 1) holds a value above nodata there, and, for a mode
// other than 0, the grid "MPIRegions" holds the owner's instance number.
// Without a reference grid the row extents alone decide; while the pool holds
// no "MPIRegions" yet (grids written as read before the partition grids
// exist) every cell belongs to this one instance.  Aggregates hold nodata at
// every other cell of the row extents.  Means
// divide by the number of calls of their interval (or, for the vegetation
// period, by the cell's "VegetationDuration"); a cell without a count gets
// nodata instead of a division by zero.
//
// Files are written by instance 0 only, with the owner's write_ascii_grids
// and write_double_grids, through the grid and stack writers (each complete
// or not at all, Ctrl-C held off while it writes).
//
// The cell loops of a larger grid are shared out among threads by rows, each
// cell written by one thread, so the results do not depend on the number of
// threads.  Call it from the driving thread, outside a parallel region.

namespace vandra {

class grid_pool;
class modelobject;

// One call of the output for pool entry `index` (1..1000, anything else does
// nothing; so does an entry whose write code is 0 or whose data is null).
// no_aggregate_files suppresses the minimum, maximum and interval files of
// this call and the restart of the interval; the sums go on.  A vegetation
// grid that is missing is FATAL 33; write failures are those of the writers.
void write_result_grids(modelobject& owner, int index, int mode, bool no_aggregate_files);

// Writes the stack registered with pool entry `index` (its aux_data, with
// aux_value levels): units 1 / 2 every call, 3 at the end of the run, 4 / 5
// at the end of each day; 2 and 5 date-stamped with the stem cut after at
// most four characters (and numbered on from a grid file of the entry with
// the same date, so the two never overwrite each other), and written again
// under the plain name at or after the end of the run.  Nothing for other
// units or an entry without a stack.
void write_result_stack(modelobject& owner, int index);

// Makes write_result_grids the pool's result-grid output, so that
// modelobject::write_result_grids and register_grid (units digit 8) reach it.
void install_result_grid_output(grid_pool& pool);

}  // namespace vandra
