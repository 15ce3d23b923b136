"""What every integration script shares: the arguments CTest passes, its own work folder, and the
outside readers (openpyxl, LibreOffice, unzip, the schema validator).

A script whose outside reader is missing skips (exit 77) saying which one, so the project still
tests where a reader is not installed; with CORVALEN_REQUIRE_READERS=1 (scripts/test sets it, since
it installs every reader) a missing reader fails the script instead. Nothing else skips: a missing
engine-probe command is a failure like any other.

With CORVALEN_OUTSIDE_READERS=0 a script that honours it (see outside_readers) runs engine-probe
as always but checks only the driver's own answers: scripts/test sets it for the run under the
sanitizers, after the same scripts ran with every reader on the plain build, where a reader would
only check again the same outputs at many times the cost.
"""

import argparse
import importlib.util
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
# Installed by scripts/install-deps at the version pinned in scripts/npm-packages.txt. The package's
# command is a Node script that starts the platform's binary and prints its answer: the binary is
# run directly where it is, which spares a Node start-up for each of the suite's many packages.
_VALIDATOR_SCRIPT = os.path.join(ROOT, "build-tools", "node_modules", ".bin", "ooxml-validator")
_VALIDATOR_BINARY = os.path.join(ROOT, "build-tools", "node_modules", "@xarsh", "ooxml-validator-linux-x64",
                                 "ooxml-validator")
VALIDATOR = _VALIDATOR_BINARY if os.access(_VALIDATOR_BINARY, os.X_OK) else _VALIDATOR_SCRIPT
SKIP = 77


def arguments():
    """--probe (engine-probe), --corpus (the shared corpus folder) and --work (a scratch folder that
    every script shares; see work_folder)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--corpus", default="")
    parser.add_argument("--work", default="")
    return parser.parse_args()


def work_folder(args, name):
    """A new folder of this run alone inside --work: scripts run side by side, and so may two runs of one."""
    os.makedirs(args.work, exist_ok=True)
    return tempfile.mkdtemp(prefix=name + "-", dir=os.path.abspath(args.work))


def soffice():
    """LibreOffice's command, or None when it is not installed."""
    return shutil.which("soffice") or shutil.which("libreoffice")


def _absent(reader):
    if reader in ("openpyxl", "PIL"):
        return importlib.util.find_spec(reader) is None
    if reader == "soffice":
        return soffice() is None
    if reader == "validator":
        return not os.access(VALIDATOR, os.X_OK)
    return shutil.which(reader) is None


HINTS = {"PIL": "Pillow (python3-pil)", "validator": "the schema validator (" + VALIDATOR + ")"}


def outside_readers():
    """Whether the outside readers (LibreOffice, openpyxl reading our outputs, the schema validator)
    check this run; False under CORVALEN_OUTSIDE_READERS=0."""
    return os.environ.get("CORVALEN_OUTSIDE_READERS", "1") != "0"


def checked_by(*readers):
    """The readers a script needs only to check outputs: all of them, or none when the outside
    readers are off. For require: require("openpyxl", *checked_by("soffice", "validator"))."""
    return readers if outside_readers() else ()


def missing_readers(readers=("openpyxl", "soffice")):
    """Why the outside readers cannot check this run, or None when all are there."""
    for reader in readers:
        if _absent(reader):
            return f"{HINTS.get(reader, reader)} is absent; scripts/install-deps installs it"
    return None


def require(*readers):
    """None when every reader is there; otherwise prints why and gives the script's exit status:
    skipped, or failed where every reader is required."""
    missing = missing_readers(readers)
    if missing is None:
        return None
    if os.environ.get("CORVALEN_REQUIRE_READERS") == "1":
        print("FAIL:", missing)
        return 1
    print("skipped:", missing)
    return SKIP


def probe_env(work):
    """The environment engine-probe runs in: the dot as the region's decimal mark, and run
    journals under the work folder."""
    env = dict(os.environ)
    env["LC_ALL"] = env["LANG"] = "en_US.UTF-8"
    env["XDG_DATA_HOME"] = os.path.join(work, "xdg")
    return env


def probe_json(exe, work, args, timeout):
    """Runs engine-probe with `args`: (exit code, its JSON document). A run that prints no JSON
    raises RuntimeError with what it printed."""
    run = subprocess.run([exe] + list(args), capture_output=True, timeout=timeout, env=probe_env(work))
    try:
        return run.returncode, json.loads(run.stdout)
    except ValueError:
        raise RuntimeError(f"probe gave no JSON (exit {run.returncode}): {run.stdout[-300:]!r} {run.stderr[-300:]!r}")


