"""engine-probe rewrite-formula: the JSON document on stdin and the three answers."""

import json
import subprocess
import sys

from support import harness


def probe(path, document):
    run = subprocess.run([path, "rewrite-formula"], input=json.dumps(document).encode(), capture_output=True)
    return run.returncode, json.loads(run.stdout)


def main():
    args = harness.arguments()

    deleted = {"gridMaps": {"Data": {"rows": {"deleted": [3, 4, 5]}}}}
    cases = [
        ({"sheet": "Data", "text": "SUM(A7,A2:A9)", "context": deleted},
         {"result": "changed", "text": "SUM(A4,A2:A6)"}),
        ({"sheet": "Data", "text": "A4", "context": deleted}, {"result": "unconvertible"}),
        ({"sheet": "Other", "text": "A4", "context": deleted}, {"result": "unchanged"}),
        ({"sheet": "Data", "text": "SUM((", "context": {}}, {"result": "unchanged"}),
        ({"text": "'It''s'!A1", "context": {"renames": {"It's": "Its"}}}, {"result": "changed", "text": "'Its'!A1"}),
        ({"text": "Jan:Mar!A1", "context": {"unavailable": ["Feb"], "sourceSheetOrder": ["Jan", "Feb", "Mar"]}},
         {"result": "unconvertible"}),
        ({"text": "[1]Data!A1", "context": {"dropExternal": True}}, {"result": "unconvertible"}),
        ({"sheet": "S", "text": "A10+A$11", "anchorRow": 10, "newAnchorRow": 2, "mapRelativeRows": False,
          "context": {"gridMaps": {"s": {"rows": {"kept": [1, 10, 11], "base": 1}, "cols": "identity"}}}},
         {"result": "changed", "text": "A2+A$3"}),
        ({"sheet": "S", "text": "A1+B1",
          "context": {"gridMaps": {"s": {"rows": {"offset": 5, "from": 1}, "cols": {"table": [[1, 3], [2, 4]]}}}}},
         {"result": "changed", "text": "C6+D6"}),
        ({"sheet": "S", "text": "A1048576", "context": {"gridMaps": {"s": {"rows": {"offset": 1, "from": 1}}}}},
         {"result": "unconvertible"}),
        ({"text": "ROW()", "context": {"gridMaps": {"x": {"rows": {"kept": [2]}}}, "failFunctions": ["row"]}},
         {"result": "unconvertible"}),
        ({"text": "Sales[Qty]*Rate+Gone", "context": {"tableRenames": {"Sales": "Sales_2"},
                                                       "nameRenames": {"rate": "Rate_2"}}},
         {"result": "changed", "text": "Sales_2[Qty]*Rate_2+Gone"}),
        ({"text": "Gone+Old[x]", "context": {"droppedNames": ["gone"]}}, {"result": "unconvertible"}),
        ({"text": "Old[x]", "context": {"droppedTables": ["OLD"]}}, {"result": "unconvertible"}),
    ]
    failures = 0
    for document, expected in cases:
        code, answer = probe(args.probe, document)
        if code != 0 or answer != expected:
            print(f"FAIL {document}: {code} {answer}, expected {expected}")
            failures += 1

    code, answer = probe(args.probe, {"text": "A1", "context": {"gridMaps": {"s": {"rows": {"kept": [3, 1]}}}}})
    if code != 2 or "ascending" not in answer.get("error", ""):
        print(f"FAIL an unsorted kept list: {code} {answer}")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
