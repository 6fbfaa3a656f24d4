#!/usr/bin/env python3
"""The sequence files and tutorial lists checked from outside: xmllint validates each against the
RELAX NG schemas; the node kinds xmllint lists in document order equal the loaded tree's; a
document cut inside its document element is refused by xmllint and by the loader alike."""
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent


def xmllint(*args):
    return subprocess.run(["xmllint", *args], capture_output=True, text=True)


def main():
    tool, folder = sys.argv[1], Path(sys.argv[2])
    failures = []
    lists = [p for p in folder.glob("*.xml") if p.name == "tutorial_list.xml"]
    sequences = [p for p in folder.glob("*.xml") if p.name != "tutorial_list.xml"]
    if not sequences or not lists:
        failures.append(f"no sequence files or tutorial list in {folder}")
    for path in lists:
        if xmllint("--noout", "--relaxng", str(HERE / "tutorial_list.rng"), str(path)).returncode != 0:
            failures.append(f"{path.name} does not validate")
    for path in sequences:
        if xmllint("--noout", "--relaxng", str(HERE / "sequence.rng"), str(path)).returncode != 0:
            failures.append(f"{path.name} does not validate")
        listed = xmllint("--xpath", "//*[self::sequenceNode or self::nodeOk or self::nodeFail]/@type", str(path))
        kinds = [part.split('"')[1] for part in listed.stdout.split() if part.startswith("type=")]
        loaded = subprocess.run([tool, str(path)], capture_output=True, text=True)
        if loaded.returncode != 0 or loaded.stdout.split() != kinds:
            failures.append(f"{path.name}: xmllint lists {kinds}, the loader {loaded.stdout.split()}")
        text = path.read_bytes()
        start = text.index(b"<sequence")
        with tempfile.TemporaryDirectory() as temp:
            for cut in range(start + len(b"<sequence") + 1, len(text) - 2, max(1, (len(text) - start) // 7)):
                piece = Path(temp) / "cut.xml"
                piece.write_bytes(text[:cut])
                refusedByLint = xmllint("--noout", str(piece)).returncode != 0
                refusedByLoader = subprocess.run([tool, str(piece)], capture_output=True).returncode != 0
                if not (refusedByLint and refusedByLoader):
                    failures.append(f"{path.name} cut at {cut}: xmllint refuses {refusedByLint}, "
                                    f"the loader {refusedByLoader}")
    for failure in failures:
        print(failure)
    print(f"{len(sequences)} sequence files and {len(lists)} tutorial lists checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
