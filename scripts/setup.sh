# Shared by scripts/run and scripts/test: install what is missing, then build.
# Sourced, not run.

VARNEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VARNEL_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  qt6-base-dev sharutils
  xvfb xauth imagemagick trayer fonts-dejavu-core
)

# varnel_install_packages [extra packages...]: the project's packages and any
# a script needs beyond them.
varnel_install_packages() {
  local missing=() pkg
  for pkg in "${VARNEL_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Varnel needs these system packages: ${missing[*]}" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# varnel_build DIR [cmake options...]: configure once, then build everything.
varnel_build() {
  local dir=$1; shift
  cmake -S "$VARNEL_ROOT" -B "$VARNEL_ROOT/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$VARNEL_ROOT/$dir" --parallel "$(nproc)"
}
