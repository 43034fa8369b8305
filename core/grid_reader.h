#pragma once
// The one reader of grid files of the model.  It opens the file with retries
// (another program may still be writing it), recognises the format by content
// (ASCII grid, binary grid in single or double precision, GIF image), checks
// that the grid has the reading object's geometry, reads the values into the
// holder, and can fill nodata cells inside the model area ("holes").
//
// Formats, in the order they are tried: the file starts with "ncol" (ASCII);
// its sixth double is -9999 (binary, double precision); its sixth float is
// -9999 (binary, single precision); it starts with "GIF8".  Only bytes that
// are really in the file are looked at.
//
// Geometry: ncols and nrows (rounded down) equal the object's; the corners,
// rounded down to whole numbers, equal the object's; the cell sizes are
// equal; the file's nodata is not above the object's.  In a single-precision
// file the object's corners and cell size are compared as floats, which is
// how that file can hold them.
//
// Failures (each a FATAL entry first): 21 file not opened after five
// retries; 22 format not recognised, header or values unreadable or missing,
// unusable holder, GIF not decodable; 23 file not closed; 24 geometry
// differs; 25 a hole without data within radius 10; 5 model log not opened;
// 1 allocation.  A grid allocated before a failure stays in the holder.

#include <string>

#include "app/memory_handling.h"
#include "core/gif_grid.h"

namespace vandra {

class modelobject;

// What the reader needs for GIF input, kept by the object that reads images
// (the meteorological interpolation): where the image lies, an optional mask
// grid (rows 1..nrows; cells at or below -9999 take the mask's value) and the
// five parameters that turn pixel values into physical values.
struct gif_input {
    gif_georeference georeference;
    const double* const* mask = nullptr;
    gif_mapping_parameters mapping;
};

// Fill modes.
inline constexpr int no_nodata_check = 0;
inline constexpr int fill_from_neighbour_cells = 1;
inline constexpr int fill_with_value = 2;

// Reads file_name (a relative name is taken in owner.initial_state_directory)
// into holder; owner.grid_header receives the file's header, its corners
// rounded down.
//
// fill_mode: 0 no nodata check; 1 fill holes from the nearest cell with data
//   (radius 1..10); 2 fill holes with fill_value; anything else: no check.
//   A hole is a nodata cell where the reference grid (grid pool entry 1) has
//   data; with a check, file nodata becomes the object's nodata, and when a
//   hole was filled, cells outside the reference grid's area become nodata.
// allocate: a new grid (rows read, row capacity nrows) replaces the holder;
//   else the holder must already hold the rows read and columns 1..ncols.
// verbose: log the reading and the nodata check.
// fill_from_neighbours (mode 1): use the neighbour's value and make a hole
//   without one FATAL 25; not set: every hole gets fill_value.
// whole_grid: read all rows.  Otherwise a binary file read without nodata
//   check reads only the object's rows first_row..last_row (halo: one more
//   on each side), each from its place in the file.
// gif: settings for GIF input; without them a GIF file cannot be placed (22).
void read_grid(modelobject& owner, const std::string& file_name, matrix_2d& holder, int fill_mode, bool allocate,
               bool verbose, double fill_value, bool fill_from_neighbours, bool whole_grid, int ignored, bool halo,
               const gif_input* gif = nullptr);

}  // namespace vandra
