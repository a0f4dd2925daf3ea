#!/usr/bin/env bash
# The layering check catches what it is there for: a tree with includes that run up the order
# fails and names each of them, the same tree without them passes.
set -euo pipefail
check="$(dirname "$0")/../../scripts/check-layers"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

put() {  # file, then its lines
  mkdir -p "$tree/$(dirname "$1")"
  local f=$1
  shift
  printf '%s\n' "$@" >"$tree/$f"
}
put util/a.h '#pragma once'
put http/server.cpp '#include "http/server.h"' '#include "util/a.h"' '#include <vector>' \
  '#include <fmt/format.h>'
put skp/read.h '#pragma once' '#include "cdp/runner.h"'
put jobs/history.cpp '#include "jobs/history.h"' '#include "db/storage.h"'
put app/routes.cpp '#include "skp/read.h"' '#include "jobs/history.h"'
put main.cpp '#include "app/run.h"'
out=$("$check" "$tree" 2>&1) || {
  echo "a tree that runs down the order was refused:"
  echo "$out"
  exit 1
}

# Each upward include, alone in the tree, fails the check and is named: in either form the compiler
# finds a header of src/ by (src/ is on the include path, so <skp/read.h> is that header too).
fails=0
while IFS='|' read -r file line; do
  put "$file" "$line"
  if out=$("$check" "$tree" 2>&1); then
    echo "not caught: $file: $line"
    fails=1
  elif ! grep -qF "$file includes" <<<"$out"; then
    echo "caught, but not named: $file: $line"
    echo "$out"
    fails=1
  fi
  rm "$tree/$file"
done <<'CASES'
db/backups.cpp|#include "app/app_state.h"
http/router.h|#include "daily/holidays.h"
jobs/jobs.cpp|#include "skp/print_pages.h"
cdp/runner.cpp|#include "route/kit.h"
skp/replies.cpp|#include "renaksi/eviden.h"
daily/plan.cpp|#include "planners/clone.h"
shell/assets.cpp|#include "app/run.h"
jobs/jobs.cpp|#include <skp/read.h>
jobs/undo.cpp|  #  include <skp/read.h>
db/backups.cpp|#include"app/app_state.h"
CASES

# A folder outside the order is refused, whatever it includes.
put newthing/x.cpp '#include "util/a.h"'
if "$check" "$tree" >/dev/null 2>&1; then
  echo "a folder outside the order passed"
  fails=1
fi
exit "$fails"
