#pragma once
#include <mruby.h>

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// Sprite creation, the work of a scene's add: the state record in the
// sprite pool, the per-sprite table and sprite object, the script
// behaviour and the object in the script world, with the defaults of the
// texture, then a template's values and the argument Hash's; queued for the
// drawn world at the next sync. Script thread, inside the calling script.
//
// Every script value is read and converted first (a raise of a to_f or
// to_i reaches the calling script as it is; a value of the wrong kind is
// left out with a Warn line), and the script objects are made before the
// record: whatever raises, or a missing template, leaves nothing behind in
// the engine.
class Game_basic_mruby_common_sprite_add {
public:
    // The new sprite object; nil when the template is missing (reported)
    // or the script world is gone. `scene` becomes the sprite's @scene. The
    // sprite's script values are kept in the sprite context's root Hash by
    // id until the sprite is removed.
    static mrb_value add(Game_basic_mruby_common_state& state, const mrb_value& scene, const mrb_value& params);
};

}  // namespace zlt::game_basic
