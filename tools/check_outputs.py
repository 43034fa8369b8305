#!/usr/bin/env python3
"""Checks the outputs of a finished run against its control file.

    check_outputs.py RUN_FOLDER CONTROL_FILE

1. Every statistic file the control file asks for (a "NAME.sta CODE" with a
   code other than 0, or "statfile = NAME statcode = CODE") exists in the
   output folder and holds something; every grid with a write code other
   than 0 (the line after the grid's file name, or "writecode = CODE") left a
   file of its name; the point output, the result files of the abstractions
   and the storage file exist.
2. When the run has the statistics of the snow model, the interception and
   the evapotranspiration, the water balance of the snow cover and of the
   interception storage over the whole run, per subbasin and in total, from
   the statistic files (mm over the subbasin):
       snow cover:    rain + snow (the wind deposition included) - snow
                      evaporation - outflow of the cover - snow storage at
                      the end = 0
       interception:  outflow of the cover - interception evaporation
                      - throughfall - interception storage at the end = 0
   within what the printed digits allow (half a unit of the last printed
   digit of every value summed).  Both stores start empty in the examples.
   The snow evaporation is what the total evapotranspiration holds beyond
   the transpiration of the layers, the interception and the soil
   evaporation (the energy-balance methods exchange vapour in the snow step).
   Slides move snow within a subbasin only.  The wind deposition is what the
   snow input holds beyond the interpolated precipitation (printed for the
   whole area, whose mean alone the precipitation statistic holds).
3. With the routing as well, the catchment balance at the outlet: the
   statistic files print the soil's storage as shares and the channels'
   not at all, so what precipitation + inflows - evapotranspiration -
   abstractions - outflow at the outlet - snow and interception left leaves
   is printed as the change of the soil, channel and reservoir storages
   (the reservoirs' result files hold their own balance); it must be
   smaller than the month's input (a lost unit or a doubled flow is not).
   The exact balance of every store is a test of the program
   (tests/app/test_example_water_balance.cpp).

Exit 0 when all holds, 1 with one line per fault.
"""

import os
import re
import sys


def sections(text):
    """Section name -> its lines (comments dropped)."""
    out, name = {}, None
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("#"):
            continue
        m = re.match(r"^\[([^\]]+)\]", stripped)
        if m:
            name = m.group(1)
            out.setdefault(name, [])
            continue
        if name is not None:
            out[name].append(line)
    return out


def first_int(line):
    w = line.split()
    if not w:
        return None
    try:
        return int(w[0])
    except ValueError:
        return None


def output_folder(run, secs):
    for line in secs.get("output_interval", []):
        m = re.match(r"\s*DefaultOutputDirectory\s*=\s*(\S+)", line)
        if m:
            return os.path.join(run, m.group(1))
    return run


def expected_files(run, text):
    """(path, what) pairs the run must have written, or a prefix with a trailing '*'."""
    secs = sections(text)
    out = output_folder(run, secs)
    wanted = []
    # Parameter tables and the routing descriptions name no files of their own.
    skip = {"landuse_table", "soil_table", "multilayer_landuse", "special_output", "routing_model"}
    for name, lines in secs.items():
        if name in skip:
            continue
        for i, line in enumerate(lines):
            w = line.split()
            if not w:
                continue
            m = re.search(r"statfile\s*=\s*(\S+)\s+statcode\s*=\s*(-?\d+)", line)
            if m and int(m.group(2)) != 0:
                wanted.append((os.path.join(out, m.group(1)), "statistic of [%s]" % name))
            m = re.search(r"outputtable\s*=\s*([^;\s]+);?\s+statcode\s*=\s*(-?\d+)", line)
            if m and int(m.group(2)) != 0:
                wanted.append((os.path.join(out, m.group(1)), "statistic of [%s]" % name))
            m = re.search(r"writecode\s*=\s*(-?\d+)", line)
            if m and int(m.group(1)) != 0:
                grid = re.search(r"outputgrid\s*=\s*([^;\s]+)", line)
                grid = grid.group(1) if grid else w[0]
                wanted.append((os.path.join(out, os.path.splitext(grid)[0]) + "*", "grid of [%s]" % name))
            if m or "statfile" in line or "statcode" in line:
                continue
            if w[0].endswith(".sta") and len(w) > 1 and first_int(" ".join(w[1:])) not in (None, 0):
                wanted.append((os.path.join(out, w[0]), "statistic of [%s]" % name))
            elif re.search(r"\.(asc|bin)$", w[0]) and i + 1 < len(lines):
                code = first_int(lines[i + 1])
                if code not in (None, 0):
                    wanted.append((os.path.join(out, os.path.splitext(w[0])[0]) + "*", "grid of [%s]" % name))
    routing = secs.get("routing_model", [])
    for line in routing:
        w = line.split()
        if len(w) > 1 and w[0].endswith(".sta") and first_int(w[1]) not in (None, 0):
            wanted.append((os.path.join(out, w[0]), "routing statistic"))
        for m in re.finditer(r"=\s*(?:extern|from_file|extern_with_rule)\s+(\S+)", line):
            if "AL" in line:
                wanted.append((os.path.join(out, m.group(1).split(")")[0]), "abstraction result"))
    for line in secs.get("special_output", []):
        for m in re.finditer(r"filename\s*=\s*([^;\s]+)", line):
            wanted.append((os.path.join(out, m.group(1)), "point output"))
    soil = secs.get("soil_model", [])
    if soil and first_int(soil[0]) not in (None, 0):
        for line in soil:
            if "name of the storage content file" in line:
                wanted.append((os.path.join(out, line.split()[0]), "storage file"))
    return wanted


