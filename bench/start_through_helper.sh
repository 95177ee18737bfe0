#!/bin/sh
# pcitable's whole run as an ordinary user, through pkexec and the helper with
# the polkit rule's yes (no human time), against pcitable run by root, which
# reads the config file itself. hyperfine runs as each of them, so neither
# measurement carries the change of user.
# usage: scripts/polkit-env.sh BUILD_DIR bench/start_through_helper.sh BUS DEV FUNC
set -eu
as_user=$(cd "$(dirname "$0")/.." && pwd)/scripts/as-user.sh
[ -x "$PE_BIN/pciview-helper" ] || { echo "no pciview-helper in the build"; exit 1; }
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
chmod 755 "$results"

for who in root "$PE_ALLOWED"; do
    touch "$results/$who.json"
    chown "$who" "$results/$who.json"
    "$as_user" "$who" hyperfine -N -w 5 -r 50 --export-json "$results/$who.json" \
        "$PE_BIN/pcitable $1 $2 $3" >/dev/null
done

python3 - "$results/root.json" "$results/$PE_ALLOWED.json" <<'PY'
import json, sys
root, user = (json.load(open(path))["results"][0]["median"] for path in sys.argv[1:])
print(f"as root: {root*1e3:.1f} ms, as a user through pkexec: {user*1e3:.1f} ms, "
      f"ratio user/root: {user/root:.2f} (goal under 1.5)")
PY
