"""Runs zelk on consecutive query chunks and joins their outputs: one job of
a split comparison.

Each chunk k runs `zelk OPTIONS -S k --query-size LETTERS QUERY [SUBJECT]`,
LETTERS being the letters of the whole query file (from the plan), so the
chunk keeps exactly its part of the whole run, with the whole run's E-values
and score threshold. The standard error of every run is appended to the log.

    python3 run_chunks.py --zelk Z --options "..." --threads N --plan PLAN \\
        --first K --last L --mode M --out OUT --log LOG -- QUERY [SUBJECT]
"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

import fasta_counts
import join_results

# The run header's line about the first file, with -S (absent with -q).
FIRST_FILE_LINE = re.compile(rb"DNA file : .*, ([0-9]+) chunk\(s\), selected chunk:")


def main():
    p = argparse.ArgumentParser()
    for name in ("zelk", "options", "plan", "out", "log"):
        p.add_argument("--" + name, required=True)
    p.add_argument("files", nargs="+")
    for name in ("threads", "first", "last", "mode"):
        p.add_argument("--" + name, type=int, required=True)
    args = p.parse_args()
    words = shlex.split(args.options)
    plan = fasta_counts.read_plan(args.plan)
    chunks, letters = plan["query"]
    out_dir = os.path.dirname(os.path.abspath(args.out))
    with tempfile.TemporaryDirectory(dir=out_dir) as work, open(args.log, "wb") as log:
        parts = []
        for k in range(args.first, args.last + 1):
            part = os.path.join(work, "%d.txt" % k)
            cmd = [args.zelk, *words, "-j", str(args.threads), "-S", str(k),
                   "--query-size", str(letters), *args.files]
            log.write(("$ " + shlex.join(cmd) + "\n").encode())
            log.flush()
            with open(part, "wb") as out:
                run = subprocess.run(cmd, stdout=out, stderr=subprocess.PIPE)
            log.write(run.stderr)
            if run.returncode != 0:
                sys.stderr.write(run.stderr.decode(errors="replace")[-2000:])
                sys.exit("zelk failed on query chunk %d (status %d); see %s"
                         % (k, run.returncode, args.log))
            seen = FIRST_FILE_LINE.search(run.stderr)
            if seen is not None and int(seen.group(1)) != chunks:
                sys.exit("the plan counted %d query chunks but zelk reads %s in %s"
                         % (chunks, seen.group(1).decode(), args.files[0]))
            parts.append(part)
        join_results.join(args.mode, plan["subject"][0], args.out, parts)


if __name__ == "__main__":
    main()
