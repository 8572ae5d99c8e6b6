#!/usr/bin/env python3
"""Writes the fixtures of the parallel search tests (tests/e2e/parallel_e2e_test.cpp).

parallel_subject.fa: four chunks of random letters (1200 to 3000), one with a
tandem array and a lowercase stretch.
parallel_query.fa: seven chunks (300 to 2400 letters) built from mutated
copies of subject regions, some reverse complemented, some spread over two
subject chunks, so that both strands and several subject chunks give
alignments in most query chunks, and one chunk of unrelated letters.
The seed is fixed: running the script again writes the same files.
"""
from fixture_tools import FixtureRandom, write

_gen = FixtureRandom(20261223)
rng = _gen.rng
rand_seq = _gen.rand_seq


subject = [rand_seq(n) for n in (3000, 2200, 1200, 2600)]
# A tandem array and a lowercase stretch in the second chunk.
unit = rand_seq(23)
s = subject[1]
subject[1] = s[:700] + unit * 12 + s[700:1500] + s[1500:1800].lower() + s[1800:]
write("parallel_subject.fa", [("ps%d" % (i + 1), x) for i, x in enumerate(subject)])


def piece(k, start, length, rc=False, rate=0.08):
    return _gen.piece(subject[k], start, length, rc, rate)


query = [
    rand_seq(60) + piece(0, 100, 700) + rand_seq(80) + piece(3, 1900, 500, rc=True) + rand_seq(40),
    piece(1, 300, 900, rc=True, rate=0.05) + rand_seq(100) + piece(2, 200, 600),
    rand_seq(300),
    piece(0, 2000, 900, rate=0.12) + piece(0, 2000, 900, rc=True, rate=0.06) + rand_seq(200),
    rand_seq(150) + piece(3, 100, 1200) + piece(1, 1400, 500, rc=True),
    piece(2, 500, 600, rc=True, rate=0.1) + rand_seq(50) + piece(1, 640, 400),
    piece(0, 1200, 500) + piece(0, 1200, 500) + piece(3, 800, 600, rc=True) + rand_seq(90),
]
write("parallel_query.fa", [("pq%d" % (i + 1), x) for i, x in enumerate(query)])
