#!/usr/bin/env bash
# Checks what tools/run_example.sh left behind.  For each example: the run
# ended with exit status 0, its diagnostics file validates against the
# project's schema of the Diag format and holds no FATAL or ERROR entry,
# every statistic and result file its control file asks for exists, and the
# water balance of the catchment holds as far as the statistic files print it
# (tools/check_outputs.py).  Then what each example shows in particular, and
# that the program without a control file exits with 2.
cd "$(dirname "$0")/.."
set -euo pipefail
xsd="app/schema/pi_diag.xsd"
run=build/example-run
exe="$PWD/build/vandravcz64"
for example in "$run:catchment.cntrl" "build/example-run-meteo:meteo.cntrl" "build/example-run-glacier:glacier.cntrl"; do
  folder=${example%%:*}
  control=${example#*:}
  status=$(cat "$folder/exit_status" 2>/dev/null || echo missing)
  if [ "$status" != 0 ]; then
    echo "the run in $folder ended with exit status $status" >&2
    exit 1
  fi
  xmllint --noout --schema "$xsd" "$folder/Vandra_Diag.xml"
  if grep -q 'level="[01]"' "$folder/Vandra_Diag.xml"; then
    echo "the run in $folder reported a FATAL or ERROR entry:" >&2
    grep 'level="[01]"' "$folder/Vandra_Diag.xml" >&2
    exit 1
  fi
  if ! python3 tools/check_outputs.py "$folder" "$folder/$control"; then
    echo "the run in $folder lacks an output or its water balance does not close" >&2
    exit 1
  fi
done
# The model log may be empty; the others hold something.
if [ ! -e "$run/modell_0.log" ]; then
  echo "the example run did not write modell_0.log" >&2
  exit 1
fi
# The result grids: landuse filled as read (write code 8), the soil types
# under their own name (1), the albedo under a dated name (2).
for f in Vandra_Diag.xml catchment.cntrl.\$\$\$ output/soil_storage.sta output/stations.txt \
         output/landuse.asc.filled output/soil.asc; do
  if [ ! -s "$run/$f" ]; then
    echo "the example run did not write $f" >&2
    exit 1
  fi
done
dated=$(find "$run/output" -maxdepth 1 -name 'albedo_*' -size +0 | wc -l)
if [ "$dated" -lt 1 ]; then
  echo "the example run did not write a dated albedo grid" >&2
  exit 1
fi
# The soil model's total runoff: its header, a column per subbasin, and one
# line per day of January 2001 whose values are numbers of at least 0.
qg="$run/output/soil_qg.sta"
if [ ! -s "$qg" ]; then
  echo "the example run did not write output/soil_qg.sta" >&2
  exit 1
fi
if ! head -1 "$qg" | grep -q $'^YY\tMM\tDD\tHH\t"1"\t"2"\t"3"\ttot_average$'; then
  echo "output/soil_qg.sta does not start with its header" >&2
  exit 1
fi
days=$(awk -F'\t' 'NR > 3 && $1 == 2001 && $2 == 1 { ok = 1; for (i = 5; i <= NF; i++) if ($i !~ /^[0-9]+\.[0-9]+$/) ok = 0; if (ok) n++ } END { print n + 0 }' "$qg")
if [ "$days" -ne 31 ] || [ "$(wc -l <"$qg")" -ne 34 ]; then
  echo "output/soil_qg.sta does not hold 31 days of runoff values" >&2
  exit 1
fi
# The routed discharge: a column per subbasin (no whole-area column), the
# title of the routing, and one line per day of values of at least 0; the
# tables of the two channels in the working folder.
qr="$run/output/routed_discharge.sta"
if [ ! -s "$qr" ]; then
  echo "the example run did not write output/routed_discharge.sta" >&2
  exit 1
fi
if ! head -1 "$qr" | grep -q $'^YY\tMM\tDD\tHH\t"1"\t"2"\t"3"$' ||
   ! sed -n 2p "$qr" | grep -q '^routed discharge \[mm per subbasin\] _submodel:routing_model$'; then
  echo "output/routed_discharge.sta does not start with its header" >&2
  exit 1
fi
days=$(awk -F'\t' 'NR > 3 && $1 == 2001 && $2 == 1 && NF == 7 { ok = 1; for (i = 5; i <= NF; i++) if ($i !~ /^[0-9]+\.[0-9]+$/) ok = 0; if (ok) n++ } END { print n + 0 }' "$qr")
if [ "$days" -ne 31 ] || [ "$(grep -c -v -e '^--' -e 'R-square' -e 'R-SQUARE' -e 'coeff.var' -e 'COEFF.VAR' "$qr")" -ne 33 ]; then
  echo "output/routed_discharge.sta does not hold 31 days of routed discharge" >&2
  exit 1
fi
# The goodness of fit against output/observed_discharge.dat: four blocks of
# the shifts -10..+10, a number for the outlet (subbasin 1, whose
# observations the file holds) and -9999 for the two others.
for b in 'lin. R-square' 'log. R-square' 'coeff.var.lin' 'coeff.var.log'; do
  n=$(awk -F'\t' -v b="$b" 'tolower($1) == tolower(b) && $2 >= -10 && $2 <= 10 && $3 ~ /^-?[0-9]+\.[0-9]+$/ && $3 > -9999 && $4 == "-9999.0000" && $5 == "-9999.0000" { n++ } END { print n + 0 }' "$qr")
  if [ "$n" -ne 21 ]; then
    echo "output/routed_discharge.sta does not end with the goodness-of-fit block \"$b\"" >&2
    exit 1
  fi
done
for t in 002 003; do
  if ! head -1 "$run/wq_table.$t" 2>/dev/null | grep -q '^waterlevel-discharge-table for the channel of subbasin '; then
    echo "the example run did not write the channel table wq_table.$t" >&2
    exit 1
  fi
done
# The reservoir on the main channel: its header twice around its name, a
# row of 34 numbers per day, a volume never below 0, and a balance that
# closes within the six digits of its columns: Qin + PREC + QGW - Qout - ETR
# - Abstr - Irrig = dV, and dV is the change of V from the day before (from
# V0 of the control file on the first day).  It released water.
sp="$run/output/reservoir_1.txt"
if [ ! -s "$sp" ]; then
  echo "the example run did not write output/reservoir_1.txt" >&2
  exit 1
fi
v0=$(grep -o 'SP 1 (file = reservoir_1.txt V0 = [0-9.e+]*' "$run/catchment.cntrl" | awk '{ print $NF }')
if ! awk -F'\t' -v v0="$v0" '
  function abs(x) { return x < 0 ? -x : x }
  function max(a, b) { return a > b ? a : b }
  NR == 1 { head = $0; if (NF != 34 || $1 != "YY" || $5 != "W[m]" || $7 != "V[m3]" || $34 != "Err[m3s]") exit 1; next }
  NR == 2 { if ($0 != "reservoir_1") exit 1; next }
  NR == 3 { if ($0 != head) exit 1; prev = v0; next }
  {
    if (NF != 34 || $1 != 2001 || $2 != 1 || $3 != NR - 3) exit 1
    for (i = 1; i <= NF; i++) if ($i !~ /^ *-?[0-9.]+(e[-+][0-9]+)?$/) exit 1
    V = $7; qin = $8; qout = $11; irrig = $14; gw = $17; et = $20; prec = $23; dv = $26; abstr = $29
    if (V < 0 || qin < 0 || qout < 0) exit 1
    scale = max(1, max(max(qin, qout), max(V, max(abstr, prev))))
    if (abs(qin + prec + gw - qout - et - abstr - irrig - dv) > 1e-5 * scale) exit 1
    if (abs(V - prev - dv) > 1e-5 * scale) exit 1
    if (abs($13 * 86400 - qout) > 1e-5 * max(1, qout)) exit 1
    if (qout > 0) released = 1
    prev = V; n++
  }
  END { exit !(n == 31 && released) }' "$sp"; then
  echo "output/reservoir_1.txt does not hold 31 days of a closed reservoir balance" >&2
  exit 1
fi
# The snow model: its statistics hold a line of numbers per day, the winter
# leaves a snow cover at the end, and the storage file has its section.  The
# energy balance's pack and surface temperatures are those of snow (K), 0
# where a subbasin has none.
for f in snow_out.sta snow_melt.sta snow_storage.sta snow_days.sta snow_snow.sta snow_rain.sta snow_albedo.sta \
         snowtemp.sta surftemp.sta; do
  sta="$run/output/$f"
  if [ ! -s "$sta" ]; then
    echo "the example run did not write output/$f" >&2
    exit 1
  fi
  days=$(awk -F'\t' 'NR > 3 && $1 == 2001 && $2 == 1 { ok = 1; for (i = 5; i <= NF; i++) if ($i !~ /^-?[0-9]+\.[0-9]+$/) ok = 0; if (ok) n++ } END { print n + 0 }' "$sta")
  if [ "$days" -ne 31 ]; then
    echo "output/$f does not hold 31 days of values" >&2
    exit 1
  fi
done
for f in snowtemp.sta surftemp.sta; do
  if ! awk -F'\t' 'NR > 3 { for (i = 5; i <= NF; i++) if ($i != 0) { if ($i < 200 || $i > 273.16) bad = 1; n++ } } END { exit bad || n < 10 }' \
       "$run/output/$f"; then
    echo "output/$f does not hold snow temperatures" >&2
    exit 1
  fi
done
if ! awk -F'\t' 'NR == 34 { exit !($8 > 1) }' "$run/output/snow_storage.sta"; then
  echo "output/snow_storage.sta ends without a snow cover" >&2
  exit 1
fi
if ! grep -q '^\[snow_model\]$' "$run/output/soil_state.ftz"; then
  echo "the storage file output/soil_state.ftz has no [snow_model] section" >&2
  exit 1
fi
xmllint --noout --schema "$xsd" "$run/Vandra_Diag.xml"
if grep -q 'level="0"' "$run/Vandra_Diag.xml"; then
  echo "the example run reported a FATAL entry" >&2
  exit 1
fi
# The meteorological example: the spline, bilinear and superposed grids, the
# statistic of the superposition, and a valid diagnostics file without FATAL.
meteo=build/example-run-meteo
for f in Vandra_Diag.xml output/precipitation.asc output/temperature.asc output/temperature_mix.asc \
         output/temperature_mix.sta; do
  if [ ! -s "$meteo/$f" ]; then
    echo "the meteorological example did not write $f" >&2
    exit 1
  fi
done
if [ "$(wc -l <"$meteo/output/temperature_mix.sta")" -ne 34 ]; then
  echo "output/temperature_mix.sta of the meteorological example does not hold 31 days" >&2
  exit 1
fi
xmllint --noout --schema "$xsd" "$meteo/Vandra_Diag.xml"
if grep -q 'level="0"' "$meteo/Vandra_Diag.xml"; then
  echo "the meteorological example reported a FATAL entry" >&2
  exit 1
fi
# The glacier example: the glacier statistics hold a line of numbers per day
# of 2001, the glacier melts in summer and its runoff reaches the soil
# model's total runoff of the upper subbasin (3), the storage file holds the
# glacier storages, the firn stack and the mass balance are written at the
# end, and the diagnostics file is valid without FATAL or ERROR.
glacier=build/example-run-glacier
for f in Vandra_Diag.xml output/glacier_qglac.sta output/glacier_qice.sta output/glacier_qfirn.sta \
         output/glacier_qsnow.sta output/glacier_firn.sta output/glacier_gmb.sta output/soil_qg.sta \
         output/firn.stk output/gmb.asc output/glacier_state.ftz output/routed_discharge.sta; do
  if [ ! -s "$glacier/$f" ]; then
    echo "the glacier example did not write $f" >&2
    exit 1
  fi
done
for f in glacier_qglac.sta glacier_qice.sta glacier_qfirn.sta glacier_qsnow.sta glacier_firn.sta glacier_gmb.sta; do
  days=$(awk -F'\t' 'NR > 3 && $1 == 2001 { ok = 1; for (i = 5; i <= NF; i++) if ($i !~ /^-?[0-9]+\.[0-9]+$/) ok = 0; if (ok) n++ } END { print n + 0 }' "$glacier/output/$f")
  if [ "$days" -ne 365 ]; then
    echo "output/$f of the glacier example does not hold 365 days of values" >&2
    exit 1
  fi
done
if ! awk -F'\t' 'NR > 3 && $2 == 7 && $7 > 1 { n++ } END { exit !(n > 20) }' "$glacier/output/glacier_qglac.sta"; then
  echo "the glacier of the glacier example does not melt in July" >&2
  exit 1
fi
if ! paste "$glacier/output/glacier_qglac.sta" "$glacier/output/soil_qg.sta" |
     awk -F'\t' 'NR > 3 && $2 == 7 { if ($15 < $7) bad = 1; n++ } END { exit bad || n != 31 }'; then
  echo "the runoff of the upper subbasin of the glacier example lacks its glacier runoff" >&2
  exit 1
fi
if ! grep -q 'Glacier:.*Old Volume:.*New Volume:.*Old Area:.*New Area:' "$glacier/Vandra_Diag.xml"; then
  echo "the glacier example did not close its glacier year" >&2
  exit 1
fi
# A stack of single-precision values: twelve header values, the sixth the
# nodata value, the last the number of firn levels.
if ! od -An -t f4 -N 48 "$glacier/output/firn.stk" | tr -s ' \n' '\n' | grep -v '^$' |
     awk '{ v[NR] = $1 } END { exit !(NR == 12 && v[1] == 30 && v[6] == -9999 && v[12] == 3) }'; then
  echo "output/firn.stk of the glacier example is not a stack" >&2
  exit 1
fi
if [ "$(grep -c 'TG code and Q' "$glacier/output/glacier_state.ftz")" -ne 9 ]; then
  echo "the storage file of the glacier example does not hold the glacier storages" >&2
  exit 1
fi
xmllint --noout --schema "$xsd" "$glacier/Vandra_Diag.xml"
if grep -q 'level="[01]"' "$glacier/Vandra_Diag.xml"; then
  echo "the glacier example reported a FATAL or ERROR entry" >&2
  exit 1
fi
# Without a control file the program prints its usage and exits with 2.
tmp=$(mktemp -d)
set +e
(cd "$tmp" && "$exe" </dev/null >/dev/null)
rc=$?
set -e
rm -rf "$tmp"
if [ "$rc" -ne 2 ]; then
  echo "expected exit status 2 without arguments, got $rc" >&2
  exit 1
fi
echo "example run checked"
