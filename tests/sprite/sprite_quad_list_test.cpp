/*
 * Feeds vertex lists to is_quad_list and compares its verdict with a table. Valid lists come from
 * set_quad through quads(); the others are copies spoilt in one field, in length or in primitive
 * type. Every row runs even after a failure, and its name identifies it in the message.
 */
#include <gtest/gtest.h>

#include <vector>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_shader_utility.h"
#include "renderer/sprite/sprite_vertices.h"

using zlt::graphics::Rect;
using zlt::renderer::Open_gl_es_2_0_shader_utility;
using zlt::renderer::Renderer_primitive_type;
using zlt::renderer::Sprite_vertices;
using Vertex = Sprite_vertices::Vertex;

namespace {

// Quad i lies at x = i and fills indices 6 * i to 6 * i + 5, which the offsets in the test below
// rely on.
std::vector<Vertex> quads(int count) {
    std::vector<Vertex> all, one;
    for (int i = 0; i < count; ++i) {
        Sprite_vertices::set_quad(one, Rect<float>(static_cast<float>(i), 0, 1, 1), Rect<float>(0, 0, 1, 1),
                                  zlt::graphics::Color<unsigned char>(255, 255, 255, 255));
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

}  // namespace

// Only lists whose repeated corners are byte for byte equal may be indexed.
TEST(Sprite_quad_list, Only_exact_six_vertex_quads_are_a_quad_list) {
    struct Case {
        const char* name;
        std::vector<Vertex> vertices;
        Renderer_primitive_type::Enum primitive;
        bool quad_list;
    };
    std::vector<Vertex> colour_differs = quads(3), uv_differs = quads(3), second_corner = quads(2);
    // Index 9 repeats the corner at index 8; one colour step, 255 to 254, is enough to refuse the
    // list.
    colour_differs[6 + 3].g = 254;
    uv_differs[12 + 4].u += 0.5f;
    // Index 4 repeats index 1 of the first quad. The second quad stays exact, so one bad quad must
    // reject the whole list.
    second_corner[4].y += 1.0f;
    std::vector<Vertex> seven = quads(1);
    seven.push_back(seven.back());
    std::vector<Vertex> three = quads(1);
    three.resize(3);
    const Case cases[] = {
        {"one quad", quads(1), Renderer_primitive_type::triangles, true},
        {"many quads", quads(50), Renderer_primitive_type::triangles, true},
        {"empty", {}, Renderer_primitive_type::triangles, false},
        {"lines", quads(2), Renderer_primitive_type::lines, false},
        {"seven vertices", seven, Renderer_primitive_type::triangles, false},
        {"three vertices", three, Renderer_primitive_type::triangles, false},
        {"fourth vertex of the second quad differs in colour", colour_differs, Renderer_primitive_type::triangles,
         false},
        {"fifth vertex of the last quad differs in u", uv_differs, Renderer_primitive_type::triangles, false},
        {"fifth vertex differs in position", second_corner, Renderer_primitive_type::triangles, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Open_gl_es_2_0_shader_utility::is_quad_list(c.primitive, c.vertices.data(),
                                                              static_cast<unsigned>(c.vertices.size())),
                  c.quad_list)
            << c.name;
}
