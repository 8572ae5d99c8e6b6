#!/usr/bin/env python3
"""Writes the small corpus of the byte-identity guard (tests/e2e/identity_guard_test.cpp).

guard_query.fa: two chunks (3000 and 1500 letters) with a lowercase region,
a run of N and an AT-rich low-complexity stretch.
guard_subject.fa: three chunks holding diverged copies of query regions on
both strands (10-25 % substitutions, short indels), a tandem repeat and
unrelated sequence.
guard_self.fa: one 4000-letter chunk with a forward repeat, an inverted
repeat and a tandem array, for the single-file scanners.

The output is fixed by the seed; run it from anywhere:
    python3 tests/e2e/data/guard_make_corpus.py
"""

import os
import random

rng = random.Random(20250612)
LINE = 60
TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}
COMPLEMENT = str.maketrans("ACGTNacgtn", "TGCANtgcan")


def random_dna(n):
    return "".join(rng.choice("ACGT") for _ in range(n))


def mutate(seq, subst, indel):
    out = []
    i = 0
    while i < len(seq):
        r = rng.random()
        if r < indel / 2:  # deletion of 1 to 3 letters
            i += rng.randint(1, 3)
            continue
        if r < indel:  # insertion of 1 to 3 letters
            out.append(random_dna(rng.randint(1, 3)))
        c = seq[i]
        if rng.random() < subst:
            if rng.random() < 2.0 / 3.0:
                c = TRANSITION.get(c.upper(), c)
            else:
                c = rng.choice([b for b in "ACGT" if b != c.upper() and b != TRANSITION.get(c.upper())])
        out.append(c)
        i += 1
    return "".join(out)


def revcomp(seq):
    return seq.translate(COMPLEMENT)[::-1]


def write(name, records):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    with open(path, "w") as f:
        for header, seq in records:
            f.write(">" + header + "\n")
            for k in range(0, len(seq), LINE):
                f.write(seq[k:k + LINE] + "\n")


q1 = list(random_dna(3000))
q1[1200:1300] = random_dna(100).lower()
q1[1800:1830] = "N" * 30
q1[2400:2480] = "".join(rng.choice("AAAT") for _ in range(80))
q1 = "".join(q1)
q2 = random_dna(1500)

s1 = (random_dna(300) + mutate(q1[500:1500], 0.15, 0.02) + random_dna(400)
      + revcomp(mutate(q1[2000:2600], 0.20, 0.02)) + random_dna(500))
s2 = (random_dna(200) + mutate(q2[200:900], 0.25, 0.03) + random_dna(100)
      + "ACGTTGCAGGTCAATCGGAT" * 12 + revcomp(mutate(q2[1000:1400], 0.10, 0.01))
      + random_dna(300))
s3 = random_dna(600) + mutate(q1[2650:2950], 0.10, 0.0) + random_dna(150)

write("guard_query.fa", [("gq1 first query chunk", q1), ("gq2", q2)])
write("guard_subject.fa", [("gs1", s1), ("gs2 with a tandem array", s2), ("gs3", s3)])

a = random_dna(700)
b = random_dna(500)
self_seq = (random_dna(300) + a + random_dna(400) + mutate(a, 0.12, 0.02) + random_dna(300)
            + b + random_dna(350) + revcomp(mutate(b, 0.15, 0.02)) + random_dna(200)
            + "GATTACAGGTCCATGAACTGTTAC" * 10)
self_seq += random_dna(4000 - len(self_seq))
write("guard_self.fa", [("gself one chunk", self_seq)])
