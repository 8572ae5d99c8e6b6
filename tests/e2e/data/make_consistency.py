#!/usr/bin/env python3
"""Writes the fixtures of the consistency, grouping and report end-to-end tests.

consistency_query.fa (3 chunks) and consistency_subject.fa (2 chunks): random
DNA with planted copies of query regions in the subject, forward and
reverse-complemented, at 10 to 30 % substitutions, with short insertions and
deletions, lowercase stretches and N runs inside the copies; one copy starts
at the first letter of a query chunk, one ends at the last letter of a query
chunk and of the subject.

consistency_self.fa (1 chunk): a region repeated forward and one repeated
reverse-complemented further on, for the single-chunk self comparison.

consistency_grouping_query.fa / consistency_grouping_subject.fa: a 600-letter
copy of query[400, 1000) at about 85 % identity, placed at subject offset
300, with 50 random letters inserted after its 300th letter.

consistency_report_query.fa (2 chunks, 800 letters, exactly 200 of each
base) and consistency_report_subject.fa (1000 letters, exactly A 200,
C 300, G 300, T 200): the run header then reads GC 50.00 % and 60.00 %.

Deterministic (fixed seed); run from this directory:
    python3 make_consistency.py
"""

import random

rng = random.Random(20240717)
BASES = "ACGT"
COMPLEMENT = str.maketrans("ACGTNacgtn", "TGCANtgcan")
TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}


def random_seq(n):
    return "".join(rng.choice(BASES) for _ in range(n))


def mutate(seq, rate):
    """Substitutions only; two in three are transitions."""
    out = []
    for c in seq:
        if c not in BASES:
            out.append(c)
            continue
        if rng.random() < rate:
            if rng.random() < 2.0 / 3.0:
                c = TRANSITION[c]
            else:
                c = rng.choice([b for b in BASES if b != c and b != TRANSITION[c]])
        out.append(c)
    return "".join(out)


def indels(seq, edits):
    """edits: (position, +n insert n random letters | -n delete n), applied from the end."""
    for pos, n in sorted(edits, reverse=True):
        if n > 0:
            seq = seq[:pos] + random_seq(n) + seq[pos:]
        else:
            seq = seq[:pos] + seq[pos - n:]
    return seq


def revcomp(seq):
    return seq.translate(COMPLEMENT)[::-1]


def lower(seq, start, length):
    return seq[:start] + seq[start:start + length].lower() + seq[start + length:]


def n_run(seq, start, length):
    return seq[:start] + "N" * length + seq[start + length:]


def write_fasta(path, chunks):
    with open(path, "w", newline="\n") as f:
        for name, seq in chunks:
            f.write(">%s\n" % name)
            for i in range(0, len(seq), 60):
                f.write(seq[i:i + 60] + "\n")


def with_exact_counts(seq, counts):
    """Appends a shuffled filler so that the letters of seq + filler have the counts."""
    filler = []
    for b in BASES:
        missing = counts[b] - seq.upper().count(b)
        assert missing >= 0, (b, missing)
        filler += [b] * missing
    rng.shuffle(filler)
    return seq + "".join(filler)


def consistency_pair():
    q1, q2, q3 = random_seq(1500), random_seq(1200), random_seq(800)
    # Masking of the query: a lowercase stretch and an N run inside the
    # regions that are copied.
    q1 = lower(q1, 450, 60)
    q1 = n_run(q1, 1200, 6)
    q2 = lower(q2, 900, 40)
    q3 = n_run(q3, 150, 4)

    fwd1 = indels(mutate(q1[200:700].upper().replace("N", "A"), 0.15), [(120, -3), (260, 2), (400, 5)])
    rev2 = revcomp(indels(mutate(q2[100:500], 0.20), [(150, -2), (300, 4)]))
    fwd3 = indels(mutate(q3[0:400], 0.10), [(200, -1)])
    rev1 = revcomp(indels(mutate(q1[1000:1400].upper().replace("N", "C"), 0.25), [(90, 3)]))
    fwd2 = indels(mutate(q2[700:1200].upper(), 0.30), [(250, -4)])

    s1 = random_seq(150) + fwd1 + random_seq(400) + rev2 + random_seq(2000)
    s1 = s1[:2000]
    s1 = lower(s1, 300, 50)
    s1 = n_run(s1, 1200, 5)
    s2 = random_seq(100) + fwd3 + random_seq(150) + rev1 + random_seq(120)
    s2 = lower(s2, 700, 80)
    s2 += fwd2  # ends with the last letter of q2's copy
    write_fasta("consistency_query.fa", [("q_one", q1), ("q_two", q2), ("q_three", q3)])
    write_fasta("consistency_subject.fa", [("s_one", s1), ("s_two", s2)])


def self_chunk():
    seq = random_seq(2000)
    repeat = mutate(seq[100:500], 0.15)
    seq = seq[:1200] + repeat + seq[1600:]
    inverted = revcomp(mutate(seq[600:900], 0.12))
    seq = seq[:1700] + inverted  # the inverted copy ends the chunk
    seq = lower(seq, 1300, 30)
    seq = n_run(seq, 250, 3)
    write_fasta("consistency_self.fa", [("self", seq)])


def grouping_pair():
    query = random_seq(1400)
    copy = mutate(query[400:1000], 0.15)
    copy = copy[:300] + random_seq(50) + copy[300:]
    subject = random_seq(300) + copy + random_seq(1400 - 300 - len(copy))
    write_fasta("consistency_grouping_query.fa", [("g_query", query)])
    write_fasta("consistency_grouping_subject.fa", [("g_subject", subject)])


def report_pair():
    base = random_seq(500)
    query = with_exact_counts(base + random_seq(100), {b: 200 for b in BASES})
    copy = mutate(base[50:350], 0.12)
    rcopy = revcomp(mutate(base[380:480], 0.08))
    subject = with_exact_counts(copy + random_seq(100) + rcopy,
                                {"A": 200, "C": 300, "G": 300, "T": 200})
    write_fasta("consistency_report_query.fa", [("r_one", query[:500]), ("r_two", query[500:])])
    write_fasta("consistency_report_subject.fa", [("r_subject", subject)])


consistency_pair()
self_chunk()
grouping_pair()
report_pair()
