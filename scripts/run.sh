#!/bin/bash
# Installs what is missing, builds and runs the player on the bundled sample
# service: the service on the loopback port that resources/conf/conf.json
# names, the player in run/ (not tracked; it holds ./resources, the cache,
# the logs). Closing the player, or SIGTERM/SIGINT to this script, ends both.
# Arguments go to the player (-p <project> starts a project).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install_dependencies.sh"
# Only the player and what it links; the tests build with scripts/test.sh.
bash "$root/scripts/build.sh" "$root/build" --target zolta

work="$root/run"
mkdir -p "$work"
ln -sfn "$root/resources" "$work/resources"
port="$(sed -n 's|.*"base_url": *"http://127\.0\.0\.1:\([0-9]*\)".*|\1|p' "$root/resources/conf/conf.json")"
if [ -z "$port" ]; then
    echo "run.sh: resources/conf/conf.json names no loopback service" >&2
    exit 1
fi

# A second run.sh (or player) on the same directory or port stops here, in
# one line, before it touches a file of the first.
if ! flock -n "$work/zolta.lock" true; then
    holder="$(head -c 16 "$work/zolta.lock" 2>/dev/null | tr -cd '0-9')"
    echo "run.sh: $work is taken by another player${holder:+ (pid $holder)}" >&2
    exit 1
fi
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "run.sh: port $port is taken: something (another run.sh?) listens on 127.0.0.1:$port" >&2
    exit 1
fi

rm -f "$work/service.out"
python3 "$root/service/zolta_service.py" --root "$root/service/sample" --port "$port" \
    --log "$work/service_requests.log" >"$work/service.out" 2>&1 &
service=$!
player=""
stopping=""
# Waits up to $2 seconds for process $1 to end, then kills it, saying so.
end_within() {
    local _
    for _ in $(seq $(($2 * 20))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.05
    done
    if kill -0 "$1" 2>/dev/null; then
        echo "run.sh: $3 did not end within $2 s of SIGTERM: killed" >&2
        kill -KILL "$1" 2>/dev/null || true
    fi
}
finish() {
    [ -n "$player" ] && kill -TERM "$player" 2>/dev/null || true
    kill -TERM "$service" 2>/dev/null || true
}
trap finish EXIT
for _ in $(seq 100); do
    grep -q '^listening' "$work/service.out" 2>/dev/null && break
    if ! kill -0 "$service" 2>/dev/null; then
        echo "run.sh: the sample service did not start: $(tail -n 1 "$work/service.out") (see $work/service.out)" >&2
        exit 1
    fi
    sleep 0.1
done

cd "$work"
"$root/build/zolta" "$@" &
player=$!
trap 'stopping=1; kill -TERM "$player" 2>/dev/null || true' TERM INT
status=0
wait "$player" || status=$?
# A signal interrupts the wait; the player's own end is waited for again,
# and once it has been told to stop, for a bounded time.
while kill -0 "$player" 2>/dev/null; do
    [ -n "$stopping" ] && end_within "$player" 10 "the player"
    status=0
    wait "$player" || status=$?
done
kill -TERM "$service" 2>/dev/null || true
end_within "$service" 5 "the sample service"
wait "$service" 2>/dev/null || true
trap - EXIT
exit "$status"
