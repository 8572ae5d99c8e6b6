#!/usr/bin/env python3
"""Writes the fixtures of the subject-chunk parallel tests
(tests/e2e/parallel_subject_e2e_test.cpp).

parallel_one_query.fa: one chunk of 3000 letters, built from random pieces.
parallel_many_subject.fa: twenty chunks (300 to 2500 letters, one of 17000 so
that a chunk is flushed and dotted in the middle), most holding mutated
copies of query pieces on either strand, some several times (so that some
chunks have many alignments), one with a lowercase stretch and a tandem
array, and a few of unrelated letters.
The seed is fixed: running the script again writes the same files.
"""
from fixture_tools import FixtureRandom, revcomp, write

_gen = FixtureRandom(20261224)
rng = _gen.rng
rand_seq = _gen.rand_seq
mutate = _gen.mutate


query = rand_seq(3000)
write("parallel_one_query.fa", [("oq1", query)])


def piece(rc=False):
    length = rng.randint(150, 700)
    start = rng.randrange(0, len(query) - length)
    p = mutate(query[start:start + length], rng.choice([0.04, 0.08, 0.12]))
    return revcomp(p) if rc else p


subject = []
for k in range(20):
    if k in (3, 11, 16):
        subject.append(rand_seq(rng.randint(300, 900)))
        continue
    size = 17000 if k == 8 else rng.randint(800, 2500)
    copies = 4 if k in (6, 13) else rng.randint(1, 2)
    s = rand_seq(rng.randint(20, 200))
    for _ in range(copies):
        s += piece(rc=rng.random() < 0.5) + rand_seq(rng.randint(20, 200))
    if len(s) < size:
        s += rand_seq(size - len(s))
    subject.append(s)
unit = rand_seq(19)
s = subject[5]
subject[5] = s[:300] + unit * 10 + s[300:600] + s[600:900].lower() + s[900:]
write("parallel_many_subject.fa", [("ms%d" % (i + 1), x) for i, x in enumerate(subject)])
