#pragma once
#include <cstdint>
#include <vector>

namespace zlt::system {

// Reusable scratch frames that stand in for recursion: a popped frame stays
// and is handed out again with its containers' capacity (and old contents).
template <class Frame>
class Stack {
public:
    virtual ~Stack() = default;

    // Index of the frame to use; keep the index, since a push may move frames.
    unsigned push() {
        if (top >= frames.size()) frames.emplace_back();
        return top++;
    }
    void pop() {
        if (top > 0) --top;
    }
    Frame& at(unsigned index) { return frames[index]; }
    unsigned size() const { return top; }

    std::vector<Frame> frames;
    uint32_t top = 0;
};

}  // namespace zlt::system
