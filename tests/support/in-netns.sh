#!/usr/bin/env bash
# Runs a command in a private network namespace with only a loopback
# interface, so a test can listen on 127.0.0.1:110 without touching the
# machine's own port. Exits 77 (skipped) where namespaces are not allowed.
set -u
if ! unshare -n true 2>/dev/null; then
  echo "in-netns: cannot make a network namespace here (needs root); skipping" >&2
  exit 77
fi
exec unshare -n -- bash -c 'ip link set lo up && exec "$@"' in-netns "$@"
