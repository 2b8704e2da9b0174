/*
 * Checks the renderer's shared bookkeeping without a window or a GL context. Small subclasses of
 * the renderer and the shader append their hook calls to one journal, so a single vector
 * comparison proves both which hooks ran and in what order. Other tests cover the default values,
 * the registry of restorable resources, and the GL renderer before it is initialised.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/open_gl_es_2_0/renderer_open_gl_es_2_0.h"
#include "renderer/renderer_base.h"
#include "renderer/shader_base.h"

using zlt::renderer::Renderer_base;
using zlt::renderer::Shader_base;

namespace {

// Records the renderer's calls into one shared journal.
struct Journal_shader : Shader_base {
    // Both the journal and the name are borrowed, so they must outlive the shader.
    Journal_shader(std::vector<std::string>& journal, const char* name) : journal(journal), name(name) {}
    void on_set_shader() override { journal.push_back(std::string("set ") + name); }
    void on_remove_shader() override { journal.push_back(std::string("remove ") + name); }
    std::vector<std::string>& journal;
    const char* name;
};

// Overrides only the present hook; the rest is the base class's own behaviour, which is what the
// tests examine.
struct Journal_renderer : Renderer_base {
    explicit Journal_renderer(std::vector<std::string>& journal) : journal(journal) {}
    void on_present() override { journal.push_back("present"); }
    std::vector<std::string>& journal;
};

// Keeps the number of living instances in the caller's counter, so an unwanted deletion would show
// as a lower count.
struct Counted_resource : zlt::system::Restorable {
    explicit Counted_resource(int& alive) : alive(alive) { ++alive; }
    ~Counted_resource() override { --alive; }
    int& alive;
};

}  // namespace

// Setting null with no program current, or setting the current program again, adds no entry. Going
// from a to b removes a before b is set.
TEST(Renderer_base, set_shader_switches_programs_once) {
    std::vector<std::string> journal;
    Journal_renderer renderer(journal);
    Journal_shader a(journal, "a"), b(journal, "b");
    renderer.set_shader(nullptr);
    renderer.set_shader(&a);
    renderer.set_shader(&a);
    renderer.set_shader(&b);
    renderer.set_shader(nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"set a", "remove a", "set b", "remove b"}));
}

TEST(Renderer_base, present_releases_the_current_program_first) {
    std::vector<std::string> journal;
    Journal_renderer renderer(journal);
    Journal_shader a(journal, "a");
    renderer.set_shader(&a);
    renderer.present();
    // No program is current any more, so this second present adds "present" without another
    // "remove a".
    renderer.present();
    EXPECT_EQ(journal, (std::vector<std::string>{"set a", "remove a", "present", "present"}));
}

TEST(Renderer_base, terminate_and_destruction_release_the_current_program) {
    std::vector<std::string> journal;
    // Declared outside the inner scope because the renderer's destructor still calls
    // on_remove_shader on it.
    Journal_shader a(journal, "a");
    {
        Journal_renderer renderer(journal);
        renderer.set_shader(&a);
        renderer.terminate();
        // Terminating twice must release the program once; the second call finds none current.
        renderer.terminate();
        // A program can be set again after terminate, and this one is left for the destructor to
        // release, which gives the last "remove a".
        renderer.set_shader(&a);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"set a", "remove a", "set a", "remove a"}));
}

TEST(Renderer_base, screen_size_sets_the_whole_viewport_and_defaults_hold) {
    std::vector<std::string> journal;
    Journal_renderer renderer(journal);
    EXPECT_FLOAT_EQ(renderer.get_clear_color().r, 0.25f);
    EXPECT_FLOAT_EQ(renderer.get_clear_color().g, 0.35f);
    EXPECT_FLOAT_EQ(renderer.get_clear_color().b, 0.35f);
    EXPECT_FLOAT_EQ(renderer.get_clear_color().a, 1.0f);
    EXPECT_EQ(renderer.get_screen_size().x, 0u);
    // A viewport unlike the screen, with a non-zero origin, shows that set_screen_size replaces
    // all four values.
    renderer.set_viewport(zlt::graphics::Rect<uint32_t>(5, 6, 7, 8));
    renderer.set_screen_size(Renderer_base::Screen_size(800, 480));
    EXPECT_EQ(renderer.get_screen_size().x, 800u);
    EXPECT_EQ(renderer.get_screen_size().y, 480u);
    const zlt::graphics::Rect<uint32_t>& viewport = renderer.get_viewport();
    EXPECT_EQ(viewport.x, 0u);
    EXPECT_EQ(viewport.y, 0u);
    EXPECT_EQ(viewport.width, 800u);
    EXPECT_EQ(viewport.height, 480u);
    // The base class has no programs or textures of its own and answers null.
    EXPECT_EQ(renderer.get_shader_color(), nullptr);
    EXPECT_EQ(renderer.get_texture_standard(), nullptr);
}

TEST(Renderer_base, destroying_the_renderer_leaves_registered_resources_alive) {
    int alive = 0;
    Counted_resource first(alive), second(alive);
    {
        std::vector<std::string> journal;
        Journal_renderer renderer(journal);
        renderer.get_renderer_resources().insert(&first);
        renderer.get_renderer_resources().insert(&second);
        EXPECT_EQ(renderer.get_renderer_resources().size(), 2u);
    }
    // The registry holds plain pointers and does not own them: with the renderer gone, both
    // resources still count.
    EXPECT_EQ(alive, 2);
}

TEST(Renderer_base, registry_walks_in_address_order_and_keeps_its_cursor_valid) {
    int alive = 0;
    Counted_resource resources[3] = {Counted_resource(alive), Counted_resource(alive), Counted_resource(alive)};
    zlt::renderer::Renderer_resources registry;
    // Inserted as 2, 0, 1 and expected back as 0, 1, 2, since array elements lie at rising
    // addresses.
    registry.insert(&resources[2]);
    registry.insert(&resources[0]);
    registry.insert(&resources[1]);
    std::vector<zlt::system::Restorable*> order(registry.resources.begin(), registry.resources.end());
    EXPECT_EQ(order, (std::vector<zlt::system::Restorable*>{&resources[0], &resources[1], &resources[2]}));
    // position is the cursor of a walk. Erasing the element it stands on must move it to the next
    // one, here from resources[1] to resources[2], or a walk that erases as it goes would use a
    // dead iterator.
    registry.position = registry.resources.find(&resources[1]);
    registry.erase(&resources[1]);
    ASSERT_NE(registry.position, registry.resources.end());
    EXPECT_EQ(*registry.position, &resources[2]);
}

TEST(Renderer_open_gl_es_2_0, colour_program_comes_from_get_shader_color_only) {
    // Never initialised: the shader objects exist from construction on, before any GL program is
    // built.
    zlt::renderer::Renderer_open_gl_es_2_0 renderer;
    EXPECT_EQ(renderer.get_shader_color_2d(), nullptr);
    EXPECT_NE(renderer.get_shader_color(), nullptr);
    EXPECT_NE(renderer.get_shader_color_texture(), nullptr);
    EXPECT_NE(renderer.get_shader_color_texture_alpha_func(), nullptr);
    EXPECT_FALSE(renderer.is_initialized());
}
