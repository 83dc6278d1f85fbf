/*
 * Holds the long texts of the game as fixed grids of characters and checks them while compiling.
 * Rows are joined without line breaks, so a row is found by its width alone, and each text closes
 * with a zero byte. The encyclopedia pages lie in one array at equal distances, which lets
 * encyclopedia_draw reach a page by multiplying. The checks at the end cover all four texts, so an
 * edit that changes a length stops the build instead of shifting the picture on the screen.
 */
#include "scenes/texts.h"

// Rows are written one to a line so that every row can be checked against its width by eye.

// clang-format off
constexpr char welcome_letter[LETTER_SIZE] =
    "+--------------------------------------_xxxxx"
    "| Hi there Adventurer,                  \\xxxx"
    "|                                        \\xxx"
    "| and welcome to The Arena-Cave. Here your\\xx"
    "| guidance and trainer-ability will be     \\x"
    "| tested by many other Adventurers with the |"
    "| same goal as you: Get to the end, where   |"
    "| you and your sparkbunnies will be rewared |"
    "| with endless money and fame.              |"
    "| If you think you are tough enough: Here   |"
    "| are your weapons of my choice:            |"
    "|  - Your first Sparkbunny. Be careful, if  |"
    "|    you lose it, you will never win this   |"
    "|  - The Encyclopedia, make sure you read it|"
    "|    carefully, it holds important pieces of|"
    "|    advice on how to not be a piece of shit|"
    "|    not worthy the time it takes to bring  |"
    "|    your dead body to the trash...         |"
    "|                                           |"
    "| Your Boss.                                |"
    "|                                           |"
    "| P.S. Because I had a very good day so far,|"
    "|      I threw in 20 bucks for you as well. |"
    "+-------------------------------------------+";

// Shares LETTER_SIZE with the welcome letter, so both must keep the same shape: 24 rows of 45
// characters and the closing zero, 24 * 45 + 1 = 1081 bytes. A backslash is typed as two
// characters but counts as one, which is why the rows with the slanted corner look one column too
// long here. To add a line of text, use up an empty row or change the size for both letters.
constexpr char winner_letter[LETTER_SIZE] =
    "+--------------------------------------_xxxxx"
    "| Hi there Winner,                      \\xxxx"
    "|                                        \\xxx"
    "| Wow, I never thought I would say this bu\\xx"
    "| CONGRATULATIONS! You made it through the \\x"
    "| whole cave (and even the hell, I did not  |"
    "| actually even planned that). Now I can    |"
    "| tell you the reason for this all: I'm     |"
    "| going to a place where hundreds of        |"
    "| dangerous Sparkbunnies are, just waiting  |"
    "| to kill me and I need someone to fight    |"
    "| them. If you are interested just send me  |"
    "| an e-mail...                              |"
    "| But hey! With going that last ladder down |"
    "| you earned yourself the money and the fame|"
    "| The press is just waiting for interviews  |"
    "| with you and I heard some famous people   |"
    "| talking about some other projects in which|"
    "| they want you to integrate. Anyways be    |"
    "| happy for the rest of your life and keep  |"
    "| your new pets. I think they are good      |"
    "| friends for you now.                      |"
    "|               Your friend.                |"
    "+-------------------------------------------+";

// 7 rows of 30 characters and the closing zero make 211 bytes. The text names the keys but does
// not define them, so a change to the key handling has to be repeated here by hand.
constexpr char controls_text[CONTROLS_SIZE] =
    "+----------------------------+"
    "|[^][v][<][>] - Movement     |"
    "|[1]-[5] - Switch Sparkbunny |"
    "|[Space] - Fire              |"
    "|[Enter] - Menu              |"
    "|[H] - Open/Close Encylopedia|"
    "+----------------------------+";

