#pragma once
// The title screen as the player sees it at program start: the welcome letter, the controls box
// and the start prompt. Shared by the headless title tests and the pseudo-terminal tests.

inline constexpr const char* TITLE_SCREEN = R"txt(
+--------------------------------------_
| Hi there Adventurer,                  \
|                                        \
| and welcome to The Arena-Cave. Here your\
| guidance and trainer-ability will be     \
| tested by many other Adventurers with the |
| same goal as you: Get to the end, where   |  +----------------------------+
| you and your sparkbunnies will be rewared |  |[^][v][<][>] - Movement     |
| with endless money and fame.              |  |[1]-[5] - Switch Sparkbunny |
| If you think you are tough enough: Here   |  |[Space] - Fire              |
| are your weapons of my choice:            |  |[Enter] - Menu              |
|  - Your first Sparkbunny. Be careful, if  |  |[H] - Open/Close Encylopedia|
|    you lose it, you will never win this   |  +----------------------------+
|  - The Encyclopedia, make sure you read it|
|    carefully, it holds important pieces of|
|    advice on how to not be a piece of shit|
|    not worthy the time it takes to bring  |
|    your dead body to the trash...         |
|                                           |      [Press Enter to start]
| Your Boss.                                |
|                                           |
| P.S. Because I had a very good day so far,|
|      I threw in 20 bucks for you as well. |
+-------------------------------------------+
)txt";
