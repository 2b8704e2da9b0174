// Downloads <base>/f<i>.bin for i in [0, count) through the HTTP service,
// at most <in_flight> at a time, and prints the wall time in seconds.
// Used by http_download.sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "network/http_boost_asio.h"

// Keeps a window of requests open by topping it up, then stepping the service, until the callback
// has counted every request as finished. The exit status is 2 for missing arguments, 1 for a
// failed init or download.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <base url> <count> <in flight> <expected size>\n", argv[0]);
        return 2;
    }
    std::string base = argv[1];
    int count = std::atoi(argv[2]);
    int in_flight = std::atoi(argv[3]);
    size_t expected = static_cast<size_t>(std::atoll(argv[4]));
    zlt::network::HTTP_boost_asio service;
    if (!service.init()) return 1;
    int started = 0, finished = 0, failed = 0;
    auto done = [&](int ok, unsigned status, const zlt::network::HTTP_header_map&,
                    const std::vector<unsigned char>& body) {
        ++finished;
        // A failed download still counts as finished, or the loop would wait for it forever.
        if (ok != 1 || status != 200 || body.size() != expected) ++failed;
    };
    // Taken after init, so the service's setup stays out of the time.
    auto begin = std::chrono::steady_clock::now();
    while (finished < count) {
        // With 4 allowed, f0 to f3 start at once; f4 waits until one finishes (4 - 1 < 4). The
        // limit must be at least 1.
        while (started < count && started - finished < in_flight) {
            service.request(base + "/f" + std::to_string(started) + ".bin", zlt::network::HTTP_method_type::GET, {},
                            done);
            ++started;
        }
        service.step();
        service.process_response();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%.4f\n", seconds);
    if (failed != 0) {
        std::fprintf(stderr, "%d of %d downloads failed\n", failed, count);
        return 1;
    }
    return 0;
}
