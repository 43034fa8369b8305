#!/usr/bin/env bash
# Checks what tools/run_example.sh left behind: the files the example writes
# exist, the diagnostics file validates against the PI diag schema and reports
# no FATAL entry, and the program without a control file exits with 2.
cd "$(dirname "$0")/.."
set -euo pipefail
xsd="../shared/formats/fews-pi/pi_diag.xsd"
run=build/example-run
exe="$PWD/build/vandravcz64"
# The model log may be empty; the others hold something.
if [ ! -e "$run/modell_0.log" ]; then
  echo "the example run did not write modell_0.log" >&2
  exit 1
fi
for f in Vandra_Diag.xml catchment.cntrl.\$\$\$ output/soil_storage.sta output/stations.txt; do
  if [ ! -s "$run/$f" ]; then
    echo "the example run did not write $f" >&2
    exit 1
  fi
done
xmllint --noout --schema "$xsd" "$run/Vandra_Diag.xml"
if grep -q 'level="0"' "$run/Vandra_Diag.xml"; then
  echo "the example run reported a FATAL entry" >&2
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
