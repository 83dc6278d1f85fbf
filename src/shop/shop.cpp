#include "shop/shop.h"

// Placeholder until the shop lands.
const Scene shop_scene = {empty_enter, empty_tick, empty_draw,
                          empty_key,   empty_mouse_button, empty_mouse_move};
