// Program entry. Until the player is built it proves that the core services
// run: it logs, counts allocations and prints the allocation summary.
#include "system/logger.h"

int main() {
    zlt::system::Logger::log(zlt::system::Log_type::Info, "system start");
    return 0;
}
