# Shared by scripts/run and scripts/test: the Debian packages Quorvel builds with, installed
# when missing (as root), or the exact command to install them. QUORVEL_PACKAGES build and run
# the programs (the run preset); the full build adds QUORVEL_DEV_PACKAGES for the tests, the
# benchmarks and the manual pages.
QUORVEL_PACKAGES=(cmake make g++ pkg-config libfftw3-dev libsdl2-dev libsndfile1-dev
                  libsoxr-dev zlib1g-dev libpng-dev libcairo2-dev libmosquitto-dev console-data
                  libavformat-dev libavcodec-dev libavutil-dev libavdevice-dev libsystemd-dev
                  libtomlplusplus-dev)
QUORVEL_DEV_PACKAGES=(libgtest-dev nlohmann-json3-dev libbenchmark-dev tmux help2man bash-completion
                      sound-theme-freedesktop)

ensure_packages() {
  local missing=()
  for package in "${QUORVEL_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Quorvel needs these Debian packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]} ..."
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
}

build_preset() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}
