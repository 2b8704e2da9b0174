#pragma once
#include <mruby.h>

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_object_sprite_info;

// What a sprite's `collision` (or a template's :collision entry) asks for,
// read once: a script's values are converted before any shape changes.
class Game_basic_mruby_common_sprite_collision {
public:
    enum class Type { other, none, rect, circle };
    struct Pair {
        bool given = false;
        float x = 0.0f;
        float y = 0.0f;
    };

    // type: a Symbol; table: a Hash (anything else counts as an empty one).
    // Numbers go through to_f / to_i, whose raise reaches the calling script;
    // nothing is applied before every value is read.
    static Game_basic_mruby_common_sprite_collision read(Game_basic_object_mruby* host, const mrb_value& type,
                                                     const mrb_value& table);
    // Sets the sprite's collision shape and touch shape: kept when they are
    // of the kind asked for, else made anew; the values given replace theirs.
    void apply(Game_basic_object_sprite_info& info) const;

    Type type = Type::other;
    // :mode :center; else positions count from the left-top corner.
    bool center = false;
    Pair width;
    bool radius_given = false;
    float radius = 0.0f;
    Pair position;
    bool group_given = false;
    int group = 0;
};

}  // namespace zlt::game_basic
