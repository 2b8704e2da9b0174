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

// The font attributes under their script names.
constexpr mrb_func_t set_font_point_size = set_attribute<&Info::font_point_size, &Info::font_point_size_dirty>;
constexpr mrb_func_t get_font_point_size = get_attribute<&Info::font_point_size>;
constexpr mrb_func_t set_font_kerning = set_attribute<&Info::font_kerning, &Info::font_kerning_dirty>;
constexpr mrb_func_t get_font_kerning = get_attribute<&Info::font_kerning>;
constexpr mrb_func_t set_font_interline_spacing =
    set_attribute<&Info::font_interline_spacing, &Info::font_interline_spacing_dirty>;
constexpr mrb_func_t get_font_interline_spacing = get_attribute<&Info::font_interline_spacing>;

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<set_text>("ZoltaCommonSprite", "set_text", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_text>("ZoltaCommonSprite", "get_text", instance, MRB_ARGS_ANY(), script),
    Method::row<set_font_point_size>("ZoltaCommonSprite", "set_font_point_size", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_font_point_size>("ZoltaCommonSprite", "get_font_point_size", instance, MRB_ARGS_ANY(), script),
    Method::row<set_font_kerning>("ZoltaCommonSprite", "set_font_kerning", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_font_kerning>("ZoltaCommonSprite", "get_font_kerning", instance, MRB_ARGS_ANY(), script),
    Method::row<set_font_interline_spacing>("ZoltaCommonSprite", "set_font_interline_spacing", instance,
                                            MRB_ARGS_REQ(1), script),
    Method::row<get_font_interline_spacing>("ZoltaCommonSprite", "get_font_interline_spacing", instance, MRB_ARGS_ANY(),
                                            script),
    Method::row<get_font_line_height>("ZoltaCommonSprite", "get_font_line_height", instance, MRB_ARGS_ANY(), script),
    Method::row<get_text_draw_size>("ZoltaCommonSprite", "get_text_draw_size", instance, MRB_ARGS_ANY(), script),
    Method::row<get_text_draw_target>("ZoltaCommonSprite", "get_text_draw_target", instance, MRB_ARGS_ANY(), script),
};

}  // namespace

bool Game_basic_mruby_common_text::init(Game_basic_mruby_common_state& state) {
    return Method::define(state.get_mrb(), methods);
}

}  // namespace zlt::game_basic
