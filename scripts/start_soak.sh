#!/usr/bin/env bash
# Starts the program many times, three at once, with every processor kept busy: the hunt for a
# crash that only a loaded start shows. Each start runs under a D-Bus session of its own on a
# virtual display of its own, with a home of its own ("own"), one home for the trio ("shared") or
# the two taking turns ("alternate"); it runs until the program is up, then is asked to quit with
# SIGTERM. One line per start: exit status, whether it came up, how it ended, sanitizer reports in
# its stderr, and whether a crash record was written. The program makes itself non-dumpable, so a
# crash leaves no core file: its stderr (kept per start) and the crash record are what there is.
#
#   scripts/start_soak.sh PROGRAM OUTDIR TRIOS [own|shared|alternate]
#
# STOP_AT (seconds since the epoch) starts no trio after that time. For a sanitizer build, set
# ASAN_OPTIONS as the sanitize test preset does plus allow_user_segv_handler=0:abort_on_error=1,
# so that the program's own crash handler does not take the report's place, handle_abort=1, so
# that an abort in a library is reported with its stack, and new_delete_type_mismatch=0, as the
# suites that run the whole program have it for the web engine's closing pages (and, as the
# sanitize suites do, QT_QUICK_BACKEND=software).
set -u
program=$(realpath "$1") outdir=$2 trios=$3 mode=${4:-alternate}

# One start of the program with HOME=$1 on display :$2; its files and result line go to $3.
one_start() {
  local home=$1 display=$2 out=$3 tag=$4
  mkdir -p "$home"/{data,state,cache,config,runtime} "$out/tmp"
  chmod 700 "$home/runtime"
  # No download source: the speech engine gives up at once instead of reaching out.
  [[ -f $home/model_catalog.json ]] ||
    echo '{"download_server":"","model_hub":{"address":"","owner":"","commit":""},"sha256":{},"bytes":{}}' \
      >"$home/model_catalog.json"
  local started up=no how=ended status reports crash=no pid upat
  started=$(date +%s.%N)
  # shellcheck disable=SC2016 # the inner shell expands them
  HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CACHE_HOME=$home/cache \
    XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime FERROWHISTLE_MODEL_CATALOG=$home/model_catalog.json \
    QT_QPA_PLATFORM=xcb DISPLAY=:$display QTWEBENGINE_CHROMIUM_FLAGS='--no-sandbox --disable-gpu' \
    TMPDIR=$out/tmp dbus-run-session -- sh -c 'echo $$ >"$0"; exec "$1"' "$out/pid" "$program" \
    >"$out/stdout" 2>"$out/stderr" &
  local runner=$!
  for _ in $(seq 1 3000); do
    if grep -aq '\[SETUP\] Setup complete!' "$out/stderr" 2>/dev/null; then up=yes; break; fi
    kill -0 $runner 2>/dev/null || break
    sleep 0.1
  done
  upat=$(date +%s.%N)
  pid=$(cat "$out/pid" 2>/dev/null)
  if kill -0 $runner 2>/dev/null && [[ -n $pid ]]; then kill -TERM "$pid"; how=term; fi
  for _ in $(seq 1 1200); do kill -0 $runner 2>/dev/null || break; sleep 0.1; done
  if kill -0 $runner 2>/dev/null; then kill -KILL "$pid"; how=killed; fi
  wait $runner
  status=$?
  reports=$(grep -acE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (Address|Leak|Undefined)' "$out/stderr")
  for record in "$out/tmp/ferrowhistle-crash.log" "$home/state/ferrowhistle/logs/ferrowhistle-crash.log"; do
    [[ -s $record ]] && crash=yes && cp -a "$record" "$out/"
  done
  printf '%s status=%s up=%s end=%s reports=%s crash=%s up_s=%.1f total_s=%.1f\n' "$tag" "$status" "$up" "$how" \
    "$reports" "$crash" "$(echo "$upat - $started" | bc)" "$(echo "$(date +%s.%N) - $started" | bc)" >"$out/result"
}

mkdir -p "$outdir"
spinners=()
for _ in $(seq 1 "$(nproc)"); do
  sh -c 'while :; do :; done' &
  spinners+=($!)
done
trap 'kill "${spinners[@]}" 2>/dev/null' EXIT
for k in $(seq 1 "$trios"); do
  [[ -n ${STOP_AT:-} && $(date +%s) -ge $STOP_AT ]] && { echo "no trio after $((k - 1)): time is up"; break; }
  kind=$mode
  [[ $mode == alternate ]] && { ((k % 2)) && kind=own || kind=shared; }
  starts=() xvfbs=()
  for j in 1 2 3; do
    # A display of its own: the accessibility bus a D-Bus session starts is published on the
    # display's root window, and a program of another session on that display would join it and
    # lose it when that session ends.
    exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null & echo "xvfb $!")
    read -r _ xvfb <&3
    read -r display <&3
    exec 3<&-
    xvfbs+=("$xvfb")
    home=$outdir/home-$k-$j
    [[ $kind == shared ]] && home=$outdir/home-$k
    one_start "$home" "$display" "$outdir/start-$k-$j" "$kind-$k-$j" &
    starts+=($!)
  done
  wait "${starts[@]}"
  kill "${xvfbs[@]}" 2>/dev/null
  echo "$(cat "$outdir"/start-"$k"-*/result | tr '\n' ' ')(load $(cut -d' ' -f1 /proc/loadavg))"
done
