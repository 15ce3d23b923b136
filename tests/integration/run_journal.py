"""Runs cut off by SIGKILL leave nothing behind once the journal is recovered, and never cost a user file.

Real convert runs with a run journal (`engine-probe run TOOL --journal DIR`) are killed at random
moments: CSV to workbook over a 1,000,000-row file between two small ones, and workbook to CSV over
a 100,000-row workbook of three sheets, all generated here. The output folder also holds the user's
own files, some named like the outputs, some with our temporary prefix or extension; the journal
folder holds a file of the user's and the journal of a run that is still going. `engine-probe
recover DIR` must then remove exactly the run's leftovers (its temporary files and the outputs it had
already committed, as the journal says), report them, and delete the journal; every other file
survives byte for byte. A run that ends before its kill keeps its outputs and leaves no journal.
The kill moments come from a seed printed first; CORVALEN_SEED=N repeats them.
"""
import json
import os
import random
import signal
import subprocess
import sys
import time
import uuid
import zipfile

from support import harness

KILLS = 4  # per run, at moments spread over the length of an uncut run
TIMEOUT = 600
BIG_CSV_ROWS = 1_000_000
BOOK_ROWS = 100_000


def write_big_csv(path):
    """1,000,000 rows of IDs, names, amounts, dates and codes, written as one block repeated."""
    names = ["Ann", "Bob", "Cé", "Dora", "Eve"]
    block = "".join(f"{i},{names[i % 5]} {i % 97},{(i * 37) % 100000 / 100:.2f},2024-{1 + i % 12:02d}-"
                    f"{1 + i % 28:02d},C{i % 1000:04d}\n" for i in range(10_000))
    with open(path, "w", encoding="utf-8") as f:
        f.write("id,name,amount,day,code\n")
        for _ in range(BIG_CSV_ROWS // 10_000):
            f.write(block)


def write_small_csv(path, label):
    with open(path, "w", encoding="utf-8") as f:
        f.write("item,count\n" + "".join(f"{label} {i},{i}\n" for i in range(20)))


def write_book(path):
    """A workbook of a 100,000-row sheet and two small ones: numbers and shared strings, by hand."""
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    pkg = "http://schemas.openxmlformats.org/package/2006/relationships"
    sheet_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"
    strings = ["North", "South", "East", "West"]

    def sheet(rows):
        body = "".join(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c><c r="B{r}" t="s"><v>{r % 4}</v></c>'
                       f'<c r="C{r}"><v>{r * 0.25}</v></c><c r="D{r}"><v>{40000 + r % 3000}</v></c></row>'
                       for r in range(1, rows + 1))
        return f'<worksheet xmlns="{main}"><sheetData>{body}</sheetData></worksheet>'

    names = ["First", "Second", "Third"]
    sizes = [BOOK_ROWS, 50, 50]
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
        'package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
        'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/'
        'workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.'
        'spreadsheetml.sharedStrings+xml"/>'
        + "".join(f'<Override PartName="/xl/worksheets/sheet{i}.xml" ContentType="{sheet_type}"/>'
                  for i in range(1, 4)) + "</Types>",
        "_rels/.rels": f'<Relationships xmlns="{pkg}"><Relationship Id="rId1" Type="{rel}/officeDocument" '
                       'Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": f'<workbook xmlns="{main}" xmlns:r="{rel}"><sheets>'
        + "".join(f'<sheet name="{n}" sheetId="{i}" r:id="rId{i}"/>' for i, n in enumerate(names, 1))
        + "</sheets></workbook>",
        "xl/_rels/workbook.xml.rels": f'<Relationships xmlns="{pkg}">'
        + "".join(f'<Relationship Id="rId{i}" Type="{rel}/worksheet" Target="worksheets/sheet{i}.xml"/>'
                  for i in range(1, 4))
        + f'<Relationship Id="rId9" Type="{rel}/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        "xl/sharedStrings.xml": f'<sst xmlns="{main}">' + "".join(f"<si><t>{s}</t></si>" for s in strings) + "</sst>",
    }
    for i, rows in enumerate(sizes, 1):
        parts[f"xl/worksheets/sheet{i}.xml"] = sheet(rows)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for name, text in parts.items():
            z.writestr(name, text)


