"""The built application from outside: `corvalen` runs under a virtual X server with two corpus files
on its command line, as the file manager hands them over. Its window must appear (found by xdotool
by its title), its file list must come to hold exactly those two files (the application writes its
file list as JSON when CORVALEN_FILE_LIST_OUT names a file, a switch for checks like this one), and
Ctrl+Q sent through the X server must end it with exit status 0. While it runs, a second start with
a third file must hand that file to the first window and end at once.

Then a long Convert run is started with Ctrl+6 and Ctrl+R and the process gets SIGTERM, as at the end
of the session: it must end within the grace of 10 seconds without asking, and after the next start
nothing of the run is left in the output folder (removed by the run's own cancellation, or by the
next start, which then reports the interrupted run).

Then, under a window manager, the wheel is turned over every row of Convert's options (the pointer
crossing them point by point): none of its pop-ups (text encoding, delimiter, decimal mark) may change,
as the application's state file tells.

Last, the program as a user has it: `cmake --install` into a fresh prefix must place the program, a
desktop entry that the desktop's validator accepts (Exec naming the installed program with %F, and
Icon=) and the icon it names in the hicolor theme. The installed program then runs under a window
manager (openbox) on a 1400 by 900 screen at 1.5 times (QT_FONT_DPI=144) from a fresh profile: the
introduction opens centred over the main window, the main window fits the screen, Ctrl+, opens
Settings centred over it and on the screen, Esc closes Settings, F1 opens the help (the online page on the home
screen, the tool's help on a tool screen), and Ctrl+Q in Settings ends the program with status 0.

The program again at a 14-point desktop font, as KDE passes it on: the introduction is wide
enough for its heading, Settings and About are transient for the main window (WM_TRANSIENT_FOR), and
Settings stays above the main window when the main window is clicked.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys

from support import harness

TIMEOUT = 120
FILES = ["xlsx/calamine__hyperlinks.xlsx", "csv/clevercsv__milk.csv"]
THIRD = "csv/clevercsv__imdb.csv"
LONG_FILES = 24
LONG_ROWS = 400000

# Starts the application on the long inputs, waits for them, starts Convert and sends SIGTERM once
# the run has written something; prints the times of the signal and of the end, and the exit status.
LONG_DRIVER = r"""
"$APP" "$@" &
pid=$!
window=""
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Corvalen$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window titled Corvalen"; kill -9 "$pid"; exit 92; }
for _ in $(seq 600); do
  /usr/bin/python3 -c 'import json,sys; sys.exit(0 if len(json.load(open(sys.argv[1]))["files"]) >= int(sys.argv[2]) else 1)' \
    "$CORVALEN_FILE_LIST_OUT" "$#" 2>/dev/null && break
  sleep 0.1
done
sleep 2
xdotool windowfocus --sync "$window"
xdotool key ctrl+6
sleep 1
xdotool key ctrl+r
for _ in $(seq 300); do
  [ -n "$(ls -A "$OUT" 2>/dev/null)" ] && break
  sleep 0.1
