# Shared by scripts/test and scripts/run: install what the build needs, then configure and build.
# Sourced, not run.

TEVRIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TEVRIN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libusb-1.0-0-dev
  gcc-sh4-linux-gnu libc6-dev-sh4-cross binutils-sh4-linux-gnu binutils-sh-elf
  srecord gdb-multiarch qemu-user locales xz-utils python3
  xvfb xauth openbox fontconfig libfontconfig-dev fonts-dejavu-core libx11-dev libxtst-dev
  clang libclang-rt-14-dev clang-format
)
# The major version of the clang-format above (Debian 12's): another version formats the tree
# differently, so scripts/check-format refuses to judge with it.
TEVRIN_CLANG_FORMAT_MAJOR=14

tevrin_install_packages() {
  local missing=()
  local package
  for package in "${TEVRIN_PACKAGES[@]}"; do
    if ! dpkg -s "$package" >/dev/null 2>&1; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

tevrin_build() {
  local werror=OFF
  if [ "${CI:-}" = "true" ]; then
    werror=ON
  fi
  cmake -S "$TEVRIN_ROOT" -B "$TEVRIN_ROOT/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVRIN_WERROR=$werror >/dev/null
  cmake --build "$TEVRIN_ROOT/build" --parallel "$(nproc)"
}
