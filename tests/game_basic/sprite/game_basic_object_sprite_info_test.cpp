// Script-side sprite records: coordinate spaces, mirroring into the script
// world, source rectangles, the align pass, visibility and vertex conversion.
#include <gtest/gtest.h>

#include "sprite_fixture.h"

namespace zlt::test {
namespace {

using Info = Game_basic_object_sprite_info;

// Gives direct access to the script-world transform, so the record must already have its object.
geometry::Transform_2d& transform(const Info& info) { return info.object->value.transform_2d_reference->value; }

// This record has no script-world object, so the values are those of construction alone. Raised
// flags make untouched defaults count as changes still to be carried over.
TEST(Game_basic_object_sprite_info, new_record_has_every_flag_up_but_vertices_parent_and_visible) {
    Info info;
    const int32_t up[] = {info.texture_dirty,         info.position_dirty,         info.rotation_dirty,
                          info.scale_dirty,           info.z_order_dirty,          info.layer_order_dirty,
                          info.source_rect_dirty,     info.destination_rect_dirty, info.color_dirty,
                          info.primitive_type_dirty,  info.render_way_type_dirty,  info.text_texture_dirty,
                          info.text_dirty,            info.font_point_size_dirty,  info.font_kerning_dirty,
                          info.font_interline_spacing_dirty, info.align_dirty,     info.dirty,
                          info.box_geometry};
    for (int32_t flag : up) EXPECT_EQ(flag, 1);
    EXPECT_EQ(info.vertices_dirty, 0);
    EXPECT_EQ(info.parent_dirty, 0);
    EXPECT_EQ(info.visible_dirty, 0);
    EXPECT_EQ(info.font_point_size, 20);
    EXPECT_EQ(info.font_interline_spacing, 2);
    EXPECT_EQ(info.texture_rect.width, 32.0f);
}

// Script space has its origin at the top left with y down, while world space is centred with y up.
// In the 800 by 450 view, (410, 245) becomes (410 - 400, 225 - 245) = (10, -20), and z passes
// through unchanged.
TEST(Game_basic_object_sprite_info, script_positions_map_to_world_space_of_their_frame) {
    Sprite_fixture f;
    Info& top = f.add_sprite();
    Info& parent = f.add_sprite();
    // A child is measured from its parent's left-top corner, which this offset places 50 left of
    // and 30 above the parent's origin. Script (0, 0) of the child therefore becomes (-50, 30).
    parent.center_offset = math::Vector2(50.0f, 30.0f);
    Info& child = f.add_sprite("", true, true, parent.object);

    struct Case {
        const char* what;
        Info* info;
        bool left_top;
        math::Vector3 script;
        math::Vector3 world;
    };
    // The left-top forms add half of the default 32 by 32 quad to reach the centre: x is 0 - 400 +
    // 16 = -384 and y is 225 - 0 - 16 = 209. For the child the same step gives -50 + 16 = -34 and
    // 30 - 16 = 14.
    const Case cases[] = {
        {"screen centre", &top, false, {400.0f, 225.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"right and down of centre", &top, false, {410.0f, 245.0f, 3.0f}, {10.0f, -20.0f, 3.0f}},
        {"left-top corner", &top, true, {0.0f, 0.0f, 0.0f}, {-384.0f, 209.0f, 0.0f}},
        {"child at its parent's left-top", &child, false, {0.0f, 0.0f, 0.0f}, {-50.0f, 30.0f, 0.0f}},
        {"child, left-top form", &child, true, {0.0f, 0.0f, 0.0f}, {-34.0f, 14.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New records start with these flags up, so they are lowered first. Otherwise the checks
        // below would pass even if the setter did not touch them.
        c.info->position_dirty = c.info->dirty = 0;
        geometry::Transform_2d& t = transform(*c.info);
        // Computing the matrix brings the cache up to date, so matrix_dirty can only be 1 later
        // because the setter raised it.
        t.get_matrix();
        if (c.left_top)
            c.info->set_left_top(c.script);
        else
            c.info->set_position(c.script);
        EXPECT_FLOAT_EQ(c.info->position.x, c.world.x);
        EXPECT_FLOAT_EQ(c.info->position.y, c.world.y);
        EXPECT_FLOAT_EQ(c.info->position.z, c.world.z);
        EXPECT_EQ(c.info->position_dirty, 1);
        EXPECT_EQ(c.info->dirty, 1);
        // Mirrored at once, and the cached matrix marked out of date.
        EXPECT_FLOAT_EQ(t.x, c.world.x);
        EXPECT_FLOAT_EQ(t.y, c.world.y);
        EXPECT_EQ(t.matrix_dirty, 1);
        // The getters must undo the conversion exactly, including the parent's offset and the half
        // quad, so that a script reads back what it wrote.
        math::Vector3 back = c.left_top ? c.info->get_script_left_top() : c.info->get_script_position();
        EXPECT_FLOAT_EQ(back.x, c.script.x);
        EXPECT_FLOAT_EQ(back.y, c.script.y);
    }
}

// The y axis is flipped between script and world, which reverses the turning direction. The record
// keeps the script's 0.5 and only the transform holds -0.5.
TEST(Game_basic_object_sprite_info, rotation_keeps_the_script_sign_and_the_transform_the_negation) {
    Sprite_fixture f;
    Info& info = f.add_sprite();
    info.set_rotation(0.5f);
    EXPECT_FLOAT_EQ(info.rotation, 0.5f);
    EXPECT_FLOAT_EQ(transform(info).angle, -0.5f);
    info.align = 1;
    info.set_position(math::Vector3(10.0f, 10.0f, 0.0f));
    // The align pass replaces the position set just before, yet must leave the angle alone.
    // Negating the stored rotation here would flip the sprite with each pass.
    info.calc_destination_rect();
    EXPECT_FLOAT_EQ(info.rotation, 0.5f);
    EXPECT_FLOAT_EQ(transform(info).angle, -0.5f);
    // Mode 1 puts the pivot at the frame's centre.
    EXPECT_FLOAT_EQ(info.position.x, 0.0f);
    EXPECT_FLOAT_EQ(info.position.y, 0.0f);
}

TEST(Game_basic_object_sprite_info, z_order_and_scale_reach_the_script_world_subtree) {
    Sprite_fixture f;
    Info& parent = f.add_sprite();
    Info& child = f.add_sprite("", true, true, parent.object);
    parent.set_z_order(7);
    parent.set_scale(math::Vector3(2.0f, 3.0f, 1.0f));
    EXPECT_EQ(transform(parent).z_order, 7);
    // The child never had an order of its own set, so the 7 can only have come down from its
    // parent.
    EXPECT_EQ(transform(child).z_order, 7);
    EXPECT_FLOAT_EQ(transform(parent).scale_y, 3.0f);
    EXPECT_EQ(parent.z_order_dirty, 1);
    EXPECT_EQ(parent.scale_dirty, 1);
}

TEST(Game_basic_object_sprite_info, source_cells_sit_half_a_texel_inside_and_flip_against_the_image_height) {
    Sprite_fixture f;
    f.add_texture("sheet", 96, 128, 128, 128);
    f.add_texture("other", 64, 100, 64, 128);

    Info& image = f.add_sprite("sheet");
    // Cells are 32 by 32 by default. Column 2 starts at 2 * 32 + 0.5 = 64.5, row 1 at 1 * 32 + 0.5
    // = 32.5, and the size shrinks to 32 - 1 = 31, which keeps half a texel free on each side.
    image.copy_rect(2, 1);
    EXPECT_FLOAT_EQ(image.source_rect.x, 64.5f);
    EXPECT_FLOAT_EQ(image.source_rect.y, 32.5f);
    EXPECT_FLOAT_EQ(image.source_rect.width, 31.0f);
    EXPECT_FLOAT_EQ(image.source_rect.height, 31.0f);
    EXPECT_FLOAT_EQ(image.texture_rect.x, 64.5f);
    EXPECT_FLOAT_EQ(image.texture_rect.y, 64.5f);  // 128 - 31 - 32.5
    EXPECT_EQ(image.source_rect_dirty, 1);

    // Once the texture was taken, the script-world sprite's texture counts,
    // not the pool's entry for the name.
    image.texture_dirty = 0;
    image.texture_name = "other";
    image.set_source_rect(graphics::Rect<float>(0.0f, 10.0f, 20.0f, 30.0f));
    EXPECT_FLOAT_EQ(image.texture_rect.y, 88.0f);  // 128 - 30 - 10
    // With the flag up the name decides again. The picture named other is 100 high in a texture of
    // 128, and the result of 60 shows that the picture's height is used; the padded height would
    // give 88 once more.
    image.texture_dirty = 1;
    image.set_source_rect(graphics::Rect<float>(0.0f, 10.0f, 20.0f, 30.0f));
    EXPECT_FLOAT_EQ(image.texture_rect.y, 60.0f);  // 100 - 30 - 10

    // Without a script-world object nothing is flipped.
    Info loose;
    loose.copy_rect(2, 1);
    EXPECT_FLOAT_EQ(loose.texture_rect.y, 32.5f);

    // Text: no inset, measured in the power-of-two text texture (20 -> 32).
    Info& text = f.add_sprite();
    text.text_texture = 1;
    text.source_size = math::Vector2(40.0f, 20.0f);
    text.copy_rect(1, 2);
    EXPECT_FLOAT_EQ(text.source_rect.x, 40.0f);
    EXPECT_FLOAT_EQ(text.source_rect.y, 52.0f);  // 2 * 20 + (32 - 20)
    EXPECT_FLOAT_EQ(text.source_rect.width, 40.0f);
    EXPECT_FLOAT_EQ(text.texture_rect.y, -40.0f);  // (32 - 20) - 52
    // The first line of text starts at source row 0 and lands at 12, because the 20 rows of text
    // sit behind 32 - 20 = 12 rows of padding.
    text.set_source_rect(graphics::Rect<float>(0.0f, 0.0f, 40.0f, 20.0f));
    EXPECT_FLOAT_EQ(text.texture_rect.y, 12.0f);
}

// The view is 800 by 450 and the default quad 32 by 32, so the scale becomes 800 / 32 = 25 and 450
// / 32 = 14.0625. The rectangle itself stays 32 wide, centred at -16; the position is reset to the
// centre, while the rotation survives.
TEST(Game_basic_object_sprite_info, fullscreen_align_scales_the_quad_to_the_viewport) {
    Sprite_fixture f;
    Info& info = f.add_sprite();
    info.set_rotation(0.25f);
    info.set_position(math::Vector3(100.0f, 100.0f, 0.0f));
    info.align = 4;
    info.calc_destination_rect();
    EXPECT_FLOAT_EQ(info.destination_rect.x, -16.0f);
    EXPECT_FLOAT_EQ(info.destination_rect.y, -16.0f);
    EXPECT_FLOAT_EQ(info.scale.x, 25.0f);
    EXPECT_FLOAT_EQ(info.scale.y, 14.0625f);
    EXPECT_FLOAT_EQ(info.scale.z, 1.0f);
    EXPECT_FLOAT_EQ(info.position.x, 0.0f);
    EXPECT_FLOAT_EQ(info.position.y, 0.0f);
    EXPECT_FLOAT_EQ(info.rotation, 0.25f);
    EXPECT_FLOAT_EQ(transform(info).scale_x, 25.0f);
    EXPECT_EQ(info.scale_dirty, 1);
    EXPECT_EQ(info.destination_rect_dirty, 1);

    // An empty quad keeps scale 1 instead of dividing by zero.
    info.destination_size = math::Vector2(0.0f, 0.0f);
    info.calc_destination_rect();
    EXPECT_FLOAT_EQ(info.scale.x, 1.0f);
    EXPECT_FLOAT_EQ(info.scale.y, 1.0f);
}

// The tree is a with children b and d, c below b, and e below d. A sprite is visible only if it
// and all its ancestors ask to be, so the request is stored apart from the resulting state.
TEST(Game_basic_object_sprite_info, visibility_follows_the_requests_of_every_ancestor) {
    Sprite_fixture f;
    Info& a = f.add_sprite();
    Info& b = f.add_sprite("", true, true, a.object);
    Info& c = f.add_sprite("", true, true, b.object);
    Info& d = f.add_sprite("", true, true, a.object);
    Info& e = f.add_sprite("", true, true, d.object);
    Info* all[] = {&a, &b, &c, &d, &e};
    // Gives one digit per sprite in the order a, b, c, d, e, so 11100 means that d and e are
    // hidden.
    auto visible = [&] {
        std::string s;
        for (Info* i : all) s += i->visible != 0 ? '1' : '0';
        return s;
    };

    // Hiding d takes e with it, but e's own request stays at 1, which is what lets it return later
    // without being asked.
    d.set_visible_with_child(0);
    EXPECT_EQ(visible(), "11100");
    EXPECT_EQ(e.visible_request, 1);
    // Lowered so that the next call shows which records it really writes.
    for (Info* i : all) i->visible_dirty = 0;

    a.set_visible_with_child(0);
    EXPECT_EQ(visible(), "00000");
    EXPECT_EQ(d.visible_dirty, 0);  // already hidden: not written
    EXPECT_EQ(b.visible_dirty, 1);

    // A child shown under a hidden parent only records its request.
    c.set_visible_with_child(1);
    EXPECT_EQ(visible(), "00000");

    a.set_visible_with_child(1);
    EXPECT_EQ(visible(), "11100");  // d asked to be hidden, e stays below it

    d.set_visible_with_child(1);
    EXPECT_EQ(visible(), "11111");

    // Hiding and showing a must not override c's own request: b, d and e come back, and c stays
    // hidden.
    c.set_visible_with_child(0);
    a.set_visible_with_child(0);
    a.set_visible_with_child(1);
    EXPECT_EQ(visible(), "11011");
    EXPECT_EQ(c.dirty, 1);
}

// For the image, y changes sign and texture coordinates are rescaled from the picture to its
// padded texture. Here u is 0.5 * 100 / 128 = 0.390625 and v is (64 - 128 - 16) / 128 = -0.625.
TEST(Game_basic_object_sprite_info, vertices_turn_into_world_axes_and_texture_units) {
    Sprite_fixture f;
    f.add_texture("pic", 100, 64, 128, 128);
    const Info::Vertex in{1.0f, 2.0f, 0.5f, 10, 20, 30, 40, 0.5f, 0.25f};

    Info& image = f.add_sprite("pic");
    image.vertices.push_back(in);
    std::vector<Info::Vertex> out;
    image.convert_vertices(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].x, 1.0f);
    EXPECT_FLOAT_EQ(out[0].y, -2.0f);
    EXPECT_FLOAT_EQ(out[0].z, 0.5f);
    EXPECT_EQ(out[0].a, 40);
    EXPECT_FLOAT_EQ(out[0].u, 0.5f * 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(out[0].v, ((64.0f - 128.0f) - 0.25f * 64.0f) / 128.0f);

    // Text is measured against the source rectangle rounded up to powers of two, 40 by 20 becoming
    // 64 by 32. That gives u = 20 / 64 = 0.3125 and v = (12 - 5) / 32 = 0.21875.
    Info& text = f.add_sprite();
    text.text_texture = 1;
    text.source_rect = graphics::Rect<float>(0.0f, 0.0f, 40.0f, 20.0f);
    text.vertices.assign(2, in);
    text.convert_vertices(out);
    // The output still held the image's vertex, so a size of 2 rather than 3 shows that a
    // conversion replaces the old content instead of appending.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[1].u, 0.5f * 40.0f / 64.0f);
    EXPECT_FLOAT_EQ(out[1].v, ((32.0f - 20.0f) - 20.0f * 0.25f) / 32.0f);

    // Nothing to convert leaves the output as it was.
    Info& empty = f.add_sprite("pic");
    empty.convert_vertices(out);
    EXPECT_EQ(out.size(), 2u);
    // This record has a vertex but no script-world object, the other case in which the call
    // returns without touching the output.
    Info loose;
    loose.vertices.push_back(in);
    loose.convert_vertices(out);
    EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace zlt::test
