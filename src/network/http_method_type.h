#pragma once

namespace zlt::network {

// GET puts the parameters into the query, POST into the body.
struct HTTP_method_type {
    enum Enum { GET = 0, POST = 1 };
};

}  // namespace zlt::network
