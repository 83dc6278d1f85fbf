/*
 * Converts UTC seconds to calendar dates, and dates to seeds and back. daily_date undoes
 * daily_seed, but accepts only seeds that spell a real date.
 */
#include "game/daily.h"

#include <cstdio>

#include "game/rng.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr uint32_t YEAR_FACTOR = 10000;
constexpr uint32_t MONTH_FACTOR = 100;

bool leap_year(int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int32_t days_in_month(int32_t y, int32_t m) {
    static constexpr int32_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : DAYS[m - 1];
}

// Days since 1970-01-01 to a date in the proleptic Gregorian calendar, by 400-year eras.
CivilDate civil_from_days(int64_t z) {
    // Moves day 0 to 0000-03-01: with years starting in March, the leap day comes last.
    z += 719468;
    // The subtraction makes the division round down for negative days too.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. 1970-01-01 has doy 306, which gives mp 10, so January, and d
    // 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {int32_t(y), int32_t(m), int32_t(d)};
}

} // namespace

CivilDate utc_date(int64_t seconds) {
    int64_t days = seconds / SECONDS_PER_DAY;
    // Division truncates towards zero: second -1 gives day 0, corrected here to -1, which is
    // 1969-12-31.
    if (seconds % SECONDS_PER_DAY < 0)
        --days;
    return civil_from_days(days);
}

uint32_t daily_seed(const CivilDate& date) {
    return uint32_t(date.year) * YEAR_FACTOR + uint32_t(date.month) * MONTH_FACTOR +
           uint32_t(date.day);
}

bool daily_date(uint32_t seed, uint32_t rng_state, CivilDate& date) {
    if (rng_state != RNG_START_STATE)
        return false;
    const CivilDate d = {int32_t(seed / YEAR_FACTOR), int32_t(seed / MONTH_FACTOR % MONTH_FACTOR),
                         int32_t(seed % MONTH_FACTOR)};
    // The month is checked first because days_in_month uses it as an index. date is left untouched
    // on failure.
    if (d.year < DAILY_FIRST_YEAR || d.year > DAILY_LAST_YEAR || d.month < 1 || d.month > 12 ||
        d.day < 1 || d.day > days_in_month(d.year, d.month))
        return false;
    date = d;
    return true;
}

std::string date_text(const CivilDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(date.year), int(date.month),
                  int(date.day));
    return text;
}
