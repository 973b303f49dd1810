#!/usr/bin/env bash
# The tree's checks fail where they must. scripts/include-graph, on scratch trees whose files
# include each other by names relative to themselves: a cycle between two modules, a cycle between
# two folders, a core folder including a widget folder, and a name leaving the tree; the same
# tree with those includes written from the root and without the faults passes. scripts/check-format,
# with a clang-format on PATH of another major version than the one scripts/lib.sh installs; one
# of that version passes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# scratch NAME: a fresh tree with the checks' scripts and the files every case shares (a folder
# below the one under test, widget and core folders as the build files say).
scratch() {
  local tree=$work/$1
  mkdir -p "$tree/scripts" "$tree/foundation" "$tree/probe" "$tree/views/watch/core"
  cp "$root/scripts/include-graph" "$root/scripts/check-format" "$root/scripts/lib.sh" "$tree/scripts/"
  echo 'tevrin_library(watchviews WatchView.cpp DEPENDS Qt6::Widgets)' >"$tree/views/watch/CMakeLists.txt"
  echo 'tevrin_library(watchcore WatchRows.cpp)' >"$tree/views/watch/core/CMakeLists.txt"
  echo '#pragma once' >"$tree/foundation/Error.h"
  printf '#include "foundation/Error.h"\n' >"$tree/foundation/Error.cpp"
  printf '#pragma once\n#include "foundation/Error.h"\nstruct SProbeTransport;\n' >"$tree/probe/Transport.h"
  printf '#include "probe/Transport.h"\n#include "probe/TransportInternal.h"\n' >"$tree/probe/Transport.cpp"
  printf '#pragma once\nstruct SProbeTransport;\n' >"$tree/probe/TransportInternal.h"
  printf '#pragma once\n' >"$tree/views/watch/WatchView.h"
  printf '#include "views/watch/WatchView.h"\n' >"$tree/views/watch/WatchView.cpp"
  printf '#pragma once\n' >"$tree/views/watch/core/WatchRows.h"
  printf '#include "views/watch/core/WatchRows.h"\n' >"$tree/views/watch/core/WatchRows.cpp"
  echo "$tree"
}

# graph_case NAME FILE TEXT EXPECTED: the scratch tree with FILE written as TEXT; include-graph must
# fail and print EXPECTED.
graph_case() {
  local name=$1 file=$2 text=$3 expected=$4 tree output
  tree=$(scratch "$name")
  printf '%b' "$text" >"$tree/$file"
  if output=$(python3 "$tree/scripts/include-graph" 2>&1); then
    fail "include-graph passed $name:"$'\n'"$output"
  elif ! grep -qF "$expected" <<<"$output"; then
    fail "include-graph did not report \"$expected\" for $name:"$'\n'"$output"
  fi
}

tree=$(scratch clean)
if ! output=$(python3 "$tree/scripts/include-graph" 2>&1); then
  fail "include-graph failed the clean tree:"$'\n'"$output"
fi
graph_case module-cycle probe/TransportInternal.h '#pragma once\n#include "Transport.h"\n' \
  "cycle between the modules of probe: probe/Transport, probe/TransportInternal"
graph_case folder-cycle foundation/Error.cpp '#include "foundation/Error.h"\n#include "../probe/Transport.h"\n' \
  "cycle between folders: foundation, probe"
graph_case core-to-widget views/watch/core/WatchRows.cpp '#include "WatchRows.h"\n#include "../WatchView.h"\n' \
  "a core folder includes a widget folder: views/watch/core/WatchRows.cpp includes views/watch/WatchView.h"
graph_case outside-the-tree probe/Transport.cpp '#include "probe/Transport.h"\n#include "../../Transport.h"\n' \
  "an include outside the tree: probe/Transport.cpp includes ../../Transport.h"

# check-format with a stand-in clang-format that reports VERSION and accepts every file.
format_case() {
  local version=$1 tree bin
  tree=$(scratch "format-$version")
  bin=$tree/bin
  mkdir -p "$bin"
  printf '#!/bin/sh\nif [ "$1" = --version ]; then echo "clang-format version %s (stand-in)"; fi\nexit 0\n' \
    "$version" >"$bin/clang-format"
  chmod +x "$bin/clang-format"
  (cd "$tree" && PATH="$bin:$PATH" CLANG_FORMAT= bash scripts/check-format 2>&1)
}
expected=$(bash -c 'source "$1"; echo "$TEVRIN_CLANG_FORMAT_MAJOR"' - "$root/scripts/lib.sh")
if output=$(format_case 15.0.7); then
  fail "check-format passed with clang-format 15:"$'\n'"$output"
elif ! grep -qF "version 15" <<<"$output" || ! grep -qF "clang-format $expected" <<<"$output"; then
  fail "check-format did not name both versions:"$'\n'"$output"
fi
if ! output=$(format_case "$expected.0.6"); then
  fail "check-format failed with clang-format $expected:"$'\n'"$output"
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "every check failed where it must"