def present(path):
    if path.endswith("*"):
        folder, stem = os.path.split(path[:-1])
        return os.path.isdir(folder) and any(
            f.startswith(stem) and os.path.getsize(os.path.join(folder, f)) > 0 for f in os.listdir(folder))
    return os.path.isfile(path) and os.path.getsize(path) > 0


class Statistic:
    """A zonal statistic file: per column its values per step and the digits printed."""

    def __init__(self, path):
        self.columns, self.rows, self.digits = [], [], 0
        with open(path) as f:
            lines = f.read().splitlines()
        self.columns = lines[0].split("\t")[4:]
        for line in lines[3:]:
            w = line.split("\t")
            if len(w) < 5 or not w[0].strip().isdigit():
                continue
            self.rows.append([float(v) for v in w[4:]])
            for v in w[4:]:
                if "." in v:
                    self.digits = max(self.digits, len(v.split(".")[1]))

    def total(self, k):
        return sum(r[k] for r in self.rows)

    def last(self, k):
        return self.rows[-1][k] if self.rows else 0.0

    def slack(self):
        """Rounding of a sum over all steps."""
        return 0.5 * 10 ** -self.digits * len(self.rows)


def statistic_or_none(out, name):
    path = os.path.join(out, name + ".sta")
    return Statistic(path) if os.path.isfile(path) else None


def vertical_balance(out, faults):
    names = ["snow_rain", "snow_snow", "snow_out", "snow_storage", "ei", "throughfall", "si", "etr", "evar"]
    s = {n: statistic_or_none(out, n) for n in names}
    if any(v is None for v in s.values()):
        return None
    layers = []
    while statistic_or_none(out, "etr_Layer_%d" % (len(layers) + 1)) is not None:
        layers.append(Statistic(os.path.join(out, "etr_Layer_%d.sta" % (len(layers) + 1))))
    # The wind deposition of the deposition methods raises the snow input
    # above the interpolated precipitation; its statistic prints the mean
    # over the area only.
    precipitation = statistic_or_none(out, "precipitation")
    report = []
    for k, column in enumerate(s["snow_rain"].columns):
        snow_in = s["snow_rain"].total(k) + s["snow_snow"].total(k)
        wind = None
        if precipitation and column == "tot_average" and precipitation.columns == ["tot_average"]:
            wind = snow_in - precipitation.total(0)
        vapour = s["etr"].total(k) - sum(l.total(k) for l in layers) - s["ei"].total(k) - s["evar"].total(k)
        snow = snow_in - vapour - s["snow_out"].total(k) - s["snow_storage"].last(k)
        slack = sum(s[n].slack() for n in ("snow_rain", "snow_snow", "snow_out", "etr", "ei", "evar"))
        slack += sum(l.slack() for l in layers) + 0.5 * 10 ** -s["snow_storage"].digits
        if abs(snow) > slack:
            faults.append("snow cover of %s: the balance leaves %.6f mm (printing allows %.6f)" % (column, snow, slack))
        icpt = s["snow_out"].total(k) - s["ei"].total(k) - s["throughfall"].total(k) - s["si"].last(k)
        slack = sum(s[n].slack() for n in ("snow_out", "ei", "throughfall")) + 0.5 * 10 ** -s["si"].digits
        if abs(icpt) > slack:
            faults.append("interception of %s: the balance leaves %.6f mm (printing allows %.6f)" % (column, icpt, slack))
        report.append({"column": column.strip('"'), "snow input": snow_in, "wind": wind,
                       "snow evaporation": vapour, "evapotranspiration": s["etr"].total(k),
                       "left": s["snow_storage"].last(k) + s["si"].last(k)})
    return report


