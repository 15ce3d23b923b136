"""What every integration script shares: the arguments CTest passes and where the outside readers are."""

import argparse
import shutil


def arguments():
    """--probe (engine-probe), --corpus (the shared corpus folder) and --work (a scratch folder)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--corpus", default="")
    parser.add_argument("--work", default="")
    return parser.parse_args()


def soffice():
    """LibreOffice's command, or None when it is not installed."""
    return shutil.which("soffice") or shutil.which("libreoffice")


def missing_readers(commands=()):
    """Why the outside readers cannot check this run (openpyxl, LibreOffice, then each of
    `commands`), or None when all are there."""
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        return "openpyxl is absent"
    if not soffice():
        return "LibreOffice is absent"
    for command in commands:
        if not shutil.which(command):
            return f"{command} is absent"
    return None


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
