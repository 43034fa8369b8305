#!/usr/bin/env bash
# Checks what tools/run_example.sh left behind: the diagnostics files validate
# against the PI diag schema and the expected exit codes were seen.
cd "$(dirname "$0")/.."
set -euo pipefail
xsd="../shared/formats/fews-pi/pi_diag.xsd"
run=build/example-run
exe="$PWD/build/vandravcz64"
for f in "$run"/*.xml; do
  xmllint --noout --schema "$xsd" "$f"
done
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
