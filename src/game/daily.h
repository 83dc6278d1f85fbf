#pragma once
// The daily cave: one seed a UTC day, the same on every platform and version. The seed is the
// date's digits read as a number (2027-01-04 is seed 20270104), begun from the generator's
// program-start state, so anyone can check it and replay it with a plain --seed.
#include <cstdint>
#include <string>

struct CivilDate {
    int32_t year;
    int32_t month; // 1 to 12
    int32_t day;   // 1 to 31
};

// The years a daily seed may name: four digits, and the seed stays within 32 bits.
constexpr int32_t DAILY_FIRST_YEAR = 1970;
constexpr int32_t DAILY_LAST_YEAR = 9999;

// The UTC date of a time in seconds since 1970-01-01 00:00 UTC (negative times are before it).
CivilDate utc_date(int64_t seconds);
uint32_t daily_seed(const CivilDate& date);
// True, with the date, when a game begun from seed and rng_state is a day's cave: the state is
// the program-start one and the seed is a real calendar date in the years above.
bool daily_date(uint32_t seed, uint32_t rng_state, CivilDate& date);
// "2027-01-04".
std::string date_text(const CivilDate& date);
