"""Chunks and letters of a multi-FASTA file, counted as zelk's reader counts them.

A split run needs them before any zelk job: the number of query chunks gives
the jobs (-S 1 ... -S n), and the letters of the whole file are the query
length of the whole run (--query-size). The rules are the reader's: a line
starting with '#', ':' or '>' is a header ('\\r' ends a line as '\\n' does);
the letters are ABCDGHKMNRSTUVWY in either case; a header without letters is
no chunk; letters before the first header belong to no chunk and are not
counted; a file without any chunk is one chunk of all its letters. gzip
content is recognised by its first two bytes.

    python3 fasta_counts.py FILE      prints "chunks<TAB>letters"
    python3 fasta_counts.py --plan QUERY SUBJECT
                                      prints the plan of a split run: the
                                      lines "query" and "subject", each with
                                      its file's chunks and letters
"""

import gzip
import sys

LETTERS = b"ABCDGHKMNRSTUVWYabcdghkmnrstuvwy"
HEADER_STARTS = (b"#", b":", b">")


def open_fasta(path):
    with open(path, "rb") as probe:
        magic = probe.read(2)
    return gzip.open(path, "rb") if magic == b"\x1f\x8b" else open(path, "rb")


def count(path):
    """(chunks, letters) of the file at path."""
    chunks = 0
    chunked_letters = 0   # letters of the chunks closed so far
    all_letters = 0
    in_chunk = False      # a header has been seen
    chunk_letters = 0     # letters since the last header
    with open_fasta(path) as f:
        for raw in f:
            for line in raw.split(b"\r"):
                if line[:1] in HEADER_STARTS:
                    if in_chunk and chunk_letters > 0:
                        chunks += 1
                        chunked_letters += chunk_letters
                    in_chunk = True
                    chunk_letters = 0
                    continue
                n = len(line) - len(line.translate(None, LETTERS))
                all_letters += n
                chunk_letters += n
    if in_chunk and chunk_letters > 0:
        chunks += 1
        chunked_letters += chunk_letters
    if chunks == 0:
        return 1, all_letters
    return chunks, chunked_letters


def read_plan(path):
    """{"query": (chunks, letters), "subject": (chunks, letters)} of a plan file."""
    plan = {}
    with open(path) as f:
        for line in f:
            side, chunks, letters = line.split()
            plan[side] = int(chunks), int(letters)
    return plan


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--plan":
        print("query\t%d\t%d" % count(sys.argv[2]))
        print("subject\t%d\t%d" % count(sys.argv[3]))
    elif len(sys.argv) == 2:
        print("%d\t%d" % count(sys.argv[1]))
    else:
        sys.exit("usage: fasta_counts.py FILE | fasta_counts.py --plan QUERY SUBJECT")
