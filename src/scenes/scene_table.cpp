/*
 * Holds a constant table indexed by scene id; the lookups return references into it, and the check
 * at the end compares a scene's handlers with those its row points to.
 */
#include "scenes/scene_table.h"

#include "battle/battle.h"
#include "battle/outcome.h"
#include "scenes/encyclopedia.h"
#include "scenes/title.h"
#include "shop/shop.h"
#include "world/world.h"

namespace {

// In SceneId order.
const SceneRow rows[SCENE_COUNT] = {
    {SCENE_NONE, "none", nullptr, nullptr, false, false, false},
    {SCENE_TITLE, "title", &title_scene, nullptr, false, true, false},
    {SCENE_MESSAGE, "message", &message_scene, nullptr, false, false, false},
    {SCENE_WORLD, "cave", &world_scene, world_tick_idle, false, true, false},
    {SCENE_SHOP, "shop", &shop_scene, nullptr, false, false, false},
    {SCENE_ENCYCLOPEDIA, "encyclopedia", &encyclopedia_scene, nullptr, false, false, false},
    {SCENE_VERSUS, "versus", &versus_scene, nullptr, false, false, true},
    {SCENE_BATTLE, "battle", &battle_scene, nullptr, true, true, false},
    {SCENE_WON, "won", &won_scene, won_tick_idle, false, false, true},
    {SCENE_LOST, "lost", &lost_scene, nullptr, false, false, false},
};

} // namespace

const SceneRow& scene_row(SceneId id) {
    return id < SCENE_COUNT ? rows[id] : rows[SCENE_NONE];
}

const SceneRow& scene_row(const Scene& scene) {
    return scene_row(scene.id);
}

bool is_game_scene(const Scene& s) {
    const SceneRow& row = scene_row(s);
    // The SCENE_NONE row, which ids past the table also get, has a null scene, so this must come
    // before the dereference below.
    if (!row.scene)
        return false;
    // Handlers are compared, not addresses, so a copy of title_scene passes, but one with its tick
    // replaced fails. The id test fails if a row sits out of order.
    const Scene& k = *row.scene;
    return row.id == s.id && s.enter == k.enter && s.tick == k.tick && s.draw == k.draw &&
           s.key == k.key && s.mouse_button == k.mouse_button && s.mouse_move == k.mouse_move;
}
