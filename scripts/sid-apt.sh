# Sourced by the scripts that fetch Debian unstable's packages: sets up apt with a sources list,
# lists and cache of its own in "$1" (the system's apt state is never touched), runs its update,
# and leaves the options in `apt_opts`. "$2" names the caller in messages.
sid_apt_setup() {
  local work=$1 caller=$2 mirror
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs"
  mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*debian\)\/\?$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
  if [[ -z "$mirror" ]]; then
    mirror=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\)[[:space:]]\+bookworm[[:space:]].*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)
  fi
  [[ -n "$mirror" ]] || { echo "$caller: cannot find the Debian mirror in the system's sources" >&2; return 1; }
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror sid main" > "$work/sources.list"
  apt_opts=(-o Dir::Etc::sourcelist="$work/sources.list" -o Dir::Etc::sourceparts=/dev/null
            -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Get::List-Cleanup=0)
  apt-get "${apt_opts[@]}" update -qq
  chmod 777 "$work/debs"
}
