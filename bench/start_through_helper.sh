#!/bin/sh
# pcitable's whole run as an ordinary user, through pkexec and the helper with
# the polkit rule's yes (no human time), against pcitable run by root, which
# reads the config file itself. hyperfine runs as each of them, so neither
# measurement carries the change of user. pkexec starting /bin/true as the
# user shows how much of the difference is pkexec's own. The three take turns
# in rounds, so that a change in the machine's load falls on all of them.
# usage: scripts/polkit-env.sh BUILD_DIR bench/start_through_helper.sh BUS DEV FUNC
set -eu
as_user=$(cd "$(dirname "$0")/.." && pwd)/scripts/as-user.sh
[ -x "$PE_BIN/pciview-helper" ] || { echo "no pciview-helper in the build"; exit 1; }
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
chmod 755 "$results"

# measure NAME USER COMMAND: 20 runs by hyperfine as USER, into NAME-ROUND.json.
measure() {
    out=$results/$1-$round.json
    touch "$out"
    chown "$2" "$out"
    "$as_user" "$2" hyperfine -N -w 3 -r 20 --export-json "$out" "$3" >"$results/log" 2>&1 ||
        { cat "$results/log"; exit 1; }
}
for round in 1 2 3 4 5; do
    measure root root "$PE_BIN/pcitable $1 $2 $3"
    measure user "$PE_ALLOWED" "$PE_BIN/pcitable $1 $2 $3"
    measure pkexec "$PE_ALLOWED" "pkexec /bin/true"
done

python3 - "$results" <<'PY'
import glob, json, statistics, sys
def median(name):
    times = []
    for path in glob.glob(f"{sys.argv[1]}/{name}-*.json"):
        times += json.load(open(path))["results"][0]["times"]
    return statistics.median(times)
root, user, pkexec = median("root"), median("user"), median("pkexec")
print(f"as root: {root*1e3:.1f} ms, as a user through pkexec: {user*1e3:.1f} ms, "
      f"ratio user/root: {user/root:.2f} (goal under 1.5)")
print(f"pkexec /bin/true alone as the user: {pkexec*1e3:.1f} ms; "
      f"the rest of the user's run against root's: {(user - pkexec)/root:.2f}")
PY
