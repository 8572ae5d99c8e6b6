# One comparison split by query chunk, joined into the whole run's result.
# The plan counts the chunks and letters of both files (scripts/
# fasta_counts.py); each job runs a batch of consecutive query chunks with
# --query-size (scripts/run_chunks.py); the join keeps one header (scripts/
# join_results.py).

import fasta_counts  # noqa: E402
import join_results  # noqa: E402

QUERY = str(config["query"])
# Without subject=, the query file is compared with itself (`zelk OPTIONS Q`).
SUBJECT = str(config["subject"]) if "subject" in config else None
FILES = [QUERY] if SUBJECT is None else [QUERY, SUBJECT]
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
       "the output limit cuts the list of the whole run, which each chunk's run "
       "would cut on its own")
if SORT // 10 not in CHUNK_ORDER_GROUPS:
    raise WorkflowError(
        f"-s {SORT} orders the alignments across query chunks, so a split run cannot "
        "give the whole run's order; use a code of 10-18, 30-38 or 70-78 (the default "
        "70), which keep the query chunks in file order")
if MODE not in join_results.JOINED_MODES:
    raise WorkflowError(f"-d {MODE}: the split join does not know the header of this mode")

TARGETS = [f"{OUT}/result.txt"]
PLAN = f"{OUT}/split/plan.tsv"

localrules: all, plan, join


checkpoint plan:
    input:
        FILES,
    output:
        PLAN,
    params:
        subject=SUBJECT or QUERY,
    shell:
        "{PYTHON:q} {SCRIPTS:q}/fasta_counts.py --plan {QUERY:q} {params.subject:q} "
        "> {output:q}"


def batch_parts(wildcards):
    chunks = fasta_counts.read_plan(checkpoints.plan.get().output[0])["query"][0]
    return [f"{OUT}/split/parts/{first}-{min(first + BATCH - 1, chunks)}.txt"
            for first in range(1, chunks + 1, BATCH)]


rule chunks:
    input:
        files=FILES,
        plan=PLAN,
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
        "--last {wildcards.last} --mode {MODE} --out {output:q} --log {log:q} -- {input.files:q}"


rule join:
    input:
        parts=batch_parts,
        plan=PLAN,
    output:
        f"{OUT}/result.txt",
    run:
        subject_chunks = fasta_counts.read_plan(input.plan)["subject"][0]
        # The whole run's command line, for the SAM @PG line.
        whole_run = [ZELK, *OPTIONS.words, *FILES]
        join_results.join(MODE, subject_chunks, output[0], list(input.parts), whole_run)
