#!/usr/bin/env python3
"""Speed-up of the parallel search (-j), on generated inputs.

    python3 bench/parallel/parallel_bench.py --zelk build/zelk [--threads 1,2,4,8]
                                             [--genome 3000000] [--repeat 3]
                                             [--cases contigs,two,subject,bact,related4]

Five cases, each run with every thread count, the wall-clock time being the
best of --repeat runs:

  contigs  50 contigs (2-6 kb, copies of genome regions with 15 % substitutions
           and indels, half reverse-complemented) against a random genome:
           100 strand pipelines to share.
  two      a query of two chunks (150 kb each) against the same genome:
           4 strand pipelines.
  subject  the first of these chunks, forward strand only (-S 1 -r 0),
           against the genome cut into 30 contigs: one strand pipeline,
           whose 30 subject chunks are shared among the threads.
  bact     the bacterial pair of `make bench-compare` (bench/compare/gen_inputs.py:
           a 1 Mb relative against a 5 Mb genome, one chunk each) with the
           comparison's options, both strands: two strand pipelines, each
           scanning its one subject chunk split into ranges.
  related4 the related 4 Mb pair of `make bench-compare` (gen_inputs.py
           --related 4: a random 4 Mb genome and a relative with 15 %
           substitutions and 1 % indels, one chunk each), same options.

Every run's standard output is checked against the -j 1 run (the results must
be byte-identical), and so is its standard error once the run-time figures
are masked (dots included for bact and related4; the dots of several strand
pipelines may sit elsewhere among their warnings). Besides the wall-clock
time, each line gives the processor time (user + system, all threads) of the
best run: on a machine shared with other jobs the threads may wait for a
core, and the processor time shows whether the work itself grew. Prints one line per case and thread count: seconds,
speed-up over -j 1, and speed-up per thread. Inputs go to a temporary folder;
the seed is fixed.
"""

import argparse
import os
import random
import re
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "compare"))
import gen_inputs  # noqa: E402  (bench/compare/gen_inputs.py)

PAIR_OPTIONS = ["-C", "5,-4", "-G", "-16,-4", "-E", "10", "-r", "2"]

SEED = 20261223
COMP = str.maketrans("ACGT", "TGCA")


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">%s\n" % name)
            for i in range(0, len(seq), 80):
                f.write(seq[i:i + 80] + "\n")


def diverged(rng, s, rate=0.15, indel=0.01):
    out = []
    for c in s:
        r = rng.random()
        if r < indel / 2:
            continue
        if r < indel:
            out.append(rng.choice("ACGT"))
        out.append(rng.choice("ACGT".replace(c, "")) if rng.random() < rate else c)
    return "".join(out)


def make_inputs(folder, genome_size):
    rng = random.Random(SEED)
    genome = "".join(rng.choice("ACGT") for _ in range(genome_size))
    write_fasta(os.path.join(folder, "genome.fa"), [("genome", genome)])
    step = genome_size // 30
    write_fasta(os.path.join(folder, "genome_contigs.fa"),
                [("gc%d" % (i + 1), genome[i * step:(i + 1) * step]) for i in range(30)])
    contigs = []
    for i in range(50):
        n = rng.randint(2000, 6000)
        start = rng.randrange(0, genome_size - n)
        c = diverged(rng, genome[start:start + n])
        if i % 2:
            c = c.translate(COMP)[::-1]
        contigs.append(("contig%d" % (i + 1), c))
    write_fasta(os.path.join(folder, "contigs.fa"), contigs)
    two = []
    for i in range(2):
        start = rng.randrange(0, genome_size - 150000)
        two.append(("part%d" % (i + 1), diverged(rng, genome[start:start + 150000])))
    write_fasta(os.path.join(folder, "two.fa"), two)


def make_bact(folder):
    """bench-compare's bacterial pair (full size)."""
    qlen, slen, _, _ = gen_inputs.SIZES["full"]
    gen_inputs.make_bact(random.Random("%d-full" % gen_inputs.SEED), folder, qlen, slen)
    return [os.path.join(folder, "bact_query.fa"), os.path.join(folder, "bact_subject.fa")]


def make_related(folder, megabases):
    """bench-compare's related pair of that size."""
    gen_inputs.make_related(folder, megabases)
    tag = os.path.join(folder, "related%d" % megabases)
    return [tag + "_query.fa", tag + "_subject.fa"]


TIMINGS = re.compile(r"(cpu-time =.*|real-time spent =.*)")


def timed_run(zelk, threads, args):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    begin = time.perf_counter()
    done = subprocess.run([zelk, "-j", str(threads), "-d", "2"] + args, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=True)
    seconds = time.perf_counter() - begin
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return seconds, cpu, done.stdout, TIMINGS.sub("#", done.stderr.decode())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--zelk", default="build/zelk")
    parser.add_argument("--threads", default="1,2")
    parser.add_argument("--genome", type=int, default=3000000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--cases", default="contigs,two,subject,bact,related4")
    opts = parser.parse_args()
    chosen = opts.cases.split(",")
    counts = [int(t) for t in opts.threads.split(",")]
    if 1 not in counts:
        counts.insert(0, 1)
    with tempfile.TemporaryDirectory() as folder:
        make_inputs(folder, opts.genome)
        genome = os.path.join(folder, "genome.fa")
        cases = [("contigs", False, lambda: [os.path.join(folder, "contigs.fa"), genome]),
                 ("two", False, lambda: [os.path.join(folder, "two.fa"), genome]),
                 ("subject", False, lambda: ["-S", "1", "-r", "0", os.path.join(folder, "two.fa"),
                                             os.path.join(folder, "genome_contigs.fa")]),
                 ("bact", True, lambda: PAIR_OPTIONS + make_bact(folder)),
                 ("related4", True, lambda: PAIR_OPTIONS + make_related(folder, 4))]
        print("case      threads  seconds  speed-up  per thread  cpu s")
        for name, exact_dots, make_args in cases:
            if name not in chosen:
                continue
            args = make_args()
            reference = None
            serial = None
            for threads in counts:
                best = None
                best_cpu = None
                for _ in range(opts.repeat):
                    seconds, cpu, out, err = timed_run(opts.zelk, threads, args)
                    if not exact_dots:
                        err = err.replace(".", "")
                    if reference is None:
                        reference = (out, err)
                    elif (out, err) != reference:
                        sys.exit("%s: -j %d output or report differs from -j 1" % (name, threads))
                    if best is None or seconds < best:
                        best, best_cpu = seconds, cpu
                if threads == 1:
                    serial = best
                speedup = serial / best
                print("%-9s %7d  %7.2f  %8.2f  %10.2f  %5.2f" % (name, threads, best, speedup,
                                                                 speedup / threads, best_cpu))


if __name__ == "__main__":
    main()