class ProbeBatch:
    """One `engine-probe batch` process answering many commands, each as subprocess.run would: under
    the sanitizers a start and its leak check cost more than most commands. A command that kills
    the process gets its exit status and the end of what it wrote to stderr; the next command starts
    a new process. close() gives the failures of the processes' ends (a leak is reported only then)."""

    def __init__(self, exe, env=None, preexec_fn=None):
        self._start = dict(args=[exe, "batch"], env=env, preexec_fn=preexec_fn)
        self._process = None
        self._failures = []

    def _open(self):
        self._stderr = tempfile.TemporaryFile()
        self._process = subprocess.Popen(stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._stderr,
                                         **self._start)
        self._pending = b""

    def _stderr_tail(self):
        self._stderr.seek(0)
        return self._stderr.read()[-2000:]

    def _end(self, timeout):
        """Ends the process; (exit status, the end of its stderr)."""
        process, self._process = self._process, None
        try:
            process.stdin.close()
        except OSError:
            pass
        try:
            status = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            status = process.wait()
        process.stdout.close()
        tail = self._stderr_tail()
        self._stderr.close()
        return status, tail

    def _line(self, deadline):
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._process.stdout], [], [], left)[0]:
                raise subprocess.TimeoutExpired(self._start["args"], 0)
            chunk = os.read(self._process.stdout.fileno(), 1 << 20)
            if not chunk:
                return None
            self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return line

    def run(self, args, timeout):
        """The command's CompletedProcess: its exit status and its document's line as stdout."""
        if self._process is None:
            self._open()
        deadline = time.monotonic() + timeout
        command = [self._start["args"][0]] + list(args)
        try:
            self._process.stdin.write(json.dumps(list(args)).encode() + b"\n")
            self._process.stdin.flush()
            status = self._line(deadline)
            document = self._line(deadline) if status is not None else None
        except BrokenPipeError:
            status = document = None
        except subprocess.TimeoutExpired:
            self._end(0)
            raise subprocess.TimeoutExpired(command, timeout)
        if status is None or document is None:
            # The process died with this command: its status is the command's.
            code, tail = self._end(timeout)
            return subprocess.CompletedProcess(command, code if code != 0 else -1, b"", tail)
        return subprocess.CompletedProcess(command, int(status), document + b"\n", b"")

    def close(self, timeout=120):
        """Failures of the last process's end: a nonzero exit (a leak found at exit) with its stderr."""
        if self._process is not None:
            code, tail = self._end(timeout)
            if code != 0:
                self._failures.append(f"engine-probe batch exited {code}: {tail.decode(errors='replace')[-600:]}")
        return self._failures


_xvfb_runs = 0


def xvfb_run(screen):
    """The start of an xvfb-run command with a virtual X server of `screen` ("1280x800").

    xvfb-run stops its server without waiting for it to end, so a next run on the same display
    could meet the old server still ending: each run of a script searches from a place of its own,
    where the pid says, moved on by 200 for every earlier run. -n comes before -a, so that the
    search skips displays whose lock is taken (with -a first, xvfb-run searches from :99 and -n
    then overrides what it found). The server does not reset when its last client leaves: the
    drivers' short xdotool calls would otherwise reset it again and again while the program is
    still connecting."""
    global _xvfb_runs
    start = 100 + (os.getpid() + 200 * _xvfb_runs) % 800
    _xvfb_runs += 1
    return ["xvfb-run", "-n", str(start), "-a", "-s", f"-screen 0 {screen}x24 -noreset"]


def libreoffice(work, target, outdir, paths, timeout, settings=None):
    """Runs LibreOffice's --convert-to in a profile of this call alone (two instances sharing one
    profile hand their work to each other or refuse to start). `settings`: the text of the profile's
    registrymodifications.xcu. Returns the finished process."""
    profile = tempfile.mkdtemp(prefix="lo-profile-", dir=work)
    if settings is not None:
        os.makedirs(os.path.join(profile, "user"))
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
            f.write(settings)
    os.makedirs(outdir, exist_ok=True)
    # Its own process group: soffice is a wrapper, and a timeout must also end the program it
    # started, or that one keeps running (and writing) after the test.
    process = subprocess.Popen([soffice(), "-env:UserInstallation=file://" + profile, "--headless",
                                "--convert-to", target, "--outdir", outdir] + list(paths),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        stdout, stderr = process.communicate(timeout=timeout)
        return subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def validate(path, timeout=300):
    """The schema validator's verdict on one package: ({"ok": ..., "errors": [...]}, None), or
    (None, why it gave none)."""
    try:
        run = subprocess.run([VALIDATOR, path], capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, f"the schema validator timed out after {timeout} s"
    try:
        result = json.loads(run.stdout)
    except ValueError:
        return None, f"the schema validator gave no verdict (exit {run.returncode}): {run.stderr[-300:]!r}"
    if not isinstance(result, dict) or "ok" not in result:
        return None, f"the schema validator answered {str(result)[:300]}"
    return result, None


def finish(failures, work, success, remarks=()):
    """Prints the remarks and failures; on success removes the work folder and says `success`.
    The script's exit status."""
    for remark in remarks:
        print(remark)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print(success)
    return 0
