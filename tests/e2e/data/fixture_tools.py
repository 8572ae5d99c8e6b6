"""Shared pieces of the fixture generators of the parallel tests: random
letters, mutated copies, reverse complements and FASTA writing, all drawn
from one seeded generator so that a script always writes the same files."""
import random

COMP = str.maketrans("ACGTacgtN", "TGCAtgcaN")


class FixtureRandom:
    def __init__(self, seed):
        self.rng = random.Random(seed)

    def rand_seq(self, n):
        return "".join(self.rng.choice("ACGT") for _ in range(n))

    def mutate(self, s, rate=0.08, indel=0.01):
        out = []
        for c in s:
            r = self.rng.random()
            if r < indel / 2:
                continue
            if r < indel:
                out.append(self.rng.choice("ACGT"))
            if self.rng.random() < rate:
                c = self.rng.choice([b for b in "ACGT" if b != c.upper()])
            out.append(c)
        return "".join(out)

    def piece(self, seq, start, length, rc=False, rate=0.08):
        """A mutated copy of seq[start:start + length], reverse complemented with rc."""
        p = self.mutate(seq[start:start + length], rate)
        return revcomp(p) if rc else p


def revcomp(s):
    return s.translate(COMP)[::-1]


def write(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">" + name + "\n")
            for i in range(0, len(seq), 60):
                f.write(seq[i:i + 60] + "\n")
