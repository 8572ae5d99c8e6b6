# All against all: one job per unordered pair of genomes, the pair's result
# (and dot plot), one summary row per pair (scripts/pair_summary.py), joined
# into summary.tsv.

import pair_summary  # noqa: E402

# FASTA files by extension, plain or gzip; the genome's name is the file name
# without it.
FASTA_SUFFIXES = (".fa", ".fasta", ".fna", ".fas", ".mfa", ".mfas", ".ffn")


def genome_name(file_name):
    base = file_name[:-3] if file_name.endswith(".gz") else file_name
    for suffix in FASTA_SUFFIXES:
        if base.endswith(suffix) and len(base) > len(suffix):
            return base[: -len(suffix)]
    return None


GENOME_DIR = str(config["genomes"])
if not os.path.isdir(GENOME_DIR):
    raise WorkflowError(f'genomes="{GENOME_DIR}" is not a folder')
GENOMES = {}  # name -> path, in file name order
for file_name in sorted(os.listdir(GENOME_DIR)):
    name = genome_name(file_name)
    if name is None or not os.path.isfile(os.path.join(GENOME_DIR, file_name)):
        continue
    if name in GENOMES:
        raise WorkflowError(
            f'two files of {GENOME_DIR} give the genome name "{name}": '
            f"{os.path.basename(GENOMES[name])} and {file_name}")
    if "__" in name:
        raise WorkflowError(f'"{file_name}": "__" separates the two names of a pair')
    GENOMES[name] = os.path.join(GENOME_DIR, file_name)
if len(GENOMES) < 2:
    raise WorkflowError(
        f"{GENOME_DIR} holds {len(GENOMES)} FASTA file(s); all against all needs two "
        f"(extensions {', '.join(FASTA_SUFFIXES)}, optionally .gz)")

NAMES = list(GENOMES)
PAIRS = [(a, b) for i, a in enumerate(NAMES) for b in NAMES[i + 1:]]
DOTPLOT = zelk_has("--dotplot")
PAIR_FILES = [f"{OUT}/pairs/{a}__{b}.txt" for a, b in PAIRS]
if DOTPLOT:
    PAIR_FILES += [f"{OUT}/pairs/{a}__{b}.svg" for a, b in PAIRS]
TARGETS = PAIR_FILES + [f"{OUT}/summary.tsv"]

localrules: all, summary

wildcard_constraints:
    a="|".join(re.escape(n) for n in NAMES),
    b="|".join(re.escape(n) for n in NAMES),


def pair_outputs():
    out = {"txt": f"{OUT}/pairs/{{a}}__{{b}}.txt"}
    if DOTPLOT:
        out["svg"] = f"{OUT}/pairs/{{a}}__{{b}}.svg"
    return out


rule pair:
    input:
        a=lambda wc: GENOMES[wc.a],
        b=lambda wc: GENOMES[wc.b],
    output:
        **pair_outputs(),
    log:
        f"{OUT}/logs/pairs/{{a}}__{{b}}.log",
    threads: THREADS
    params:
        options=shlex.join(OPTIONS.words),
        dotplot=lambda wc, output: "--dotplot " + shlex.quote(output.svg) if DOTPLOT else "",
    shell:
        "{ZELK:q} {params.options} -j {threads} {params.dotplot} {input.a:q} {input.b:q} "
        "> {output.txt:q} 2> {log:q}"


rule genome_counts:
    input:
        lambda wc: GENOMES[wc.g],
    output:
        f"{OUT}/stats/genomes/{{g}}.tsv",
    wildcard_constraints:
        g="|".join(re.escape(n) for n in NAMES),
    shell:
        "{PYTHON:q} {SCRIPTS:q}/fasta_counts.py {input:q} > {output:q}"


rule pair_stats:
    input:
        a=lambda wc: GENOMES[wc.a],
        b=lambda wc: GENOMES[wc.b],
        counts_a=f"{OUT}/stats/genomes/{{a}}.tsv",
        counts_b=f"{OUT}/stats/genomes/{{b}}.tsv",
    output:
        f"{OUT}/stats/{{a}}__{{b}}.tsv",
    log:
        f"{OUT}/logs/stats/{{a}}__{{b}}.log",
    threads: THREADS
    params:
        options=OPTIONS_TEXT,
    shell:
        "{PYTHON:q} {SCRIPTS:q}/pair_summary.py --zelk {ZELK:q} --options {params.options:q} "
        "--threads {threads} --a {wildcards.a:q}={input.a:q} --b {wildcards.b:q}={input.b:q} "
        "--counts-a {input.counts_a:q} --counts-b {input.counts_b:q} "
        "--out {output:q} --log {log:q}"


rule summary:
    input:
        [f"{OUT}/stats/{a}__{b}.tsv" for a, b in PAIRS],
    output:
        f"{OUT}/summary.tsv",
    run:
        with open(output[0], "w") as out:
            out.write("\t".join(pair_summary.COLUMNS) + "\n")
            for row in input:
                with open(row) as f:
                    out.write(f.read())
