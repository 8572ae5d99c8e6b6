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


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: fasta_counts.py FILE")
    print("%d\t%d" % count(sys.argv[1]))
