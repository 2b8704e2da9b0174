/*
 * Checks that Stack keeps popped frames and hands them out again, so that buffers inside them need
 * no new allocation.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "system/stack.h"

namespace {
struct Frame {
    std::shared_ptr<std::vector<int>> scratch = std::make_shared<std::vector<int>>();
};
}  // namespace

TEST(Stack, popped_frames_are_reused_with_their_vectors) {
    zlt::system::Stack<Frame> stack;
    EXPECT_EQ(stack.push(), 0u);
    EXPECT_EQ(stack.push(), 1u);
    EXPECT_EQ(stack.push(), 2u);
    stack.at(0).scratch->assign(100, 7);
    // The address and capacity identify the buffer later; a frame that was destroyed and rebuilt
    // would have a fresh, empty vector.
    const std::vector<int>* first = stack.at(0).scratch.get();
    size_t capacity = first->capacity();
    stack.pop();
    stack.pop();
    stack.pop();
    stack.pop();  // past the bottom: stays at 0
    EXPECT_EQ(stack.size(), 0u);
    EXPECT_EQ(stack.push(), 0u);
    EXPECT_EQ(stack.at(0).scratch.get(), first);
    EXPECT_EQ(stack.at(0).scratch->capacity(), capacity);
    EXPECT_EQ(stack.at(0).scratch->size(), 100u);  // old contents: users clear
    // Popping lowers the size only; the three frames stay stored.
    EXPECT_EQ(stack.frames.size(), 3u);
}
