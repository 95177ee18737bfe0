#!/bin/sh
# pcitable -l as an ordinary user, through pkexec and pciview-helper with the
# polkit rule's yes (no human time): the whole process, a scan of all 256
# buses included, against the same run by root.
# usage: scripts/polkit-env.sh BUILD_DIR bench/scan_through_helper.sh
set -eu
as_user=$(cd "$(dirname "$0")/.." && pwd)/scripts/as-user.sh
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
chmod 755 "$results"
for who in root "$PE_ALLOWED"; do
    touch "$results/$who.json"
    chown "$who" "$results/$who.json"
    "$as_user" "$who" hyperfine -N -w 2 -r 15 --export-json "$results/$who.json" "$PE_BIN/pcitable -l" >"$results/log" 2>&1 ||
        { cat "$results/log"; exit 1; }
done
python3 - "$results/root.json" "$results/$PE_ALLOWED.json" <<'PY'
import json, sys
root, user = (json.load(open(p))["results"][0]["median"] for p in sys.argv[1:3])
print(f"pcitable -l as root: {root*1e3:.0f} ms, as a user through pkexec and the helper: {user*1e3:.0f} ms "
      f"(goal under 500 ms)")
PY
