#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The portal hands media addresses to the player in programme links, scrambled with the portal key
// that the portal server shares with the player: Base64 text whose every byte is XOR-ed with the
// high byte of the key plus the scrambled byte before it. Texts are raw bytes; nothing here fails.

// The position of c in "A".."Z", "a".."z", "0".."9", "+", "/", "=": 0 to 63 for a Base64 digit,
// 64 for "=", -1 for any other byte (case matters).
int Base64Index(char c);

// Decodes whole groups of four; a trailing group of one to three bytes is ignored. A "=" in the
// third or fourth place of a group ends the decoding; elsewhere "=" counts as 64 and a byte
// outside the alphabet as 255, by the same formulas, so malformed text decodes to something
// rather than failing.
std::string DecodeBase64(std::string_view text);

// The media address inside a scrambled text. Every byte of the text is processed, however long it
// is: the portal keeps its links within 255 bytes, and a longer one is no reason to cut an address.
std::string DescrambleText(std::string_view text, std::uint16_t key);
