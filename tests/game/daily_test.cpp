/*
 * Checks the conversion between seconds since 1970, calendar dates and the day's seed, in both
 * directions. A date becomes a number whose decimal digits read as year, month and day, and
 * daily_date turns such a number back into a date only if it names a real day and comes with the
 * generator's start state.
 */
#include "game/daily.h"

#include <gtest/gtest.h>

#include "game/rng.h"

namespace {

struct DateCase {
    int64_t seconds;
    const char* date;
    uint32_t seed;
};

// Around the epoch, leap days, century rules and the last second of a day.
constexpr DateCase DATES[] = {
    {0, "1970-01-01", 19700101u},
    {86399, "1970-01-01", 19700101u},
    {86400, "1970-01-02", 19700102u},
    {951782400, "2000-02-29", 20000229u},
    {1767225600, "2026-01-01", 20260101u},
    {1799020799, "2027-01-03", 20270103u},
    {1799020800, "2027-01-04", 20270104u},
    {4107542400, "2100-03-01", 21000301u},
    {253402300799, "9999-12-31", 99991231u},
};

TEST(DailySeed, IsTheUtcDateReadAsANumber) {
    for (const DateCase& c : DATES) {
        const CivilDate d = utc_date(c.seconds);
        EXPECT_EQ(date_text(d), c.date) << c.seconds;
        EXPECT_EQ(daily_seed(d), c.seed) << c.date;
        CivilDate back{};
        // Stops here on a refusal, since back would hold no date to compare.
        ASSERT_TRUE(daily_date(c.seed, RNG_START_STATE, back)) << c.date;
        EXPECT_EQ(date_text(back), c.date);
    }
}

// Days have to round towards the past: -1 and -86400 both lie in the day before the epoch, -86401
// in the one before that.
TEST(DailySeed, BeforeTheEpochCountsDaysDown) {
    EXPECT_EQ(date_text(utc_date(-1)), "1969-12-31");
    EXPECT_EQ(date_text(utc_date(-86400)), "1969-12-31");
    EXPECT_EQ(date_text(utc_date(-86401)), "1969-12-30");
}

TEST(DailyDate, RefusesWhatNoDayMakes) {
    struct Case {
        uint32_t seed;
        uint32_t state;
    };
    // Apart from the first row, the seed itself is at fault: 20270230 and 20271301 name no day,
    // and 19691231 is a day before the epoch.
    constexpr Case NOT_DAILY[] = {
        {20270104u, 0x30d7ef2fu}, // the right digits, but not a first game's generator
        {20270230u, RNG_START_STATE}, {20270229u, RNG_START_STATE},   {21000229u, RNG_START_STATE},
        {20271301u, RNG_START_STATE}, {20270100u, RNG_START_STATE},   {20270001u, RNG_START_STATE},
        {19691231u, RNG_START_STATE}, {1767225600u, RNG_START_STATE}, {0u, RNG_START_STATE},
    };
    for (const Case& c : NOT_DAILY) {
        CivilDate d{};
        EXPECT_FALSE(daily_date(c.seed, c.state, d)) << c.seed;
    }
    // 2024 divides by 4 and not by 100, so it has the 29 February that 2027 and 2100 lack.
    CivilDate leap{};
    EXPECT_TRUE(daily_date(20240229u, RNG_START_STATE, leap));
}

} // namespace
