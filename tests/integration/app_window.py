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
"""
import json
import os
import subprocess
import sys

from support import harness

TIMEOUT = 120
FILES = ["xlsx/calamine__hyperlinks.xlsx", "csv/clevercsv__milk.csv"]
THIRD = "csv/clevercsv__imdb.csv"
LONG_FILES = 24
LONG_ROWS = 400000

# Starts the application on the long inputs, waits for them, starts Convert and sends SIGTERM once
# the run has written something; prints the seconds from the signal to the end and the exit status.
LONG_DRIVER = r"""
"$APP" "$@" &
pid=$!
window=""
for _ in $(seq 200); do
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
echo "ended $(echo "$end - $start" | bc) status $status"
"""

# The next start on no files: waits until the window shows and its state is written, then quits.
NEXT_DRIVER = r"""
"$APP" &
pid=$!
for _ in $(seq 200); do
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

    run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "bash", "-c", LONG_DRIVER, "driver"] + files,
                         env=env, capture_output=True, text=True, timeout=TIMEOUT)
    print(run.stdout.strip())
    if run.returncode != 0:
        failures.append(f"long run: driver status {run.returncode}: {run.stdout[-500:]!r} {run.stderr[-500:]!r}")
        return
    ended = [line for line in run.stdout.splitlines() if line.startswith("ended ")]
    if not ended:
        failures.append("long run: no end recorded")
        return
    seconds, status = float(ended[0].split()[1]), int(ended[0].split()[3])
    if seconds > 11.0:
        failures.append(f"long run: the process took {seconds:.1f} s after SIGTERM, more than the grace")
    if status != 0:
        failures.append(f"long run: exit status {status} after SIGTERM")

    left_after_exit = sorted(os.listdir(out))
    os.remove(env["CORVALEN_FILE_LIST_OUT"])
    nxt = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "bash", "-c", NEXT_DRIVER, "driver"],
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
for _ in $(seq 200); do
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
# A second start with a third file hands it over and ends.
timeout 20 "$APP" "$THIRD"; second=$?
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


def main():
    args = harness.arguments()
    status = harness.require("xvfb-run", "xdotool", "xauth")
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

    run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "bash", "-c", DRIVER, "driver"] + files,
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
    try:
        with open(env["OPENED"], encoding="utf-8") as f:
            opened = f.read().split()
    except OSError:
        opened = []
    if opened != ["https://pellmoor.dev/mac/corvalen/help"]:
        failures.append(f"Ctrl+? on the home screen opened {opened}, not the online help page")
    long_run(args, app, work, failures)
    return harness.finish(failures, work, "app_window: the window opened with both files, took a third from a "
                                          "second start and quit on Ctrl+Q; SIGTERM during a run ended it within "
                                          "the grace and left nothing behind")


if __name__ == "__main__":
    sys.exit(main())
