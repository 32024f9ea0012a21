# Shared by scripts/run, scripts/test and scripts/package: install what is
# missing, then build. Sourced, not run.

VARNEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# socat, stunnel4 and python3-sabyenc are the references of the relay
# benchmarks (bench/relay): a plain relay, a TLS client relay and a yEnc
# decoder; a case whose reference is missing says so and skips.
VARNEL_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libdeflate-dev libssl-dev
  qt6-base-dev sharutils
  socat stunnel4 python3-sabyenc
  xvfb xauth imagemagick trayer openbox xdotool fonts-dejavu-core
)
# Making and checking the Debian package (scripts/package, scripts/test):
# the manual page's source format, dpkg-shlibdeps, and the validators.
VARNEL_PACKAGING_TOOLS=(
  scdoc dpkg-dev file lintian appstream desktop-file-utils
)
# The fuzz targets (scripts/fuzz, and scripts/test when it is there).
VARNEL_FUZZ_TOOLS=(clang)

# varnel_install_packages [more packages...]: VARNEL_PACKAGES and these.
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

# varnel_configure DIR [cmake options...]: configure DIR under the root.
varnel_configure() {
  local dir=$1; shift
  cmake -S "$VARNEL_ROOT" -B "$VARNEL_ROOT/$dir" -G Ninja "$@" >/dev/null
}

# varnel_build DIR [cmake options...]: configure once, then build everything.
varnel_build() {
  varnel_configure "$@"
  cmake --build "$VARNEL_ROOT/$1" --parallel "$(nproc)"
}
