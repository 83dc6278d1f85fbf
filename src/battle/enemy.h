#pragma once
// How the enemy fighter moves, aims and calls in other creatures.

void enemy_turn();