// Each page is 20 rows of 40 characters and one zero byte, 801 bytes in all, so page 2 starts at
// offset 1602. Pages 0 to 4 write that zero themselves as "\0"; page 5 leaves it to the end of the
// literal, and one more there would be a byte too many for the array. The \t in the title row of
// page 0 is a single byte and takes one of the 40 places. A new page needs its own closing zero
// and a higher PAGE_COUNT.
constexpr char encyclopedia_pages[PAGE_COUNT * PAGE_TEXT_SIZE] =
    // Page 0.
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "\t            Encyclopedia               "
    "                                        "
    "      Get your knowledge here!          "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                      " "\0" "\0"
    "\0"
    // Page 1.
    "           About Sparkbunnies           "
    "                                        "
    "Sparkbunnies are small creatures, which "
    "you can use to fight against other      "
    "Sparkbunny trainers. As the name might  "
    "imply, all Sparkbunnies have a element  "
    "which they belong to. There are Nature, "
    "Water, Light, Stone, Fire and Darkness- "
    "Sparkbunnies, which may have special    "
    "attack effects on Sparkbunnies from     "
    "another element (see (2)Effect Table).  "
    "Besides that every Element has stats    "
    "which get better if you level up.       "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "\0"
    // Page 2.
    "             Effect-Table               "
    "                                        "
    "N: not effective  Y: very effective     "
    "                                        "
    "+--------+---+---+---+---+---+---+      "
    "|vAttackv| N | W | L | S | F | D |      "
    "+========+===+===+===+===+===+===+      "
    "| Nature |   | Y |   | N | N | Y |      "
    "+--------+---+---+---+---+---+---+      "
    "| Water  | N |   | Y |   | Y |   |      "
    "+--------+---+---+---+---+---+---+      "
    "| Light  |   | N |   | N |   | Y |      "
    "+--------+---+---+---+---+---+---+      "
    "| Stone  | Y |   | Y |   | N | N |      "
    "+--------+---+---+---+---+---+---+      "
    "| Fire   | Y | N |   | Y |   | Y |      "
    "+--------+---+---+---+---+---+---+      "
    "|Darkness| N |   | N | Y | N |   |      "
    "+--------+---+---+---+---+---+---+      "
    "                                        "
    "\0"
    // Page 3.
    "            About the World             "
    "                                        "
    "In the world you'll find these things:  "
    " @ - This is you(green) or another      "
    "     trainer(red)... equally disgusting "
    " H - This is a ladder to the next       "
    "     higher level, but dare to go out   "
    "     of this cave.                      "
    " O - This is a trapdoor to the next     "
    "     deeper level. Your everytime goal  "
    " $ - Near the ladder you will always    "
    "     have a shop (see(3)About the shop) "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "\0"
    // Page 4.
    "            About the shop              "
    "                                        "
    "In the shop you can heal your           "
    "Sparkbunnies or buy additional ones.    "
    "You can gain money for paying stuff by  "
    "compete against other trainers.         "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "\0"
    // Page 5.
    "            About fighting              "
    "                                        "
    "Shoot your enemy while don't get shot   "
    "by the enemy. With [1]-[5] you can      "
    "switch between your Sparkbunnies.       "
    "With [Space] you can shoot, but if you  "
    "hold [Space] down you always shoot in   "
    "the direction you faced when pressing   "
    "the [Space] button down. So you can     "
    "avoid projectiles and shoot in the      "
    "right direction at one time.            "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        ";
// clang-format on

namespace {

// Every byte of the text is set except the last `zeros` before its closing zero byte: a row
// typed one character short moves everything after it and shows up here.
constexpr bool is_filled(const char* text, int32_t size, int32_t zeros = 0) {
    // Looks for a zero that comes too early. In a letter this covers indexes 0 to 1079: with one
    // character missing, the text has only 1079 and index 1079 is already zero, so the check
    // fails. On a page, the closing zero would move forward to index 799 and be found the same
    // way.
    for (int32_t i = 0; i < size - 1 - zeros; ++i)
        if (text[i] == 0)
            return false;
    // Looks for text where the zeros belong. Normally this is the last byte alone; with zeros = 2
    // on a page it is indexes 798, 799 and 800. A row typed one character too long on page 1
    // pushes a letter or space onto index 800 and fails here. A letter that is too long doesn't
    // get this far, because the literal no longer fits its array.
    for (int32_t i = size - 1 - zeros; i < size; ++i)
        if (text[i] != 0)
            return false;
    // Only the total has been proved, not each row: a row one short and another one long in the
    // same text cancel out, so the widths still have to be compared by eye.
    return true;
}

// Checks page by page and not the array as a whole, because the zeros between pages would count as
// holes. It also ties a mistake to its own page: is_filled sees 801 bytes at a time, starting at
// the same offsets that encyclopedia_draw uses.
constexpr bool pages_are_filled() {
    for (int32_t p = 0; p < PAGE_COUNT; ++p)
        // The last row of the first page ends in two zero bytes of its own.
        if (!is_filled(encyclopedia_pages + p * PAGE_TEXT_SIZE, PAGE_TEXT_SIZE, p == 0 ? 2 : 0))
            return false;
    return true;
}

// These run in the compiler and cost the program nothing. They need the texts to be constexpr,
// since a plain const array of characters could not be read in a constant expression.
static_assert(is_filled(welcome_letter, LETTER_SIZE));
static_assert(is_filled(winner_letter, LETTER_SIZE));
static_assert(is_filled(controls_text, CONTROLS_SIZE));
// Must hold for encyclopedia_draw to be right: it adds p * PAGE_TEXT_SIZE without looking at the
// text, so one byte lost on page 1 would shift every later page by a column.
static_assert(pages_are_filled());

} // namespace
