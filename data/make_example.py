#!/usr/bin/env python3
"""Writes the bundled example: data/example1.fa and data/example2.fa.

example1.fa holds a random ancestor in two chunks. example2.fa holds a
descendant of it in three chunks: about 20 % substitutions (transitions
twice as likely as transversions), a dozen short insertions and deletions,
one segment reverse-complemented, and an unrelated tail. Both files carry a
lowercase region and a run of N, so that -l and the masking of ambiguous
letters have something to act on.

The output is fixed by the seed below; run it from anywhere:
    python3 data/make_example.py
"""

import os
import random

SEED = 20240601
LINE = 60

TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}
TRANSVERSIONS = {"A": "CT", "G": "CT", "C": "AG", "T": "AG"}
COMPLEMENT = str.maketrans("ACGTacgtNn", "TGCAtgcaNn")


def random_dna(rng, length):
    return "".join(rng.choice("ACGT") for _ in range(length))


def substitute(rng, seq, rate):
    out = []
    for base in seq:
        if rng.random() < rate:
            if rng.random() < 2.0 / 3.0:
                base = TRANSITION[base]
            else:
                base = rng.choice(TRANSVERSIONS[base])
        out.append(base)
    return "".join(out)


def add_indels(rng, seq, count):
    """Inserts or deletes count short runs (1 to 8 letters) at random places."""
    seq = list(seq)
    for _ in range(count):
        pos = rng.randrange(100, len(seq) - 100)
        length = rng.randint(1, 8)
        if rng.random() < 0.5:
            seq[pos:pos] = random_dna(rng, length)
        else:
            del seq[pos:pos + length]
    return "".join(seq)


def reverse_complement(seq):
    return seq.translate(COMPLEMENT)[::-1]


def lowercase(seq, start, length):
    return seq[:start] + seq[start:start + length].lower() + seq[start + length:]


def with_n_run(seq, start, length):
    return seq[:start] + "N" * length + seq[start + length:]


def write_fasta(path, chunks):
    with open(path, "w", newline="\n") as out:
        for name, seq in chunks:
            out.write(">" + name + "\n")
            for i in range(0, len(seq), LINE):
                out.write(seq[i:i + LINE] + "\n")


def main():
    rng = random.Random(SEED)
    here = os.path.dirname(os.path.abspath(__file__))

    ancestor = random_dna(rng, 12000)

    # The descendant: mutate, then turn one segment around.
    descendant = substitute(rng, ancestor, 0.20)
    descendant = add_indels(rng, descendant, 12)
    flip_start, flip_length = 7600, 1500
    descendant = (descendant[:flip_start]
                  + reverse_complement(descendant[flip_start:flip_start + flip_length])
                  + descendant[flip_start + flip_length:])
    descendant += random_dna(rng, 1500)  # unrelated tail

    first = lowercase(ancestor, 2000, 400)
    first = with_n_run(first, 5200, 50)
    write_fasta(os.path.join(here, "example1.fa"), [
        ("ancestor_1", first[:7000]),
        ("ancestor_2", first[7000:]),
    ])

    second = lowercase(descendant, 9800, 300)
    second = with_n_run(second, 3000, 30)
    cut1, cut2 = 4500, 9300
    write_fasta(os.path.join(here, "example2.fa"), [
        ("descendant_1", second[:cut1]),
        ("descendant_2", second[cut1:cut2]),
        ("descendant_3", second[cut2:]),
    ])


if __name__ == "__main__":
    main()
