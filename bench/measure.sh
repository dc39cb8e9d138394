#!/usr/bin/env bash
# Measures the real program as a person meets it, on a generated file: starts
# build/tovaro under Xvfb with openbox, drives it with xdotool, reads its
# timing log (tovaro.timing) and prints one line per operation with the time
# a person waits, from the input event to the window painted.
#   bench/measure.sh [RECORDS_PER_KIND] [BUILD_FOLDER]
# RECORDS_PER_KIND is 100000 unless given, BUILD_FOLDER is build. The file is
# generated once per size in $TOVARO_BENCH_DIR (/tmp/tovaro-bench unless set)
# and kept there for the next run; TRIES (3) sets how often each step is done.
set -euo pipefail

records=${1:-100000}
build=$(readlink -f "${2:-build}")
tries=${TRIES:-3}
bench_dir=${TOVARO_BENCH_DIR:-/tmp/tovaro-bench}
generate="$build/bench/tovaro_generate"
[[ $records =~ ^[0-9]+$ ]] && [ "$records" -gt 0 ] || { echo "records per kind must be a number: $records"; exit 2; }
[ -x "$build/tovaro" ] || { echo "no program at $build/tovaro: build first"; exit 2; }

# Every wait for the program ends after this many seconds; larger files take longer.
limit=$((60 + records / 10000))

mkdir -p "$bench_dir"
sample="$bench_dir/generated-$records.Mdb"
if [ ! -f "$sample" ]; then
    [ -x "$generate" ] || { echo "no $generate to make $sample: build with -DTOVARO_BENCHMARKS=ON"; exit 2; }
    echo "Generating $sample (a million records of each kind take several minutes and 1.9 GB)..."
    rm -f "$sample.part"
    "$generate" "$sample.part" "$records"
    mv "$sample.part" "$sample"
fi

source "$(dirname "$(readlink -f "$0")")/../tests/e2e/lib.sh"
e2e_setup "$build/tovaro"
data="$bench_dir/run-$$"
trap 'e2e_cleanup; rm -rf "$data"' EXIT
log="$work/run.log"
timing=(QT_LOGGING_RULES="tovaro.timing.info=true" QT_MESSAGE_PATTERN="%{category}: %{message}"
    LC_ALL=en_GB.UTF-8 LANG=en_GB.UTF-8)

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# How many timing lines of an operation and subject the log holds.
count() { grep -cE "^tovaro\.timing: $1 $2 " "$log" || true; }