done
[ -n "$(ls -A "$OUT" 2>/dev/null)" ] || { echo "the run wrote nothing"; kill -9 "$pid"; exit 95; }
sleep 1
start=$(date +%s.%N)
kill -TERM "$pid"
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then echo "still running 15 s after SIGTERM"; kill -9 "$pid"; exit 96; fi
wait "$pid"; status=$?
end=$(date +%s.%N)
echo "ended $start $end status $status"
"""

# The next start on no files: waits until the window shows and its state is written, then quits.
NEXT_DRIVER = r"""
"$APP" &
pid=$!
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Corvalen$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
sleep 3
kill -TERM "$pid"
wait "$pid"
"""


def file_identity(path):
    """The file on disk a path leads to (device and inode), or the path itself when it leads nowhere."""
    try:
        status = os.stat(path)
    except OSError:
        return (-1, -1, path)
    return (status.st_dev, status.st_ino, "")


def bookmark_ini(folder):
    """The output folder as the settings file stores it: "CVBM", version 1, the length (4 bytes,
    little-endian) and the path; every byte escaped, which QSettings reads back unchanged."""
    path = folder.encode()
    data = b"CVBM" + bytes([1]) + len(path).to_bytes(4, "little") + path
    return "@ByteArray(" + "".join("\\x%02x" % b for b in data) + ")"


def long_run(args, app, work, failures):
    inputs = os.path.join(work, "long-in")
    out = os.path.join(work, "long-out")
    os.makedirs(inputs)
    os.makedirs(out)
    row = "".join("%d,name %d,%d.25,2024-01-%02d\n" % (i, i, i * 3, i % 28 + 1) for i in range(1000))
    files = []
    for n in range(LONG_FILES):
        name = os.path.join(inputs, "part%02d.csv" % n)
        with open(name, "w") as f:
            f.write("id,name,amount,date\n")
            for _ in range(LONG_ROWS // 1000):
                f.write(row)
        files.append(name)
    env = dict(os.environ)
    env.update({
        "APP": app,
        "OUT": out,
        "LC_ALL": "C.UTF-8",
        "XDG_CONFIG_HOME": os.path.join(work, "long-config"),
        "XDG_DATA_HOME": os.path.join(work, "long-data"),
        "XDG_RUNTIME_DIR": os.path.join(work, "long-runtime"),
        "CORVALEN_FILE_LIST_OUT": os.path.join(work, "long-state.json"),
    })
    env.pop("QT_QPA_PLATFORM", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Corvalen"))
    with open(os.path.join(env["XDG_CONFIG_HOME"], "Corvalen", "Corvalen.ini"), "w") as f:
        f.write("[General]\ncorvalen.onboarded=true\ncorvalen.outputFolderBookmark=%s\n" % bookmark_ini(out))

    run = subprocess.run(harness.xvfb_run("1280x800") + ["bash", "-c", LONG_DRIVER, "driver"] + files,
                         env=env, capture_output=True, text=True, timeout=TIMEOUT)
    print(run.stdout.strip())
    if run.returncode != 0:
        failures.append(f"long run: driver status {run.returncode}: {run.stdout[-500:]!r} {run.stderr[-500:]!r}")
        return
    ended = [line for line in run.stdout.splitlines() if line.startswith("ended ")]
    if not ended:
        failures.append("long run: no end recorded")
        return
    _, start, end, _, status = ended[0].split()
    seconds, status = float(end) - float(start), int(status)
    print(f"long run: ended {seconds:.2f} s after SIGTERM with status {status}")
    if seconds > 11.0:
        failures.append(f"long run: the process took {seconds:.1f} s after SIGTERM, more than the grace")
    if status != 0:
        failures.append(f"long run: exit status {status} after SIGTERM")

    left_after_exit = sorted(os.listdir(out))
    os.remove(env["CORVALEN_FILE_LIST_OUT"])
    nxt = subprocess.run(harness.xvfb_run("1280x800") + ["bash", "-c", NEXT_DRIVER, "driver"],
                         env=env, capture_output=True, text=True, timeout=TIMEOUT)
    if nxt.returncode != 0:
        failures.append(f"next start: status {nxt.returncode}: {nxt.stderr[-500:]!r}")
    left = sorted(os.listdir(out))
    if left:
        failures.append(f"files of the stopped run are left after the next start: {left[:5]}")
    try:
        with open(env["CORVALEN_FILE_LIST_OUT"], encoding="utf-8") as f:
            notice = json.load(f).get("interruptedRunNotice")
    except (OSError, ValueError) as error:
        failures.append(f"next start: no state written: {error}")
        return
    print("left after SIGTERM:", len(left_after_exit), "notice at the next start:", notice)
    if left_after_exit and not notice:
        failures.append("the next start removed an interrupted run's files without reporting it")

# Runs inside the virtual X server: starts the application, waits for its window and for the two
# files, then presses Ctrl+Q and hands on the application's exit status (or 90 + a step that failed).
DRIVER = r"""
"$APP" "$@" &
pid=$!
window=""
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Corvalen$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "the application ended before its window appeared"; exit 91; }
  sleep 0.1
