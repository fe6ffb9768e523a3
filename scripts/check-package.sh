#!/usr/bin/env bash
# Checks the package that scripts/package.sh built in a build folder without installing it: it
# holds exactly the install tree of that folder (whose files the install-tree test checks one by
# one), under /usr, and its dependencies were computed from the programs' libraries.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build-package}
deb=$(ls "$dir"/qm47_*.deb)
version=$(sed -n 's/^#define QM47_VERSION "\(.*\)"$/\1/p' "$dir/generated/qm47_version.h")
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "qm47_${version}_${arch}.deb" ] || { echo "unexpected name: $deb"; exit 1; }

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cmake --install "$dir" --prefix "$tree/usr" >/dev/null
expected=$(cd "$tree" && find . -type f | sed 's|^\./|/|' | sort)
packed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./|/|' | sort)
if [ "$expected" != "$packed" ]; then
  echo "the package's files differ from the install tree:"
  diff <(echo "$expected") <(echo "$packed") || true
  exit 1
fi
for file in /usr/bin/qm47 /usr/bin/qm47-sim /usr/bin/qm47ctl /usr/share/man/man1/qm47.1.gz \
  /usr/share/man/man1/qm47ctl.1.gz /usr/share/applications/org.example.qm47.desktop \
  /usr/share/doc/qm47/copyright /usr/share/doc/qm47/changelog.gz \
  /usr/share/bash-completion/completions/qm47ctl /usr/share/bash-completion/completions/qm47-sim; do
  grep -qx "$file" <<<"$packed" || { echo "missing from the package: $file"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in
  *libqt6widgets6*libc6* | *libc6*libqt6widgets6*) ;;
  *) echo "dependencies not computed: '$depends'"; exit 1 ;;
esac
# Errors fail the check; the rest is shown (less the warning about running as root).
if ! report=$(lintian --fail-on error "$deb" 2>&1); then
  echo "$report"
  echo "lintian found errors in $deb"
  exit 1
fi
grep -v 'running with root privileges' <<<"$report" || true
echo "$(basename "$deb"): $(wc -l <<<"$packed") files; Depends: $depends"
