#!/usr/bin/env python3
"""Compares zelk with peer aligners (blastn, lastz, LAST, minimap2) on generated inputs.

    python3 bench/compare/run_compare.py --zelk build/zelk [--size full|small|tiny]
        [--work DIR] [--peers blastn,lastz,last,minimap2] [--only NAMES]
        [--no-install] [--scaling] [--related 2,4,8] [--markdown FILE]

Per input it prints, for every tool, the wall time, the peak memory
(/usr/bin/time -v), the number of alignments, the fraction of planted pairs
found and the time ratio zelk / tool of the same run. A planted pair counts
as found when one alignment on the right strand covers at least half of it on
both sequences.

The related random pairs (--related, in Mb; 2, 4 and 8 at full size) measure
the growth with the size: zelk (and zelk --preset large-genomes), LAST and
blastn (blastn only up to
--blastn-max-mb, 4 by default: it takes minutes there) side by side, then
zelk's seed hits (from its run report), its cost per seed hit (processor
time of the whole run and of hit detection, divided by the hits) and the
growth of the time and of the hits from the smallest pair.

--settings runs zelk alone under each setting of the README's seed guide
(SETTINGS below) on plant25, plant30, bact and the smallest related pair:
time, peak memory, planted pairs found and background alignments (those
whose query range meets no planted pair).

Scores are matched as closely as each tool allows: match 5, mismatch -4
(zelk: -C 5,-4 so transitions cost -4 too), a gap of length g costing
16 + 4 (g - 1) (zelk -G -16,-4; LAST -a12 -b4; lastz --gap=12,4; blastn has no
such pair for 5/-4 and gets its nearest supported one, 10/6, which costs the
same for g = 1), both strands, E <= 10 (lastz has no E-value: its thresholds
are the score that E = 10 needs under zelk's lambda and K). minimap2 has no
such scores: it runs with its preset for noisy long reads (map-ont, the most
sensitive of its presets on these inputs) and base-level alignment (-c).
Index building (makeblastdb, lastdb) is timed separately and added to the
tool's time.

The inputs with many query records (genes200, genes10k) are the case where
one scan of the subject serves many query chunks; genes200 is also run by
zelk with the two files swapped (one long query chunk against 200 short
records), and the ratio of the two runs is printed.

Missing peers and /usr/bin/time are installed from Debian's packages with
apt-get, as .ci/run does, unless --no-install is given.
"""

import argparse
import bisect
import math
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

PEER_PACKAGES = {"blastn": "ncbi-blast+", "lastz": "lastz", "last": "last-align",
                 "minimap2": "minimap2"}
PEER_COMMANDS = {"blastn": ["blastn", "makeblastdb"], "lastz": ["lastz"], "last": ["lastal", "lastdb"],
                 "minimap2": ["minimap2"]}

ZELK_OPTIONS = ["-C", "5,-4", "-G", "-16,-4", "-E", "10", "-r", "2"]


# ---------------------------------------------------------------- set-up

