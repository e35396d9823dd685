#!/usr/bin/env bash
# A Slurm job array that configures every field of a list on a cluster, one
# array task a field (each task one core, independent of the others).
# Submit from the project's directory (the tasks find the scripts and the
# built program there, as seen from the compute nodes):
#
#   n=$(grep -cEv '^[[:space:]]*(#|$)' FIELDS.list)
#   job=$(sbatch --parsable --array=1-$n scripts/slurm/configure-array.sbatch FIELDS.list OUTDIR)
#   sbatch --dependency=afterany:$job --wrap "scripts/configure-many --summary FIELDS.list OUTDIR"
#
# Task N writes OUTDIR/NNNN-NAME/ exactly as scripts/configure-many does;
# the dependent job gathers OUTDIR/summary.csv once every task has ended.
# Limit the tasks running at once with --array=1-$n%50.  Set CONFIGURE to
# another build of the program, and CONFIG_FILES to another installation's
# instrument files.
#SBATCH --job-name=configure
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
#SBATCH --time=00:15:00
#SBATCH --output=configure-%A_%a.log
set -euo pipefail

if [ $# -ne 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=1-N configure-array.sbatch FIELDS.list OUTDIR" >&2
  exit 2
fi
# Slurm runs a copy of this file from its spool: the project is where the
# job was submitted from.
project="${SLURM_SUBMIT_DIR:-$PWD}"
export CONFIGURE="${CONFIGURE:-$project/build/configure}"
mkdir -p "$2"
exec "$project/scripts/configure-many" --one "$1" "$2" "$SLURM_ARRAY_TASK_ID"