done
[ -n "$window" ] || { echo "no window titled Corvalen"; kill "$pid"; exit 92; }
echo "window $window"
for _ in $(seq 300); do
  /usr/bin/python3 -c 'import json,sys; sys.exit(0 if len(json.load(open(sys.argv[1]))["files"]) >= 2 else 1)' \
    "$CORVALEN_FILE_LIST_OUT" 2>/dev/null && break
  sleep 0.1
done
# A second start with a third file hands it over and ends (a sanitizer build on a busy machine
# takes many seconds to start).
timeout 90 "$APP" "$THIRD"; second=$?
[ "$second" -eq 0 ] || { echo "the second start ended with $second"; kill "$pid"; exit 94; }
for _ in $(seq 300); do
  /usr/bin/python3 -c 'import json,sys; sys.exit(0 if len(json.load(open(sys.argv[1]))["files"]) >= 3 else 1)' \
    "$CORVALEN_FILE_LIST_OUT" 2>/dev/null && break
  sleep 0.1
done
xdotool windowfocus --sync "$window"
# Ctrl+? on the home screen opens the online help through the desktop's xdg-open (a stub here).
xdotool key ctrl+question
for _ in $(seq 100); do
  [ -s "$OPENED" ] && break
  sleep 0.1
done
xdotool key ctrl+q
for _ in $(seq 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "still running 20 s after Ctrl+Q"; kill -9 "$pid"; exit 93; fi
wait "$pid"
"""


# The start of every driver below: openbox, then the program ($APP with the driver's arguments)
# as $pid; `fail MESSAGE STATUS` ends both, `shown TITLE` waits for a visible window so titled,
# `quit_and_wait MESSAGE STATUS` ends the program on Ctrl+Q and answers its status.
DRIVER_START = r"""
openbox --startup "touch $WM_READY" >"$WM_READY.log" 2>&1 &
for _ in $(seq 100); do [ -e "$WM_READY" ] && break; sleep 0.1; done
[ -e "$WM_READY" ] || { echo "openbox did not start"; exit 89; }
"$APP" "$@" &
pid=$!
fail() { echo "$1"; kill -9 "$pid" 2>/dev/null; exit "$2"; }
shown() {  # the visible window with this title, waited for
  for _ in $(seq 150); do
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}
quit_and_wait() {  # Ctrl+Q; the program must end within 20 s (else `fail` with the arguments); its status
  xdotool key ctrl+q
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$1" "$2"
  wait "$pid"
}
"""


# Runs inside the virtual X server: openbox first, then the installed program; prints the
# geometry of each window it checks ("geometry NAME X Y WIDTH HEIGHT") and ends with the program's
# exit status (or 90 + a step that failed).
DESKTOP_DRIVER = DRIVER_START + r"""
gone() {
  for _ in $(seq 100); do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$2")"
  echo "geometry $1 $X $Y $WIDTH $HEIGHT"
}
main=$(shown Corvalen) || fail "no window titled Corvalen" 91
welcome=$(shown "Welcome to Corvalen") || fail "no introduction at the first start" 92
# The window manager places and frames the windows.
sleep 1.5
geometry main "$main"
geometry welcome "$welcome"
xdotool windowactivate --sync "$welcome"
xdotool key Return
gone "Welcome to Corvalen" || fail "Return left the introduction open" 93
xdotool windowactivate --sync "$main"
xdotool key ctrl+comma
settings=$(shown "Corvalen Settings") || fail "Ctrl+, opened no Settings" 94
sleep 1
geometry settings "$settings"
xdotool windowactivate --sync "$settings"
xdotool key Escape
gone "Corvalen Settings" || fail "Esc left Settings open" 95
xdotool windowactivate --sync "$main"
xdotool key F1
for _ in $(seq 100); do [ -s "$OPENED" ] && break; sleep 0.1; done
xdotool key ctrl+1
sleep 1
xdotool key F1
shown Merge >/dev/null || fail "F1 on the Merge screen opened no help" 96
xdotool key Escape
gone Merge || fail "Esc left the help open" 97
xdotool key ctrl+comma
settings=$(shown "Corvalen Settings") || fail "Ctrl+, opened no Settings the second time" 98
xdotool windowactivate --sync "$settings"
quit_and_wait "still running 20 s after Ctrl+Q in Settings" 99
"""

SCREEN = (1400, 900)
CENTRED = 40  # pixels
MIME_TYPES = ["application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
              "application/vnd.ms-excel.sheet.macroEnabled.12", "text/csv", "text/tab-separated-values",
              "text/plain"]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    """The keys of the entry's [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


def install(build, prefix, failures):
    """Installs into `prefix` and checks what a desktop finds there; the installed program, or None."""
    run = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True,
                         timeout=TIMEOUT)
    if run.returncode != 0:
        failures.append(f"cmake --install failed: {run.stdout[-500:]!r} {run.stderr[-500:]!r}")
        return None
    program = os.path.join(prefix, "bin", "corvalen")
    if not os.access(program, os.X_OK):
        failures.append(f"the program was not installed at {program}")
        return None
    entry = os.path.join(prefix, "share", "applications", "corvalen.desktop")
    if not os.path.isfile(entry):
        failures.append(f"no desktop entry at {entry}")
        return program
    check = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True, timeout=60)
    if check.returncode != 0 or check.stdout.strip():
        failures.append(f"desktop-file-validate: {check.stdout.strip()} {check.stderr.strip()}")
    keys = desktop_entry(entry)
    if keys.get("Exec") != '"' + program + '" %F':
        failures.append(f"Exec is {keys.get('Exec')!r}, not the installed program with %F")
    icon = keys.get("Icon")
    if not icon:
        failures.append("the desktop entry names no icon")
        return program
    hicolor = os.path.join(prefix, "share", "icons", "hicolor")
    svg = os.path.join(hicolor, "scalable", "apps", icon + ".svg")
    if not os.path.isfile(svg):
        failures.append(f"the icon {icon} has no scalable picture at {svg}")
    sizes = []
    for folder in sorted(os.listdir(hicolor)) if os.path.isdir(hicolor) else []:
        m = re.fullmatch(r"(\d+)x(\d+)", folder)
        picture = os.path.join(hicolor, folder, "apps", icon + ".png")
        if m and os.path.isfile(picture):
            if png_size(picture) != (int(m.group(1)), int(m.group(2))):
                failures.append(f"{picture} is {png_size(picture)}, not {folder}")
            sizes.append(int(m.group(1)))
    if 48 not in sizes:
        failures.append(f"the icon {icon} has no 48 by 48 picture (sizes: {sizes})")
    mime = [t for t in keys.get("MimeType", "").split(";") if t]
    if mime != MIME_TYPES:
        failures.append(f"MimeType lists {mime}, not what the program opens")
    return program


