// Program entry. It stands in until the player is built: it proves that the
// core services run by logging, counting a little work and letting the
// allocation monitor log its summary when it goes.
#include <memory>
#include <string>
#include <vector>

#include "system/allocation_monitor.h"
#include "system/logger.h"

int main() {
    using zlt::system::Log_type;
    using zlt::system::Logger;
    Logger::log(Log_type::Info, "system start");
    zlt::system::Allocation_monitor monitor;
    {
        std::vector<std::unique_ptr<std::string>> names;
        for (int i = 0; i < 4; ++i) names.push_back(std::make_unique<std::string>("core check " + std::to_string(i)));
        Logger::log(Log_type::Info, *names.back() + ", alloced size = " + std::to_string(monitor.get_alloced_size()));
    }
    return 0;
}
