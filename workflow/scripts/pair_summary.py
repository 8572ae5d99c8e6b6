"""One row of summary.tsv: what the comparison of two genomes found.

zelk runs twice more on the pair with the same options: -d 2 (blastlike)
gives the chunk names, coordinates, identity and length of each alignment,
and -d 3 (light) the same alignments in the same order with the bit score to
six digits (mode 2 prints three). From them:

    alignments         the number of alignments
    covered_a/_b       the fraction of each genome's letters inside at least
                       one alignment (the union of the aligned intervals of
                       each chunk, by chunk name)
    identity           the mean of the alignments' identities weighted by
                       their lengths (mode 2's % identity and alignment
                       length); NA without alignments
    bit_score_sum      the sum of the bit scores

    python3 pair_summary.py --zelk Z --options "..." --threads N \\
        --a NAME=FILE --b NAME=FILE --counts-a COUNTS --counts-b COUNTS \\
        --out ROW --log LOG

COUNTS holds "chunks<TAB>letters" of a genome (fasta_counts.py).
"""

import argparse
import shlex
import subprocess
import sys

COLUMNS = ["genome_a", "genome_b", "length_a", "length_b", "alignments",
           "covered_a", "covered_b", "identity", "bit_score_sum"]


def run_mode(zelk, words, threads, mode, a, b, log):
    cmd = [zelk, *words, "-j", str(threads), "-d", str(mode), a, b]
    log.write(("$ " + shlex.join(cmd) + "\n").encode())
    log.flush()
    run = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=log)
    if run.returncode != 0:
        sys.exit("zelk failed (status %d); see the log" % run.returncode)
    return [line.split("\t") for line in run.stdout.decode().splitlines()
            if not line.startswith("#")]


def letters_of(counts_path):
    with open(counts_path) as f:
        return int(f.read().split()[1])


def covered(intervals):
    """Letters inside the union of half-open intervals, by chunk."""
    total = 0
    for spans in intervals.values():
        end = -1
        for lo, hi in sorted(spans):
            if hi <= end:
                continue
            total += hi - max(lo, end)
            end = hi
    return total


def summarise(tabular, light, length_a, length_b):
    """The counts of the row, from the mode 2 and mode 3 lines of one run."""
    if len(tabular) != len(light):
        raise ValueError("modes 2 and 3 report %d and %d alignments" % (len(tabular), len(light)))
    on_a, on_b = {}, {}
    weighted = 0.0
    columns = 0
    bits = 0.0
    for t, l in zip(tabular, light):
        q_start, q_end, s_start, s_end = (int(x) for x in t[6:10])
        if (q_start, q_end) != (int(l[0]), int(l[1])):
            raise ValueError("modes 2 and 3 disagree on an alignment: %s / %s" % (t, l))
        on_a.setdefault(t[0], []).append((q_start - 1, q_end))
        on_b.setdefault(t[1], []).append((min(s_start, s_end) - 1, max(s_start, s_end)))
        weighted += float(t[2]) * int(t[3])
        columns += int(t[3])
        bits += float(l[7])
    identity = "%.2f" % (weighted / columns) if columns > 0 else "NA"
    return [str(len(tabular)),
            "%.6f" % (covered(on_a) / length_a if length_a else 0.0),
            "%.6f" % (covered(on_b) / length_b if length_b else 0.0),
            identity, "%.1f" % bits]


def main():
    p = argparse.ArgumentParser()
    for name in ("zelk", "options", "a", "b", "counts_a", "counts_b", "out", "log"):
        p.add_argument("--" + name.replace("_", "-"), dest=name, required=True)
    p.add_argument("--threads", type=int, default=1)
    args = p.parse_args()
    words = shlex.split(args.options)
    name_a, file_a = args.a.split("=", 1)
    name_b, file_b = args.b.split("=", 1)
    length_a = letters_of(args.counts_a)
    length_b = letters_of(args.counts_b)
    with open(args.log, "wb") as log:
        tabular = run_mode(args.zelk, words, args.threads, 2, file_a, file_b, log)
        light = run_mode(args.zelk, words, args.threads, 3, file_a, file_b, log)
    row = [name_a, name_b, str(length_a), str(length_b)]
    row += summarise(tabular, light, length_a, length_b)
    with open(args.out, "w") as out:
        out.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
