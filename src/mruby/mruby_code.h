#pragma once
#include <string>

struct RProc;

namespace zlt::mruby {

// One compiled code of the script host.
class Mruby_code {
public:
    virtual ~Mruby_code() = default;

    // The compiled top-level procedure; null until a parse succeeds. It is a
    // GC root of the interpreter that compiled it, until that one is closed.
    RProc* proc = nullptr;
    // Given to the parser as the file name: backtraces show it.
    std::string name;
};

}  // namespace zlt::mruby
