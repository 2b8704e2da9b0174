#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "graphics/support/image_writer.h"
#include "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0.h"
#include "renderer/texture_loader_standard_image.h"
#include "renderer/texture_pool.h"
#include "renderer/texture_standard.h"
#include "support/test_support.h"
#include "system/memory_charge.h"

using zlt::renderer::Texture_loader_standard_image;
using zlt::renderer::Texture_pool;

namespace {

// No window: textures are made and dropped, never filled.
struct Pool_fixture : ::testing::Test {
    Pool_fixture() { pool.renderer = &renderer; }
    zlt::renderer::Renderer_resources& registry() { return renderer.get_renderer_resources(); }

    zlt::renderer::Renderer_open_gl_es_2_0 renderer;
    Texture_pool pool;
};

}  // namespace

TEST_F(Pool_fixture, lookup_of_a_missing_name_is_null_and_adds_nothing) {
    EXPECT_FALSE(pool.get_texture("nothing"));
    EXPECT_TRUE(pool.by_name.empty());
}

TEST_F(Pool_fixture, created_texture_has_a_local_file_image_loader_in_the_registry) {
    Texture_pool::Texture_pointer texture = pool.create_standard_local_file_image("hero", "cache/hero.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(pool.get_texture("hero"), texture);
    Texture_loader_standard_image* loader = dynamic_cast<Texture_loader_standard_image*>(texture->get_loader());
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->file_name, "cache/hero.png");
    EXPECT_EQ(loader->source, Texture_loader_standard_image::Source_type::local_file);
    EXPECT_EQ(loader->texture, texture.get());
    EXPECT_TRUE(registry().contains(loader));
    EXPECT_EQ(texture->get_width(), 0u);
}

TEST_F(Pool_fixture, create_replaces_while_add_keeps_the_old_texture) {
    Texture_pool::Texture_pointer first = pool.create_standard_local_file_image("a", "one.png");
    zlt::system::Restorable* first_loader = first->get_loader();
    Texture_pool::Texture_pointer second = pool.create_standard_local_file_image("a", "two.png");
    EXPECT_EQ(pool.get_texture("a"), second);
    // The old texture lives on with its holders and stays registered until it goes.
    EXPECT_TRUE(registry().contains(first_loader));
    first.reset();
    EXPECT_FALSE(registry().contains(first_loader));
    EXPECT_EQ(registry().size(), 1u);

    Texture_pool::Texture_pointer other(renderer.get_texture_standard());
    EXPECT_FALSE(pool.add("a", other));
    EXPECT_EQ(pool.get_texture("a"), second);
    EXPECT_TRUE(pool.add("b", other));
    EXPECT_EQ(pool.get_texture("b"), other);
}

TEST_F(Pool_fixture, set_loader_null_deletes_the_loader_and_unregisters_it) {
    Texture_pool::Texture_pointer texture = pool.create_standard_local_file_image("a", "one.png");
    zlt::system::Restorable* loader = texture->get_loader();
    texture->set_loader(nullptr);
    EXPECT_EQ(texture->get_loader(), nullptr);
    EXPECT_FALSE(registry().contains(loader));
    EXPECT_EQ(registry().size(), 0u);
}

TEST_F(Pool_fixture, no_renderer_makes_no_texture) {
    Texture_pool empty;
    EXPECT_FALSE(empty.create_standard_local_file_image("a", "one.png"));
    EXPECT_TRUE(empty.by_name.empty());
}

// The script worker replaces entries while the main thread looks them up
// and walks the registry; every texture handed out stays whole.
TEST_F(Pool_fixture, replacing_on_a_worker_while_the_main_thread_reads) {
    pool.create_standard_local_file_image("shared", "image.png");
    std::atomic<bool> stop{false};
    std::atomic<int> replaced{0};
    std::thread worker([&] {
        for (int i = 0; !stop; ++i) {
            pool.create_standard_local_file_image("shared", "image" + std::to_string(i % 7) + ".png");
            ++replaced;
        }
    });
    while (replaced < 500) {
        Texture_pool::Texture_pointer texture = pool.get_texture("shared");
        ASSERT_TRUE(texture);
        ASSERT_NE(texture->get_loader(), nullptr);
        EXPECT_EQ(static_cast<Texture_loader_standard_image*>(texture->get_loader())->file_name.substr(0, 5), "image");
        std::lock_guard<zlt::system::Mutex> hold(registry().lock);
        for (zlt::system::Restorable* resource : registry().resources) ASSERT_NE(resource, nullptr);
    }
    stop = true;
    worker.join();
    EXPECT_GT(replaced.load(), 0);
    EXPECT_EQ(registry().size(), 1u);
}

// A game's textures count against its memory budget for as long as they
// live: the texture itself when it is made, its padded pixels once read.
TEST_F(Pool_fixture, textures_are_charged_to_the_budget_for_their_life) {
    const uint64_t engine = Texture_loader_standard_image::engine_bytes;
    const std::string name = "hero", path = "cache/hero.png";
    // Room for one texture's engine side and 64 x 64 pixels, not 128 x 64.
    auto budget = std::make_shared<zlt::system::Memory_budget>(engine + name.size() + path.size() + 64 * 64 * 4);
    zlt::test::write_file(path, zlt::test::grey_png(60, 50));
    zlt::system::Memory_charge entry(budget);
    ASSERT_TRUE(entry.set(Texture_loader_standard_image::entry_bytes(name, path)));
    Texture_pool::Texture_pointer texture = pool.create_standard_local_file_image(name, path, std::move(entry));
    ASSERT_TRUE(texture);
    EXPECT_EQ(budget->get_used(), engine + name.size() + path.size());
    auto* loader = static_cast<Texture_loader_standard_image*>(texture->get_loader());
    ASSERT_EQ(loader->restore_data(), 1);
    EXPECT_EQ(budget->get_used(), budget->get_limit());
    // Read again, the same pixels are not charged twice.
    ASSERT_EQ(loader->restore_data(), 1);
    EXPECT_EQ(budget->get_used(), budget->get_limit());
    // Pixels that grow past the budget are refused with the decoding's error line.
    zlt::test::write_file(path, zlt::test::grey_png(65, 50));
    EXPECT_EQ(loader->restore_data(), 0);
    EXPECT_TRUE(loader->pixels_refused());
    EXPECT_EQ(budget->get_used(), budget->get_limit());
    EXPECT_NE(zlt::test::read_file("Log.txt").find("Error : image cannot be decoded. file_name = cache/hero.png, "
                                                   "reason = it would pass the game's memory budget of " +
                                                   std::to_string(budget->get_limit()) + " bytes"),
              std::string::npos);
    // Gone, the texture gives all of it back.
    pool.by_name.clear();
    texture.reset();
    EXPECT_EQ(budget->get_used(), 0u);
}