def expect_help_opened(record, key, failures):
    """The browser stub's record of opened addresses holds the online help page alone."""
    try:
        with open(record, encoding="utf-8") as f:
            opened = f.read().split()
    except OSError:
        opened = []
    if opened != ["https://pellmoor.dev/mac/corvalen/help"]:
        failures.append(f"{key} on the home screen opened {opened}, not the online help page")


def inside(rect, bounds):
    x, y, w, h = rect
    bx, by, bw, bh = bounds
    return bx <= x and by <= y and x + w <= bx + bw and y + h <= by + bh


def desktop(args, work, failures):
    """The installed program under a window manager at 1.5 times; see the module's text."""
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.probe)))
    prefix = os.path.join(work, "prefix")
    program = install(build, prefix, failures)
    if program is None:
        return
    env = dict(os.environ)
    env.update({
        "APP": program,
        "WORK": work,
        "LC_ALL": "C.UTF-8",
        "QT_FONT_DPI": "144",
        "HOME": os.path.join(work, "desktop-home"),
        "XDG_CONFIG_HOME": os.path.join(work, "desktop-config"),
        "XDG_DATA_HOME": os.path.join(work, "desktop-data"),
        "XDG_RUNTIME_DIR": os.path.join(work, "desktop-runtime"),
        "OPENED": os.path.join(work, "desktop-opened.txt"),
        "WM_READY": os.path.join(work, "openbox-ready"),
    })
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("CORVALEN_FILE_LIST_OUT", None)
    os.makedirs(env["HOME"])
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    stubs = os.path.join(work, "bin")
    env["PATH"] = stubs + os.pathsep + env.get("PATH", "")
    size = "%dx%d" % SCREEN
    run = subprocess.run(harness.xvfb_run(size) + ["bash", "-c", DESKTOP_DRIVER, "driver"],
                         env=env, capture_output=True, text=True, timeout=TIMEOUT)
    print(run.stdout.strip())
    if run.returncode != 0:
        failures.append(f"desktop: status {run.returncode}: {run.stdout[-500:]!r} {run.stderr[-500:]!r}")
    shapes = {}
    for line in run.stdout.splitlines():
        parts = line.split()
        if len(parts) == 6 and parts[0] == "geometry":
            shapes[parts[1]] = tuple(int(v) for v in parts[2:])
    screen = (0, 0) + SCREEN
    for name in ("main", "welcome", "settings"):
        if name not in shapes:
            if run.returncode == 0:
                failures.append(f"desktop: no geometry of {name}")
            continue
        if not inside(shapes[name], screen):
            failures.append(f"desktop: the {name} window {shapes[name]} is not wholly on the {size} screen")
    if "main" in shapes:
        mx, my, mw, mh = shapes["main"]
        for name in ("welcome", "settings"):
            if name in shapes:
                x, y, w, h = shapes[name]
                # Centred over the main window, give or take the difference of their frames.
                if abs(x + w / 2 - (mx + mw / 2)) > CENTRED or abs(y + h / 2 - (my + mh / 2)) > CENTRED:
                    failures.append(f"desktop: the {name} window {shapes[name]} is not centred over the main "
                                    f"window {shapes['main']}")
    expect_help_opened(env["OPENED"], "desktop: F1", failures)


