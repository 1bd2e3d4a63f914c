#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in a prefix of this build's
# own (made on first use):  wine-run.sh <state folder> program.exe [args...]
set -euo pipefail
state=$(realpath -m "$1")
shift

# Debian's wine64 package alone leaves its programs out of PATH.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

mkdir -p "$state/home"
export HOME="$state/home"  # Wine links the profile's Desktop and so on to $HOME
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, and no menu entries made from the
# shortcuts the tests save (winemenubuilder would outlive the test).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

exec 9>"$state/prefix.lock"
flock 9  # parallel tests wait here while the first one sets things up
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  "$wine" wineboot -i </dev/null >"$state/wineboot.log" 2>&1
fi
# The server and the prefix's own processes (services, explorer) outlive the
# program; started here, they hold no pipe of the caller, which a test
# runner would otherwise wait on. They end ten seconds after the last program.
"$wineserver" -p10 </dev/null >/dev/null 2>&1 || true
"$wine" wineboot </dev/null >/dev/null 2>&1
flock -u 9
exec 9>&-

exec "$wine" "$@"
