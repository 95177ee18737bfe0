#!/bin/sh
# Runs COMMAND as USER with a clean environment and no controlling terminal, so
# that pkexec cannot ask for a password on one. AS_USER_PATH replaces the PATH
# it gets (default /usr/bin:/bin); DISPLAY is passed on.
# usage: scripts/as-user.sh USER COMMAND...   (as root)
set -eu
user=$1; shift
setpriv=$(command -v setpriv)
exec setsid -w env -i PATH="${AS_USER_PATH:-/usr/bin:/bin}" HOME=/nonexistent LANG=C.UTF-8 \
    ${DISPLAY:+DISPLAY="$DISPLAY"} \
    "$setpriv" --reuid="$user" --regid="$(id -g "$user")" --clear-groups -- "$@"
