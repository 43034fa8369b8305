#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The grid, stack and GIF seeds match the geometry of the fuzz targets' model
object (3 columns, 2 rows, lower-left corner 3500000 / 5200000, cell size 25,
nodata -9999).  Table seeds are section bodies: the target puts the section
header in front.  Inputs the fuzzer found that once failed are kept beside
these files under names starting with "found-"; this script leaves them alone.
Run from the repository root: python3 tools/make_fuzz_seeds.py
"""
import os
import shutil
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
GEOMETRY = [3, 2, 3500000.0, 5200000.0, 25.0, -9999.0]
CELLS = [1.5, 2.0, -9999.0, 4.25, 5.0, -9999.0]


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def ascii_grid(cells=CELLS, sep="\t", eol="\n", bom=False):
    head = ["ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "nodata_value"]
    text = "".join("%s%s%s%s" % (k, sep, repr(v) if isinstance(v, float) else v, eol)
                   for k, v in zip(head, GEOMETRY))
    for r in range(2):
        text += sep.join("%g" % c for c in cells[3 * r:3 * r + 3]) + eol
    return ("\ufeff" if bom else "") + text


def binary(fmt, values):
    return struct.pack("<%d%s" % (len(values), fmt), *values)


def grid_header(stats=(0, 0, 0, 0, 0, 0)):
    return GEOMETRY + list(stats)


def main():
    # ASCII grids: the writer's form, a GIS tool's padded form, CR LF with a
    # byte-order mark, and one without a hole.
    put("ascii_grid", "tabs.asc", ascii_grid())
    put("ascii_grid", "padded.asc",
        "ncols         3\nnrows         2\nxllcorner     3500000.000000000000\n"
        "yllcorner     5200000.000000000000\ncellsize      25.000000000000\n"
        "NODATA_value  -9999\n 1.5 2 -9999\n 4.25 5 7\n")
    put("ascii_grid", "crlf_bom.asc", ascii_grid(eol="\r\n", bom=True))
    put("ascii_grid", "full.asc", ascii_grid(cells=[1, 2, 3, 4, 5, 6], sep=" "))

    # Binary grids: twelve header values (geometry and statistics), then the cells.
    stats = (4, 1.5, 5, 12.75, 3.1875, 1.5)
    put("binary_grid", "single.bin", binary("f", grid_header(stats) + CELLS))
    put("binary_grid", "double.bin", binary("d", grid_header(stats) + CELLS))
    put("binary_grid", "single_full.bin", binary("f", grid_header() + [1, 2, 3, 4, 5, 6]))

    # Stacks of two levels (three values per cell), ASCII and binary.
    levels = 2
    values = [100 * r + 10 * c + k for r in (1, 2) for c in (1, 2, 3) for k in range(levels + 1)]
    head = ["stack_ncols", "nrows", "xll", "yll", "cs", "nodata", "cnt", "min", "max", "sum", "average",
            "numlevels"]
    numbers = grid_header() + [levels]
    text = "".join("%s\t%s\n" % (k, "%r" % v if isinstance(v, float) else v) for k, v in zip(head, numbers))
    text += "".join("%g\n" % v for v in values)
    put("stack", "two_levels.stack", text)
    put("stack", "single.stack", binary("f", numbers + values))
    put("stack", "double.stack", binary("d", numbers + values))
    put("stack", "no_levels.stack", binary("d", grid_header() + [0] + CELLS))

    # GIF images: the decoder's small test images.
    gif_dir = os.path.join(ROOT, "tests", "core", "data", "gif")
    for name in ("small_87a.gif", "interlaced_89a.gif", "two_frames.gif"):
        os.makedirs(os.path.join(CORPUS, "gif"), exist_ok=True)
        shutil.copyfile(os.path.join(gif_dir, name), os.path.join(CORPUS, "gif", name))

    # Land-use table: old lines and block entries of several methods.
    old = ("1 grass 0.2 10 20 30 40 50 60 70 80 90 100 110 120 100 150 200 250 1 2 3 4 "
           "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 1.1 1.2 1.3 1.4")
    series = ("  Albedo = 0.1 0.2 0.3; rsc = 50 60 70; LAI = 1 2 3; Z0 = 0.1 0.2 0.3;\n"
              "  VCF = 0.5 0.6 0.7; RootDepth = 0.2 0.3 0.4; AltDep = 0 0 0;\n")

    def block(code, method, extra=""):
        return ("%d forest method = %s {\n  RootDist = 1.0; TReduWet = 0.9; HReduDry = 3.45;\n"
                "  JulDays = 30 120 300;\n%s%s}\n" % (code, method, series, extra))

    put("landuse_table", "old_lines.txt", "2 entries follow\n" + old + " 0.7 0.9\n" +
        old.replace("1 grass", "2 field", 1) + " 0.5 0.8\n")
    put("landuse_table", "blocks.txt", "3\n" + block(5, "VariableDayCount") +
        block(6, "DynamicPhenology_1", "  F* = 250; DP1_t1_dorm = 60; DP1_T_Bf = 4.5; JDReset_TStart = 300;"
              " maxStartJDforDP1 = 150;\n") +
        block(7, "VariableDayCount", "  SoilTillage = 100 200;\n"))

    # Soil table: horizon blocks and old lines.
    def horizons(code, layers, extra=""):
        return ("%d loam method = MultipleHorizons {\n  layers = %s;\n"
                "  ksat = 1e-5; theta_sat = 0.45; theta_res = 0.05; alpha = 2; Par_n = 1.5; thickness = 0.2;\n"
                "%s}\n" % (code, layers, extra))

    put("soil_table", "horizons.txt", "2\n" + horizons(7, "2 3", "  ksat = 1e-5 2e-6;\n  thickness = 0.1 0.3;\n") +
        horizons(8, "2 3", "  k_recession = 0.5; MaxInterflowDepth = 0.5; ThicknessScaling = 2;\n"))
    put("soil_table", "old_lines.txt", "2\n1 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 6 0.5 2 0.5\n"
        "2 clay 30 40 1e-6 400 1 0.5 0.1 1 1.2 6 0.5 2 0.5\n")

    # Multilayer land-use table.
    put("multilayer_table", "layers.txt",
        "2\n1 forest { Landuse_Layers = 10, 20, 30; k_extinct = 0.5; LAI_scale = 8; }\n"
        "2 park Landuse_Layers = 11,12, 13 }\n")

    # Control files: the example catchment's, one with symbols and comments,
    # one with CR LF line ends and a byte-order mark.
    with open(os.path.join(ROOT, "examples", "catchment", "catchment.cntrl"), "rb") as f:
        put("control_file", "catchment.cntrl", f.read())
    small = ("$set $dir = /tmp/none/\n$set $grid = $dir//zone.asc\n$set $n = 1\n"
             "[output_interval]\n$n\n1 # switch\n0\n60\n"
             "[output_list]\n1\n1\n[coordinates]\n47\n10\n15\n0\n"
             "[meteo_data_count]\n1\n[meteo_names]\nprecipitation\n"
             "[zone_grid]\n$grid\n[elevation_model]\n$dir//dem.asc\n"
             "[standard_grids]\n1\nlu.asc landuse fillcode = 1 readcode = 1 writecode = 0\n"
             "[model_time]\n1\n1\n1\n2001\n24\n31\n12\n2001\n")
    put("control_file", "symbols.cntrl", small)
    put("control_file", "crlf_bom.cntrl", "\ufeff" + small.replace("\n", "\r\n"))
    tables = (small + "[multilayer_landuse]\n1\n1 forest { Landuse_Layers = 10, 20; k_extinct = 0.5; LAI_scale = 8; }\n"
              "[landuse_table]\n1\n" + old + " 0.7 0.9\n"
              "[soil_table]\n1\n" + horizons(7, "2 3") +
              "[irrigation]\n1\n[irrigation_table]\n2\n7 dates 1 2 30 5\n3 5 20 25.5\n6 10 30.0 7 1 10\n"
              "12 ratio 4 3 0.7\n[radiation_correction]\n2  switch\n")
    put("control_file", "tables.cntrl", tables)

    # Station files (three stations), regression files (text and binary) and
    # grid lists of the meteorological interpolation, from 2001-01-01 24 h.
    header = ("precipitation [mm]\nYY MM DD HH 500 700 900\nYY MM DD HH 10 20 30\n"
              "YY MM DD HH 40 50 60\nYY MM DD HH a b c\n")
    put("station_file", "three.dat", header + "2000 12 31 24 0 0 0\n2001 1 1 24 1 2 3\n"
        "2001 1 2 24 -9999 2.5 3\n2001 1 3 24 1\n0 0 0 0 0 0 0\n")
    put("station_file", "extra_column_crlf.dat",
        ("t\nYY MM DD HH e 500 700 900\nYY MM DD HH e 10 20 30\nYY MM DD HH e 40 50 60\nx\n"
         "2001 1 1 24 e 1 2 3\n01 1 2 24 e 4 5 6\n").replace("\n", "\r\n"))
    numbers = " 1 2 3 4 5 6 7 8 9 10 11"
    put("regression_file", "text.dat", "jr mo dd hh a1 b1 z1 a2 b2 z2 a3 b3 c0 cx cy\n"
        "2001 1 1 24" + numbers + "\n2001 1 2 24" + numbers + " rest\n0 0 0 0" + numbers + "\n")

    def regression_record(y, m, d, h, first):
        return struct.pack("<4q11d", y, m, d, h, first, *range(2, 12))

    put("regression_file", "binary.dat", regression_record(2001, 1, 1, 24, 1.5) +
        regression_record(2001, 1, 2, 24, 2.5) + regression_record(101, 1, 3, 24, 3.5))
    point = "grid source\nYY MM DD HH 500\nYY MM DD HH 10\nYY MM DD HH 40\nYY MM DD HH name\n"
    put("grid_list_file", "list.lst", point + "2001 1 1 24 rain_01.asc\n2001 1 2 24 -9999\n2001 1 3 24 rain_03.asc\n")
    put("grid_list_file", "extra_column.lst", point.replace("HH ", "HH e ") +
        "2001 1 1 24 e rain_01.asc\n2001 1 2 24 e\n")

    # Routing descriptions: a chain of three subbasins as the example has it,
    # a summed tributary, an inflow, an abstraction and a reservoir entry.
    put("routing_description", "chain.txt",
        "TG 2 (AE=25.30, AErel=1.0)\n"
        "OL 3 (kh=6, kv=24, Bm=3, Bf=30, Tm=0.8, Mm=30, Mf=10, I=0.02, L=2600, AE=10.28)\n"
        "TG 1 (AE=36.19, AErel=1.0)\n"
        "OL 2 (kh=8, kv=24, Bm=5, Bf=50, Tm=1.0, Mm=30, Mf=10, I=0.01, L=2800, AE=25.30)\n"
        "end of the routing descriptions\n")
    put("routing_description", "entries.txt",
        "TG 5 (AE=80, AErel=0.9)\n"
        "SUMTRIB 3&4 (kh=6, kv=24, Bm=3, Bf=30, Tm=0.8, Mm=30, Mf=10, I=0.02, L=2600, AE=20)\n"
        "ZL 1 =constant 0.5 (kh=1, kv=1, Bm=1, Bf=1, Tm=1, Mm=30, Mf=10, I=0.01, L=100, AE=1)\n"
        "AL 1 =intern 0.1 0.5 2 mm)\n"
        "SP 1 (SP1_out.txt)\n"
        "TG 4 (AE=10, AErel=1)\nend\n")


if __name__ == "__main__":
    main()
