#pragma once
// A renderer whose three programs record what the sprite renderer asks of
// them, for tests that need no graphics device.
#include <string>
#include <vector>

#include "graphics/vertex_position_color_texture.h"
#include "math/matrix4x4.h"
#include "renderer/renderer_base.h"
#include "renderer/shader_color_2d.h"
#include "renderer/shader_color_texture.h"
#include "renderer/shader_color_texture_alpha_func.h"

namespace zlt::test {

struct Recorded_draw {
    std::string program;  // "color", "color_texture" or "alpha_func"
    int way = -1;
    int cull = -1;
    renderer::Texture_base* texture = nullptr;
    float alpha_ref = -1.0f;
    math::Matrix4x4 projection;
    math::Matrix4x4 view;
    int primitive = -1;
    std::vector<graphics::Vertex_position_color_texture> vertices;
};

class Recording_renderer : public renderer::Renderer_base {
public:
    Recording_renderer();
    // The programs are members: release the current one while they live.
    ~Recording_renderer() override { set_shader(nullptr); }

    renderer::Shader_color_2d* get_shader_color() override { return &color; }
    renderer::Shader_color_texture* get_shader_color_texture() override { return &color_texture; }
    renderer::Shader_color_texture_alpha_func* get_shader_color_texture_alpha_func() override { return &alpha_func; }
    void set_render_way_type(renderer::Renderer_way_type::Enum way) override;

    // One entry per render_vertices, with the state set before it.
    std::vector<Recorded_draw> draws;
    // Every call in order, by name.
    std::vector<std::string> calls;
    Recorded_draw pending;

private:
    // What the three programs share; each kind adds only its own calls.
    template <class Base>
    struct Program : Base {
        Recording_renderer* owner = nullptr;
        const char* name = "";
        void on_set_shader() override { owner->calls.push_back(std::string("set_shader ") + name); }
        void on_remove_shader() override { owner->calls.push_back(std::string("remove_shader ") + name); }
        void set_enable_cull_face(int enable) override {
            owner->pending.cull = enable;
            owner->calls.push_back("set_enable_cull_face");
        }
        void set_transform(const math::Matrix4x4& projection, const math::Matrix4x4& view) override {
            owner->pending.projection = projection;
            owner->pending.view = view;
            owner->calls.push_back("set_transform");
        }
        void render_vertices(renderer::Renderer_primitive_type::Enum primitive,
                             graphics::Vertex_position_color_texture* vertices, unsigned count) override {
            owner->record(name, primitive, vertices, count);
        }
    };
    template <class Base>
    struct Texture_program : Program<Base> {
        void set_texture(renderer::Texture_base* texture) override {
            this->owner->pending.texture = texture;
            this->owner->calls.push_back("set_texture");
        }
    };
    struct Alpha_func_program : Texture_program<renderer::Shader_color_texture_alpha_func> {
        void set_alpha_ref(float value) override {
            owner->pending.alpha_ref = value;
            owner->calls.push_back("set_alpha_ref");
        }
    };

    void record(const char* program, renderer::Renderer_primitive_type::Enum primitive,
                graphics::Vertex_position_color_texture* vertices, unsigned count);

    Program<renderer::Shader_color_2d> color;
    Texture_program<renderer::Shader_color_texture> color_texture;
    Alpha_func_program alpha_func;
};

}  // namespace zlt::test
