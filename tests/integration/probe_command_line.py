"""engine-probe's command line: a flag its usage line does not name, a flag without its value, an
unknown command are usage errors (exit 2, {"error": "usage: ..."}) that write nothing, never inputs;
an engine error exits 1; a run with --journal leaves its journal folder empty when it ends. A batch
answers the same cases in one process, each as alone and in its order; a line that is not a command
and a command that would read standard input are usage errors, and the batch goes on."""
import json
import os
import subprocess
import sys

from support import harness


def probe(exe, args):
    run = subprocess.run([exe] + args, capture_output=True, timeout=120)
    try:
        return run.returncode, json.loads(run.stdout)
    except ValueError:
        return run.returncode, {"not JSON": run.stdout[-300:].decode(errors="replace")}


def main():
    args = harness.arguments()
    work = harness.work_folder(args, "probe-command-line")
    good = os.path.join(work, "good.csv")
    with open(good, "w", encoding="utf-8") as f:
        f.write("a,b\n1,2\n")
    out = os.path.join(work, "out")

    # (arguments, exit status, words the error must hold)
    cases = [
        (["run", "convert-csv", "--out", out, "--bogus", "1", good], 2, ["usage: engine-probe run", "--bogus"]),
        (["run", "convert-csv", "--out", out, "--jounral", work, good], 2, ["unknown option --jounral"]),
        (["run", "convert-csv", "--out", out, good, "--journal"], 2, ["--journal needs a value"]),
        (["run", "convert-csv", "--out", out, "--cancel-after", "x", good], 2, ["--cancel-after takes a count"]),
        (["preview", "convert-csv", "--out", out, good], 2, ["usage: engine-probe preview", "--out"]),
        (["csv-read", good, "--encodnig", "utf8"], 2, ["usage: engine-probe csv-read", "--encodnig"]),
        (["no-such-command"], 2, ["usage: engine-probe COMMAND", "run TOOL"]),
        ([], 2, ["usage: engine-probe COMMAND"]),
        (["run", "convert-csv", "--out", out, os.path.join(work, "missing.csv")], 1, ["None of the files"]),
    ]
    # Through a batch: an empty line is skipped, the rest as alone.
    batch_cases = [c for c in cases if c[0]] + [
        (["generate", work, "x"], 2, ["usage: engine-probe generate", "standard input"]),
        (["csv-read", good], 0, []),
    ]
    failures = []
    batch = harness.ProbeBatch(args.probe)

    def batched(argv):
        run = batch.run(argv, 120)
        try:
            return run.returncode, json.loads(run.stdout)
        except ValueError:
            return run.returncode, {"not JSON": run.stdout[-300:].decode(errors="replace")}

    def alone(argv):
        return probe(args.probe, argv)

    for runner, prefix, table in ((alone, "alone", cases), (batched, "batch", batch_cases)):
        for index, (argv, status, words) in enumerate(table):
            # Each case writes, if at all, into an output folder of its own.
            case_out = os.path.join(work, f"out-{prefix}-{index}")
            argv = [case_out if a == out else a for a in argv]
            code, doc = runner(argv)
            error = str(doc.get("error", "")) if isinstance(doc, dict) else ""
            if code != status or not all(w in error for w in words):
                failures.append(f"{prefix} {argv[:1] + [os.path.basename(a) for a in argv[1:]]}: exit {code} {doc}, "
                                f"wanted exit {status} with {words}")
            if os.path.exists(case_out) and os.listdir(case_out):
                failures.append(f"{prefix} {argv[:2]}: wrote {os.listdir(case_out)}")
    run = subprocess.run([args.probe, "batch"], input=b'["csv-read"\n\n[]\n["csv-dialect", "' + good.encode() + b'"]\n',
                         capture_output=True, timeout=120)
    lines = run.stdout.decode(errors="replace").splitlines()
    if run.returncode != 0 or lines[0::2] != ["2", "2", "0"] or "JSON array" not in lines[1] or "delimiter" not in lines[5]:
        failures.append(f"a batch of a broken line, an empty command and a good one: exit {run.returncode} {lines}")
    failures += batch.close()

    journals = os.path.join(work, "journals")
    code, doc = probe(args.probe, ["run", "convert-csv", "--journal", journals, "--out", out, good])
    if code != 0 or [os.path.basename(o["path"]) for o in doc.get("outputs", [])] != ["good.xlsx"]:
        failures.append(f"a run with --journal: exit {code} {doc}")
    if not os.path.isdir(journals) or os.listdir(journals):
        failures.append("a run with --journal that ended: the journal folder "
                        + (f"holds {os.listdir(journals)}" if os.path.isdir(journals) else "was never made"))
    return harness.finish(failures, work, "usage errors exit 2 and write nothing")


if __name__ == "__main__":
    sys.exit(main())