# At a 14-point desktop font: the desktop gives its font as KDE gives it to every Qt program (the
# session says KDE, and Qt's own KDE theme reads the font from kdeglobals in the user's
# configuration), so the program runs as it is. Under openbox on the 1400 by 900 screen, from a
# fresh profile: the introduction's geometry is printed and a screenshot taken; then Settings opens
# on Ctrl+, and a click on the main window beside it leaves it above (xprop gives its owner,
# WM_TRANSIENT_FOR, and the stacking order); About opens from the Help menu (its last item) and the
# help on F1 on the Find and Replace screen, each photographed; Ctrl+Q ends the program.
LARGE_FONT_DRIVER = DRIVER_START + r"""
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$2")"
  echo "geometry $1 $X $Y $WIDTH $HEIGHT"
}
photo() {
  /usr/bin/python3 -c 'import os, sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(sys.argv[1])' \
    "$WORK/large-font-$1.png" && echo "screenshot $1 $WORK/large-font-$1.png"
}
main=$(shown Corvalen) || fail "no window titled Corvalen" 91
welcome=$(shown "Welcome to Corvalen") || fail "no introduction at the first start" 92
sleep 1.5
echo "main-id $main"
geometry main "$main"
geometry welcome "$welcome"
photo welcome
xdotool windowactivate --sync "$welcome"
xdotool key Return
sleep 0.5
xdotool windowactivate --sync "$main"
xdotool key ctrl+comma
settings=$(shown "Corvalen Settings") || fail "Ctrl+, opened no Settings" 94
sleep 0.5
geometry settings "$settings"
echo "settings-id $settings"
echo "settings-owner $(xprop -id "$settings" WM_TRANSIENT_FOR)"
# The main window's bottom left corner lies beside Settings, which opens centred over it.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 20)) $((Y + HEIGHT - 20)) click 1
sleep 0.5
echo "stacking $(xprop -root _NET_CLIENT_LIST_STACKING)"
photo settings
xdotool windowactivate --sync "$settings"
xdotool key Escape
sleep 0.5
xdotool windowactivate --sync "$main"
xdotool key alt+h
sleep 0.5
xdotool key Up Return
about=$(shown "About Corvalen") || fail "the Help menu's last item opened no About" 96
sleep 0.5
geometry about "$about"
echo "about-owner $(xprop -id "$about" WM_TRANSIENT_FOR)"
photo about
xdotool key Escape
sleep 0.5
xdotool windowactivate --sync "$main"
xdotool key ctrl+5
sleep 0.5
xdotool key F1
help=$(shown "Find and Replace") || fail "F1 on the Find and Replace screen opened no help" 97
sleep 0.5
geometry help "$help"
photo help
xdotool key Escape
sleep 0.5
xdotool windowactivate --sync "$main"
quit_and_wait "still running 20 s after Ctrl+Q" 99
"""