class Decoys:
    """The user's own files beside the outputs and the journals; each must survive byte for byte."""

    def __init__(self, rng):
        self.rng = rng
        self.files = {}  # path -> bytes

    def add(self, folder, name, data=None):
        path = os.path.join(folder, name)
        data = data if data is not None else self.rng.randbytes(self.rng.randrange(1, 4096))
        with open(path, "wb") as f:
            f.write(data)
        self.files[path] = data
        return path

    def faults(self):
        found = []
        for path, data in self.files.items():
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        found.append(f"the user's {path} was changed")
            except OSError as e:
                found.append(f"the user's {path} is gone ({e.strerror})")
        return found


def place_decoys(decoys, out, journals, taken_names):
    for name in taken_names:
        decoys.add(out, name)
    decoys.add(out, ".corvalen-notes.txt")  # our prefix, but no file of a run
    decoys.add(out, "draft.partial")
    decoys.add(journals, "run-notes.json")
    decoys.add(journals, "readme.txt")
    # The journal of a run that is still going (this script's own process) names one of the user's
    # files; recovery must leave both alone.
    target = decoys.add(out, "kept by a running run.xlsx")
    st = os.stat(target)
    line = json.dumps({"kind": "final", "path": target, "dev": st.st_dev, "ino": st.st_ino}) + "\n"
    decoys.add(journals, f"run-{os.getpid()}-{str(uuid.uuid4()).upper()}.jsonl", line.encode())


def recover(probe, journals):
    run = subprocess.run([probe, "recover", journals], capture_output=True, timeout=TIMEOUT)
    if run.returncode != 0:
        raise RuntimeError(f"recover exited {run.returncode}: {run.stdout[-300:]!r} {run.stderr[-300:]!r}")
    return json.loads(run.stdout)


def attempt(probe, work, rng, scenario, kill_after, failures, outputs=None):
    """One run of the scenario, killed after `kill_after` seconds unless it ends first. `outputs`:
    the names an uncut run writes. Returns (seconds the run took, what the kill caught: "finished",
    "ended" (after the journal ended), "before" (before anything was written) or the counts of
    committed outputs and temporary files that recovery removed, the names written when uncut)."""
    tool, inputs, taken_names = scenario
    attempt_dir = os.path.join(work, f"attempt-{len(os.listdir(work))}")
    out, journals = os.path.join(attempt_dir, "out"), os.path.join(attempt_dir, "journals")
    os.makedirs(out)
    os.makedirs(journals)
    decoys = Decoys(rng)
    place_decoys(decoys, out, journals, taken_names)
    user_names = set(os.listdir(out))

    cmd = [probe, "run", tool, "--journal", journals, "--out", out] + inputs
    started = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    killed = False
    try:
        proc.wait(timeout=kill_after)
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGKILL)
        killed = True
    stdout, stderr = proc.communicate(timeout=TIMEOUT)
    took = time.monotonic() - started
    label = f"{tool} killed after {kill_after:.3f} s" if killed else f"{tool} (uncut)"
    if killed and proc.returncode != -signal.SIGKILL:
        killed = False  # it ended on its own just before the signal
    if not killed and proc.returncode != 0:
        failures.append(f"{label}: exit {proc.returncode}: {stdout[-300:]!r} {stderr[-300:]!r}")
        return took, "failed", None

    left = set(os.listdir(out)) - user_names
    journal_files = set(os.listdir(journals)) - {os.path.basename(p) for p in decoys.files}
    answer = recover(probe, journals)
    after = set(os.listdir(out)) - user_names
    failures.extend(f"{label}: {fault}" for fault in decoys.faults())
    if answer["failed"] or answer["unreachable"]:
        failures.append(f"{label}: recovery failed on {answer}")
    if set(os.listdir(journals)) != {os.path.basename(p) for p in decoys.files if p.startswith(journals)}:
        failures.append(f"{label}: the journal folder holds {sorted(os.listdir(journals))} after recovery")

    nothing = {"removed": [], "partials": 0, "failed": [], "unreachable": []}
    if not killed or not journal_files:
        # The run ended (a kill after the journal ended came too late to cut anything off), or the
        # kill came before the journal began: what is there stays, and it is all or nothing.
        written = outputs
        if not killed:
            written = {os.path.basename(o["path"]) for o in json.loads(stdout)["outputs"]}
        if journal_files:
            failures.append(f"{label}: the run ended and left its journal {sorted(journal_files)}")
        if left not in (written, set()) or after != left:
            failures.append(f"{label}: an uncut run writes {sorted(written)}; the folder held {sorted(left)}, "
                            f"then {sorted(after)}")
        if answer != nothing:
            failures.append(f"{label}: with no journal left, recovery removed {answer}")
        return took, ("finished" if not killed else "ended" if left else "before"), written

    temps = {n for n in left if n.startswith(".corvalen-")}
    finals = left - temps
    if after:
        failures.append(f"{label}: recovery left {sorted(after)} of {sorted(left)}")
    if sorted(answer["removed"]) != sorted(finals) or answer["partials"] != len(temps):
        failures.append(f"{label}: the run left {sorted(left)}, recovery reports {answer}")
    if len(journal_files) != 1:
        failures.append(f"{label}: one run, journals {sorted(journal_files)}")
    return took, (len(finals), len(temps)), None


