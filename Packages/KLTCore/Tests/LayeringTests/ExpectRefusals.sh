#!/usr/bin/env bash
# The layering check must fail on the planted fixture and name exactly the
# includes listed in fixtures/refusals.txt.
set -uo pipefail
here=$(dirname "$0")
if output=$("$here/CheckLayering.sh" "$here/fixtures/Sources"); then
    echo "the layering check accepted the planted wrong-way includes"
    exit 1
fi
diff -u "$here/fixtures/refusals.txt" - <<<"$output"
