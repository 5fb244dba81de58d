#!/usr/bin/env bash
# Fuzzes the HTML cleaner (fragments and whole pages): the cleaned text must stay within its bound.
# Exits non-zero on a finding.
set -euo pipefail
# shellcheck source=../fuzz-run.sh
source "$(dirname "$0")/../fuzz-run.sh"
quiza_fuzz fuzz-html tests/platform/html/fuzz html_fuzz 16384 html.dict
