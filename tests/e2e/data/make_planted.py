#!/usr/bin/env python3
"""Writes the planted-similarity fixtures of the end-to-end search tests.

planted_query.fa: one random 3000-letter chunk.
planted_subject.fa: a random 4000-letter chunk holding, at offset 500, a copy
of query[1000, 1400) with about 20 % substitutions and one 3-letter deletion,
and, at offset 2500, the reverse complement of query[2000, 2400) with about
20 % substitutions. The planted places are printed for the tests.
"""
import random

rng = random.Random(20261223)
BASES = "ACGT"
COMPLEMENT = {"A": "T", "C": "G", "G": "C", "T": "A"}


def random_seq(n):
    return "".join(rng.choice(BASES) for _ in range(n))


def mutate(seq, rate):
    out = []
    for c in seq:
        if rng.random() < rate:
            out.append(rng.choice([b for b in BASES if b != c]))
        else:
            out.append(c)
    return "".join(out)


def revcomp(seq):
    return "".join(COMPLEMENT[c] for c in reversed(seq))


def write_fasta(path, name, seq):
    with open(path, "w") as f:
        f.write(">%s\n" % name)
        for i in range(0, len(seq), 60):
            f.write(seq[i:i + 60] + "\n")


query = random_seq(3000)
forward_copy = mutate(query[1000:1400], 0.20)
forward_copy = forward_copy[:200] + forward_copy[203:]  # one deletion of 3 letters
reverse_copy = mutate(revcomp(query[2000:2400]), 0.20)
subject = random_seq(500) + forward_copy + random_seq(2500 - 500 - len(forward_copy))
subject += reverse_copy + random_seq(4000 - 2500 - len(reverse_copy))
assert len(subject) == 4000
write_fasta("planted_query.fa", "query", query)
write_fasta("planted_subject.fa", "subject", subject)
print("forward: query [1000,1400) subject [500,%d)" % (500 + len(forward_copy)))
print("reverse: query [2000,2400) subject [2500,2900)")
