#include "engine/input_decoder.h"

// Placeholder until the decoder lands: drops every byte.
void decoder_reset(InputDecoder& d) {
    d = InputDecoder{};
}
void decoder_feed(InputDecoder&, const uint8_t*, size_t, uint32_t, std::vector<DecodedInput>&) {}
void decoder_idle(InputDecoder&, uint32_t, std::vector<DecodedInput>&) {}
