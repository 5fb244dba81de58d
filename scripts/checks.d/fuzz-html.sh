#!/usr/bin/env bash
# Fuzzes the HTML cleaner (fragments and whole pages): the cleaned text must stay within its bound.
# Then times both cleaners over a table of shapes at 100 KB and 1 MB: each must stay within a
# fixed multiple of plain text of the same size. Exits non-zero on a finding.
set -euo pipefail
# shellcheck source=../fuzz-run.sh
source "$(dirname "$0")/../fuzz-run.sh"
quiza_fuzz fuzz-html tests/platform/html/fuzz html_fuzz 16384 html.dict
"$(cd "$(dirname "$0")/../.." && pwd)/build/fuzz-html/html_times"
