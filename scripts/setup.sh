#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt (or in the list file given as
# the argument) that are missing.
# Another package install in progress (or a second run of this script) holds the package
# locks; we wait for them, up to five minutes, instead of failing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lock_wait=300  # seconds
list=${1:-$here/packages.txt}
mapfile -t wanted < <(grep -v '^\s*#' "$list" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# apt-get update takes the package list lock without waiting (the lock time-out option
# covers only the dpkg lock), so it is retried while the lock is what stops it.
update_lists() {
  local waited=0 out
  until out=$(LC_ALL=C "${sudo_cmd[@]}" apt-get update -qq 2>&1); do
    if ! grep -q 'Could not get lock' <<<"$out" || [ "$waited" -ge "$lock_wait" ]; then
      printf '%s\n' "$out" >&2
      return 1
    fi
    [ "$waited" -eq 0 ] && echo "Waiting for the package list lock (held by another install)..."
    sleep 2
    waited=$((waited + 2))
  done
  [ -z "$out" ] || printf '%s\n' "$out"
}

update_lists
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
  -o DPkg::Lock::Timeout="$lock_wait" "${missing[@]}"