def series_file_values(path, column, dates):
    """The values of a series file in a column (5 = the first after the date) on the given dates."""
    wanted, values = set(dates), {}
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) >= column and w[0].isdigit():
                key = tuple(int(float(v)) for v in w[:4])
                if key in wanted:
                    values[key] = float(w[column - 1])
    return [max(values.get(d, 0.0), 0.0) if values.get(d, 0.0) > -9998 else 0.0 for d in dates]


def routing_balance(run, out, secs, vertical, faults):
    """The catchment balance at the outlet, mm over the catchment."""
    lines = secs.get("routing_model", [])
    if not lines or first_int(lines[0]) in (None, 0):
        return None
    dt = float(lines[1].split()[0])
    stat = None
    for line in lines:
        w = line.split()
        if len(w) > 1 and w[0].endswith(".sta"):
            stat = os.path.join(out, w[0])
    if stat is None or not os.path.isfile(stat):
        return None
    text = "\n".join(lines)
    areas = {int(m.group(1)): float(m.group(2)) for m in re.finditer(r"TG\s+(\d+)[^=]*=\s*([-0-9.eE]+)", text)}
    tributaries = {int(m.group(1)) for m in re.finditer(r"OL\s+(\d+)", text)}
    outlets = [k for k in areas if k not in tributaries]
    if len(outlets) != 1:
        return None
    outlet = outlets[0]
    area = areas[outlet]
    routed, dates = [], []
    with open(stat) as f:
        rows = f.read().splitlines()
    header = rows[0].split("\t")[4:]
    col = header.index('"%d"' % outlet)
    for row in rows[3:]:
        w = row.split("\t")
        if w[0].strip().isdigit():
            dates.append(tuple(int(v) for v in w[:4]))
            routed.append(float(w[4 + col]))
    to_mm = 0.06 * dt / area  # m3/s over the step -> mm over the catchment
    inflow = 0.0
    for m in re.finditer(r"ZL\s+\d+[^=]*=\s*extern\s+(\S+)\s+\d+\s+(\d+)", text):
        path = os.path.join(run, m.group(1))
        inflow += sum(series_file_values(path, int(m.group(2)), dates)) * to_mm
    for m in re.finditer(r"ZL\s+\d+[^=]*=\s*constant\s+([-0-9.eE]+)", text):
        inflow += float(m.group(1)) * len(dates) * to_mm
    abstracted = 0.0
    for m in re.finditer(r"AL\s+\d+[^=]*=\s*(?:extern|from_file|extern_with_rule)\s+(\S+)", text):
        path = os.path.join(out, m.group(1).split(")")[0])
        if os.path.isfile(path):
            abstracted += sum(series_file_values(path, 5, dates)) * to_mm
    total = vertical[-1]
    outflow = sum(routed)
    change = total["snow input"] + inflow - total["evapotranspiration"] - abstracted - \
        outflow - total["left"]
    if not abs(change) < total["snow input"] + inflow:
        faults.append("catchment: soil, channels and reservoirs would have changed by %.3f mm in a run of "
                      "%.3f mm input" % (change, total["snow input"] + inflow))
    return {"inflow": inflow, "abstraction": abstracted, "outflow": outflow, "change": change}


def main():
    run, control = sys.argv[1], sys.argv[2]
    with open(control) as f:
        text = f.read()
    faults = []
    for path, what in expected_files(run, text):
        if not present(path):
            faults.append("%s: %s not written" % (path, what))
    secs = sections(text)
    out = output_folder(run, secs)
    vertical = vertical_balance(out, faults)
    if vertical:
        for r in vertical:
            print("%-12s snow input %8.3f mm, evapotranspiration %8.3f (snow %.3f), snow and interception left %8.3f"
                  % (r["column"], r["snow input"], r["evapotranspiration"], r["snow evaporation"], r["left"]))
            if r["wind"] is not None:
                print("%-12s of the snow input, wind deposition %.3f mm over the interpolated precipitation"
                      % ("", r["wind"]))
        routing = routing_balance(run, out, secs, vertical, faults)
        if routing:
            print("catchment    inflow %.3f mm, abstraction %.3f, outflow at the outlet %.3f, "
                  "left in soil, channels and reservoirs %.3f"
                  % (routing["inflow"], routing["abstraction"], routing["outflow"], routing["change"]))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
