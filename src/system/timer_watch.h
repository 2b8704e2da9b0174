#pragma once
#include <string>

namespace zlt::system {

// A named measuring point; it measures and writes nothing yet.
class Timer_watch {
public:
    explicit Timer_watch(std::string name = std::string()) : name(std::move(name)) {}
    virtual ~Timer_watch() = default;
    std::string name;
};

}  // namespace zlt::system
