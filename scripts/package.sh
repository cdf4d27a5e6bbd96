#!/usr/bin/env bash
# Builds Korvel's Debian package, korvel_<version>_<arch>.deb, into dist/ (or
# the folder given as the first argument) with the
# Debian tools (debian/ and dh), from a copy of this tree so that the tree
# itself gets no build leftovers; then checks it with lintian, which must
# report no errors.
set -euo pipefail
out=$(realpath -m "${1:-dist}")
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The package carries the program's own version: the changelog must agree.
program_version=$(sed -n 's/^project(Korvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$program_version" != "$package_version" ]; then
  echo "package.sh: debian/changelog says $package_version but the program is $program_version;" \
       "add a changelog entry (dch -v $program_version)" >&2
  exit 1
fi

# The copy is built in build-package/ (dpkg-buildpackage writes the package
# beside the tree it builds).
work=$PWD/build-package
rm -rf "$work"
mkdir -p "$work/korvel"
tar -C . --exclude=./.git --exclude='./build' --exclude='./build-*' --exclude=./dist -cf - . |
  tar -C "$work/korvel" -xf -
(cd "$work/korvel" &&
  DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b -us -uc)

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb="korvel_${package_version}_${arch}.deb"
mkdir -p "$out"
cp "$work/$deb" "$out/"
echo "package.sh: built $out/$deb"
lintian --fail-on error --no-tag-display-limit "$out/$deb"
