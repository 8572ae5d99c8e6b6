#!/usr/bin/env python3
"""Writes the fixtures of the batched search tests (tests/e2e/batch_e2e_test.cpp).

batch_subject.fa: three chunks of random letters (2500, 1800 and 40), the
second with a tandem array and a lowercase stretch.
batch_query.fa: 26 chunks of very different lengths (13 letters, shorter
than the longer default seed, up to 2600), most of them mutated copies of
subject regions on either strand, some next to each other in the file so
that they share a batch, a few with N runs or lowercase stretches, and some
of unrelated letters.
The seed is fixed: running the script again writes the same files.
"""
from fixture_tools import FixtureRandom, write

_gen = FixtureRandom(20261224)
rng = _gen.rng
rand_seq = _gen.rand_seq

subject = [rand_seq(n) for n in (2500, 1800, 40)]
unit = rand_seq(19)
s = subject[1]
subject[1] = s[:500] + unit * 10 + s[500:1200] + s[1200:1450].lower() + s[1450:]
write("batch_subject.fa", [("bs%d" % (i + 1), x) for i, x in enumerate(subject)])


def piece(k, start, length, rc=False, rate=0.08):
    return _gen.piece(subject[k], start, length, rc, rate)


query = [
    piece(0, 100, 13, rate=0.0),  # shorter than the seed of span 15
    piece(0, 300, 400) + rand_seq(30) + piece(1, 1300, 300, rc=True),
    piece(0, 300, 400, rc=True, rate=0.12),
    rand_seq(20),
    piece(1, 200, 900, rc=True, rate=0.05) + rand_seq(60) + piece(0, 1800, 600),
    piece(2, 0, 40, rate=0.0),
    rand_seq(700),
    piece(0, 1000, 1500, rate=0.15) + piece(1, 0, 1100, rate=0.15),
    piece(1, 450, 300, rate=0.06),  # over the tandem array
    piece(0, 50, 150, rc=True, rate=0.02),
    rand_seq(14),
    piece(0, 2000, 480) + "N" * 30 + piece(0, 600, 300),
    piece(1, 1000, 500, rc=True).lower() + piece(0, 1500, 400),
    piece(0, 200, 1200, rate=0.2),
    piece(0, 200, 1200, rc=True, rate=0.1),
    rand_seq(300),
    piece(1, 1, 90),
    piece(0, 2300, 190, rc=True) + piece(0, 0, 160),
    piece(1, 1500, 300, rate=0.04),
    rand_seq(16),
    piece(0, 700, 800, rate=0.1) + piece(1, 300, 700, rc=True, rate=0.1),
    piece(0, 1200, 60, rate=0.0),
    piece(0, 400, 1000, rc=True, rate=0.18),
    piece(1, 600, 600, rate=0.08),
    rand_seq(12) + piece(0, 900, 250, rate=0.03),
    piece(0, 1900, 500, rc=True, rate=0.07),
]
write("batch_query.fa", [("bq%02d" % (i + 1), x) for i, x in enumerate(query)])
