#!/usr/bin/env bash
# Fuzzes the HTTP library's request reader, form-field parser and response reader. Exits non-zero
# on a finding.
set -euo pipefail
# shellcheck source=../fuzz-run.sh
source "$(dirname "$0")/../fuzz-run.sh"
quiza_fuzz fuzz-http tests/http/fuzz http_fuzz 8192 http.dict