# Waits for the timing line after the first <before> ones; prints its milliseconds.
await() { # <operation> <subject> <before> <what was done>
    local deadline=$(($(now_ms) + limit * 1000))
    while [ "$(count "$1" "$2")" -le "$3" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "no timing line '$1 $2' within ${limit} s after $4" >&2
        sleep 0.01
    done
    grep -E "^tovaro\.timing: $1 $2 " "$log" | sed -n "$(($3 + 1))p" | awk '{print $4}'
}

# Median and max of the numbers on stdin.
stats() {
    sort -n | awk '{ v[NR] = $1 }
        END { if (NR == 0) { print "no figures"; exit }
              m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "median %.1f ms, max %.1f ms (%d)", m, v[NR], NR }'
}

results=()
row() { results+=("$(printf '%-48s %s' "$1:" "$2")"); echo "  $1: $2"; }

# Waits until the process has ended; prints how long that took from <since>.
ended_after() { # <pid> <since ms> <what>
    local deadline=$(($(now_ms) + limit * 1000))
    while kill -0 "$1" 2> /dev/null; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "$3: the program did not end within ${limit} s" >&2
        sleep 0.01
    done
    echo $(($(now_ms) - $2))
}

# A visible window named Tovaro of a process, narrower than <max> and at least <min> wide.
tovaro_window_of() { # <pid> <min width> <max width>
    local id w
    for id in $(xdotool search --all --onlyvisible --pid "$1" --name '^Tovaro$' 2> /dev/null); do
        w=$(xdotool getwindowgeometry --shell "$id" 2> /dev/null | awk -F= '/^WIDTH=/ {print $2}')
        [ -n "$w" ] && [ "$w" -ge "$2" ] && [ "$w" -lt "$3" ] && { echo "$id"; return 0; }
    done
    return 1
}

# Closes the main window and waits for the exit, however long the file takes.
quit_and_wait() { # <what>
    wmctrl -i -c "$main"
    local ms
    ms=$(ended_after "$tovaro_pid" "$(now_ms)" "$1")
}

# Waits until a window is no longer shown.
gone() { # <window id> <what>
    local _
    for _ in $(seq $((limit * 10))); do
        xwininfo -id "$1" 2> /dev/null | grep -q IsViewable || return 0
        sleep 0.1
    done
    fail "$2 did not close"
}

size_mb=$(($(stat -c %s "$sample") / 1000000))
echo "Tovaro at $build on $(basename "$sample") ($size_mb MB), $tries tries a step"
cp "$sample" "$bench_dir/copy-$$.Mdb"
rm -f "$bench_dir/copy-$$.Mdb"
t0=$(now_ms)
cp "$sample" "$bench_dir/copy-$$.Mdb"
sync "$bench_dir/copy-$$.Mdb"
copy_ms=$(($(now_ms) - t0))
rm -f "$bench_dir/copy-$$.Mdb"
mkdir -p "$data"
cp "$sample" "$data/Tovaro.Mdb"

start_tovaro "$data" "${timing[@]}"
wait_started "$data"
ms=$(await start main 0 "the start")
check=$(await start check 0 "the start")
row "start, main() -> main window painted" "$ms ms (page check $check ms)"

# Lookups in an empty Item window: its query box ticked, then the beginning
# of a value typed key by key, each key waited for, then taken back.
lookups() { # <label> <query box x> <y> <box> <text>
    at "$main" 20 70
    xdotool click 3
    local item
    item=$(window "Item" $((limit * 10))) || fail "no empty Item window"
    xdotool windowactivate --sync "$item" 2> /dev/null || true
    sleep 0.3
    at "$item" "$2" "$3"
    xdotool click 1
    sleep 0.3
    local subject="Item.$4" try i before figures=()
    for try in $(seq "$tries"); do
        for ((i = 0; i < ${#5}; i++)); do
            before=$(count lookup "$subject")
            xdotool type "${5:i:1}"
            ms=$(await lookup "$subject" "$before" "typing '${5:i:1}' into $4")
            figures+=("$ms")
        done
        for ((i = 0; i < ${#5}; i++)); do
            before=$(count lookup "$subject")
            xdotool key BackSpace
            ms=$(await lookup "$subject" "$before" "BackSpace in $4")
        done
    done
    row "$1" "$(printf '%s\n' "${figures[@]}" | stats) typing '$5'"
    wmctrl -i -c "$item"
    gone "$item" "the Item window"
}
lookups "lookup on a date box, per key" 219 91 txtDate "28/12/2031"
lookups "lookup on a number box, per key" 219 113 txtWarrantyDuration "599"
lookups "lookup on a currency box, per key" 219 135 txtCost "29995"
lookups "lookup on a text box, key -> painted" 219 47 txtName "snow blower"

# A kind's Search window opened from the main window, activated again after
# the main window, closed; the list refilled every time.
lists=() activations=()
for kind in Person:20:20 Item:20:70; do
    IFS=: read -r name x y <<< "$kind"
    for try in $(seq "$tries"); do
        before=$(count list "$name")
        at "$main" "$x" "$y"
        xdotool click 1
        search=$(window "Relations to type \\($name\\)" $((limit * 10))) || fail "no Search window for $name"
        ms=$(await list "$name" "$before" "a click on the $name button")
        lists+=("$ms")
        for _ in $(seq "$tries"); do
            xdotool windowactivate --sync "$main" 2> /dev/null || true
            sleep 0.3
            before=$(count activate "$name")
            xdotool windowactivate "$search"
            ms=$(await activate "$name" "$before" "activating the $name Search window")
            activations+=("$ms")
            sleep 0.3
        done
        wmctrl -i -c "$search"
        gone "$search" "the $name Search window"
    done
done
row "Search kind view, click -> list painted" "$(printf '%s\n' "${lists[@]}" | stats) (Person, Item)"
row "Search window activated again, nothing changed" "$(printf '%s\n' "${activations[@]}" | stats)"
peak=$(awk '/^VmHWM/ {printf "%.0f MB", $2 / 1024}' "/proc/$tovaro_pid/status")
row "peak memory with the list refilled (VmHWM)" "$peak"

before=$(count exit total)
t0=$(now_ms)
wmctrl -i -c "$main"
person_ms=$(ended_after "$tovaro_pid" "$t0" "the exit")
ms=$(await exit total "$before" "the exit")
row "exit (compaction), nothing to reclaim" "$ms ms in the program, close -> process ended ${person_ms} ms; plain cp+fsync ${copy_ms} ms"

# The first exit on a generated file may do once what later exits need not.
start_tovaro "$data" "${timing[@]}"
wait_started "$data"
before=$(count exit total)
t0=$(now_ms)
wmctrl -i -c "$main"
person_ms=$(ended_after "$tovaro_pid" "$t0" "the second exit")
ms=$(await exit total "$before" "the second exit")
row "exit again, nothing to reclaim" "$ms ms in the program, close -> process ended ${person_ms} ms"

# A second start while the first is still exiting.
start_tovaro "$data" "${timing[@]}"
wait_started "$data"
first=$tovaro_pid
before=$(count start main)
wmctrl -i -c "$main"
t0=$(now_ms)
start_tovaro "$data" "${timing[@]}"
second=$tovaro_pid
outcome=""
deadline=$(($(now_ms) + limit * 2000))
while [ -z "$outcome" ]; do
    if [ "$(count start main)" -gt "$before" ]; then
        outcome="started $(($(now_ms) - t0)) ms after the first was closed"
    elif box=$(tovaro_window_of "$second" 200 1000); then
        said=$(grep -o 'Start-up stopped: [^.]*' "$log" | tail -1 | sed 's/Start-up stopped: //; s/ in the folder.*//')
        outcome="refused after $(($(now_ms) - t0)) ms in a message box: \"${said:-?}\" (the first still exiting: $(kill -0 "$first" 2> /dev/null && echo yes || echo no))"
        xdotool windowactivate --sync "$box" 2> /dev/null || true
        xdotool key Return
    elif ! kill -0 "$second" 2> /dev/null; then
        outcome="ended without a window after $(($(now_ms) - t0)) ms"
    fi
    [ "$(now_ms)" -lt "$deadline" ] || fail "the second start neither started nor said why within $((limit * 2)) s"
    sleep 0.01
done
row "a second start while the first is exiting" "$outcome"
ms=$(ended_after "$first" "$t0" "the first run's exit")
if kill -0 "$second" 2> /dev/null && [ "$(count start main)" -gt "$before" ]; then
    main=$(main_window) || fail "no main window of the second start"
    tovaro_pid=$second
    quit_and_wait "the second start's exit"
fi
ms=$(ended_after "$second" "$t0" "the second start")

# A start after a crash: the file's pages are all checked.
start_tovaro "$data" "${timing[@]}"
wait_started "$data"
{ kill -9 "$tovaro_pid" && wait "$tovaro_pid"; } 2> /dev/null || true
before_main=$(count start main)
before_check=$(count start check)
t0=$(now_ms)
start_tovaro "$data" "${timing[@]}"
notice=""
deadline=$(($(now_ms) + limit * 1000))
while [ "$(count start main)" -le "$before_main" ]; do
    if [ -z "$notice" ] && xdotool search --all --onlyvisible --pid "$tovaro_pid" --name '^Busy - Please Wait$' > /dev/null 2>&1; then
        notice="$(($(now_ms) - t0)) ms"
    fi
    [ "$(now_ms)" -lt "$deadline" ] || fail "no main window within ${limit} s after a crash"
    sleep 0.005
done
main_ms=$(($(now_ms) - t0))
ms=$(await start main "$before_main" "the start after a crash")
check=$(await start check "$before_check" "the start after a crash")
row "start after a crash (full page check)" "busy notice ${notice:-none seen}, main window painted ${main_ms} ms after launch ($ms ms from main()), page check $check ms"
wait_started "$data"
quit_and_wait "the exit after the start after a crash"

echo
echo "Tovaro on $records records of each kind ($size_mb MB), $(date '+%F %H:%M')"
printf '%s\n' "${results[@]}"
