#!/bin/bash
# Download benchmark: 100 files of 100 KB from a loopback nginx, at most 10
# in flight, with the player's HTTP client and then with curl; prints both
# wall times and their ratio (target: the client within 1.2x of curl).
# Usage: bench/http_download.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
count=100
size=102400
parallel=10

need=()
command -v curl >/dev/null || need+=(curl)
[ -x /usr/sbin/nginx ] || need+=(nginx-light)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
    sudo apt-get install -y "${need[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DZLT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target http_download_client >/dev/null

work="$(mktemp -d)"
nginx_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/temp" "$work/curl"
for ((i = 0; i < count; ++i)); do head -c "$size" /dev/urandom >"$work/www/f$i.bin"; done
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 512; }
http {
  access_log off;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  default_type application/octet-stream;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for ((i = 0; i < 500; ++i)); do
    curl -s -o /dev/null "http://127.0.0.1:$port/f0.bin" && break
    sleep 0.02
done

base="http://127.0.0.1:$port"
urls=()
for ((i = 0; i < count; ++i)); do urls+=("$base/f$i.bin"); done
run_client() { "$build/http_download_client" "$base" "$count" "$parallel" "$size"; }
run_curl() {
    rm -f "$work"/curl/*
    local start end
    start=$(date +%s.%N)
    curl -s --no-progress-meter --fail --parallel --parallel-max "$parallel" --output-dir "$work/curl" \
        --remote-name-all "${urls[@]}"
    end=$(date +%s.%N)
    for ((i = 0; i < count; ++i)); do cmp -s "$work/www/f$i.bin" "$work/curl/f$i.bin"; done
    echo "$start $end" | awk '{ printf "%.4f", $2 - $1 }'
}
min() { echo "$1 $2" | awk '{ print ($1 < $2) ? $1 : $2 }'; }

# One warm-up of each, then the best of five alternating runs.
run_client >/dev/null
run_curl >/dev/null
client_time=1000
curl_time=1000
for ((round = 0; round < 5; ++round)); do
    client_time="$(min "$client_time" "$(run_client)")"
    curl_time="$(min "$curl_time" "$(run_curl)")"
done

echo "client: ${client_time} s (best of 5)"
echo "curl:   ${curl_time} s (best of 5)"
echo "$client_time $curl_time" | awk '{ printf "ratio:  %.2f (target <= 1.20)\n", $1 / $2 }'