def main():
    args = harness.arguments()
    seed = int(os.environ.get("CORVALEN_SEED") or random.randrange(1 << 32))
    print(f"seed {seed} (CORVALEN_SEED={seed} repeats these kill moments)")
    rng = random.Random(seed)
    work = harness.work_folder(args, "run-journal")
    inputs = os.path.join(work, "in")
    os.makedirs(inputs)
    big, first, last = (os.path.join(inputs, n) for n in ("big.csv", "a.csv", "z.csv"))
    write_big_csv(big)
    write_small_csv(first, "first")
    write_small_csv(last, "last")
    book = os.path.join(inputs, "book.xlsx")
    write_book(book)

    # Each output folder already holds user files named like the outputs, so the outputs take the
    # next free names beside them.
    scenarios = [
        ("convert-csv", [first, big, last], ["a.xlsx", "big.xlsx", "big (2).xlsx"]),
        ("convert-xlsx", [book], ["book - First.csv", "book - Second (2).csv"]),
    ]
    failures = []
    runs = os.path.join(work, "runs")
    os.makedirs(runs)
    caught = {"committed": 0, "temporary": 0, "before": 0, "ended": 0, "finished": 0, "failed": 0}
    for scenario in scenarios:
        # Two uncut runs, the shorter one the measure: the first also warms the file cache.
        uncut = [attempt(args.probe, runs, rng, scenario, TIMEOUT, failures) for _ in range(2)]
        if any(outcome != "finished" for _, outcome, _ in uncut):
            continue
        length, outputs = min(took for took, _, _ in uncut), uncut[0][2]
        print(f"{scenario[0]}: an uncut run takes {length:.2f} s and writes {sorted(outputs)}")
        for k in range(KILLS):
            # One moment in each of KILLS equal slices of the run, the last slice a little past its end.
            moment = length * 1.05 * (k + rng.random()) / KILLS
            _, outcome, _ = attempt(args.probe, runs, rng, scenario, moment, failures, outputs)
            if isinstance(outcome, str):
                caught[outcome] += 1
                print(f"  kill at {moment:.3f} s: " + {"finished": "the run had ended",
                                                        "ended": "the run had ended its journal",
                                                        "before": "nothing written yet",
                                                        "failed": "the run failed"}[outcome])
                continue
            finals, temps = outcome
            caught["committed"] += finals > 0
            caught["temporary"] += temps > 0
            print(f"  kill at {moment:.3f} s: recovery removed {finals} committed output(s) and {temps} "
                  "temporary file(s)")
    # Spread over whole runs of several outputs, kills land after a commit and while a file is written.
    if not caught["committed"] or not caught["temporary"]:
        failures.append(f"no kill came after a commit or during a write ({caught}); seed {seed}")
    return harness.finish(failures, work,
                          f"{2 * KILLS} kills at random moments, every run cut off recovered exactly ({caught})")


if __name__ == "__main__":
    sys.exit(main())
