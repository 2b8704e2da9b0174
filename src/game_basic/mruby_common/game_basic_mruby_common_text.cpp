#include "game_basic/mruby_common/game_basic_mruby_common_text.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/string.h>

#include <string>

#include "font/font_device.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby_common/game_basic_mruby_common_sprite_utility.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_object_mruby_sprite_behavior.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "math/float_utility.h"
#include "mruby/mruby_utility_template.h"
#include "mruby/mruby_wrapper.h"

namespace zlt::game_basic {

namespace {

using Info = Game_basic_object_sprite_info;
using Method = Game_basic_mruby_method;
using Utility = Game_basic_mruby_common_sprite_utility;
using Convert = mruby::Mruby_utility_template<mruby::Mruby_wrapper>;

Info* record(mrb_state* mrb, const mrb_value& self) {
    Game_basic_object_mruby_sprite_behavior* behavior = Utility::live_receiver(mrb, self);
    return behavior != nullptr ? behavior->sprite_info : nullptr;
}

// The text laid out in the sprite's source size, as the text texture is.
void measure(const Info& info, math::Vector2_template<int>& size, std::string& fitting) {
    const graphics::Rect<int> box(0, 0, math::Float_utility::truncate(info.source_size.x),
                                  math::Float_utility::truncate(info.source_size.y));
    font::Font_device device;
    device.get_text_draw_size(nullptr, box, info.text, static_cast<float>(info.font_point_size),
                              static_cast<float>(info.font_interline_spacing), static_cast<float>(info.font_kerning),
                              size, fitting);
}

// An Integer attribute and its dirty flag.
template <int32_t Info::*Field, int32_t Info::*Flag>
mrb_value set_attribute(mrb_state* mrb, mrb_value self) {
    mrb_int value = 0;
    mrb_get_args(mrb, "i", &value);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    info->*Field = Convert::mrb_value_to_int(mrb, mrb_fixnum_value(value));
    info->*Flag = info->dirty = 1;
    return self;
}

template <int32_t Info::*Field>
mrb_value get_attribute(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    return info != nullptr ? mrb_fixnum_value(info->*Field) : mrb_nil_value();
}

mrb_value set_text(mrb_state* mrb, mrb_value self) {
    mrb_value text = mrb_nil_value();
    mrb_get_args(mrb, "S", &text);
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    info->text = Utility::c_text(text);
    info->text_dirty = info->dirty = 1;
    return self;
}

mrb_value get_text(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    return info != nullptr ? mrb_str_new(mrb, info->text.data(), info->text.size()) : mrb_nil_value();
}

mrb_value get_font_line_height(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    return mrb_fixnum_value(font::Font_device::get_line_height(static_cast<float>(info->font_point_size)));
}

mrb_value get_text_draw_size(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    math::Vector2_template<int> size;
    std::string fitting;
    measure(*info, size, fitting);
    const mrb_value values[2] = {mrb_float_value(mrb, size.x), mrb_float_value(mrb, size.y)};
    return mrb_ary_new_from_values(mrb, 2, values);
}

mrb_value get_text_draw_target(mrb_state* mrb, mrb_value self) {
    Info* info = record(mrb, self);
    if (info == nullptr) return mrb_nil_value();
    math::Vector2_template<int> size;
    std::string fitting;
    measure(*info, size, fitting);
    const std::string text = fitting.substr(0, fitting.find('\0'));
    return mrb_str_new(mrb, text.data(), text.size());
}

constexpr Method sprite(const char* name, mrb_func_t function, int count) {
    return Method{"ZoltaCommonSprite", name, function, Method::Kind::instance, count, Method::Thread::script};
}

const Method methods[] = {
    sprite("set_text", ZLT_MRUBY_METHOD(set_text), 1),
    sprite("get_text", ZLT_MRUBY_METHOD(get_text), 0),
    sprite("set_font_point_size",
           ZLT_MRUBY_METHOD((set_attribute<&Info::font_point_size, &Info::font_point_size_dirty>)), 1),
    sprite("get_font_point_size", ZLT_MRUBY_METHOD(get_attribute<&Info::font_point_size>), 0),
    sprite("set_font_kerning", ZLT_MRUBY_METHOD((set_attribute<&Info::font_kerning, &Info::font_kerning_dirty>)), 1),
    sprite("get_font_kerning", ZLT_MRUBY_METHOD(get_attribute<&Info::font_kerning>), 0),
    sprite("set_font_interline_spacing",
           ZLT_MRUBY_METHOD((set_attribute<&Info::font_interline_spacing, &Info::font_interline_spacing_dirty>)), 1),
    sprite("get_font_interline_spacing", ZLT_MRUBY_METHOD(get_attribute<&Info::font_interline_spacing>), 0),
    sprite("get_font_line_height", ZLT_MRUBY_METHOD(get_font_line_height), 0),
    sprite("get_text_draw_size", ZLT_MRUBY_METHOD(get_text_draw_size), 0),
    sprite("get_text_draw_target", ZLT_MRUBY_METHOD(get_text_draw_target), 0),
};

}  // namespace

bool Game_basic_mruby_common_text::init(Game_basic_mruby_common_state& state) {
    return Method::define(state.get_mrb(), methods);
}

}  // namespace zlt::game_basic
