/*
 * Runs a real nginx as a child process for tests that need a full server. The constructor makes
 * the directory and calls start, which picks two ports, writes a configuration for them, forks and
 * execs nginx, then polls until both ports accept. The methods share pid: it is positive while a
 * child is held and -1 otherwise, and started() and kill_server go by that. The destructor ends
 * the child through kill_server.
 */
#include "network/support/test_nginx.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "network/support/test_process.h"
#include "support/test_support.h"

namespace zlt::test {

// Five failed attempts still leave a constructed object, with pid at -1, so callers check
// started() before they use the URLs.
Test_nginx::Test_nginx(const std::string& dir, const std::string& root, const std::string& cert,
                       const std::string& key)
    : dir(dir) {
    ::mkdir(dir.c_str(), 0755);
    // Another process may take a port between asking and binding: try again.
    for (int attempt = 0; attempt < 5 && !start(root, cert, key); ++attempt) {
    }
}

Test_nginx::~Test_nginx() { kill_server(); }

bool Test_nginx::start(const std::string& root, const std::string& cert, const std::string& key) {
    http_port = free_loopback_port();
    https_port = free_loopback_port();
    // The first probe socket is closed before the second asks, so the kernel may hand out the same
    // number twice; the next attempt draws a new pair.
    if (http_port == https_port) return false;
    std::string conf = dir + "/nginx.conf";
    std::string temp = dir + "/temp";
    ::mkdir(temp.c_str(), 0755);
    // With daemon and master process off, nginx stays in the forked process itself, so pid is the
    // very process to wait for and to signal.
    write_file(conf,
               "daemon off;\n"
               "master_process off;\n"
               "worker_processes 1;\n"
               "pid " + dir + "/nginx.pid;\n"
               "error_log " + dir + "/error.log warn;\n"
               "events { worker_connections 512; }\n"
               "http {\n"
               "  access_log off;\n"
               "  client_body_temp_path " + temp + "/body;\n"
               "  proxy_temp_path " + temp + "/proxy;\n"
               "  fastcgi_temp_path " + temp + "/fastcgi;\n"
               "  uwsgi_temp_path " + temp + "/uwsgi;\n"
               "  scgi_temp_path " + temp + "/scgi;\n"
               "  default_type application/octet-stream;\n"
               "  keepalive_timeout 0;\n"
               "  server {\n"
               "    listen 127.0.0.1:" + std::to_string(http_port) + ";\n"
               "    root " + root + ";\n"
               "  }\n"
               "  server {\n"
               "    listen 127.0.0.1:" + std::to_string(https_port) + " ssl;\n"
               "    ssl_certificate " + cert + ";\n"
               "    ssl_certificate_key " + key + ";\n"
               "    root " + root + ";\n"
               "  }\n"
               "}\n");
    std::string error_log_file = dir + "/error.log";
    std::string program = "/usr/sbin/nginx";
    std::string output = dir + "/nginx.out";
    // Nothing may allocate between fork and exec: other threads run.
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // Never outlive the test process, even when it crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // If the file cannot be opened, nginx simply keeps the test's own output streams.
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execl(program.c_str(), program.c_str(), "-p", dir.c_str(), "-c", conf.c_str(), "-e",
                error_log_file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid = child;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // The child has been reaped here, so its number may be reused; clearing pid keeps
            // kill_server from signalling a stranger.
            pid = -1;
            return false;
        }
        if (port_accepts(http_port) && port_accepts(https_port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ten seconds passed without both ports answering: the child must go before another attempt
    // overwrites pid.
    kill_server();
    return false;
}

void Test_nginx::kill_server() {
    if (pid <= 0) return;
    end_child(pid, SIGTERM, 5, "nginx (pid " + std::to_string(pid) + ") did not end within 5 s of SIGTERM");
    pid = -1;
}

std::string Test_nginx::http_url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(http_port) + path;
}

std::string Test_nginx::https_url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(https_port) + path;
}

std::string Test_nginx::error_log() const { return read_file(dir + "/error.log"); }

}  // namespace zlt::test
