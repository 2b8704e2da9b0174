#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "game_basic/game_basic_object_base_template.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "system/memory_charge.h"
#include "world/world_object_behavior_base.h"
#include "world/world_scene.h"

namespace zlt::game_basic {

class Game_basic_root_scene;

// The runtime object "sprite_pool": the script sprites' records, their
// objects in the drawn world and the queue of pending creations and
// deletions. The script thread writes records, maps and queue while its frame
// runs; `sync` (main thread) reads them only while the script thread waits
// for the frame-ready flag to fall. No lock guards them.
class Game_basic_object_sprite_pool : public Game_basic_object_base {
public:
    using Object_reference = world::World_scene::Reference;

    // A creation carries the record; a deletion a null `info`.
    struct Sprite_create_delete_info {
        int id = 0;
        Game_basic_object_sprite_info* info = nullptr;
    };

    ~Game_basic_object_sprite_pool() override;

    void sync() override;
    // Builds the sprite's drawn object and files it under `id`. The behaviour
    // is not used.
    virtual Object_reference new_sprite(Game_basic_object_sprite_info* info, int const& id,
                                        std::string const& texture_name,
                                        boost::shared_ptr<world::World_object_behavior_base> const& behavior);

    static const char* get_default_name() { return "sprite_pool"; }

    // What one sprite keeps in the engine beside its script objects (its
    // record, its objects and transforms in both worlds, its drawn sprite
    // and behaviours): some 5 KB measured for an image sprite; charged to
    // the game's memory budget from its add to its removal.
    static constexpr uint64_t sprite_engine_bytes = 5120;
    // Takes the project's budget, once, as the pool is made.
    bool init() override;
    // Script thread: one sprite's charge, which its record holds from then
    // on; false when the budget has no room.
    bool charge_sprite(system::Memory_charge& charge);
    const std::shared_ptr<system::Memory_budget>& get_memory_budget() const { return budget; }

    std::map<std::string, int> names;
    std::map<int, Object_reference> objects;
    // By value: records never move while they exist, so pointers to them stay good.
    std::map<int, Game_basic_object_sprite_info> sprites;
    std::deque<Sprite_create_delete_info> queue;
    int next_id = 1;
    int draw_collision_mode = 0;

private:
    std::shared_ptr<system::Memory_budget> budget;

    void apply(Game_basic_object_sprite_info& info, const Object_reference& drawn);
};

}  // namespace zlt::game_basic
