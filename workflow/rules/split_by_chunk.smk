# One comparison split by query chunk, joined into the whole run's result.
# The plan counts the query chunks and letters (scripts/fasta_counts.py); each
# job runs a batch of consecutive chunks with --query-size (scripts/
# run_chunks.py); the join keeps one header (scripts/join_results.py).

import join_results  # noqa: E402

QUERY = str(config["query"])
SUBJECT = str(config["subject"])
BATCH = int(config.get("batch", 1))
if BATCH < 1:
    raise WorkflowError("batch= is the number of query chunks per job, at least 1")

MODE = OPTIONS.mode()
SORT = OPTIONS.sort_code()

# Sort groups whose output keeps the query chunks in file order, each chunk's
# alignments together: 1 (10-18), 3 (30-38) and 7 (70-78, the default). The
# others order alignments or blocks across query chunks.
CHUNK_ORDER_GROUPS = (1, 3, 7)

refuse(["-S", "--nbs", "--query-size"], "the split sets them for each query chunk")
refuse(["-O", "--nbO"],
       "the output limit counts the alignments of all query chunks and raises the "
       "score threshold during the search, which one chunk's run cannot know")
if SORT // 10 not in CHUNK_ORDER_GROUPS:
    raise WorkflowError(
        f"-s {SORT} orders the alignments across query chunks, so a split run cannot "
        "give the whole run's order; use a code of 10-18, 30-38 or 70-78 (the default "
        "70), which keep the query chunks in file order")
if MODE not in join_results.HEADER_LINES:
    raise WorkflowError(
        f"-d {MODE}: the split join knows the headers of modes 0 to 5 only")

TARGETS = [f"{OUT}/result.txt"]

localrules: all, plan, join


checkpoint plan:
    input:
        QUERY,
    output:
        f"{OUT}/split/plan.tsv",
    shell:
        "{PYTHON:q} {SCRIPTS:q}/fasta_counts.py {input:q} > {output:q}"


def batch_parts(wildcards):
    with open(checkpoints.plan.get().output[0]) as f:
        chunks = int(f.read().split()[0])
    return [f"{OUT}/split/parts/{first}-{min(first + BATCH - 1, chunks)}.txt"
            for first in range(1, chunks + 1, BATCH)]


rule chunks:
    input:
        query=QUERY,
        subject=SUBJECT,
        plan=f"{OUT}/split/plan.tsv",
    output:
        f"{OUT}/split/parts/{{first}}-{{last}}.txt",
    log:
        f"{OUT}/logs/split/{{first}}-{{last}}.log",
    wildcard_constraints:
        first="[0-9]+",
        last="[0-9]+",
    threads: THREADS
    params:
        options=OPTIONS_TEXT,
    shell:
        "{PYTHON:q} {SCRIPTS:q}/run_chunks.py --zelk {ZELK:q} --options {params.options:q} "
        "--threads {threads} --plan {input.plan:q} --first {wildcards.first} "
        "--last {wildcards.last} --query {input.query:q} --subject {input.subject:q} "
        "--mode {MODE} --out {output:q} --log {log:q}"


rule join:
    input:
        batch_parts,
    output:
        f"{OUT}/result.txt",
    run:
        join_results.join(MODE, output[0], list(input))
