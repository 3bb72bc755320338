#!/usr/bin/env bash
# shellcheck disable=SC2016 # the window conditions are awk's, with awk's $2 and $3
# The tray as a cashier uses it, on a real X server with a window manager that has a tray: a
# left click on the icon brings the closed or minimised control panel back once the button is
# up (not while it is down, nor when it is let go elsewhere), and "Open" in the menu does the same.
set -euo pipefail
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/velquor-tray-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- program output:" >&2
    cat "$work/program.txt" >&2 || true
    exit 1
}

wait_for() {
    for _ in $(seq 400); do
        "$@" >/dev/null && return 0
        sleep 0.05
    done
    return 1
}

for tool in Xvfb icewm xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null || fail "$tool not found: scripts/install-deps installs it"
done

# A display number nobody uses, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1280x900x24 -noreset -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.txt" &
pids+=($!)
display_chosen() { [ -s "$work/display" ]; }
wait_for display_chosen || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")"
export DISPLAY

mkdir -m 700 "$work/home"
HOME=$work/home icewm >"$work/icewm.txt" 2>&1 &
pids+=($!)
# The program starts once the window manager runs and its tray is there.
tray_ready() { xwininfo -root -tree | grep -q '"SystemTray"'; }
wait_for tray_ready || fail "icewm did not start its tray"

# Port 0: the system chooses a free one, so nothing here waits for 3535.
mkdir -p "$work/config/com.velquor.desktop"
printf '{"port":0}' >"$work/config/com.velquor.desktop/settings.json"
environment=(HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/home"
    PATH=/usr/bin:/bin DISPLAY="$DISPLAY" CUPS_SERVER="$work/no-cups.sock")
# Any user but root keeps the browser's sandbox, which needs rights a test machine may lack.
[ "$(id -u)" -eq 0 ] || environment+=(QTWEBENGINE_DISABLE_SANDBOX=1)
env -i "${environment[@]}" "$program" >"$work/program.txt" 2>&1 &
program_pid=$!
pids+=("$program_pid")

# The program's windows as "id width height x y", x and y on the screen.
windows() {
    xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "[^"]*": ("velquor" "Velquor")  \([0-9]*\)x\([0-9]*\)+-\{0,1\}[0-9]*+-\{0,1\}[0-9]*  +\(-\{0,1\}[0-9]*\)+\(-\{0,1\}[0-9]*\)$/\1 \2 \3 \4 \5/p'
}
# The first of them that meets the awk condition; fails when none does.
window_where() { windows | awk "$1"' { print; found = 1; exit } END { exit !found }'; }
main_window() { window_where '$2 == 780 && $3 == 664'; }
# The tray icon: the small window the tray embedded.
tray_icon() { window_where '$2 > 4 && $2 <= 64 && $3 <= 64'; }
menu() { window_where '$2 > 64 && $2 < 400 && $3 > 20 && $3 < 200'; }
state() { xprop -id "$main" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
active() { printf '0x%x' "$(xdotool getactivewindow 2>/dev/null || echo 0)"; }
is_iconic() { [ "$(state)" = Iconic ]; }
is_back() { [ "$(state)" = Normal ] && [ "$(active)" = "$main" ]; }
minimise() {
    xdotool windowminimize "$main"
    wait_for is_iconic || fail "the window manager did not minimise the control panel"
}

# The window is made anew once the web engine draws in it, a moment after the page's renderer
# starts: the one that stays shown and focused for two seconds after that is the control panel.
renderer() { pgrep -P "$program_pid" -f QtWebEngineProcess >/dev/null; }
wait_for renderer || fail "the web engine did not start"
main=
settled() {
    local first second
    read -r first _ <<<"$(main_window)" || return 1
    main=$first
    is_back || return 1
    sleep 2
    read -r second _ <<<"$(main_window)" || return 1
    [ "$first" = "$second" ] && is_back
}
shown=
for _ in $(seq 30); do
    settled && shown=yes && break
    sleep 0.2
done
[ -n "$shown" ] || fail "the control panel is not shown and focused after its start"
wait_for tray_icon || fail "no tray icon"
read -r _ width height x y <<<"$(tray_icon)"
icon_x=$((x + width / 2))
icon_y=$((y + height / 2))

# Closed with the window manager's close key: only hidden.
xdotool key --clearmodifiers alt+F4
is_hidden() { xwininfo -id "$main" 2>/dev/null | grep -q 'Map State: IsUnMapped'; }
wait_for is_hidden || fail "closing did not hide the control panel"
xdotool mousemove "$icon_x" "$icon_y" mousedown 1
# Generous: a raise on the press comes at once.
sleep 1
is_hidden || fail "the control panel came back while the button was still down"
xdotool mouseup 1
wait_for is_back || fail "a left click on the tray icon did not bring the closed control panel back"

minimise
xdotool mousemove "$icon_x" "$icon_y" mousedown 1
sleep 1
is_iconic || fail "the control panel came back while the button was still down"
xdotool mouseup 1
wait_for is_back || fail "a left click on the tray icon did not bring the minimised control panel back"

minimise
xdotool mousemove "$icon_x" "$icon_y" mousedown 1 mousemove 400 300 mouseup 1
sleep 1
is_iconic || fail "a press on the icon let go elsewhere brought the control panel back"

xdotool mousemove "$icon_x" "$icon_y" click 3
wait_for menu || fail "right click opened no menu"
read -r _ width height x y <<<"$(menu)"
# "Open" is the first of the two items.
xdotool mousemove $((x + width / 2)) $((y + height / 4)) click 1
wait_for is_back || fail "\"Open\" did not bring the minimised control panel back"
echo "tray clicks and \"Open\" bring the control panel back"