LARGE_FONT_POINTS = 14
# The introduction's heading is bold at twice the desktop's font; beside it stand the 60-pixel icon
# and a gap of 14, inside margins of 28 on either side.
HEADING = "Welcome to Corvalen"
HEADING_BESIDE = 28 + 60 + 14 + 28
HEADING_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def window_id(xprop_line):
    """The window an xprop line of one window names ("... window id # 0x400006"), or None."""
    m = re.search(r"window id # (0x[0-9a-fA-F]+)\s*$", xprop_line)
    return int(m.group(1), 16) if m else None


def heading_width():
    """The heading's width in pixels at the large font, as FreeType lays it out in the font the
    program draws with (X at 96 dots per inch, which Qt takes when the server gives no Xft.dpi)."""
    from PIL import ImageFont
    pixels = round(2 * LARGE_FONT_POINTS * 96 / 72)
    return ImageFont.truetype(HEADING_FONT, pixels).getlength(HEADING)


def large_font(app, work, failures):
    """The program at a 14-point desktop font; see LARGE_FONT_DRIVER and the module's text."""
    needs = [tool for tool in ("xprop",) if shutil.which(tool) is None]
    if harness.missing_readers(("PIL",)) or not os.path.isfile(HEADING_FONT):
        needs.append("Pillow (python3-pil) and " + HEADING_FONT)
    if needs:
        message = f"large font: {', '.join(needs)} absent; scripts/install-deps installs them"
        if os.environ.get("CORVALEN_REQUIRE_READERS") == "1":
            failures.append(message)
        else:
            print("skipped:", message)
        return
    config = os.path.join(work, "large-font-config")
    os.makedirs(config)
    with open(os.path.join(config, "kdeglobals"), "w") as f:
        f.write("[General]\nfont=DejaVu Sans,%d,-1,5,50,0,0,0,0,0\n" % LARGE_FONT_POINTS)
    env = dict(os.environ)
    env.update({
        "APP": app,
        "WORK": work,
        "LC_ALL": "C.UTF-8",
        "XDG_CURRENT_DESKTOP": "KDE",
        "KDE_SESSION_VERSION": "5",
        "HOME": os.path.join(work, "large-font-home"),
        "XDG_CONFIG_HOME": config,
        "XDG_DATA_HOME": os.path.join(work, "large-font-data"),
        "XDG_RUNTIME_DIR": os.path.join(work, "large-font-runtime"),
        "OPENED": os.path.join(work, "large-font-opened.txt"),
        "WM_READY": os.path.join(work, "openbox-large-font-ready"),
    })
    for name in ("QT_QPA_PLATFORM", "QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_QPA_PLATFORMTHEME", "CORVALEN_FILE_LIST_OUT"):
        env.pop(name, None)
    os.makedirs(env["HOME"])
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    env["PATH"] = os.path.join(work, "bin") + os.pathsep + env.get("PATH", "")
    run = subprocess.run(harness.xvfb_run("%dx%d" % SCREEN) + ["bash", "-c", LARGE_FONT_DRIVER, "driver"],
                         env=env, capture_output=True, text=True, timeout=TIMEOUT)
    print(run.stdout.strip())
    if run.returncode != 0:
        failures.append(f"large font: status {run.returncode}: {run.stdout[-500:]!r} {run.stderr[-500:]!r}")
    shapes, said = {}, {}
    for line in run.stdout.splitlines():
        parts = line.split()
        if len(parts) == 6 and parts[0] == "geometry":
            shapes[parts[1]] = tuple(int(v) for v in parts[2:])
        elif parts:
            said[parts[0]] = line
    main_id = int(said["main-id"].split()[1]) if "main-id" in said else None
    settings_id = int(said["settings-id"].split()[1]) if "settings-id" in said else None

    # The heading whole: the introduction is at least as wide as the heading and what stands beside it.
    if "welcome" in shapes:
        needed = heading_width() + HEADING_BESIDE
        print(f"large font: the introduction is {shapes['welcome'][2]} wide; its heading needs {needed:.0f}")
        if shapes["welcome"][2] < needed - 2:
            failures.append(f"large font: the introduction is {shapes['welcome'][2]} pixels wide, too narrow for "
                            f"its heading at {LARGE_FONT_POINTS} points ({needed:.0f} with the icon and margins)")
    elif run.returncode == 0:
        failures.append("large font: no geometry of the introduction")

    # Settings and About belong to the main window, and a click on the main window leaves Settings above it.
    for name in ("settings", "about"):
        owner = window_id(said.get(name + "-owner", ""))
        if main_id is None or owner != main_id:
            failures.append(f"large font: {name} is not transient for the main window: "
                            f"{said.get(name + '-owner', 'no xprop answer')!r}, main window {main_id}")
    # The stacking order runs from the bottom up.
    stacking = [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", said.get("stacking", ""))]
    if main_id not in stacking or settings_id not in stacking or stacking.index(main_id) > stacking.index(settings_id):
        failures.append(f"large font: after a click on the main window Settings is not above it: "
                        f"{said.get('stacking', 'no stacking order')!r}")
    screen = (0, 0) + SCREEN
    for name, shape in shapes.items():
        if not inside(shape, screen):
            failures.append(f"large font: the {name} window {shape} is not wholly on the screen")


# Runs inside the virtual X server: openbox, then the application on one text file in a window tall
# enough for the whole Convert screen; the pointer crosses every row of the options (two columns of
# points 6 pixels apart) with a turn of the wheel towards the user at each point, then Ctrl+Q.
# The application writes Convert's reading choices to $CORVALEN_FILE_LIST_OUT.
WHEEL_DRIVER = DRIVER_START + r"""
window=""
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Corvalen$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled Corvalen" 91
for _ in $(seq 300); do
  /usr/bin/python3 -c 'import json,sys; sys.exit(0 if json.load(open(sys.argv[1]))["files"] else 1)' \
    "$CORVALEN_FILE_LIST_OUT" 2>/dev/null && break
  sleep 0.1
done
sleep 1
xdotool windowsize --sync "$window" 1040 1120
xdotool windowactivate --sync "$window"
xdotool key ctrl+6
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$window")"
turns=()
for x in $((X + WIDTH * 45 / 100)) $((X + WIDTH * 75 / 100)); do
  for y in $(seq $((Y + 60)) 6 $((Y + HEIGHT - 60))); do
    turns+=(mousemove "$x" "$y" click --delay 1 5)
  done
done
xdotool "${turns[@]}"
sleep 1
[ -n "$SHOT" ] && /usr/bin/python3 -c 'import os,sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(sys.argv[1])' "$SHOT" 2>/dev/null
quit_and_wait "still running 20 s after Ctrl+Q" 93
"""


def wheel_over_pop_ups(args, app, work, failures):
    """The wheel turned over every row of Convert's options changes none of its pop-ups (text
    encoding, delimiter, decimal mark): without the keyboard focus they leave the wheel to the page."""
    home = os.path.join(work, "wheel")
    env = dict(os.environ)
    env.update({
        "APP": app,
        "WORK": work,
        "LC_ALL": "C.UTF-8",
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "CORVALEN_FILE_LIST_OUT": os.path.join(home, "state.json"),
        "WM_READY": os.path.join(home, "openbox-ready"),
        "SHOT": os.environ.get("CORVALEN_WHEEL_SHOT", ""),
    })
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("QT_FONT_DPI", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Corvalen"))
    with open(os.path.join(env["XDG_CONFIG_HOME"], "Corvalen", "Corvalen.ini"), "w") as f:
        f.write("[General]\ncorvalen.onboarded=true\n")
    text_file = os.path.join(args.corpus, FILES[1])
    run = subprocess.run(harness.xvfb_run("1400x1200") + ["bash", "-c", WHEEL_DRIVER, "driver", text_file],
                         env=env, capture_output=True, text=True, timeout=TIMEOUT)
    if run.returncode != 0:
        failures.append(f"wheel: driver status {run.returncode}: {run.stdout[-500:]!r} {run.stderr[-500:]!r}")
        return
    try:
        with open(env["CORVALEN_FILE_LIST_OUT"], encoding="utf-8") as f:
            reading = json.load(f)["convertReading"]
    except (OSError, ValueError, KeyError) as error:
        failures.append(f"wheel: no state written: {error}")
        return
    print("wheel: Convert's reading choices after the wheel:", reading)
    if reading != {"encoding": "auto", "delimiter": "auto", "decimal": "auto"}:
        failures.append(f"wheel: the wheel over Convert's options changed its pop-ups to {reading}")


def main():
    args = harness.arguments()
    status = harness.require("xvfb-run", "xdotool", "xauth", "openbox", "desktop-file-validate")
    if status is not None:
        return status
    if not os.path.isdir(args.corpus):
        print("skipped: the corpus folder", args.corpus, "is absent")
        return harness.SKIP
    app = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(args.probe))),
                       "Corvalen", "interface", "app", "corvalen")
    if not os.access(app, os.X_OK):
        print("FAIL: the application was not built at", app)
        return 1

    work = harness.work_folder(args, "app_window")
    failures = []
    files = [os.path.join(args.corpus, name) for name in FILES]
    third = os.path.join(args.corpus, THIRD)
    env = dict(os.environ)
    env.update({
        "APP": app,
        "LC_ALL": "C.UTF-8",
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
        "CORVALEN_FILE_LIST_OUT": os.path.join(work, "files.json"),
        "THIRD": os.path.join(args.corpus, THIRD),
        "OPENED": os.path.join(work, "opened.txt"),
    })
    # xdg-open records what it was given instead of starting a browser.
    stubs = os.path.join(work, "bin")
    os.makedirs(stubs)
    with open(os.path.join(stubs, "xdg-open"), "w") as f:
        f.write('#!/bin/sh\nprintf "%s\\n" "$1" >> "$OPENED"\n')
    os.chmod(os.path.join(stubs, "xdg-open"), 0o755)
    env["PATH"] = stubs + os.pathsep + env.get("PATH", "")
    env.pop("QT_QPA_PLATFORM", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    # A fresh profile past its introduction, so the window is not behind the first-run sheet.
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Corvalen"))
    with open(os.path.join(env["XDG_CONFIG_HOME"], "Corvalen", "Corvalen.ini"), "w") as f:
        f.write("[General]\ncorvalen.onboarded=true\n")

    run = subprocess.run(harness.xvfb_run("1280x800") + ["bash", "-c", DRIVER, "driver"] + files,
                         env=env, capture_output=True, text=True, timeout=TIMEOUT)
    if run.returncode != 0:
        failures.append(f"exit status {run.returncode}: {run.stdout[-500:]!r} {run.stderr[-500:]!r}")
    if "window " not in run.stdout:
        failures.append("xdotool found no window titled Corvalen")
    try:
        with open(env["CORVALEN_FILE_LIST_OUT"], encoding="utf-8") as f:
            listed = json.load(f)["files"]
        wanted = files + [third]
        # The same files, however their paths are spelled: the corpus may be reached through a link.
        if sorted(map(file_identity, listed)) != sorted(map(file_identity, wanted)):
            failures.append(f"the file list holds {listed}, not the two files of the command line and the "
                            f"one of the second start")
    except (OSError, ValueError, KeyError) as error:
        failures.append(f"no file list was written: {error}")
    expect_help_opened(env["OPENED"], "Ctrl+?", failures)
    long_run(args, app, work, failures)
    wheel_over_pop_ups(args, app, work, failures)
    desktop(args, work, failures)
    large_font(app, work, failures)
    return harness.finish(failures, work, "app_window: the window opened with both files, took a third from a "
                                          "second start and quit on Ctrl+Q; SIGTERM during a run ended it within "
                                          "the grace and left nothing behind; the wheel over Convert's options changed no "
                                          "pop-up; the installed program (desktop "
                                          "entry and icon in place) fit the screen at 1.5 times under a window "
                                          "manager, opened Settings on Ctrl+, closed it on Esc, showed the help "
                                          "on F1 and quit from Settings on Ctrl+Q")


if __name__ == "__main__":
    sys.exit(main())
