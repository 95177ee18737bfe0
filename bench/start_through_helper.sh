#!/bin/sh
# pcitable's whole run as an ordinary user, through pkexec and the helper with
# the polkit rule's yes (no human time), against pcitable run by root, which
# reads the config file itself. hyperfine runs as each of them, so neither
# measurement carries the change of user. pkexec starting /bin/true as the
# user shows how much of the difference is pkexec's own.
# usage: scripts/polkit-env.sh BUILD_DIR bench/start_through_helper.sh BUS DEV FUNC
set -eu
as_user=$(cd "$(dirname "$0")/.." && pwd)/scripts/as-user.sh
[ -x "$PE_BIN/pciview-helper" ] || { echo "no pciview-helper in the build"; exit 1; }
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
chmod 755 "$results"

# measure NAME USER COMMAND: hyperfine run by USER, its results in NAME.json.
measure() {
    touch "$results/$1.json"
    chown "$2" "$results/$1.json"
    "$as_user" "$2" hyperfine -N -w 5 -r 50 --export-json "$results/$1.json" "$3" >/dev/null
}
measure root root "$PE_BIN/pcitable $1 $2 $3"
measure user "$PE_ALLOWED" "$PE_BIN/pcitable $1 $2 $3"
measure pkexec "$PE_ALLOWED" "pkexec /bin/true"

python3 - "$results" <<'PY'
import json, sys
root, user, pkexec = (json.load(open(f"{sys.argv[1]}/{name}.json"))["results"][0]["median"]
                      for name in ("root", "user", "pkexec"))
print(f"as root: {root*1e3:.1f} ms, as a user through pkexec: {user*1e3:.1f} ms, "
      f"ratio user/root: {user/root:.2f} (goal under 1.5)")
print(f"pkexec /bin/true alone as the user: {pkexec*1e3:.1f} ms, "
      f"ratio (user - pkexec alone)/root: {(user - pkexec)/root:.2f}")
PY
