/*
 * Turns calls on the renderer and its programs into data: the setters fill one pending draw, and
 * rendering vertices closes it into the list of draws, beside a log of call names.
 */
#include "sprite/support/recording_renderer.h"

namespace zlt::test {

Recording_renderer::Recording_renderer() {
    color.owner = this;
    color.name = "color";
    color_texture.owner = this;
    color_texture.name = "color_texture";
    alpha_func.owner = this;
    alpha_func.name = "alpha_func";
    set_viewport(graphics::Rect<uint32_t>(0, 0, 800, 480));
}

void Recording_renderer::set_render_way_type(renderer::Renderer_way_type::Enum way) {
    Renderer_base::set_render_way_type(way);
    pending.way = way;
    calls.push_back("set_render_way_type");
}

void Recording_renderer::record(const char* program, renderer::Renderer_primitive_type::Enum primitive,
                                graphics::Vertex_position_color_texture* vertices, unsigned count) {
    pending.program = program;
    pending.primitive = primitive;
    pending.vertices.assign(vertices, vertices + count);
    draws.push_back(pending);
    // State does not carry over: a setter skipped before the next draw shows there as its default,
    // such as cull -1.
    pending = Recorded_draw();
    calls.push_back("render_vertices");
}

}  // namespace zlt::test