def apt_install(packages):
    if not packages:
        return
    prefix = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    print("installing from Debian's packages: " + " ".join(packages), file=sys.stderr)
    subprocess.run(prefix + ["apt-get", "update", "-q"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    subprocess.run(prefix + ["apt-get", "install", "-y", "-q"] + packages, check=True, env=env,
                   stdout=subprocess.DEVNULL)


def ensure_tools(peers, install):
    need = []
    if not os.path.exists("/usr/bin/time"):
        need.append("time")
    for p in peers:
        if not all(shutil.which(c) for c in PEER_COMMANDS[p]):
            need.append(PEER_PACKAGES[p])
    if need and install:
        try:
            apt_install(need)
        except (OSError, subprocess.CalledProcessError) as e:
            print("apt-get failed (%s); going on with what is installed" % e, file=sys.stderr)
    missing = [p for p in peers if not all(shutil.which(c) for c in PEER_COMMANDS[p])]
    if missing:
        print("skipping peers not installed: " + ", ".join(missing), file=sys.stderr)
    if not os.path.exists("/usr/bin/time"):
        sys.exit("/usr/bin/time is needed (Debian package 'time')")
    return [p for p in peers if p not in missing]


# ---------------------------------------------------------------- measuring

class Measure:
    def __init__(self):
        self.wall = 0.0
        self.peak_kb = 0

    def add(self, other):
        self.wall += other.wall
        self.peak_kb = max(self.peak_kb, other.peak_kb)


def timed(cmd, stdout_path, cwd=None):
    """Runs cmd under /usr/bin/time -v; stdout goes to stdout_path."""
    tpath = stdout_path + ".time"
    with open(stdout_path, "wb") as out, open(stdout_path + ".err", "wb") as err:
        t0 = time.perf_counter()
        rc = subprocess.run(["/usr/bin/time", "-v", "-o", tpath] + cmd, stdout=out, stderr=err,
                            cwd=cwd).returncode
        wall = time.perf_counter() - t0
    if rc != 0:
        sys.exit("command failed (%d): %s\n  see %s.err" % (rc, " ".join(cmd), stdout_path))
    m = Measure()
    m.wall = wall
    with open(tpath) as f:
        for line in f:
            if "Maximum resident set size" in line:
                m.peak_kb = int(line.split(":")[1])
    return m


def seq_lengths(path):
    lengths, name = {}, None
    with open(path) as f:
        for line in f:
            if line.startswith(">"):
                name = line[1:].split()[0]
                lengths[name] = 0
            else:
                lengths[name] += len(line.strip())
    return lengths


# ---------------------------------------------------------------- the tools
# Each returns (Measure, list of hits); a hit is
# (qname, qstart, qend, sname, sstart, send, strand), 0-based half-open,
# forward-strand coordinates.

def run_zelk(zelk, query, subject, work, tag, extra=()):
    out = os.path.join(work, tag + ".zelk.out")
    m = timed([zelk, "-d", "2"] + ZELK_OPTIONS + list(extra) + [query, subject], out)
    hits = []
    with open(out) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            c = line.rstrip("\n").split("\t")
            qs, qe, ss, se = int(c[6]), int(c[7]), int(c[8]), int(c[9])
            if ss <= se:
                hits.append((c[0], qs - 1, qe, c[1], ss - 1, se, "+"))
            else:  # reverse: the other sequence is printed descending
                hits.append((c[0], qs - 1, qe, c[1], se - 1, ss, "-"))
    return m, hits


def zelk_report(work, tag):
    """Seed hits, total processor time and hit-detection time (s) from the
    run report of zelk's standard error."""
    text = open(os.path.join(work, tag + ".zelk.out.err")).read()
    hits = int(re.search(r"# single hit\s+=.*total:\s*(\d+)", text).group(1))
    times = {}
    for label in ("pre-proc.", "chain.", "align.", "post-pro."):
        m = re.search(re.escape(label) + r"\s+cpu-time =.*total:\s*([0-9.]+)s", text)
        times[label] = float(m.group(1))
    return hits, sum(times.values()), times["chain."]


def zelk_lambda_k(work, tag):
    text = open(os.path.join(work, tag + ".zelk.out.err")).read()
    lam = float(re.search(r"lambda = (\S+)", text).group(1))
    k = float(re.search(r"K      = (\S+)", text).group(1))
    return lam, k


def run_blastn(query, subject, work, tag):
    db = os.path.join(work, tag + ".blastdb")
    m = timed(["makeblastdb", "-in", subject, "-dbtype", "nucl", "-out", db],
              os.path.join(work, tag + ".makeblastdb.log"))
    out = os.path.join(work, tag + ".blastn.out")
    m.add(timed(["blastn", "-task", "blastn", "-query", query, "-db", db, "-reward", "5",
                 "-penalty", "-4", "-gapopen", "10", "-gapextend", "6", "-evalue", "10",
                 "-strand", "both", "-num_threads", "1", "-max_target_seqs", "100000",
                 "-outfmt", "6 qseqid sseqid qstart qend sstart send sstrand"], out))
    hits = []
    with open(out) as f:
        for line in f:
            c = line.split()
            qs, qe, ss, se = map(int, c[2:6])
            if c[6] == "plus":
                hits.append((c[0], qs - 1, qe, c[1], ss - 1, se, "+"))
            else:
                hits.append((c[0], qs - 1, qe, c[1], se - 1, ss, "-"))
    return m, hits


def run_lastz(query, subject, work, tag, threshold):
    out = os.path.join(work, tag + ".lastz.out")
    m = timed(["lastz", subject + "[multiple]", query, "--strand=both", "--match=5,4",
               "--gap=12,4", "--hspthresh=%d" % threshold, "--gappedthresh=%d" % threshold,
               "--format=general:name2,zstart2+,end2+,name1,zstart1,end1,strand2"], out)
    hits = []
    with open(out) as f:
        for line in f:
            if line.startswith("#"):
                continue
            c = line.split()
            hits.append((c[0], int(c[1]), int(c[2]), c[3], int(c[4]), int(c[5]), c[6]))
    return m, hits


def run_last(query, subject, work, tag, query_length):
    db = os.path.join(work, tag + ".lastdb")
    m = timed(["lastdb", "-P1", db, subject], os.path.join(work, tag + ".lastdb.log"))
    out = os.path.join(work, tag + ".last.out")
    # -D: query letters per random alignment; m / 10 gives E = 10 per query.
    m.add(timed(["lastal", "-P1", "-r5", "-q4", "-a12", "-b4",
                 "-D%d" % max(1, query_length // 10), "-f", "TAB", db, query], out))
    hits = []
    with open(out) as f:
        for line in f:
            if line.startswith("#"):
                continue
            c = line.split()
            sname, ss, slen = c[1], int(c[2]), int(c[3])
            qname, qs, qlen, qstrand, qsize = c[6], int(c[7]), int(c[8]), c[9], int(c[10])
            if qstrand == "-":
                qs = qsize - qs - qlen
            hits.append((qname, qs, qs + qlen, sname, ss, ss + slen, qstrand))
    return m, hits


def run_minimap2(query, subject, work, tag):
    out = os.path.join(work, tag + ".minimap2.out")
    m = timed(["minimap2", "-c", "-t", "1", "-x", "map-ont", subject, query], out)
    hits = []
    with open(out) as f:
        for line in f:
            c = line.split("\t")  # PAF: query coordinates on its forward strand
            hits.append((c[0], int(c[2]), int(c[3]), c[5], int(c[7]), int(c[8]), c[4]))
    return m, hits


# ---------------------------------------------------------------- scoring

def read_truth(path):
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            c = line.split("\t")
            rows.append((c[0], int(c[1]), int(c[2]), c[3], int(c[4]), int(c[5]), c[6]))
    return rows


def overlap(a1, a2, b1, b2):
    return max(0, min(a2, b2) - max(a1, b1))


def found_fraction(truth, hits):
    if not truth:
        return None
    groups = {}
    for h in hits:
        groups.setdefault((h[0], h[3], h[6]), []).append(h)
    index = {}
    for key, hs in groups.items():
        hs.sort(key=lambda h: h[1])
        index[key] = ([h[1] for h in hs], hs, max(h[2] - h[1] for h in hs))
    found = 0
    for qn, qs, qe, sn, ss, se, strand in truth:
        entry = index.get((qn, sn, strand))
        if entry is None:
            continue
        starts, hs, longest = entry
        lo = bisect.bisect_left(starts, qs - longest)
        hi = bisect.bisect_left(starts, qe)
        for h in hs[lo:hi]:
            if (2 * overlap(h[1], h[2], qs, qe) >= qe - qs
                    and 2 * overlap(h[4], h[5], ss, se) >= se - ss):
                found += 1
                break
    return found / len(truth)


# ---------------------------------------------------------------- driver

def compare(args, peers, name, query, subject, truth_path, rows, per_hit=None, variants=()):
    work = args.work
    tag = name
    qlen = sum(seq_lengths(query).values())
    slen = sum(seq_lengths(subject).values())
    truth = read_truth(truth_path) if truth_path else []
    results = []
    zm, zh = run_zelk(args.zelk, query, subject, work, tag, args.zelk_extra)
    results.append(("zelk", zm, zh))
    if per_hit is not None:
        per_hit.append((name, zm) + zelk_report(work, tag))
    for label, options in variants:
        vm, vh = run_zelk(args.zelk, query, subject, work, tag + "." + label, options)
        results.append(("zelk " + label, vm, vh))
    lam, k = zelk_lambda_k(work, tag)
    threshold = int(math.floor((math.log(qlen * k * slen) - math.log(10.0)) / lam)) + 1
    for p in peers:
        if p == "blastn":
            results.append(("blastn",) + run_blastn(query, subject, work, tag))
        elif p == "lastz":
            results.append(("lastz",) + run_lastz(query, subject, work, tag, threshold))
        elif p == "last":
            results.append(("LAST",) + run_last(query, subject, work, tag, qlen))
        elif p == "minimap2":
            results.append(("minimap2",) + run_minimap2(query, subject, work, tag))
    print("\n== %s: query %d bp, subject %d bp, %d planted pairs" % (name, qlen, slen, len(truth)))
    print("%-19s %9s %9s %9s %8s %12s" % ("tool", "wall s", "peak MB", "aligns", "found",
                                          "zelk/tool"))
    for tool, m, hits in results:
        frac = found_fraction(truth, hits)
        ratio = zm.wall / m.wall if m.wall > 0 else float("nan")
        fs = "-" if frac is None else "%.1f%%" % (100 * frac)
        print("%-19s %9.2f %9.1f %9d %8s %12.2f" % (tool, m.wall, m.peak_kb / 1024.0, len(hits), fs,
                                                   ratio))
        rows.append((name, tool, m.wall, m.peak_kb / 1024.0, len(hits), fs, ratio))
    sys.stdout.flush()
    return zm


def swapped(args, name, query, subject, zelk_measure, rows):
    """zelk with the two files exchanged: the subject becomes one long query
    chunk scanned against the short records."""
    m, hits = run_zelk(args.zelk, subject, query, args.work, name + "_swapped", args.zelk_extra)
    ratio = zelk_measure.wall / m.wall if m.wall > 0 else float("nan")
    print("%-8s %9.2f %9.1f %9d %8s %12.2f   (files swapped; zelk / this run)"
          % ("swapped", m.wall, m.peak_kb / 1024.0, len(hits), "-", ratio))
    rows.append((name, "zelk, files swapped", m.wall, m.peak_kb / 1024.0, len(hits), "-", ratio))
    sys.stdout.flush()


def scaling(args, rows):
    """zelk alone: three sizes of the scanned sequence, then many small chunks."""
    work = args.work
    inputs = args.inputs
    subject = os.path.join(inputs, "bact_subject.fa")
    seq = "".join(l.strip() for l in open(subject) if not l.startswith(">"))
    query = os.path.join(inputs, "bact_query.fa")
    print("\n== scaling: bact_query against the first part of bact_subject")
    print("%-26s %9s %9s %9s" % ("input", "wall s", "peak MB", "aligns"))
    for frac in (0.25, 0.5, 1.0):
        part = os.path.join(work, "scan_%d.fa" % int(frac * 100))
        n = int(len(seq) * frac)
        with open(part, "w") as f:
            f.write(">subject\n")
            for i in range(0, n, 80):
                f.write(seq[i:min(i + 80, n)] + "\n")
        m, hits = run_zelk(args.zelk, query, part, work, "scan_%d" % int(frac * 100))
        label = "scanned %d bp" % n
        print("%-26s %9.2f %9.1f %9d" % (label, m.wall, m.peak_kb / 1024.0, len(hits)))
        rows.append(("scaling", label, m.wall, m.peak_kb / 1024.0, len(hits), "-", float("nan")))
    chunks = os.path.join(inputs, "chunks_query.fa")
    lengths = seq_lengths(chunks)
    m, hits = run_zelk(args.zelk, chunks, os.path.join(inputs, "plant25_subject.fa"), work,
                       "chunks")
    label = "%d query chunks of 1 kb" % len(lengths)
    print("%-26s %9.2f %9.1f %9d" % (label, m.wall, m.peak_kb / 1024.0, len(hits)))
    rows.append(("scaling", label, m.wall, m.peak_kb / 1024.0, len(hits), "-", float("nan")))


def related(args, peers, rows):
    """The related random pairs: zelk and the peers, then zelk's cost per hit."""
    per_hit = []
    for mb in args.related:
        name = "related%d" % mb
        tools = [p for p in peers if p != "blastn" or mb <= args.blastn_max_mb]
        compare(args, tools, name, os.path.join(args.inputs, name + "_query.fa"),
                os.path.join(args.inputs, name + "_subject.fa"), None, rows, per_hit,
                [("large-genomes", ["--preset", "large-genomes"])])
    if not per_hit:
        return
    print("\n== cost per seed hit (zelk, one thread)")
    print("%-10s %9s %9s %12s %12s %12s %9s %9s" % ("input", "wall s", "peak MB", "seed hits",
                                                   "ns/hit run", "ns/hit scan", "time x", "hits x"))
    base = per_hit[0]
    for name, m, hits, cpu, chain in per_hit:
        print("%-10s %9.2f %9.1f %12d %12.1f %12.1f %9.2f %9.2f" % (
            name, m.wall, m.peak_kb / 1024.0, hits, 1e9 * cpu / max(hits, 1),
            1e9 * chain / max(hits, 1), m.wall / base[1].wall, hits / max(base[2], 1)))
        rows.append(("per hit", name, m.wall, m.peak_kb / 1024.0, hits,
                     "%.1f / %.1f ns" % (1e9 * cpu / max(hits, 1), 1e9 * chain / max(hits, 1)),
                     m.wall / base[1].wall))
    sys.stdout.flush()


# Settings of the seed guide (README): name, zelk options.
SETTINGS = [
    ("defaults", []),
    ("sensitive", ["--preset", "sensitive"]),
    ("large-genomes", ["--preset", "large-genomes"]),
    ("large-genomes+sensitive", ["--preset", "large-genomes", "--preset", "sensitive"]),
    ("22-bit seeds", ["-p", "####-##-####,###-#-###-###"]),
    ("16-bit seeds, -m 30", ["-p", "##-#@-##@##,##--#-#--#-###", "-m", "30"]),
]


def background(truth, hits):
    """Alignments whose query range meets no planted pair."""
    spans = sorted((t[1], t[2]) for t in truth)
    starts = [a for a, _ in spans]
    count = 0
    for h in hits:
        k = bisect.bisect_left(starts, h[2])
        if not any(b > h[1] for _, b in spans[max(0, k - 2):k]):
            count += 1
    return count


def settings(args, rows):
    """zelk alone under each setting of the seed guide: time, memory, the
    planted pairs found and the background alignments, per input."""
    inputs = ["plant25", "plant30", "bact"] + ["related%d" % mb for mb in args.related[:1]]
    print("\n== seed settings (zelk, one thread)")
    print("%-24s %-10s %9s %9s %9s %8s %11s" % ("setting", "input", "wall s", "peak MB", "aligns",
                                                "found", "background"))
    for label, options in SETTINGS:
        for name in inputs:
            query = os.path.join(args.inputs, name + "_query.fa")
            subject = os.path.join(args.inputs, name + "_subject.fa")
            truth_path = os.path.join(args.inputs, name + "_truth.tsv")
            truth = read_truth(truth_path) if os.path.exists(truth_path) else []
            tag = "setting_%s_%s" % (re.sub(r"[^a-z0-9]+", "_", label), name)
            m, hits = run_zelk(args.zelk, query, subject, args.work, tag, options)
            frac = found_fraction(truth, hits)
            fs = "-" if frac is None else "%.1f%%" % (100 * frac)
            bg = "-" if not truth else str(background(truth, hits))
            print("%-24s %-10s %9.2f %9.1f %9d %8s %11s" % (label, name, m.wall, m.peak_kb / 1024.0,
                                                            len(hits), fs, bg))
            rows.append(("setting " + label, name, m.wall, m.peak_kb / 1024.0, len(hits),
                         fs + " / bg " + bg, float("nan")))
            sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zelk", default="build/zelk")
    ap.add_argument("--size", default="full", choices=["full", "small", "tiny"])
    ap.add_argument("--work", default=None, help="scratch directory (default build/bench-compare-SIZE)")
    ap.add_argument("--peers", default="blastn,lastz,last,minimap2")
    ap.add_argument("--inputs-only", action="store_true")
    ap.add_argument("--only", default="",
                    help="comma-separated subset of bact,plant25,plant30,genes200,genes10k,"
                         "related")
    ap.add_argument("--no-install", action="store_true")
    ap.add_argument("--scaling", action="store_true", help="also run the zelk scaling series")
    ap.add_argument("--settings", action="store_true",
                    help="also run zelk under each setting of the README's seed guide")
    ap.add_argument("--markdown", default=None, help="append the table in markdown to this file")
    ap.add_argument("--zelk-extra", default="", help="extra zelk options, blank-separated")
    ap.add_argument("--related", default=None,
                    help="sizes in Mb of the related random pairs (default: 2,4,8 at full "
                         "size, 1 at small, none at tiny; 0 for none)")
    ap.add_argument("--blastn-max-mb", type=int, default=4,
                    help="largest related pair that blastn is run on")
    args = ap.parse_args()
    if args.related is None:
        args.related = {"full": "2,4,8", "small": "1", "tiny": ""}[args.size]
    args.related = [int(x) for x in args.related.split(",") if x and int(x) > 0]
    args.zelk = os.path.abspath(args.zelk)
    args.zelk_extra = args.zelk_extra.split()
    args.work = os.path.abspath(args.work or "build/bench-compare-" + args.size)
    args.inputs = os.path.join(args.work, "inputs")
    os.makedirs(args.work, exist_ok=True)
    stamp = os.path.join(args.inputs, "SIZE")
    sizes = ",".join(str(mb) for mb in args.related)
    # The stamp names the size and the sets of inputs made (related pairs, genes).
    label = args.size + " related " + sizes + " genes"
    if not (os.path.exists(stamp) and open(stamp).read() == label):
        subprocess.run([sys.executable, os.path.join(HERE, "gen_inputs.py"), args.inputs,
                        "--size", args.size, "--related", sizes], check=True)
        open(stamp, "w").write(label)
    if args.inputs_only:
        return
    if not os.access(args.zelk, os.X_OK):
        sys.exit("no zelk binary at " + args.zelk)
    peers = [p for p in args.peers.split(",") if p]
    peers = ensure_tools(peers, not args.no_install)
    rows = []
    only = set(filter(None, args.only.split(",")))
    for name in ("bact", "plant25", "plant30", "genes200", "genes10k"):
        if only and name not in only:
            continue
        query = os.path.join(args.inputs, name + "_query.fa")
        subject = os.path.join(args.inputs, name + "_subject.fa")
        # lastz runs the 10 000 records one by one: far too long to wait for.
        tools = [p for p in peers if not (name == "genes10k" and p == "lastz")]
        zm = compare(args, tools, name, query, subject,
                     os.path.join(args.inputs, name + "_truth.tsv"), rows)
        if name == "genes200":
            swapped(args, name, query, subject, zm, rows)
    if not only or "related" in only:
        related(args, [p for p in peers if p != "lastz"], rows)
    if args.scaling:
        scaling(args, rows)
    if args.settings:
        settings(args, rows)
    if args.markdown:
        with open(args.markdown, "a") as f:
            f.write("| input | tool | wall s | peak MB | alignments | found | zelk/tool |\n")
            f.write("|---|---|---:|---:|---:|---:|---:|\n")
            for r in rows:
                ratio = "-" if math.isnan(r[6]) else "%.2f" % r[6]
                f.write("| %s | %s | %.2f | %.1f | %d | %s | %s |\n" % (r[:6] + (ratio,)))


if __name__ == "__main__":
    main()
