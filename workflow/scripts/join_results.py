"""Joins the outputs of runs of consecutive query chunks into one result.

Every part is a zelk output of the same options for one query chunk, or an
earlier join of consecutive chunks; the parts are given in chunk order. The
result is the first part whole, then every later part without its header:
the header of a mode is written once, before any alignment (even when there
is none), and is the same for every chunk. The modes and their headers:

    0 positions, 1 text, 5 psl, 8 paf, 9 blast6, 10 bed12
                                  no header (the psl and bedlike track lines
                                  belong to each query chunk and stay)
    2 blastlike, 3 light, 4 bedlike
                                  one line
    6 maf                         two lines: "##maf version=1" and a blank one
    7 sam                         @HD, one @SQ per subject chunk, @PG

A header is dropped by its number of lines, not by its first character: a
chunk named "#x" starts its lines with '#' in mode 2. The @PG line holds the
command line of the run; the final join writes the whole run's there.

    python3 join_results.py MODE SUBJECT_CHUNKS OUT PART...
"""

import os
import shutil
import sys

FIXED_HEADER_LINES = {0: 0, 1: 0, 2: 1, 3: 1, 4: 1, 5: 0, 6: 2, 8: 0, 9: 0, 10: 0}
SAM = 7
JOINED_MODES = sorted([*FIXED_HEADER_LINES, SAM])


def header_lines(mode, subject_chunks):
    if mode == SAM:
        return 2 + subject_chunks
    return FIXED_HEADER_LINES[mode]


def sam_program_line(line, command_line):
    """The @PG line with its CL: field replaced, as zelk writes it."""
    cl = " ".join(command_line)
    for blank in "\t\n\r":
        cl = cl.replace(blank, " ")
    head = line.split(b"\tCL:", 1)[0]
    return head + b"\tCL:" + cl.encode() + b"\n"


def join(mode, subject_chunks, out, parts, command_line=None):
    """Writes the join of parts (paths, in chunk order) to out, atomically.
    With a command_line (argument list), the SAM @PG line shows it."""
    header = header_lines(mode, subject_chunks)
    tmp = out + ".tmp"
    with open(tmp, "wb") as dst:
        for i, part in enumerate(parts):
            with open(part, "rb") as src:
                for _ in range(header):
                    line = src.readline()
                    if i > 0:
                        continue
                    if mode == SAM and command_line is not None and line.startswith(b"@PG\t"):
                        line = sam_program_line(line, command_line)
                    dst.write(line)
                shutil.copyfileobj(src, dst)
    os.replace(tmp, out)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit("usage: join_results.py MODE SUBJECT_CHUNKS OUT PART...")
    join(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4:])
