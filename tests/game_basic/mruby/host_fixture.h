#pragma once
// The script fixture plus test-only script methods that block the way the
// engine's waiting methods do (through the host's frame loop), and a record
// of the on-error call-back.
#include <mruby.h>
#include <mruby/variable.h>

#include <atomic>
#include <memory>
#include <string>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby_common/script_fixture.h"

namespace zlt::test {

namespace host_fixture {

using Host = game_basic::Game_basic_object_mruby;

// TestBlock.frames(n): waits until n more script frames have been handed over.
inline mrb_value block_frames(mrb_state* mrb, mrb_value self) {
    mrb_int count = 0;
    mrb_get_args(mrb, "i", &count);
    Host* host = Host::from(mrb);
    if (host == nullptr || host->is_stopping()) return mrb_nil_value();
    const uint64_t until = host->get_frame_count() + static_cast<uint64_t>(count);
    host->wait_frames([host, until] { return host->get_frame_count() >= until; });
    return self;
}

// TestBlock.until_true(name): waits until the global `name` is truthy.
inline mrb_value block_until_true(mrb_state* mrb, mrb_value self) {
    mrb_sym name;
    mrb_get_args(mrb, "n", &name);
    Host* host = Host::from(mrb);
    if (host == nullptr || host->is_stopping()) return mrb_nil_value();
    host->wait_frames([mrb, name] { return mrb_test(mrb_gv_get(mrb, name)); });
    return self;
}

// TestBlock.forever: waits for the stop.
inline mrb_value block_forever(mrb_state* mrb, mrb_value self) {
    Host* host = Host::from(mrb);
    if (host == nullptr || host->is_stopping()) return mrb_nil_value();
    host->wait_frames([] { return false; });
    return self;
}

// TestBlock.depth: the host's frame nesting depth right now.
inline mrb_value frame_depth(mrb_state* mrb, mrb_value) {
    Host* host = Host::from(mrb);
    return mrb_fixnum_value(host != nullptr ? host->get_frame_depth() : -1);
}

using Method = game_basic::Game_basic_mruby_method;
constexpr Method::Kind class_method = Method::Kind::class_method;
constexpr Method::Thread script = Method::Thread::script;

inline const Method test_methods[] = {
    Method::row<block_frames>("TestBlock", "frames", class_method, MRB_ARGS_REQ(1), script),
    Method::row<block_until_true>("TestBlock", "until_true", class_method, MRB_ARGS_REQ(1), script),
    Method::row<block_forever>("TestBlock", "forever", class_method, MRB_ARGS_NONE(), script),
    Method::row<frame_depth>("TestBlock", "depth", class_method, MRB_ARGS_NONE(), script),
};

}  // namespace host_fixture

class Host_fixture : public Script_fixture {
protected:
    void SetUp() override {
        Script_fixture::SetUp();
        // The worker has no job yet: the main thread may define.
        const bool defined = game_basic::Game_basic_mruby_protect::call(*host, "test methods", [this] {
            mrb_define_class(host->get_mrb(), "TestBlock", host->get_mrb()->object_class);
            game_basic::Game_basic_mruby_method::define(host->get_mrb(), host_fixture::test_methods);
        });
        ASSERT_TRUE(defined);
        auto count = switches;
        host->set_on_error_callback([count] { count->fetch_add(1); });
    }

    // The library, with the test's blocking methods wrapped like the engine's.
    void load_library_and_wrap() {
        load_library();
        ASSERT_TRUE(run("ZoltaCommonFiber.wrap_blocking((class << TestBlock; self; end), [:frames, :until_true, :forever])"));
    }

    std::shared_ptr<std::atomic<int>> switches = std::make_shared<std::atomic<int>>(0);
};

}  // namespace zlt::test
