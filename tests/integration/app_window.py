"""The built application from outside: `corvalen` runs under a virtual X server with two corpus files
on its command line, as the file manager hands them over. Its window must appear (found by xdotool
by its title), its file list must come to hold exactly those two files (the application writes its
file list as JSON when CORVALEN_FILE_LIST_OUT names a file, a switch for checks like this one), and
Ctrl+Q sent through the X server must end it with exit status 0.
"""
import json
import os
import subprocess
import sys

from support import harness

TIMEOUT = 120
FILES = ["xlsx/calamine__hyperlinks.xlsx", "csv/clevercsv__milk.csv"]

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
xdotool windowfocus "$window"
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
    env = dict(os.environ)
    env.update({
        "APP": app,
        "LC_ALL": "C.UTF-8",
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
        "CORVALEN_FILE_LIST_OUT": os.path.join(work, "files.json"),
    })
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
        if sorted(listed) != sorted(os.path.realpath(p) for p in files) and sorted(listed) != sorted(files):
            failures.append(f"the file list holds {listed}, not the two files of the command line")
    except (OSError, ValueError, KeyError) as error:
        failures.append(f"no file list was written: {error}")
    return harness.finish(failures, work, "app_window: the window opened with both files and quit on Ctrl+Q")


if __name__ == "__main__":
    sys.exit(main())
