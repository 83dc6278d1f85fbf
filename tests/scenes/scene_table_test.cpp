// The scene table: one row per screen, in id order, each naming the record that carries its id,
// so that whatever is told by id (idleness, the key filter, saves) is told of the right screen.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "battle/battle.h"
#include "scenes/encyclopedia.h"
#include "scenes/scene_table.h"
#include "scenes/title.h"
#include "world/world.h"

namespace {

TEST(SceneTable, EveryRowIsItsIdsAndNamesARecordCarryingIt) {
    std::set<std::string> names;
    for (int i = 0; i < SCENE_COUNT; ++i) {
        const SceneRow& row = scene_row(SceneId(i));
        EXPECT_EQ(row.id, i);
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        if (i == SCENE_NONE) {
            EXPECT_EQ(row.scene, nullptr);
            continue;
        }
        ASSERT_NE(row.scene, nullptr) << row.name;
        EXPECT_EQ(row.scene->id, i) << row.name;
        EXPECT_TRUE(is_game_scene(*row.scene)) << row.name;
    }
}

TEST(SceneTable, AnIdOutsideTheTableIsNoScene) {
    EXPECT_EQ(scene_row(SceneId(SCENE_COUNT)).id, SCENE_NONE);
    EXPECT_EQ(scene_row(SceneId(255)).id, SCENE_NONE);
}

TEST(SceneTable, ARecordIsAGameSceneOnlyWithAllOfItsRowsHandlers) {
    EXPECT_FALSE(is_game_scene(Scene{}));
    Scene mixed = world_scene;
    mixed.draw = title_draw;
    EXPECT_FALSE(is_game_scene(mixed));
    Scene mislabelled = encyclopedia_scene;
    mislabelled.id = SCENE_TITLE;
    EXPECT_FALSE(is_game_scene(mislabelled));
    EXPECT_TRUE(scene_row(battle_scene).hears_every_release);
    EXPECT_FALSE(scene_row(world_scene).hears_every_release);
}

} // namespace
