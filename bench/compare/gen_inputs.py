#!/usr/bin/env python3
"""Deterministic inputs for the peer comparison (python3 standard library only).

    python3 bench/compare/gen_inputs.py OUTDIR [--size full|small|tiny]

Writes, for the chosen size (full: the bacterial-size pair):

  bact_query.fa, bact_subject.fa, bact_truth.tsv
      A random "genome" (the subject, 5 Mb at full size) and a diverged
      relative of it (the query, 1 Mb): segments of the subject copied with
      10-30 % substitutions (transitions twice as likely as transversions)
      and indels, some reverse-complemented (inversions), in shuffled order
      (rearrangements), with unrelated filler between them.
  plant25_*.fa / _truth.tsv, plant30_*.fa / _truth.tsv
      300 planted homologies (400-1200 bases) at 25 % and 30 % substitutions
      plus indels (about 68 % and 63 % identity), half of them reverse-
      complemented, separated by unrelated spacers in one query sequence,
      against a random subject holding the originals.
  chunks_query.fa
      Many small query chunks (1 kb each) cut from the plant25 query, for the
      chunk-loop scaling run against plant25_subject.fa.
  genes200_query.fa, genes200_subject.fa, genes200_truth.tsv
      200 query records of 1 kb, copies of subject segments with 15 %
      substitutions (and indels at an eighth of that rate), half of them
      reverse-complemented, against a 1 Mb random subject: many short
      records first, the case of one scan serving many query chunks (also
      run with the files swapped).
  genes10k_query.fa, genes10k_subject.fa, genes10k_truth.tsv
      10 000 gene-like query records of 500 bp to 2 kb against a 5 Mb random
      subject: half of them are copies of subject segments at 10-25 %
      substitutions (some reverse-complemented), the other half unrelated.

With --related 2,4,8 it also writes, per size N (Mb):

  relatedN_query.fa, relatedN_subject.fa
      A random sequence of N Mb (the subject, one chunk) and a relative of it
      (the query, one chunk) with 15 % substitutions and 1 % indel events,
      for the growth of the time with the size. Each size has its own fixed
      seed, so the other inputs do not change with the option.

Truth tables (tab-separated, one planted pair a line, 0-based half-open,
forward-strand coordinates on both sequences):
  qname qstart qend sname sstart send strand subst_rate indel_rate identity
strand is '+' when the query copy reads like the subject, '-' when it is the
reverse complement. identity = matching columns / columns of the true
alignment. The output depends only on SEED and the size.
"""

import argparse
import os
import random

SEED = 20250611
LINE = 80

TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}
TRANSVERSIONS = {"A": "CT", "G": "CT", "C": "AG", "T": "AG"}
COMPLEMENT = str.maketrans("ACGT", "TGCA")

SIZES = {
    #        bact query, bact subject, planted pairs, planted subject
    "full": (1_000_000, 5_000_000, 300, 1_000_000),
    "small": (200_000, 1_000_000, 300, 500_000),
    "tiny": (50_000, 250_000, 60, 100_000),
}


def random_dna(rng, length):
    return "".join(rng.choices("ACGT", k=length))


def revcomp(seq):
    return seq.translate(COMPLEMENT)[::-1]


def mutate(rng, seq, subst, indel):
    """Copies seq with substitutions and indels (events per base, geometric
    lengths of mean 2). Returns the copy and the identity of the true
    alignment (matching columns / all columns)."""
    out = []
    columns = matches = 0
    i = 0
    n = len(seq)
    while i < n:
        if rng.random() < indel:
            length = 1
            while rng.random() < 0.5:
                length += 1
            columns += length
            if rng.random() < 0.5:  # insertion into the copy
                out.append(random_dna(rng, length))
            else:  # deletion from the copy
                i += length
            continue
        base = seq[i]
        columns += 1
        if rng.random() < subst:
            if rng.random() < 2.0 / 3.0:
                base = TRANSITION[base]
            else:
                base = rng.choice(TRANSVERSIONS[base])
        else:
            matches += 1
        out.append(base)
        i += 1
    return "".join(out), matches / max(columns, 1)


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">" + name + "\n")
            for k in range(0, len(seq), LINE):
                f.write(seq[k:k + LINE] + "\n")


def write_truth(path, rows):
    with open(path, "w") as f:
        f.write("#qname\tqstart\tqend\tsname\tsstart\tsend\tstrand\tsubst\tindel\tidentity\n")
        for r in rows:
            f.write("%s\t%d\t%d\t%s\t%d\t%d\t%s\t%.3f\t%.3f\t%.4f\n" % r)


