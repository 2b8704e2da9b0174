#!/bin/bash
# Download benchmark: 100 files of 100 KB from a loopback nginx, at most 10
# in flight, bodies discarded, over plain HTTP and over TLS 1.3 (a test CA
# and a certificate for 127.0.0.1, trusted alone on both sides), with the player's
# HTTP client (http_download_client) and with curl --parallel, each timed as
# a whole process. curl runs twice: with one connection per download, as the
# client works (it always asks for "Connection: close"), and with its
# connections reused. Rounds alternate the order; the table gives medians of
# wall time and peak RSS, the latter also for a process that downloads one
# file alone, then the instructions of one run of each under callgrind.
# Usage: bench/http_download.sh [build-dir] [rounds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
rounds="${2:-11}"
count=100
size=102400
parallel=10

source "$root/bench/install_packages.sh" curl nginx-light python3 openssl time valgrind

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZLT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target http_download_client >/dev/null

work="$(mktemp -d)"
nginx_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/temp" "$work/tls"
for ((i = 0; i < count; ++i)); do head -c "$size" /dev/urandom >"$work/www/f$i.bin"; done

# The same kind of certificates as the tests': EC P-256, a CA and a leaf.
tls="$work/tls"
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${ec[@]}" -keyout "$tls/ca.key" -out "$tls/ca.pem" -days 2 -subj "/CN=Zolta Bench CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req "${ec[@]}" -keyout "$tls/leaf.key" -out "$tls/leaf.csr" -subj "/CN=leaf" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$tls/leaf.ext"
openssl x509 -req -in "$tls/leaf.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
    -out "$tls/leaf.pem" -days 2 -extfile "$tls/leaf.ext" 2>/dev/null

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port="$(free_port)"
tls_port="$(free_port)"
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
  server {
    listen 127.0.0.1:$tls_port ssl;
    ssl_certificate $tls/leaf.pem;
    ssl_certificate_key $tls/leaf.key;
    # This nginx offers TLS 1.2 alone unless told: over 1.2 curl never
    # resumes a session here, over 1.3 both sides do.
    ssl_protocols TLSv1.2 TLSv1.3;
    root $work/www;
  }
}
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for ((i = 0; i < 500; ++i)); do
    curl -s -o /dev/null --cacert "$tls/ca.pem" "https://127.0.0.1:$tls_port/f0.bin" && break
    sleep 0.02
done

# The client verifies against OpenSSL's default store: only the test CA.
export SSL_CERT_FILE="$tls/ca.pem" SSL_CERT_DIR="$tls/no-such-dir"
python3 "$root/bench/http_download_rounds.py" --client "$build/http_download_client" \
    --plain "http://127.0.0.1:$port" --tls "https://127.0.0.1:$tls_port" --ca "$tls/ca.pem" \
    --count "$count" --parallel "$parallel" --size "$size" --rounds "$rounds" --callgrind
