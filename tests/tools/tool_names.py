#!/usr/bin/env python3
"""The writers name the files of their command line on standard error escaped.

Each writer runs where it cannot do what is asked, with a file or folder whose name holds a
terminal's escape sequence (ESC), a C1 control (U+009B) and a direction override (U+202E), or a
source line that holds them: what it says names the thing escaped, readably, and holds nothing raw
that a terminal would act on or that turns the line round.
Usage: tool_names.py <tools folder>
"""

import os
import re
import subprocess
import sys
import tempfile

HOSTILE = b"Raid\x1b[2J\xc2\x9b31m\xe2\x80\xaelanif"
ESCAPED = b"Raid\\x1B[2J\\u009B31m\\u202Elanif"
# Control bytes but the line end, DEL, C1 controls, direction marks, embeddings, overrides, isolates.
RAW = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\x8e\x8f\xa8-\xae]|\xe2\x81[\xa6-\xa9]")


def main():
    tools = os.fsencode(os.path.abspath(sys.argv[1]))
    failures = []
    with tempfile.TemporaryDirectory(prefix="tool-names-") as root:
        work = os.fsencode(root)
        folder = os.path.join(work, HOSTILE)
        os.mkdir(folder)
        shown = os.path.join(work, ESCAPED)
        plain = os.path.join(work, b"plain.txt")
        with open(plain, "wb") as out:
            out.write(b"0123456789")
        empty = os.path.join(work, b"empty.txt")
        open(empty, "wb").close()
        # A source whose line the world file writer quotes.
        source = os.path.join(folder, b"world.txt")
        with open(source, "wb") as out:
            out.write(b"bogus " + HOSTILE + b"\n")
        # A data set whose manifest names a command from outside.
        with open(os.path.join(folder, b"manifest.txt"), "wb") as out:
            out.write(HOSTILE + b" x\n")
        missing = os.path.join(folder, b"missing")
        absent = os.path.join(shown, b"missing")

        def tool(name):
            return os.path.join(tools, name)

        cases = [
            ("ScriptAssembler, no input", [tool(b"ScriptAssembler"), missing, plain + b".out"],
             b"ScriptAssembler: cannot read " + absent),
            ("ScriptAssembler, a bad input", [tool(b"ScriptAssembler"), source, plain + b".out"],
             b"ScriptAssembler: " + os.path.join(shown, b"world.txt") + b": line 1:"),
            ("ScriptAssembler, no output", [tool(b"ScriptAssembler"), empty, os.path.join(missing, b"out")],
             b"ScriptAssembler: cannot write " + os.path.join(absent, b"out")),
            ("HuffmanPacker, no input", [tool(b"HuffmanPacker"), missing, plain + b".out"],
             b"HuffmanPacker: cannot read " + absent),
            ("HuffmanPacker, no output", [tool(b"HuffmanPacker"), plain, os.path.join(missing, b"out")],
             b"HuffmanPacker: cannot write " + os.path.join(absent, b"out")),
            ("KitWriter, no input", [tool(b"KitWriter"), b"cut", missing, plain + b".out", b"4"],
             b"KitWriter: cannot read " + absent),
            ("KitWriter, no folder", [tool(b"KitWriter"), b"vehicle", os.path.join(source, b"kits")],
             b"KitWriter: cannot make " + os.path.join(shown, b"world.txt", b"kits", b"Models")),
            ("MissionFileWriter, no output",
             [tool(b"MissionFileWriter"), os.path.join(missing, b"m.IDX"), b"w.KAZ", b"1", b"t.tgf"],
             b"MissionFileWriter: cannot write " + os.path.join(absent, b"m.IDX")),
            ("QuadrantFileWriter, no image",
             [tool(b"QuadrantFileWriter"), plain + b".tgf", b"--image", missing],
             b"QuadrantFileWriter: " + absent + b" is not a binary grey image"),
            ("QuadrantFileWriter, no output", [tool(b"QuadrantFileWriter"), os.path.join(missing, b"q.tgf")],
             b"QuadrantFileWriter: cannot write " + os.path.join(absent, b"q.tgf")),
            ("WorldFileWriter, no input", [tool(b"WorldFileWriter"), missing, plain + b".KAZ"],
             b"cannot open " + absent),
            ("WorldFileWriter, a line it cannot read", [tool(b"WorldFileWriter"), source, plain + b".KAZ"],
             os.path.join(shown, b"world.txt") + b": line 1: cannot read \"bogus " + ESCAPED + b"\""),
            ("make_demo_data, a command it does not know",
             [tool(b"make_demo_data"), folder, os.path.join(work, b"set"), b"--silent"],
             b"make_demo_data: manifest.txt line 1: unknown command " + ESCAPED),
        ]
        for what, command, expected in cases:
            run = subprocess.run(command, cwd=root, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
            said = run.stderr
            if run.returncode == 0:
                failures.append(f"{what}: ended with 0")
            if expected not in said:
                failures.append(f"{what}: {expected!r} was not said: {said!r}")
            raw = RAW.search(said)
            if raw is not None:
                failures.append(f"{what}: raw {raw.group(0)!r} in {said!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