def make_bact(rng, outdir, qlen, slen):
    subject = random_dna(rng, slen)
    # Segments of the subject, non-overlapping, in subject order; then shuffled.
    segments = []
    pos = rng.randrange(0, 5000)
    seg_max = max(2000, qlen // 50)
    while True:
        length = rng.randrange(seg_max // 10, seg_max)
        if pos + length > slen:
            break
        segments.append((pos, pos + length))
        pos += length + rng.randrange(0, 4 * length)
    rng.shuffle(segments)
    pieces, truth, qpos = [], [], 0
    for ss, se in segments:
        if qpos >= qlen:
            break
        filler = random_dna(rng, rng.randrange(0, seg_max // 4))
        pieces.append(filler)
        qpos += len(filler)
        subst = rng.uniform(0.10, 0.30)
        indel = subst / 8.0
        copy, ident = mutate(rng, subject[ss:se], subst, indel)
        strand = "+"
        if rng.random() < 0.3:
            copy, strand = revcomp(copy), "-"
        pieces.append(copy)
        truth.append(("query", qpos, qpos + len(copy), "subject", ss, se, strand, subst, indel, ident))
        qpos += len(copy)
    write_fasta(os.path.join(outdir, "bact_query.fa"), [("query", "".join(pieces))])
    write_fasta(os.path.join(outdir, "bact_subject.fa"), [("subject", subject)])
    write_truth(os.path.join(outdir, "bact_truth.tsv"), truth)


def make_planted(rng, outdir, tag, pairs, slen, subst, indel):
    subject = random_dna(rng, slen)
    # Originals spread over the subject without overlap.
    slot = slen // pairs
    originals = []
    for k in range(pairs):
        length = rng.randrange(400, min(1201, slot))
        start = k * slot + rng.randrange(0, slot - length + 1)
        originals.append((start, start + length))
    order = list(range(pairs))
    rng.shuffle(order)
    pieces, truth, qpos = [], [], 0
    for k in order:
        ss, se = originals[k]
        spacer = random_dna(rng, rng.randrange(300, 700))
        pieces.append(spacer)
        qpos += len(spacer)
        copy, ident = mutate(rng, subject[ss:se], subst, indel)
        strand = "+"
        if rng.random() < 0.5:
            copy, strand = revcomp(copy), "-"
        pieces.append(copy)
        truth.append(("query", qpos, qpos + len(copy), "subject", ss, se, strand, subst, indel, ident))
        qpos += len(copy)
    pieces.append(random_dna(rng, 500))
    query = "".join(pieces)
    write_fasta(os.path.join(outdir, tag + "_query.fa"), [("query", query)])
    write_fasta(os.path.join(outdir, tag + "_subject.fa"), [("subject", subject)])
    write_truth(os.path.join(outdir, tag + "_truth.tsv"), truth)
    return query


def make_related(outdir, megabases):
    rng = random.Random("%d-related-%d" % (SEED, megabases))
    subject = random_dna(rng, megabases * 1_000_000)
    query, _ = mutate(rng, subject, 0.15, 0.01)
    tag = "related%d" % megabases
    write_fasta(os.path.join(outdir, tag + "_query.fa"), [("query", query)])
    write_fasta(os.path.join(outdir, tag + "_subject.fa"), [("subject", subject)])


def make_genes(rng, outdir, tag, count, lengths, slen, subst_range, planted, reverse):
    """count query records of lengths[0]..lengths[1] bases; a fraction
    `planted` of them are copies of subject segments placed at random (they
    may overlap, as the genes of a family may), with substitutions drawn from
    subst_range and indels at an eighth of that rate, a fraction `reverse` of
    those reverse-complemented; the other records are random."""
    subject = random_dna(rng, slen)
    nb_planted = int(round(count * planted))
    records, truth = [], []
    planted_ids = set(rng.sample(range(count), nb_planted))
    for i in range(count):
        name = "%s_%05d" % (tag, i)
        length = rng.randrange(lengths[0], lengths[1] + 1)
        if i not in planted_ids:
            records.append((name, random_dna(rng, length)))
            continue
        ss = rng.randrange(0, slen - length + 1)
        subst = rng.uniform(*subst_range)
        indel = subst / 8.0
        copy, ident = mutate(rng, subject[ss:ss + length], subst, indel)
        strand = "+"
        if rng.random() < reverse:
            copy, strand = revcomp(copy), "-"
        records.append((name, copy))
        truth.append((name, 0, len(copy), "subject", ss, ss + length, strand, subst, indel, ident))
    write_fasta(os.path.join(outdir, tag + "_query.fa"), records)
    write_fasta(os.path.join(outdir, tag + "_subject.fa"), [("subject", subject)])
    write_truth(os.path.join(outdir, tag + "_truth.tsv"), truth)


# Many query records: (records, subject length) of the two gene cases.
GENE_SIZES = {
    "full": ((200, 1_000_000), (10_000, 5_000_000)),
    "small": ((200, 1_000_000), (2_000, 1_000_000)),
    "tiny": ((50, 250_000), (500, 250_000)),
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--size", choices=sorted(SIZES), default="full")
    ap.add_argument("--related", default="",
                    help="comma-separated sizes in Mb of the related random pairs")
    args = ap.parse_args()
    qlen, slen, pairs, plen = SIZES[args.size]
    os.makedirs(args.outdir, exist_ok=True)
    rng = random.Random("%d-%s" % (SEED, args.size))
    make_bact(rng, args.outdir, qlen, slen)
    q25 = make_planted(rng, args.outdir, "plant25", pairs, plen, 0.25, 0.04)
    make_planted(rng, args.outdir, "plant30", pairs, plen, 0.30, 0.04)
    chunk = 1000
    count = min(len(q25) // chunk, 200)
    write_fasta(os.path.join(args.outdir, "chunks_query.fa"),
                [("chunk%03d" % k, q25[k * chunk:(k + 1) * chunk]) for k in range(count)])
    for mb in filter(None, args.related.split(",")):
        make_related(args.outdir, int(mb))
    # A generator of its own, so that the inputs above stay as they were.
    genes = random.Random("%d-%s-genes" % (SEED, args.size))
    (n200, s200), (n10k, s10k) = GENE_SIZES[args.size]
    make_genes(genes, args.outdir, "genes200", n200, (1000, 1000), s200, (0.15, 0.15), 1.0, 0.5)
    make_genes(genes, args.outdir, "genes10k", n10k, (500, 2000), s10k, (0.10, 0.25), 0.5, 0.3)


if __name__ == "__main__":
    main()
