"""Joins the outputs of runs of consecutive query chunks into one result.

Every part is a zelk output of the same options for one query chunk, or an
earlier join of consecutive chunks; the parts are given in chunk order. The
result is the first part whole, then every later part without its header:
the header of a mode is written once, before any alignment (even when there
is none), and is the same for every chunk. The modes and their headers:

    0 positions, 1 text, 5 psl    no header (the psl and bedlike track lines
                                  belong to each query chunk and stay)
    2 blastlike, 3 light, 4 bedlike
                                  one line, starting with '#'

The header is dropped by its number of lines, not by its '#': a chunk named
"#x" (header line ">#x") starts its lines with '#' in mode 2.

Other modes are refused by the workflow before any job runs.

    python3 join_results.py MODE OUT PART...
"""

import os
import shutil
import sys

HEADER_LINES = {0: 0, 1: 0, 2: 1, 3: 1, 4: 1, 5: 0}


def copy_without_header(src, dst, header_lines):
    for _ in range(header_lines):
        src.readline()
    shutil.copyfileobj(src, dst)


def join(mode, out, parts):
    """Writes the join of parts (paths, in chunk order) to out, atomically."""
    header_lines = HEADER_LINES[mode]
    tmp = out + ".tmp"
    with open(tmp, "wb") as dst:
        for i, part in enumerate(parts):
            with open(part, "rb") as src:
                if i == 0:
                    shutil.copyfileobj(src, dst)
                else:
                    copy_without_header(src, dst, header_lines)
    os.replace(tmp, out)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: join_results.py MODE OUT PART...")
    join(int(sys.argv[1]), sys.argv[2], sys.argv[3:])
