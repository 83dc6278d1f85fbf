/*
 * Checks the decoder that turns a terminal's bytes into keys, mouse and focus changes, and
 * replies. Most tests go through decode_in_reads: fresh resets a decoder, feed hands it bytes with
 * a time, and decoder_idle with a later time settles an Escape still waiting. CASES is run whole
 * and then split at each position, since a read may end inside a sequence. The decoder keeps
 * unfinished bytes, held buttons and the protocol's flags between calls, so a run needs its own
 * decoder or a reset. Later tests pick their own times to check the timeout.
 */
#include "engine/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/key_map.h"

// A macro, not a constant, so that it joins the string literals beside it. A hex escape takes in
// the hex digits that follow, so a literal must be split before one, as between \x03 and 5 in the
// last entry of CASES.
#define ESC "\x1b"

namespace {

using Items = std::vector<DecodedInput>;

// STROKE stands for a key report that does not tell press from release, as legacy bytes and
// sequences do not.
DecodedInput key(KeyCode code, KeyAction action = KeyAction::STROKE) {
    return DecodedInput{DecodedKind::KEY, code, action, 0, 0, 0};
}
// With event types on, the number after the colon picks the action: 104;1:1 is a press, as is
// leaving it out, 1:2 is a repeat and 1:3 a release. An unknown number, such as 4 or 0, gives no
// item.
DecodedInput press(KeyCode code) {
    return key(code, KeyAction::PRESS);
}
DecodedInput repeat(KeyCode code) {
    return key(code, KeyAction::REPEAT);
}
DecodedInput release(KeyCode code) {
    return key(code, KeyAction::RELEASE);
}
DecodedInput item(DecodedKind kind) {
    return DecodedInput{kind, 0, KeyAction::STROKE, 0, 0, 0};
}
// held is the full set after the event, not the button that changed: 1 is left, 2 is right.
// Pressing left and then right gives 1 and 3; letting left go leaves 2.
DecodedInput buttons(uint8_t held) {
    return DecodedInput{DecodedKind::MOUSE_BUTTONS, 0, KeyAction::STROKE, held, 0, 0};
}
// Reports count cells from 1 and items from 0, so ESC[<0;10;5M gives move(9, 4). A press puts its
// move before the buttons item. A release gives no move, even at another cell, as ESC[<0;12;6m
// shows.
DecodedInput move(int32_t x, int32_t y) {
    return DecodedInput{DecodedKind::MOUSE_MOVE, 0, KeyAction::STROKE, 0, x, y};
}
// The flags travel in the field that holds x for a mouse move.
DecodedInput kitty_reply(int32_t flags) {
    return DecodedInput{DecodedKind::KITTY_FLAGS_REPLY, 0, KeyAction::STROKE, 0, flags, 0};
}

// CASES copies these while it is initialised, and globals in one file are initialised in order, so
// they must stay above it.
const DecodedInput INTERRUPT = item(DecodedKind::INTERRUPT);
const DecodedInput SUSPEND = item(DecodedKind::SUSPEND);
const DecodedInput ATTRIBUTES = item(DecodedKind::DEVICE_ATTRIBUTES);
const DecodedInput FOCUS_IN = item(DecodedKind::FOCUS_IN);
const DecodedInput FOCUS_OUT = item(DecodedKind::FOCUS_OUT);

// What the terminal answers when the keyboard protocol is on with disambiguation, event types
// and all keys as escape codes.
const std::string KITTY_ON = ESC "[?11u";

// LEGACY starts a decoder as decoder_reset leaves it. KITTY first feeds it the reply saying that
// flags 1, 2 and 8 are on, 11 in all.
enum Mode { LEGACY, KITTY };

// The table builds bytes from C strings, so a case cannot hold a NUL byte: the string would end
// there.
struct Case {
    const char* what;
    Mode mode;
    std::string bytes;
    Items want;
};

const uint32_t LATER = 1000; // long enough for a lone Escape to count as the key

InputDecoder fresh(Mode mode) {
    InputDecoder d;
    decoder_reset(d);
    if (mode == KITTY) {
        // The reply yields an item of its own, which is dropped here so that a wanted list holds
        // only what the case's own bytes give.
        Items ignored;
        decoder_feed(d, reinterpret_cast<const uint8_t*>(KITTY_ON.data()), KITTY_ON.size(), 0,
                     ignored);
    }
    return d;
}

void feed(InputDecoder& d, const std::string& bytes, uint32_t now, Items& out) {
    decoder_feed(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now, out);
}

// Feeds the bytes in reads that end at the given positions, then lets the Escape timeout pass.
Items decode_in_reads(Mode mode, const std::string& bytes, const std::vector<size_t>& cuts) {
    InputDecoder d = fresh(mode);
    Items out;
    size_t from = 0;
    // Each cut is a position in the whole string, so cuts must rise. The reads all carry time 0,
    // so a split never looks like a pause.
    for (size_t cut : cuts) {
        feed(d, bytes.substr(from, cut - from), 0, out);
        from = cut;
    }
    feed(d, bytes.substr(from), 0, out);
    // Without this an Escape at the end would stay pending, and the lone escape case would give
    // nothing.
    decoder_idle(d, LATER, out);
    return out;
}

Items decode(Mode mode, const std::string& bytes) {
    return decode_in_reads(mode, bytes, {});
}

// The fields are virtual key, scan code, character, key down, control state and repeat count:
// 72;35;104;1;0;1 is the H key going down and typing h. Control state 8 is left Ctrl. The
// oversized key in CASES, 65573, is 65536 + 37, and 37 is Left.
std::string win32(const char* fields) {
    return std::string(ESC "[") + fields + "_";
}

// The modifier parameter is 1 plus bits: 2 is Shift (1) and 5 is Ctrl (4). Caps Lock (64) and Num
// Lock (128) are ignored, but 197 is 1 + 128 + 64 + 4, so Ctrl still shows and the letter gives
// nothing. Ctrl drops letters other than C and Z, yet keeps Enter and arrows. Byte 8 is both
// Ctrl+H and Backspace, and counts as Backspace. A plain byte has no event type, so even in KITTY
// mode it is a STROKE. Mouse button 18 is Ctrl (16) plus right (2).
const std::vector<Case> CASES = {
    // Legacy keys.
    {"letter", LEGACY, "h", {key(KEY_H)}},
    {"capital letter", LEGACY, "H", {key(KEY_H)}},
    {"last letter", LEGACY, "z", {key(KEY_Z)}},
    {"digit", LEGACY, "7", {key(KEY_7)}},
    {"enter as CR", LEGACY, "\r", {key(KEY_ENTER)}},
    {"enter as LF", LEGACY, "\n", {key(KEY_ENTER)}},
    {"backspace as DEL", LEGACY, "\x7f", {key(KEY_BACKSPACE)}},
    {"backspace as BS", LEGACY, "\x08", {key(KEY_BACKSPACE)}},
    {"tab", LEGACY, "\t", {key(KEY_TAB)}},
    {"space", LEGACY, " ", {key(KEY_SPACE)}},
    {"typed word",
     LEGACY,
     "hi 5",
     {key(KEY_H), key(key_for_letter('I')), key(KEY_SPACE), key(KEY_5)}},
    {"punctuation", LEGACY, "!,.", {}},
    {"ctrl with a letter", LEGACY, "\x01\x08", {key(KEY_BACKSPACE)}},
    {"non-ascii character", LEGACY, "\xc3\xa9", {}},
    {"csi arrows",
     LEGACY,
     ESC "[A" ESC "[B" ESC "[C" ESC "[D",
     {key(KEY_UP), key(KEY_DOWN), key(KEY_RIGHT), key(KEY_LEFT)}},
    {"ss3 arrows",
     LEGACY,
     ESC "OA" ESC "OB" ESC "OC" ESC "OD",
     {key(KEY_UP), key(KEY_DOWN), key(KEY_RIGHT), key(KEY_LEFT)}},
    {"ctrl arrow", LEGACY, ESC "[1;5D", {key(KEY_LEFT)}},
    {"ss3 function keys",
     LEGACY,
     ESC "OP" ESC "OQ" ESC "OR" ESC "OS",
     {key(KEY_F1), key(key_for_function(2)), key(KEY_F3), key(key_for_function(4))}},
    {"modified function keys",
     LEGACY,
     ESC "[1;2P" ESC "[1;5S",
     {key(KEY_F1), key(key_for_function(4))}},
    {"tilde function keys",
     LEGACY,
     ESC "[11~" ESC "[12~" ESC "[13~" ESC "[14~" ESC "[15~" ESC "[17~" ESC "[18~" ESC "[19~" ESC
         "[20~" ESC "[21~" ESC "[23~" ESC "[24~",
     {key(KEY_F1), key(key_for_function(2)), key(KEY_F3), key(key_for_function(4)), key(KEY_F5),
      key(key_for_function(6)), key(key_for_function(7)), key(key_for_function(8)),
      key(key_for_function(9)), key(key_for_function(10)), key(key_for_function(11)),
      key(KEY_F12)}},
    {"gaps between function keys", LEGACY, ESC "[16~" ESC "[22~" ESC "[25~", {}},
    {"modified tilde function key", LEGACY, ESC "[24;5~", {key(KEY_F12)}},
    {"keys outside the table",
     LEGACY,
     ESC "[H" ESC "[F" ESC "OH" ESC "OF" ESC "[1~" ESC "[2~" ESC "[3~" ESC "[4~" ESC "[5~" ESC
         "[6~" ESC "[1;5H",
     {}},
    {"shift tab", LEGACY, ESC "[Z", {key(KEY_TAB)}},
    {"keypad in application mode", LEGACY, ESC "Ow" ESC "OM", {key(KEY_7), key(KEY_ENTER)}},
    {"alt with a letter", LEGACY, ESC "h", {key(KEY_H)}},
    {"alt with enter", LEGACY, ESC "\r", {key(KEY_ENTER)}},
    {"alt with shift o", LEGACY, ESC "O", {key(KEY_O)}},
    {"lone escape", LEGACY, ESC, {key(KEY_ESCAPE)}},
    {"held escape", LEGACY, ESC ESC ESC, {key(KEY_ESCAPE), key(KEY_ESCAPE), key(KEY_ESCAPE)}},
    {"escape then arrow", LEGACY, ESC ESC "[A", {key(KEY_ESCAPE), key(KEY_UP)}},
    {"ctrl c and ctrl z", LEGACY, "\x03\x1a", {INTERRUPT, SUSPEND}},
    {"csi u key without event types", LEGACY, ESC "[104u", {key(KEY_H)}},

    // The keyboard protocol, as kitty sends it with flags 11.
    {"kitty letter press", KITTY, ESC "[104u", {press(KEY_H)}},
    {"kitty letter repeat and release",
     KITTY,
     ESC "[104;1:2u" ESC "[104;1:3u",
     {repeat(KEY_H), release(KEY_H)}},
    {"kitty explicit press", KITTY, ESC "[104;1:1u", {press(KEY_H)}},
    {"kitty shifted letter", KITTY, ESC "[104;2u", {press(KEY_H)}},
    {"kitty upper-case code", KITTY, ESC "[72;2u", {press(KEY_H)}},
    {"kitty alternate keys", KITTY, ESC "[104:72;2u", {press(KEY_H)}},
    {"kitty text field", KITTY, ESC "[104;2;72u", {press(KEY_H)}},
    {"kitty alt letter", KITTY, ESC "[104;3u", {press(KEY_H)}},
    {"kitty ctrl letter", KITTY, ESC "[104;5u" ESC "[104;5:2u" ESC "[104;5:3u" ESC "[104;6u", {}},
    {"kitty lock bits ignored",
     KITTY,
     ESC "[104;65u" ESC "[104;129:3u" ESC "[104;197u",
     {press(KEY_H), release(KEY_H)}},
    {"kitty digit", KITTY, ESC "[55u" ESC "[55;1:3u", {press(KEY_7), release(KEY_7)}},
    {"kitty shifted digit types a symbol", KITTY, ESC "[55;2u" ESC "[55;5u", {}},
    {"kitty keypad digits",
     KITTY,
     ESC "[57399u" ESC "[57406;129u" ESC "[57408;1:3u",
     {press(KEY_0), press(KEY_7), release(KEY_9)}},
    {"kitty keypad enter", KITTY, ESC "[57414u", {press(KEY_ENTER)}},
    {"kitty named keys",
     KITTY,
     ESC "[13u" ESC "[9u" ESC "[127u" ESC "[27u" ESC "[32u",
     {press(KEY_ENTER), press(KEY_TAB), press(KEY_BACKSPACE), press(KEY_ESCAPE), press(KEY_SPACE)}},
    {"kitty named keys with modifiers",
     KITTY,
     ESC "[13;5u" ESC "[32;2:3u",
     {press(KEY_ENTER), release(KEY_SPACE)}},
    {"kitty modifier keys",
     KITTY,
     ESC "[57441u" ESC "[57447;2:3u" ESC "[57442;5u" ESC "[57448;1:3u" ESC "[57443u" ESC
         "[57449;3:3u",
     {press(KEY_SHIFT), release(KEY_SHIFT), press(KEY_CTRL), release(KEY_CTRL), press(KEY_ALT),
      release(KEY_ALT)}},
    {"kitty super and lock keys", KITTY, ESC "[57444u" ESC "[57358u" ESC "[57360u", {}},
    {"kitty arrow press repeat release",
     KITTY,
     ESC "[D" ESC "[1;1:2D" ESC "[1;1:3D",
     {press(KEY_LEFT), repeat(KEY_LEFT), release(KEY_LEFT)}},
    {"kitty ctrl arrow", KITTY, ESC "[1;5A", {press(KEY_UP)}},
    {"kitty function keys",
     KITTY,
     ESC "[P" ESC "[1;1:3P" ESC "[13~" ESC "[15;1:3~" ESC "[24;5:2~",
     {press(KEY_F1), release(KEY_F1), press(KEY_F3), release(KEY_F5), repeat(KEY_F12)}},
    {"kitty keys outside the table", KITTY, ESC "[H" ESC "[1;1:3F" ESC "[5~" ESC "[57376u", {}},
    {"kitty unknown event type", KITTY, ESC "[104;1:4u" ESC "[1;1:0D", {}},
    {"kitty ctrl c and ctrl z press",
     KITTY,
     ESC "[99;5u" ESC "[122;5u" ESC "[99;6u",
     {INTERRUPT, SUSPEND, INTERRUPT}},
    {"kitty ctrl c repeat and release", KITTY, ESC "[99;5:2u" ESC "[99;5:3u" ESC "[122;5:3u", {}},
    {"kitty plain c", KITTY, ESC "[99u", {press(key_for_letter('C'))}},
    {"text key as a byte under disambiguation alone", KITTY, "h", {key(KEY_H)}},
    // With alternate keys the key's place on a US keyboard comes third; with no letter given
    // away, a letter is what the key types, and a key of another alphabet is its place.
    {"kitty base layout key of a letter", KITTY, ESC "[97::113u", {press(KEY_A)}},
    {"kitty base layout key of another alphabet",
     KITTY,
     ESC "[1088::104u" ESC "[1088::104;1:3u",
     {press(KEY_H), release(KEY_H)}},
    {"kitty another alphabet's ctrl c", KITTY, ESC "[1089::99;5u", {INTERRUPT}},
    {"kitty another alphabet without its place", KITTY, ESC "[1088u", {}},

    // win32-input-mode records.
    {"win32 letter press and release",
     LEGACY,
     win32("72;35;104;1;0;1") + win32("72;35;104;0;0;1"),
     {press(KEY_H), release(KEY_H)}},
    {"win32 capital letter", LEGACY, win32("72;35;72;1;16;1"), {press(KEY_H)}},
    {"win32 digit on the keypad", LEGACY, win32("103;71;55;1;32;1"), {press(KEY_7)}},
    {"win32 function key", LEGACY, win32("116;63;0;1;0;1"), {press(KEY_F5)}},
    {"win32 keys through the table",
     LEGACY,
     win32("32;57;32;1;0;1") + win32("13;28;13;1;0;1") + win32("8;14;8;0;0;1") +
         win32("27;1;27;1;0;1") + win32("38;72;0;1;256;1") + win32("16;42;0;1;16;1") +
         win32("17;29;0;0;0;1") + win32("18;56;0;1;2;1"),
     {press(KEY_SPACE), press(KEY_ENTER), release(KEY_BACKSPACE), press(KEY_ESCAPE), press(KEY_UP),
      press(KEY_SHIFT), release(KEY_CTRL), press(KEY_ALT)}},
    {"win32 ctrl with a letter", LEGACY, win32("72;35;8;1;8;1"), {}},
    {"win32 keys outside the table",
     LEGACY,
     win32("36;71;0;1;256;1") + win32("33;73;0;1;256;1"),
     {}},
    {"win32 virtual key beyond 16 bits, which must not wrap onto Left",
     LEGACY,
     win32("65573;75;0;1;0;1"),
     {}},
    {"win32 ctrl c and ctrl z",
     LEGACY,
     win32("67;46;3;1;8;1") + win32("67;46;3;0;8;1") + win32("90;44;26;1;8;1"),
     {INTERRUPT, SUSPEND}},
    {"win32 empty fields",
     LEGACY,
     win32("72;;104;1;;") + win32("") + win32(";;;;;"),
     {press(KEY_H)}},
    {"win32 too many fields", LEGACY, win32("72;35;104;1;0;1;9"), {}},

    // SGR mouse reports.
    {"mouse left press and release",
     LEGACY,
     ESC "[<0;10;5M" ESC "[<0;12;6m",
     {move(9, 4), buttons(1), buttons(0)}},
    {"mouse both buttons",
     LEGACY,
     ESC "[<0;1;1M" ESC "[<2;3;1M" ESC "[<0;3;1m" ESC "[<2;3;1m",
     {move(0, 0), buttons(1), move(2, 0), buttons(3), buttons(2), buttons(0)}},
    {"mouse press with modifiers", LEGACY, ESC "[<18;4;2M", {move(3, 1), buttons(2)}},
    {"mouse motion", LEGACY, ESC "[<32;4;7M" ESC "[<35;80;25M", {move(3, 6), move(79, 24)}},
    {"mouse wheel and middle",
     LEGACY,
     ESC "[<64;4;7M" ESC "[<65;4;7M" ESC "[<1;4;7M" ESC "[<1;4;7m",
     {}},
    {"mouse malformed", LEGACY, ESC "[<0;0;5M" ESC "[<0;5M" ESC "[<0;1;2;3M", {}},

    // Replies to the start-up queries.
    {"keyboard protocol reply", LEGACY, ESC "[?11u" ESC "[?0u", {kitty_reply(11), kitty_reply(0)}},
    {"device attributes",
     LEGACY,
     ESC "[?62;22c" ESC "[?1;2c" ESC "[?6c",
     {ATTRIBUTES, ATTRIBUTES, ATTRIBUTES}},
    {"secondary device attributes", LEGACY, ESC "[>1;10;0c", {}},

    // Focus reporting (mode 1004): bare CSI I and CSI O only.
    {"focus reports", LEGACY, ESC "[O" ESC "[I", {FOCUS_OUT, FOCUS_IN}},
    {"focus reports between keys",
     KITTY,
     ESC "[104u" ESC "[O" ESC "[104;1:3u",
     {press(KEY_H), FOCUS_OUT, release(KEY_H)}},
    {"not a focus report", LEGACY, ESC "[1I" ESC "[2;3O" ESC "[?O", {}},

    // Dropped without a trace.
    {"bracketed paste markers",
     LEGACY,
     ESC "[200~"
         "h" ESC "[201~",
     {key(KEY_H)}},
    {"cursor position report", LEGACY, ESC "[12;40R", {}},
    {"unknown final", LEGACY, ESC "[99;99;99z", {}},
    {"intermediate byte", LEGACY, ESC "[?25$y", {}},
    {"unknown ss3", LEGACY, ESC "Oz", {}},
    {"stray escape inside a sequence", LEGACY, ESC "[1;" ESC "[B", {key(KEY_DOWN)}},
    {"control byte inside a sequence",
     LEGACY,
     ESC "[1;\x03"
         "5",
     {INTERRUPT, key(KEY_5)}},
};

TEST(InputDecoder, DecodesTheTable) {
    for (const Case& c : CASES)
        EXPECT_EQ(decode(c.mode, c.bytes), c.want) << c.what;
}

TEST(InputDecoder, ReadsSplitAnywhereDecodeTheSame) {
    // A split must neither lose a sequence nor let its first half out as keys. A one-byte case has
    // nowhere to be cut, so it runs whole.
    for (const Case& c : CASES) {
        for (size_t cut = 1; cut < c.bytes.size(); cut++)
            EXPECT_EQ(decode_in_reads(c.mode, c.bytes, {cut}), c.want) << c.what << " cut " << cut;
        std::vector<size_t> every;
        for (size_t cut = 1; cut < c.bytes.size(); cut++)
            every.push_back(cut);
        EXPECT_EQ(decode_in_reads(c.mode, c.bytes, every), c.want) << c.what << " byte by byte";
    }
}

TEST(InputDecoder, GarbageDoesNotSwallowTheNextKey) {
    // Each entry must give no item and leave the decoder ready for a new key, so that h is the
    // only result. They go wrong in different ways: an unknown final byte, a mouse report with two
    // fields, a control byte inside a sequence, a long run of subfields, a virtual key of 0, a
    // number far beyond 32 bits.
    const std::string garbage[] = {
        ESC "[99;99;99z",
        ESC "[<0;1M",
        ESC "[\x01",
        ESC "Oz",
        "\xc3\xa9",
        ESC "[?25$y",
        ESC "[1:2:3:4:5:6:7;;;;;u",
        ESC "[0;0;0;0;0;0_",
        ESC "[999999999999999999u",
    };
    for (const std::string& g : garbage)
        EXPECT_EQ(decode(LEGACY, g + "h"), Items{key(KEY_H)}) << g;
}

TEST(InputDecoder, OverlongSequenceIsDroppedAndWhatFollowsDecodes) {
    // The u is the sequence's final byte and is dropped with it, so h is the first key. ESC and CR
    // cannot belong to the parameters: ESC starts a new sequence at once, and CR counts as Enter
    // even while digits are being skipped.
    const std::string overlong = ESC "[" + std::string(200, '1');
    EXPECT_EQ(decode(LEGACY, overlong + "u" + "h"), Items{key(KEY_H)});
    EXPECT_EQ(decode(LEGACY, overlong + ESC "[A"), Items{key(KEY_UP)});
    EXPECT_EQ(decode(LEGACY, overlong + "\r"), Items{key(KEY_ENTER)});
    std::vector<size_t> every;
    // The cuts stop inside the digits, so the skipping has to last over 201 one-byte reads before
    // the final read brings the last digit and uh.
    for (size_t cut = 1; cut < overlong.size(); cut++)
        every.push_back(cut);
    EXPECT_EQ(decode_in_reads(LEGACY, overlong + "uh", every), Items{key(KEY_H)});
}

// A sequence that never ends must not eat the digits, Space and ';' typed after a pause.
TEST(InputDecoder, PauseEndsTheSkippingOfAnOverlongSequence) {
    InputDecoder d = fresh(LEGACY);
    Items out;
    feed(d, ESC "[" + std::string(100, '1'), 100, out);
    // One millisecond short of the timeout the skipping goes on, so the 2 is taken as one more
    // digit of the sequence.
    decoder_idle(d, 100 + ESCAPE_TIMEOUT_MS - 1, out);
    feed(d, "2", 100 + ESCAPE_TIMEOUT_MS - 1, out);
    EXPECT_TRUE(out.empty()) << "still the same sequence";
    decoder_idle(d, 2100, out);
    feed(d, " 1h", 2100, out);
    // Had the skipping gone on, the space and the 1 would have passed as bytes inside the sequence
    // and the h as its final byte, leaving nothing.
    EXPECT_EQ(out, (Items{key(KEY_SPACE), key(KEY_1), key(KEY_H)}));
    // Without an idle call between, the pause still counts.
    InputDecoder e = fresh(LEGACY);
    Items late;
    feed(e, ESC "[" + std::string(100, '1'), 100, late);
    feed(e, "1", 2100, late);
    EXPECT_EQ(late, Items{key(KEY_1)});
}

TEST(InputDecoder, LoneEscapeWaitsForTheTimeout) {
    InputDecoder d = fresh(LEGACY);
    Items out;
    feed(d, ESC, 100, out);
    // The edge is exact: after ESCAPE_TIMEOUT_MS - 1 nothing comes, and after ESCAPE_TIMEOUT_MS
    // the key does.
    decoder_idle(d, 100 + ESCAPE_TIMEOUT_MS - 1, out);
    EXPECT_TRUE(out.empty());
    decoder_idle(d, 100 + ESCAPE_TIMEOUT_MS, out);
    EXPECT_EQ(out, Items{key(KEY_ESCAPE)});
    // The Escape is spent once reported, so a later idle call adds no second one.
    decoder_idle(d, 500, out);
    EXPECT_EQ(out, Items{key(KEY_ESCAPE)});
}

TEST(InputDecoder, SequenceCompletedBeforeTheTimeoutIsNoEscape) {
    InputDecoder d = fresh(LEGACY);
    Items out;
    feed(d, ESC, 100, out);
    // Only 20 ms have passed, so the Escape stays pending and the [A at 130 still completes it as
    // Up.
    decoder_idle(d, 120, out);
    feed(d, "[A", 130, out);
    EXPECT_EQ(out, Items{key(KEY_UP)});
}

TEST(InputDecoder, ByteLongAfterAnEscapeIsNotAlt) {
    InputDecoder d = fresh(LEGACY);
    Items out;
    feed(d, ESC, 100, out);
    // feed checks the time before it takes in new bytes: after 300 ms the Escape is settled first
    // and h stands alone. With no pause, ESC h is Alt+H and gives only H.
    feed(d, "h", 400, out); // no idle call came between
    EXPECT_EQ(out, (Items{key(KEY_ESCAPE), key(KEY_H)}));
}

TEST(InputDecoder, LettersGivenAwayAreMatchedByTheKeysPlace) {
    KeyMap wasd = default_key_map();
    ASSERT_TRUE(apply_key_set(wasd, "wasd"));
    // In 122::119 the key types z, the shifted key is left empty, and the US place is w. The place
    // decides when it is a letter given away, or when the typed letter is one: 97::113 types a,
    // which is given away, so it counts as Q. 119::44 types w at the comma's place, where there is
    // no letter, so nothing comes. With no place sent, as in 119, the typed letter stands for its
    // own place.
    const struct {
        const char* what;
        std::string bytes;
        Items want;
    } cases[] = {
        // AZERTY: z where US has w, and a where US has q.
        {"given away, by place",
         ESC "[122::119u" ESC "[122::119;1:3u",
         {press(KEY_W), release(KEY_W)}},
        {"typing a letter given away, the letter of its place", ESC "[97::113u", {press(KEY_Q)}},
        {"neither, what it types", ESC "[104u", {press(KEY_H)}},
        // A key at its US place has no base layout key of its own.
        {"given away, at its own place",
         ESC "[119u" ESC "[119;1:3u",
         {press(KEY_W), release(KEY_W)}},
        // Dvorak's w, where US has a comma: the w went to a place it is not at.
        {"a letter given away at no letter's place", ESC "[119::44u", {}},
        {"ctrl still keeps the letter", ESC "[113::97;5u", {}},
    };
    for (const auto& c : cases) {
        InputDecoder d = fresh(KITTY);
        // CASES runs without this setting, which is why 97::113 gives A there and Q here.
        d.placed_letters = letters_given_away(&wasd);
        Items out;
        feed(d, c.bytes, 0, out);
        EXPECT_EQ(out, c.want) << c.what;
    }
}

TEST(InputDecoder, KeyReportsBecomePressesOnceTheTerminalReportsEventTypes) {
    InputDecoder d = fresh(LEGACY);
    Items out;
    // 11 is 8 + 2 + 1, and 2 is the flag for event types, which a reply of 1 lacks. The same ESC[D
    // therefore gives a stroke, a press and a stroke again: each reply takes effect at once, even
    // inside a single read.
    feed(d, ESC "[D" ESC "[?11u" ESC "[D" ESC "[?1u" ESC "[D", 0, out);
    EXPECT_EQ(out, (Items{key(KEY_LEFT), kitty_reply(11), press(KEY_LEFT), kitty_reply(1),
                          key(KEY_LEFT)}));
}

TEST(InputDecoder, ResetForgetsHeldButtonsAndPendingBytes) {
    InputDecoder d = fresh(LEGACY);
    Items out;
    // Leaves the left button held and a sequence unfinished. Without the reset the 5 would be read
    // as that sequence's next digit, and pressing right would give 3, both buttons, instead of 2.
    feed(d, ESC "[<0;1;1M" ESC "[1;", 0, out);
    decoder_reset(d);
    // Drops the move and the press from the first feed, so that only what follows the reset is
    // compared.
    out.clear();
    feed(d, "5" ESC "[<2;1;1M", 0, out);
    EXPECT_EQ(out, (Items{key(KEY_5), move(0, 0), buttons(2)}));
}

} // namespace
